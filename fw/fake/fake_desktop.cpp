// The fake backend's desktop services: each call recorded as one line.
#include "fw/fake/fake_backend.h"

namespace fw::fake {

// Appends a line of text to the shared `calls` list for each service call, so a test can check
// both wording and order; the window argument is ignored.
void FakeDesktop::ShowProgress(CWnd*, int done, int total, RunHealth health) {
    calls.push_back("progress " + std::to_string(done) + "/" + std::to_string(total) +
                    (health == RunHealth::Failed       ? " failed"
                     : health == RunHealth::Incomplete ? " incomplete"
                                                       : ""));
}

void FakeDesktop::ShowBusy(CWnd*) {
    calls.push_back("busy");
}

void FakeDesktop::ClearProgress(CWnd*) {
    calls.push_back("clear");
}

void FakeDesktop::RunEnded(CWnd*, int converted, int incomplete, int failed) {
    // The incomplete part appears only above zero: 2, 3, 1 gives "ended 2 converted, 3 incomplete,
    // 1 failed".
    calls.push_back(
        "ended " + std::to_string(converted) + " converted, " +
        (incomplete > 0 ? std::to_string(incomplete) + " incomplete, " : std::string()) +
        std::to_string(failed) + " failed");
}

void FakeDesktop::KeepAwake(bool on, const std::string& reason) {
    // A reason other than kKeepAwakeReason shows in parentheses, for on and off alike.
    calls.push_back(std::string(on ? "awake on" : "awake off") +
                    (reason == kKeepAwakeReason ? "" : " (" + reason + ")"));
}

}  // namespace fw::fake
