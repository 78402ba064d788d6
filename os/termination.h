// Requests from outside to end the program (on POSIX: SIGTERM, SIGINT and
// SIGHUP). While a TerminationRequests object lives, such a request is not
// acted on where it lands: it is handed to the owner's handler on a thread
// of its own (the window framework posts it to the main window, whose own
// thread handles it like any other message), so the program can end in
// order. A second request while the first is still being handled ends the
// program at once.
#pragma once

namespace os {

class TerminationRequests {
public:
    // Called with the request's code (its signal number) on the thread that
    // watches for requests; it must not wait for another thread.
    using Handler = void (*)(int code);
    explicit TerminationRequests(Handler onRequest);
    ~TerminationRequests();
    TerminationRequests(const TerminationRequests&) = delete;
    TerminationRequests& operator=(const TerminationRequests&) = delete;
};

// The request received so far (its signal number), or 0.
int TerminationRequested();

// Ends the process the way the request `code` would have ended it, so that
// whoever started the program sees why it ended.
[[noreturn]] void EndAsRequested(int code);

}  // namespace os
