#include "fw/instance.h"

#include "fw/backend.h"

namespace fw {

bool InstanceChannel::ClaimOrHandOver(const std::vector<std::string>&) {
    return false;
}

void InstanceChannel::Serve(CDialog*, Taker) {}

InstanceChannel& Backend::Instance() {
    static InstanceChannel none;
    return none;
}

InstanceChannel& GetInstanceChannel() {
    return GetBackend().Instance();
}

}  // namespace fw
