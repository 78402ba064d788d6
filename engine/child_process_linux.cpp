// The runner on POSIX: pipes, fork and exec, a process group per child, and
// threads that end on end-of-file or on the stop pipe (never killed).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "engine/child_process.h"

namespace {

// Waits until `fd` can be read or the stop pipe is signalled; false on stop
// or on an error of poll itself.
bool WaitReadable(int fd, int stopFd) {
    for (;;) {
        struct pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[1].revents != 0) return false;
        if (fds[0].revents != 0) return true;
    }
}

// Closes every descriptor from `first` on except `keep` (in a new child,
// before its exec: async-signal-safe calls only).
void CloseDescriptorsFrom(int first, int keep) {
    if (keep > first) {
        if (::syscall(SYS_close_range, first, keep - 1, 0) != 0) {
            for (int fd = first; fd < keep; ++fd) ::close(fd);
        }
    }
    const int from = keep >= first ? keep + 1 : first;
    if (::syscall(SYS_close_range, from, ~0U, 0) == 0) return;
    struct rlimit limit {};
    const rlim_t max = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                           ? limit.rlim_cur
                           : 65536;
    for (rlim_t fd = static_cast<rlim_t>(from); fd < max; ++fd) ::close(static_cast<int>(fd));
}

// The process id behind a child's handle.
pid_t Pid(PlatformHandle process) { return static_cast<pid_t>(process); }

}  // namespace

void CChildProcess::CloseHandle(PlatformHandle& handle) {
    if (handle != kNoHandle) ::close(static_cast<int>(handle));
    handle = kNoHandle;
}

bool CChildProcess::OpenPipes() {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]);
        return false;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
        return false;
    }
    m_hChildStdin = in[0];
    m_hStdinWrite = in[1];
    m_hStdoutRead = out[0];
    m_hChildStdout = out[1];
    m_hStderrRead = err[0];
    m_hChildStderr = err[1];
    return true;
}

bool CChildProcess::OpenStopEvent() {
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0) return false;
    m_hStopEvent = stop[0];
    m_hStopSignal = stop[1];
    return true;
}

void CChildProcess::KillChild() {
    // Its process group: the child and whatever it started.
    ::kill(-Pid(m_hProcess), SIGKILL);
    ::kill(Pid(m_hProcess), SIGKILL);
}

std::ptrdiff_t CChildProcess::ReadChunk(PlatformHandle pipe, char* buffer) {
    const int fd = static_cast<int>(pipe), stopFd = static_cast<int>(m_hStopEvent);
    if (!WaitReadable(fd, stopFd)) {
        buffer[0] = '\0';
        return 0;
    }
    ssize_t n;
    do {
        n = ::read(fd, buffer, kReadChunk);
    } while (n < 0 && errno == EINTR);
    buffer[n > 0 ? n : 0] = '\0';
    return n;
}

PlatformHandle CChildProcess::CreateChild(const std::vector<std::string>& argv,
                                          PlatformHandle hStdout, PlatformHandle hStdin,
                                          PlatformHandle hStderr,
                                          bool /*showWindow: a console child has no window here*/,
                                          std::string& error) {
    if (argv.empty()) {
        error = "no program";
        return kNoHandle;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The child reports a failed exec through this pipe; on success the
    // exec closes it and the parent reads nothing.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error = args[0] + std::string(": ") + std::strerror(errno);
        return kNoHandle;
    }
    const int in = static_cast<int>(hStdin), out = static_cast<int>(hStdout),
              err = static_cast<int>(hStderr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // In the child only async-signal-safe calls until the exec.
        // The encoder must never outlive the program: it is killed when the
        // thread that started it ends, and gives up at once when the
        // program already ended before this line.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        // A process group of its own, so Stop ends it with whatever it started.
        ::setpgid(0, 0);
        // Default signal handling and no blocked signal, whatever this
        // process has set up.
        for (int sig = 1; sig < NSIG; ++sig) {
            if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
            const int e = errno;
            (void)!::write(report[1], &e, sizeof e);
            ::_exit(127);
        }
        // Nothing else of this process reaches the child (the report pipe
        // is close-on-exec).
        CloseDescriptorsFrom(3, report[1]);
        ::execv(args[0], args.data());
        const int e = errno;
        (void)!::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(report[1]);
    if (pid < 0) {
        error = args[0] + std::string(": ") + std::strerror(errno);
        ::close(report[0]);
        return kNoHandle;
    }
    // Also set here, so that the group exists before Start returns.
    ::setpgid(pid, pid);
    int childErrno = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &childErrno, sizeof childErrno);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n > 0) {
        // The exec failed: the child has ended; collect it.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        error = args[0] + std::string(": ") + std::strerror(childErrno);
        return kNoHandle;
    }
    return pid;
}

int CChildProcess::WatchExit() {
    // Wait for the end without reaping first: while the child is a zombie
    // its id (and its process group id) cannot be reused, so Stop may still
    // signal them safely.
    siginfo_t info{};
    int r;
    do {
        r = ::waitid(P_PID, static_cast<id_t>(m_hProcess), &info, WEXITED | WNOWAIT);
    } while (r != 0 && errno == EINTR);
    {
        std::unique_lock lock(m_mutex);
        if (r == 0) {
            m_lastExit.ended = true;
            m_lastExit.signaled = info.si_code != CLD_EXITED;
            (m_lastExit.signaled ? m_lastExit.signal : m_lastExit.exitCode) = info.si_status;
            if (m_lastExit.signaled) m_lastExit.endedBy = "signal " + std::to_string(info.si_status);
        }
        // Whatever it started and left in its group goes first (the
        // child is not reaped yet, so the group's id is still its own):
        // nothing then holds the pipes open but what is still in them.
        if (r == 0) ::kill(-Pid(m_hProcess), SIGKILL);
        // The end is reported once both pipes are read to their end, however
        // long the readers take (a loaded machine), or on Stop.
        if (g_childRunning.load() != 0) {
            m_changed.wait(lock, [this] { return (m_stdoutDone && m_stderrDone) || m_stopRequested; });
        }
        // Reap it now, so no zombie waits for the next Stop. Under the lock,
        // so that Stop never signals an id that has been reaped.
        if (r == 0) {
            while (::waitpid(Pid(m_hProcess), nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        m_reaped = true;
    }
    if (g_childRunning.load() != 0) OnTerminated();
    g_childRunning.store(0);
    return 0;
}

void CChildProcess::RaiseStopEvent() {
    if (m_hStopSignal != kNoHandle) {
        const char byte = 1;
        while (::write(static_cast<int>(m_hStopSignal), &byte, 1) < 0 && errno == EINTR) {
        }
    }
}

void CChildProcess::Reap() {
    if (m_hProcess == kNoHandle) return;
    if (!m_reaped) {
        while (::waitpid(Pid(m_hProcess), nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    m_hProcess = kNoHandle;
}
