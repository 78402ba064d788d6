// The fake encoder's platform steps (fake_encoder_system.h), on Windows and
// on POSIX.
#include "tests/fake_encoder_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#endif

namespace fake {

#ifdef _WIN32
// Two passes: the first call only counts the UTF-16 units, the second fills the string. The length
// is passed explicitly, so no terminator is counted: the two bytes of "é" give n = 1, and empty
// text gives an empty string.
std::wstring Wide(const std::string& text) {
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string Utf8(const wchar_t* text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // With a length of -1 the count includes the terminator: L"ab" gives n = 3, so the string gets
    // 2 characters. A failed call (n = 0) or an empty text gives an empty string.
    std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

void SleepMs(int ms) {
    // The test also stops negative values: cast to DWORD, -1 would be INFINITE.
    if (ms > 0) ::Sleep(static_cast<DWORD>(ms));
}

void RawWrite(int fd, const char* data, std::size_t size) {
    const HANDLE h = ::GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    // WriteFile may take less than was asked, so the loop goes on from where it stopped. An error,
    // such as a reader that closed its end, drops the rest without a report.
    while (size > 0) {
        DWORD n = 0;
        if (!::WriteFile(h, data, static_cast<DWORD>(size), &n, nullptr)) return;
        data += n;
        size -= n;
    }
}

// Writes a whole file; with `fresh`, only when no file of that name exists.
bool WriteWholeFile(const std::string& path, const std::string& data, bool fresh, bool& existed) {
    // Shared for reading and writing, as the encoder's _wsopen opens its
    // output (the program holds its working file open meanwhile).
    const HANDLE h =
        ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, fresh ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Read before any other call can change the last error. Only CREATE_NEW fails for a file that
    // is there, so without `fresh` this stays false.
    existed = h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS;
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    const bool ok =
        data.empty() || ::WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr);
    ::CloseHandle(h);
    return ok;
}

// The input script, or the reason it cannot be read, as the encoder words it.
bool ReadInput(const std::string& path, std::string& text, std::string& reason) {
    const HANDLE h =
        ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = ::GetLastError();
        reason = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND
                     ? "No such file or directory"
                     : "Permission denied";
        return false;
    }
    // The bytes are appended, so the caller passes `text` empty.
    char buf[4096];
    DWORD n = 0;
    while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
    ::CloseHandle(h);
    return true;
}

bool PathExists(const std::string& path) {
    return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The size of a file, 0 when there is none.
long long FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301. The cast comes before
    // the shift, which would otherwise be done in 32 bits.
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool ReadAnswer(char& answer) {
    DWORD n = 0;
    // At the end of input ReadFile succeeds with n = 0, so the count has to be tested too.
    return ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &answer, 1, &n, nullptr) && n == 1;
}

std::string StdinState() {
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    if (in == nullptr || in == INVALID_HANDLE_VALUE) return "stdin:closed";
    // Peeking takes nothing from the pipe, so a later ReadAnswer still finds the data. Ten looks
    // 10 ms apart give the other side about 100 ms to write or close before the pipe counts as
    // open and empty.
    for (int i = 0; i < 10; ++i) {
        DWORD avail = 0;
        if (!::PeekNamedPipe(in, nullptr, 0, nullptr, &avail, nullptr)) {
            return ::GetLastError() == ERROR_BROKEN_PIPE ? "stdin:eof" : "stdin:closed";
        }
        if (avail > 0) return "stdin:data";
        ::Sleep(10);
    }
    return "stdin:open-empty";
}

unsigned long ProcessId() {
    return ::GetCurrentProcessId();
}

// A grandchild that keeps the output pipes open for `ms` after this process
// has ended: this program again, asked to hold.
void StartHolder(const std::string& ms) {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The first word stands for the program name, so the new process sees three arguments, as the
    // "--hold" test in wmain requires.
    std::wstring line = L"fake_encoder --hold " + Wide(ms);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    // TRUE lets the child inherit the standard handles, which is what keeps the pipes open.
    // CreateProcessW may write into the command line, so it gets the string's own buffer.
    if (::CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                         nullptr, &si, &pi)) {
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
}

LONG WINAPI EndWithTheException(EXCEPTION_POINTERS*) {
    // Ends the process at once, with the exception's code as its exit status.
    return EXCEPTION_EXECUTE_HANDLER;
}

[[noreturn]] void Crash() {
    // Ends with the exception's code (0xC0000005), as a crash does, and no
    // debugger is offered.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    ::SetUnhandledExceptionFilter(EndWithTheException);
    ::RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    ::ExitProcess(static_cast<UINT>(EXCEPTION_ACCESS_VIOLATION));
}

[[noreturn]] void Hang() {
    for (;;) ::Sleep(INFINITE);
}
#else
void SleepMs(int ms) {
    if (ms <= 0) return;
    // 1500 ms becomes 1 s and 500000000 ns; the nanosecond part has to stay below one second.
    struct timespec ts {
        ms / 1000, static_cast<long>(ms % 1000) * 1000000L
    };
    // An interrupted nanosleep stores the time left in `ts`, so the retry sleeps only the
    // remainder.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void RawWrite(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

bool WriteWholeFile(const std::string& path, const std::string& data, bool fresh, bool& existed) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | (fresh ? O_EXCL : O_TRUNC) | O_CLOEXEC, 0644);
    // EEXIST comes from O_EXCL, so `existed` can be true only with `fresh`; otherwise an existing
    // file is emptied and rewritten.
    existed = fd < 0 && errno == EEXIST;
    if (fd < 0) return false;
    RawWrite(fd, data.data(), data.size());
    ::close(fd);
    return true;
}

bool ReadInput(const std::string& path, std::string& text, std::string& reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOENT reads "No such file or directory" and EACCES "Permission denied", the wording Run
        // prints after the input's name.
        reason = std::strerror(errno);
        return false;
    }
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return true;
}

bool PathExists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

long long FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

bool ReadAnswer(char& answer) {
    return ::read(0, &answer, 1) == 1;
}

std::string StdinState() {
    struct pollfd p {
        0, POLLIN, 0
    };
    const int r = ::poll(&p, 1, 100);
    // POLLNVAL means that descriptor 0 is not open at all.
    if (r < 0 || (p.revents & POLLNVAL)) return "stdin:closed";
    if (r == 0) return "stdin:open-empty";
    char c;
    // poll also wakes when the writer has closed its end, so only a read tells data from the end
    // of input. It consumes one byte, which a later ReadAnswer no longer sees.
    const ssize_t n = ::read(0, &c, 1);
    return n > 0 ? "stdin:data" : "stdin:eof";
}

unsigned long ProcessId() {
    return static_cast<unsigned long>(::getpid());
}

void StartHolder(const std::string& ms) {
    // The child shares the parent's open descriptors, and the parent goes on without waiting for
    // it. _exit ends the child without running exit handlers or flushing stdio buffers copied from
    // the parent.
    if (::fork() == 0) {
        SleepMs(std::atoi(ms.c_str()));
        _exit(0);
    }
}

[[noreturn]] void Crash() {
    // A core size limit of zero keeps the crash from leaving a core file. Restoring the default
    // action makes the signal end the process; 139 is 128 + 11, a shell's status for SIGSEGV.
    struct rlimit none {
        0, 0
    };
    ::setrlimit(RLIMIT_CORE, &none);
    ::signal(SIGSEGV, SIG_DFL);
    ::raise(SIGSEGV);
    _exit(139);
}

[[noreturn]] void Hang() {
    // pause returns after a handled signal, hence the loop.
    for (;;) ::pause();
}
#endif

}  // namespace fake
