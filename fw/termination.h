// Requests from outside to end the program (on POSIX: SIGTERM, SIGINT and
// SIGHUP). While a TerminationRequests object lives, such a request is not
// acted on where it lands: it becomes a WM_ENDSESSION message for the main
// window, handled on the window's own thread like any other message, so the
// program can end in order. A second request while the first is still being
// handled ends the program at once.
#pragma once

namespace fw {

class TerminationRequests {
public:
    TerminationRequests();
    ~TerminationRequests();
    TerminationRequests(const TerminationRequests&) = delete;
    TerminationRequests& operator=(const TerminationRequests&) = delete;
};

// The request received so far (its signal number), or 0.
int TerminationRequested();

// Ends the process the way the request `code` would have ended it, so that
// whoever started the program sees why it ended.
[[noreturn]] void EndAsRequested(int code);

}  // namespace fw
