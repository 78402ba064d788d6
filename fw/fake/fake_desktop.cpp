// The fake backend's desktop services: each call recorded as one line.
#include "fw/fake/fake_backend.h"

namespace fw::fake {

void FakeDesktop::ShowProgress(CWnd*, int done, int total, bool failed) {
    calls.push_back("progress " + std::to_string(done) + "/" + std::to_string(total) +
                    (failed ? " failed" : ""));
}

void FakeDesktop::ShowBusy(CWnd*) {
    calls.push_back("busy");
}

void FakeDesktop::ClearProgress(CWnd*) {
    calls.push_back("clear");
}

void FakeDesktop::RunEnded(CWnd*, int converted, int failed) {
    calls.push_back("ended " + std::to_string(converted) + " converted, " + std::to_string(failed) +
                    " failed");
}

void FakeDesktop::KeepAwake(bool on, const std::string& reason) {
    calls.push_back(std::string(on ? "awake on" : "awake off") +
                    (reason == kKeepAwakeReason ? "" : " (" + reason + ")"));
}

}  // namespace fw::fake
