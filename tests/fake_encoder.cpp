// fake_encoder: a stand-in for the FFmpeg-style encoder, for tests.
//
// Command line, as the converter builds it:
//   fake_encoder -i INPUT [-f ffmetadata -]                 probe: report on INPUT, and
//                                                           with -f ffmetadata its tags'
//                                                           metadata text on standard
//                                                           output, end
//   fake_encoder [-loglevel L] [-stats] -i INPUT [-acodec C] [-ab B] [-ar R] [-ac N]
//                [-map S]... [-c:v C] [-metadata:s:v:0 K=V]
//                [-id3v2_version V] [-metadata K=V]... [-map_metadata M] [-f F] [-y]
//                OUTPUT                                     convert INPUT into OUTPUT
//
// With a log level below "info" it prints no banner, no report of its input
// (the "duration" directive) and no closing summary: its running reports,
// warnings and errors alone. With -y an OUTPUT that exists is replaced
// without asking ("askoverwrite").
//
// When the environment names a folder in FAKE_ENCODER_LOG, every run writes its
// arguments there into a new file "<n>.args", each argument followed by a NUL
// byte, so tests can check the exact argument vector.
//
// What it does is read from INPUT, a text file whose first line is
// "#fake-encoder". Any other input is refused the way the real encoder refuses
// a file it cannot read: a missing file gives "INPUT: No such file or
// directory", an unreadable one "INPUT: Permission denied", anything else
// "INPUT: Invalid data found when processing input"; each ends with exit
// status 1 and no "Duration: " line.
//
// The other lines are directives, run in order. A directive prefixed with
// "probe: " runs only in a probe, one prefixed with "convert: " only in a
// conversion, one prefixed with "copy: " only in a conversion that copies
// the sound ("-acodec copy"). Blank lines and lines starting with "#" are
// skipped.
//
//   banner N            write N bytes of banner text to standard error
//   duration D          write the input header with "  Duration: D, start: ..."
//                       and its sound stream's line (see "sound")
//   tag NAME=VALUE      one more tag of the input, written (escaped) in the
//                       metadata text of a probe that runs to its end, after
//                       "encoder=fake" when a "duration" directive ran
//                       (TEXT escapes as below)
//   metadatanow         write the metadata text at once (not at the end), as
//                       the encoder does before it reads on
//   sound TEXT          the sound stream's line says "Audio: TEXT" (at first:
//                       "aac (LC), 44100 Hz, stereo, fltp, 128 kb/s")
//   stderr TEXT         write TEXT to standard error
//   stdout TEXT         write TEXT to standard output
//                       (TEXT escapes: \n \r \t \0 \\ \xHH)
//   chunk N             from now on split each write into writes of N bytes
//   gap MS              sleep MS milliseconds between two writes
//   progress FORM FROM STEP COUNT
//                       write COUNT progress lines whose "time=" figures are
//                       FROM, FROM+STEP, ... seconds; FORM is "hms"
//                       (time=00:02:08.83), "sec" (time=128.83) or "na" (time=N/A)
//   sleep MS            sleep MS milliseconds
//   output full|mp3|empty|none|N
//                       conversion: write the output file now (some bytes
//                       that are no MP3, MP3 frames holding as much sound as
//                       "reach" says so far, zero bytes, not at all, or N
//                       bytes). A
//                       conversion that runs no "output" directive writes a
//                       full file at its end.
//   reach T             conversion: the time its last report gives (how much
//                       sound the output holds: T as "duration" takes it);
//                       without it, the duration given, else "N/A"
//   replaceoutput N     conversion: once it has ended its output (after its
//                       final report), replace the output file by N other
//                       bytes, as another program might
//   askoverwrite        conversion: when OUTPUT exists, ask on standard error
//                       whether to overwrite it and wait for a line on
//                       standard input ("y" goes on, anything else ends with
//                       exit status 1)
//   stdin               write the state of standard input to standard output:
//                       "stdin:open-empty", "stdin:eof", "stdin:data" or "stdin:closed"
//   pidfile PATH        write this process's id to PATH
//   holder MS           start a grandchild that keeps the output pipes open
//                       for MS milliseconds after this process has ended
//   exit N              end now with exit status N (a conversion that ends
//                       so never prints the closing summary that one run to
//                       its end prints: "exit 0" is an encoder ended from
//                       outside with status 0)
//   crash               end now by a segmentation fault
//   hang                never end
//
// At the end of the directives the run ends with exit status 0; a
// conversion then prints, as the encoder does once it has written its
// whole output, a last report line with the output file's size and the
// time it reached (see "reach") and its closing summary.
//
// On Windows, `fake_encoder --crash-unhandled` raises an access violation
// that nothing handles (the test suite's own check that no crash debugger
// starts).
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

namespace {

// ---- the few things that differ between the platforms

#ifdef _WIN32
std::wstring Wide(const std::string& text) {
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string Utf8(const wchar_t* text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

void SleepMs(int ms) {
    if (ms > 0) ::Sleep(static_cast<DWORD>(ms));
}

void RawWrite(int fd, const char* data, std::size_t size) {
    const HANDLE h = ::GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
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
    const HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   fresh ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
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
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool ReadAnswer(char& answer) {
    DWORD n = 0;
    return ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &answer, 1, &n, nullptr) && n == 1;
}

std::string StdinState() {
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    if (in == nullptr || in == INVALID_HANDLE_VALUE) return "stdin:closed";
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
    std::wstring line = L"fake_encoder --hold " + Wide(ms);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (::CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                         nullptr, &si, &pi)) {
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
}

LONG WINAPI EndWithTheException(EXCEPTION_POINTERS*) {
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
    struct timespec ts {
        ms / 1000, static_cast<long>(ms % 1000) * 1000000L
    };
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
    existed = fd < 0 && errno == EEXIST;
    if (fd < 0) return false;
    RawWrite(fd, data.data(), data.size());
    ::close(fd);
    return true;
}

bool ReadInput(const std::string& path, std::string& text, std::string& reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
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
    if (r < 0 || (p.revents & POLLNVAL)) return "stdin:closed";
    if (r == 0) return "stdin:open-empty";
    char c;
    const ssize_t n = ::read(0, &c, 1);
    return n > 0 ? "stdin:data" : "stdin:eof";
}

unsigned long ProcessId() {
    return static_cast<unsigned long>(::getpid());
}

void StartHolder(const std::string& ms) {
    if (::fork() == 0) {
        SleepMs(std::atoi(ms.c_str()));
        _exit(0);
    }
}

[[noreturn]] void Crash() {
    struct rlimit none {
        0, 0
    };
    ::setrlimit(RLIMIT_CORE, &none);
    ::signal(SIGSEGV, SIG_DFL);
    ::raise(SIGSEGV);
    _exit(139);
}

[[noreturn]] void Hang() {
    for (;;) ::pause();
}
#endif

// ---- the same everywhere

std::size_t g_chunk = 0;  // 0: one write per text
int g_gapMs = 0;
bool g_firstWrite = true;

void Emit(int fd, const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t n =
            g_chunk == 0 ? text.size() - pos : std::min(g_chunk, text.size() - pos);
        if (!g_firstWrite) SleepMs(g_gapMs);
        g_firstWrite = false;
        RawWrite(fd, text.data() + pos, n);
        pos += n;
    }
}

std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out.push_back(s[i]);
            continue;
        }
        const char c = s[++i];
        switch (c) {
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case '0':
                out.push_back('\0');
                break;
            case 'x':
                if (i + 2 < s.size()) {
                    out.push_back(
                        static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16)));
                    i += 2;
                }
                break;
            default:
                out.push_back(c);
                break;
        }
    }
    return out;
}

std::string Banner(std::size_t n) {
    static const char line[] =
        "fake_encoder version 1.0 Copyright (c) the test suite; configuration: --enable-nothing\n";
    std::string out;
    while (out.size() < n) out.append(line);
    out.resize(n);
    if (n > 0) out.back() = '\n';
    return out;
}

std::string TimeFigure(const std::string& form, double seconds) {
    char buf[64];
    if (form == "na") return "N/A";
    if (form == "sec") {
        std::snprintf(buf, sizeof buf, "%.2f", seconds);
        return buf;
    }
    const long cs = static_cast<long>(seconds * 100 + 0.5);
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld.%02ld", cs / 360000, cs / 6000 % 60,
                  cs / 100 % 60, cs % 100);
    return buf;
}

// Seconds of a time as "duration" and "reach" take it ("00:01:40.00"); 0
// for anything else.
double Seconds(const std::string& time) {
    int h = 0, m = 0;
    double sec = 0;
    return std::sscanf(time.c_str(), "%d:%d:%lf", &h, &m, &sec) == 3 ? h * 3600.0 + m * 60.0 + sec : 0;
}

void WriteOutput(const std::string& path, const std::string& how, double seconds) {
    if (how == "none") return;
    std::string data;
    if (!how.empty() && how.find_first_not_of("0123456789") == std::string::npos) {
        data.assign(std::strtoul(how.c_str(), nullptr, 10), 'f');  // that many bytes
    }
    if (how == "full") {
        for (int i = 0; i < 64; ++i) data += "fake mp3 frame data\n";
    }
    if (how == "mp3") {
        // MPEG-1 layer III frames of 128 kbit/s at 44100 Hz, stereo: 417
        // bytes, 1152 samples each; as many as the sound reached lasts.
        const long frames = std::max(8L, static_cast<long>(seconds * 44100.0 / 1152.0 + 0.999));
        for (long i = 0; i < frames; ++i) {
            data += std::string("\xFF\xFB\x90\x40", 4) + std::string(413, '\0');
        }
    }
    bool existed = false;
    if (!WriteWholeFile(path, data, false, existed)) {
        Emit(2, path + ": Permission denied\n");
        std::exit(1);
    }
}

// A tag as the encoder's metadata text writes it: "=", ";", "#", "\" and a
// line feed in its name or value after a "\" (the name ends at the first
// "=" of "NAME=VALUE").
std::string MetadataLine(const std::string& tag) {
    const std::size_t equals = tag.find('=');
    const auto escaped = [](const std::string& text) {
        std::string out;
        for (const char c : text) {
            if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') out += '\\';
            out += c;
        }
        return out;
    };
    return escaped(tag.substr(0, equals)) + "=" +
           (equals == std::string::npos ? std::string() : escaped(tag.substr(equals + 1)));
}

void EmitMetadataText(const std::vector<std::string>& lines) {
    std::string text = ";FFMETADATA1\n";
    for (const std::string& line : lines) text += line + "\n";
    Emit(1, text);
}

void LogArguments(const std::vector<std::string>& args) {
    const char* dir = std::getenv("FAKE_ENCODER_LOG");
    if (dir == nullptr || *dir == '\0') return;
    std::string data;
    for (const std::string& a : args) data.append(a.c_str(), a.size() + 1);
    for (int n = 1; n < 100000; ++n) {
        const std::string path = std::string(dir) + "/" + std::to_string(n) + ".args";
        bool existed = false;
        if (WriteWholeFile(path, data, true, existed) || !existed) return;
    }
}

}  // namespace

int Run(const std::vector<std::string>& argv) {
    const int argc = static_cast<int>(argv.size());
    LogArguments(argv);
    std::string input;
    std::string output;
    bool copy = false;
    bool overwrite = false;  // -y: an output that exists is replaced without asking
    bool quiet = false;      // -loglevel below "info"
    bool metadataText = false;  // -f ffmetadata: the output is the input's tags
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-i" && i + 1 < argc) {
            input = argv[++i];
        } else if (a == "-acodec" && i + 1 < argc) {
            copy = argv[++i] == "copy";
        } else if (a == "-y") {
            overwrite = true;
        } else if (a == "-stats") {
        } else if (a == "-loglevel" && i + 1 < argc) {
            // Below "info" the encoder prints no banner, no report of its
            // inputs and outputs, and no closing summary.
            const std::string level = argv[++i];
            quiet = level != "info" && level != "verbose" && level != "debug" && level != "trace";
        } else if (a == "-f" && i + 1 < argc) {
            metadataText = argv[++i] == "ffmetadata";
        } else if ((a == "-acodec" || a == "-ab" || a == "-ar" || a == "-ac" || a == "-id3v2_version" ||
                    a == "-metadata" || a == "-map_metadata" || a == "-map" || a == "-c:v" ||
                    a == "-metadata:s:v:0") &&
                   i + 1 < argc) {
            ++i;
        } else if (a == "-" && metadataText) {
            // standard output
        } else if (!a.empty() && a[0] == '-') {
            Emit(2, "Unrecognized option '" + a + "'.\n");
            return 1;
        } else {
            output = a;
        }
    }
    const bool convert = !output.empty() && !metadataText;
    if (input.empty()) {
        Emit(2, Banner(300) + "At least one input file must be given\n");
        return 1;
    }

    std::string script, reason;
    if (!ReadInput(input, script, reason)) {
        Emit(2, Banner(1900) + input + ": " + reason + "\n");
        return 1;
    }
    if (script.rfind("#fake-encoder", 0) != 0) {
        Emit(2, Banner(1900) + input + ": Invalid data found when processing input\n");
        return 1;
    }

    bool outputDone = false;
    long replaceWith = -1;  // replaceoutput: bytes that replace the output at the end
    std::string reached;    // reach: the time of the last report
    std::string sound = "aac (LC), 44100 Hz, stereo, fltp, 128 kb/s";
    std::vector<std::string> tags;  // the metadata text's lines
    bool metadataWritten = false;
    std::size_t pos = 0;
    while (pos < script.size()) {
        std::size_t nl = script.find('\n', pos);
        if (nl == std::string::npos) nl = script.size();
        std::string line = script.substr(pos, nl - pos);
        pos = nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("probe: ", 0) == 0) {
            if (convert) continue;
            line = line.substr(7);
        } else if (line.rfind("convert: ", 0) == 0) {
            if (!convert) continue;
            line = line.substr(9);
        } else if (line.rfind("copy: ", 0) == 0) {
            if (!convert || !copy) continue;
            line = line.substr(6);
        }
        if (line.empty() || line[0] == '#') continue;
        const std::size_t sp = line.find(' ');
        const std::string cmd = line.substr(0, sp);
        const std::string arg = sp == std::string::npos ? std::string() : line.substr(sp + 1);

        if (cmd == "banner") {
            if (!quiet) Emit(2, Banner(std::strtoul(arg.c_str(), nullptr, 10)));
        } else if (cmd == "tag") {
            tags.push_back(MetadataLine(Unescape(arg)));
        } else if (cmd == "metadatanow") {
            if (metadataText && !convert) {
                EmitMetadataText(tags);
                metadataWritten = true;
            }
        } else if (cmd == "sound") {
            sound = arg;
        } else if (cmd == "reach") {
            reached = arg;
        } else if (cmd == "duration") {
            if (reached.empty()) reached = arg;
            tags.insert(tags.begin(), "encoder=fake");
            if (!quiet) Emit(2, "Input #0, flv, from '" + input +
                        "':\n  Metadata:\n    encoder         : fake\n"
                        "  Duration: " +
                        arg +
                        ", start: 0.000000, bitrate: 128 kb/s\n"
                        "  Stream #0:0: Audio: " + sound + "\n");
        } else if (cmd == "stderr") {
            Emit(2, Unescape(arg));
        } else if (cmd == "stdout") {
            Emit(1, Unescape(arg));
        } else if (cmd == "chunk") {
            g_chunk = std::strtoul(arg.c_str(), nullptr, 10);
        } else if (cmd == "gap") {
            g_gapMs = std::atoi(arg.c_str());
        } else if (cmd == "progress") {
            char form[16] = {};
            double from = 0, step = 0;
            int count = 0;
            std::sscanf(arg.c_str(), "%15s %lf %lf %d", form, &from, &step, &count);
            for (int i = 0; i < count; ++i) {
                Emit(2, "size=     256kB time=" + TimeFigure(form, from + i * step) +
                            " bitrate= 128.0kbits/s speed=20.1x    \r");
            }
        } else if (cmd == "sleep") {
            SleepMs(std::atoi(arg.c_str()));
        } else if (cmd == "output") {
            if (convert) WriteOutput(output, arg, Seconds(reached));
            outputDone = true;
        } else if (cmd == "replaceoutput") {
            replaceWith = std::atol(arg.c_str());
        } else if (cmd == "askoverwrite") {
            if (convert && !overwrite && PathExists(output)) {
                Emit(2, "File '" + output + "' already exists. Overwrite? [y/N] ");
                char answer = 0;
                if (!ReadAnswer(answer) || answer != 'y') {
                    Emit(2, "Not overwriting - exiting\n");
                    return 1;
                }
            }
        } else if (cmd == "stdin") {
            Emit(1, StdinState() + "\n");
        } else if (cmd == "pidfile") {
            bool existed = false;
            WriteWholeFile(arg, std::to_string(ProcessId()) + "\n", false, existed);
        } else if (cmd == "holder") {
            StartHolder(arg);
        } else if (cmd == "exit") {
            return std::atoi(arg.c_str());
        } else if (cmd == "crash") {
            Crash();
        } else if (cmd == "hang") {
            Hang();
        } else {
            Emit(2, "fake_encoder: unknown directive '" + cmd + "'\n");
            return 2;
        }
    }
    if (metadataText && !convert && !metadataWritten) EmitMetadataText(tags);
    if (convert && !outputDone) WriteOutput(output, "full", 0);
    // A conversion that runs to its end closes with a last report of the
    // size written and its summary, as the encoder does once it has written
    // its whole output.
    if (convert) {
        // A moment first, so that the reader has taken what came before and
        // the report's time arrives in a read of its own, never cut.
        SleepMs(20);
        char report[160];
        std::snprintf(report, sizeof report, "size=%8.0fkB time=%s bitrate=N/A speed=N/A    \n",
                      static_cast<double>(FileSize(output)) / 1024.0,
                      reached.empty() ? "N/A" : reached.substr(0, 32).c_str());
        Emit(2, report);
        if (!quiet) {
            Emit(2,
                 "video:0kB audio:48kB subtitle:0kB other streams:0kB global headers:0kB "
                 "muxing overhead: 1.772735%\n");
        }
        if (replaceWith >= 0) {
            bool existed = false;
            WriteWholeFile(output, std::string(static_cast<std::size_t>(replaceWith), 'r'), false,
                           existed);
        }
    }
    return 0;
}

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    // Written as they are, with no line-end translation.
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(Utf8(argv[i]));
    if (argc == 3 && args[1] == "--hold") {
        SleepMs(std::atoi(args[2].c_str()));
        return 0;
    }
    if (argc == 2 && args[1] == "--crash-unhandled") {
        // A crash nobody handles: what follows (a debugger, where one is
        // set up) is the system's to decide.
        ::RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
        return 0;
    }
    return Run(args);
}
#else
int main(int argc, char** argv) {
    return Run(std::vector<std::string>(argv, argv + argc));
}
#endif
