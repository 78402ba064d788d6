// Termination requests on POSIX: the signal handler only writes the signal
// number into a pipe (a self-pipe); a small thread reads it and hands it to
// the owner's handler.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "os/termination.h"

namespace os {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_requested{0};
std::atomic<int> g_pipeWrite{-1};

void OnSignal(int sig) {
    const int savedErrno = errno;
    int none = 0;
    if (!g_requested.compare_exchange_strong(none, sig)) {
        // Asked again while the first request is being handled: end now.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    } else if (const int fd = g_pipeWrite.load(); fd >= 0) {
        const char byte = static_cast<char>(sig);
        (void)!::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

struct Watcher {
    int pipe[2] = {-1, -1};
    std::thread thread;
    struct sigaction previous[sizeof kSignals / sizeof kSignals[0]] = {};
};

Watcher* g_watcher = nullptr;

}  // namespace

TerminationRequests::TerminationRequests(Handler onRequest) {
    if (g_watcher != nullptr) return;  // one is enough
    auto* w = new Watcher;
    if (::pipe2(w->pipe, O_CLOEXEC) != 0) {
        delete w;
        return;
    }
    g_watcher = w;
    g_pipeWrite.store(w->pipe[1]);
    w->thread = std::thread([readFd = w->pipe[0], onRequest] {
        for (;;) {
            char byte = 0;
            const ssize_t n = ::read(readFd, &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || byte == 0) return;  // closing down
            onRequest(byte);
        }
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        ::sigaction(kSignals[i], &sa, &w->previous[i]);
    }
}

TerminationRequests::~TerminationRequests() {
    Watcher* w = g_watcher;
    if (w == nullptr) return;
    // A request from here on ends the program at once: there is no window
    // left to end in order, and the caller ends it as requested anyway.
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        ::sigaction(kSignals[i], &w->previous[i], nullptr);
    }
    g_pipeWrite.store(-1);
    const char stop = 0;
    while (::write(w->pipe[1], &stop, 1) < 0 && errno == EINTR) {
    }
    w->thread.join();
    ::close(w->pipe[0]);
    ::close(w->pipe[1]);
    g_watcher = nullptr;
    delete w;
}

int TerminationRequested() { return g_requested.load(); }

void EndAsRequested(int code) {
    ::signal(code, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, code);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(code);
    ::_exit(128 + code);
}

}  // namespace os
