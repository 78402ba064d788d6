// The maker's web site domain, unscrambled on every call.
#include "ui/site_address.h"

#include <array>
#include <cstddef>

#include "res/scrambling.h"

namespace {

// The address as shipped: scrambled.
template <std::size_t N>
constexpr std::array<unsigned char, N - 1> Scrambled(const char (&text)[N]) {
    std::array<unsigned char, N - 1> out{};
    // Stops before the literal's closing null: "quillet.example" has N = 16 and gives 15 bytes.
    for (std::size_t i = 0; i + 1 < N; ++i)
        out[i] = res::ScrambleByte(static_cast<unsigned char>(text[i]));
    return out;
}

constexpr auto kDomain = Scrambled("quillet.example");

}  // namespace

std::string CSiteAddress::GetDomain() const {
    std::string domain;
    domain.reserve(kDomain.size());
    for (unsigned char b : kDomain) domain.push_back(static_cast<char>(res::UnscrambledByte(b)));
    return domain;
}
