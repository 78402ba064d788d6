// The desktop services' portable part: the words of a run's end notice and
// the services that do nothing where a desktop has none.
#include "fw/desktop.h"

#include "fw/backend.h"

namespace fw {

void DesktopServices::ShowProgress(CWnd*, int, int, RunHealth) {}
void DesktopServices::ShowBusy(CWnd*) {}
void DesktopServices::ClearProgress(CWnd*) {}
void DesktopServices::RunEnded(CWnd*, int, int, int) {}
void DesktopServices::KeepAwake(bool, const std::string&) {}

DesktopServices& Backend::Desktop() {
    static DesktopServices none;
    return none;
}

DesktopServices& GetDesktop() {
    return GetBackend().Desktop();
}

// Zero counts are left out except the converted one: (1, 0, 2) gives "1 file converted, 2 failed."
RunEndText DescribeRunEnd(int converted, int incomplete, int failed) {
    const auto files = [](int n) { return std::to_string(n) + (n == 1 ? " file" : " files"); };
    RunEndText text;
    text.title = "Conversion finished";
    text.body = files(converted) + " converted";
    if (incomplete > 0) text.body += ", " + std::to_string(incomplete) + " incomplete";
    if (failed > 0) text.body += ", " + std::to_string(failed) + " failed";
    text.body += ".";
    return text;
}

}  // namespace fw
