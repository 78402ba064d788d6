// Termination requests on Windows. A program of the GUI subsystem has no
// console, so it gets no console control events; the system asks its
// windows instead: WM_QUERYENDSESSION and WM_ENDSESSION at log-off and shut
// down, which the window backend hands to the main window. Nothing needs to
// be installed here, and no request ever arrives from outside the window.
#include "os/termination.h"
#include "os/win32_api.h"

namespace os {

TerminationRequests::TerminationRequests(Handler) {}
TerminationRequests::~TerminationRequests() = default;

int TerminationRequested() {
    return 0;
}

void EndAsRequested(int code) {
    ::ExitProcess(static_cast<UINT>(code));
}

}  // namespace os
