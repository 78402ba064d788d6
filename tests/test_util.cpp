// The tests' shared helpers: temporary folders, files, programs, the
// environment.
#include "tests/test_util.h"

#ifdef _WIN32
#include <stdlib.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace testutil {

namespace {

#ifdef _WIN32
// The bytes go through a u8string, so they are read as UTF-8 whatever code page is active; a plain
// char path would be read in that code page.
std::wstring Wide(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end())).wstring();
}
void SetEnv(const std::string& name, const std::string& value) {
    ::_wputenv_s(Wide(name).c_str(), Wide(value).c_str());
}
// For _wputenv_s an empty value means removal, so setting a variable to "" through SetEnv takes it
// away as well on Windows.
void UnsetEnv(const std::string& name) {
    ::_wputenv_s(Wide(name).c_str(), L"");
}
#else
void SetEnv(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}
void UnsetEnv(const std::string& name) {
    ::unsetenv(name.c_str());
}
#endif

std::filesystem::path Native(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace

// The old value is copied into m_old before the variable is set, because the pointer from getenv
// may not outlive a change to the environment. m_had tells a variable that was unset from one that
// was empty.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) {
        m_had = true;
        m_old = old;
    }
    SetEnv(name, value);
}

ScopedEnv::ScopedEnv(const char* name) : m_name(name) {
    if (const char* old = std::getenv(name)) {
        m_had = true;
        m_old = old;
    }
    UnsetEnv(name);
}

// Two of these on the same name must end in the reverse order of their making, as locals do, or
// the older value is not what remains.
ScopedEnv::~ScopedEnv() {
    if (m_had) {
        SetEnv(m_name, m_old);
    } else {
        UnsetEnv(m_name);
    }
}

TempDir::TempDir() {
#ifdef _WIN32
    std::error_code ec;
    const std::u8string base = std::filesystem::temp_directory_path(ec).u8string();
    // A trailing separator is stripped first, so that the join below puts exactly one backslash
    // before the folder's name.
    std::string tmp(base.begin(), base.end());
    while (!tmp.empty() && (tmp.back() == '\\' || tmp.back() == '/')) tmp.pop_back();
    // Shared by every TempDir of the process and raised on each attempt, so a retry gets a new
    // name; the clock's stamp helps to keep separate processes apart.
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 1000 && m_path.empty(); ++attempt) {
        const std::string name = tmp + "\\tarnwick-test-" + std::to_string(stamp % 1000000007) +
                                 "-" + std::to_string(counter.fetch_add(1));
        // create_directory returns false for a folder that is already there, so an existing one is
        // not taken over and the next number is tried.
        if (std::filesystem::create_directory(Native(name), ec)) m_path = name;
    }
    if (m_path.empty()) std::abort();
#else
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tarnwick-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer with its
    // own ending zero.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) std::abort();
    m_path = name.data();
#endif
}

TempDir::~TempDir() {
    std::error_code ec;
    // What a test made unwritable is made writable again so it can go.
    for (auto it = std::filesystem::recursive_directory_iterator(Native(m_path), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Kept apart from ec, which the loop tests: one entry that refuses the change must not end
        // the walk. A folder gets its rights before the increment descends into it, and nofollow
        // leaves the targets of links alone.
        std::error_code ignored;
        std::filesystem::permissions(
            it->path(), std::filesystem::perms::owner_all,
            std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ignored);
    }
    std::filesystem::remove_all(Native(m_path), ec);
}

std::string Sep(std::string path) {
    for (char& c : path) {
        if (c == '/') c = kSeparator[0];
    }
    return path;
}

// Binary mode keeps "\n" from becoming CR LF on Windows. The folder must exist already, and a
// failed write is not reported.
void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(Native(path), std::ios::binary | std::ios::trunc);
    out << data;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(Native(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// symlink_status looks at the link itself, so a link whose target is gone still counts as
// existing.
bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(Native(path), ec));
}

// Follows links, unlike Exists. The mask keeps the set-id and sticky bits besides the nine of rwx.
unsigned FileMode(const std::string& path) {
    std::error_code ec;
    const auto st = std::filesystem::status(Native(path), ec);
    if (ec || !std::filesystem::exists(st)) return 0;
    return static_cast<unsigned>(st.permissions()) & 07777;
}

int RunProgram(const std::string& program, const std::vector<std::string>& args) {
#ifdef _WIN32
    // Stands in for argv[0]. The real program is passed separately as the application name, so
    // Windows neither searches the path nor adds an extension.
    std::wstring line = L"program";
    for (const std::string& a : args) line += L" \"" + Native(a).wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(Native(program).wstring().c_str(), line.data(), nullptr, nullptr, FALSE,
                          DETACHED_PROCESS, nullptr, nullptr, &si, &pi)) {
        return -1;
    }
    DWORD code = 0;
    const bool ended = ::WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0 &&
                       ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return ended ? static_cast<int>(code) : -1;
#else
    // Built before the fork, so the child has nothing to allocate and goes straight to its system
    // calls. The pointers stay owned by program and args.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    // The child's error output is dropped while its standard output stays. execv returns only on
    // failure; _exit then leaves without running the parent's exit handlers or flushing its copied
    // buffers.
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) ::dup2(devnull, 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    if (pid < 0) return -1;
    int status = 0;
    // A signal can interrupt the wait without the child having ended, so EINTR waits again.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

bool ProcessAlive(int pid) {
#ifdef _WIN32
    const HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (h == nullptr) return false;
    // A process that ends within these two seconds counts as gone, so a true answer takes the full
    // two seconds.
    const bool running = ::WaitForSingleObject(h, 2000) == WAIT_TIMEOUT;
    ::CloseHandle(h);
    return running;
#else
    // Signal 0 delivers nothing and only checks. Any error but ESRCH, such as lacking permission,
    // still means that the process exists.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
#endif
}

// 19 is odd, so no two bytes map to the same one and multiplying by 27 undoes it (19 x 27 = 513,
// which is 1 modulo 256). For example 77 becomes 1463, kept as 183.
std::string Scramble(const std::string& data) {
    std::string out = data;
    for (char& c : out) c = static_cast<char>((static_cast<unsigned char>(c) * 19) & 0xFF);
    return out;
}

void ShipEncoder(const std::string& folder, const std::string& program) {
    WriteFile(folder + kSeparator + "ra3Zidoz2.dll", Scramble(ReadFile(program)));
}

namespace {

// The path must have an extension, and neither its folder nor its extension may hold a single
// quote, since both go into a quoted shell command. The text of seconds goes in as it stands, so
// it must be a plain number.
bool MakeClip(const std::string& path, const std::string& seconds, bool audio, bool emptySound) {
    const bool flv = path.size() > 4 && path.substr(path.size() - 4) == ".flv";
    std::string cmd =
        std::string("'") + REAL_ENCODER_PATH + "' -nostdin -hide_banner -loglevel error -y ";
    if (audio) cmd += "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + seconds + " ";
    cmd += "-f lavfi -i testsrc=size=64x48:rate=10:duration=" + seconds + " ";
    cmd += flv ? "-c:v flv " : "-c:v libx264 -pix_fmt yuv420p ";
    // (In Flash video the AAC stream is still declared when it holds nothing.)
    if (audio) cmd += flv && !emptySound ? "-c:a libmp3lame " : "-c:a aac ";
    if (emptySound) cmd += "-bsf:a noise=drop=1 ";
    // The format is named outright because the extension may be one that tells the encoder nothing
    // or something else.
    if (!flv) cmd += "-f mp4 ";
    // Made under a plain name, then renamed to the real one.
    const std::string plain =
        path.substr(0, path.rfind('/') + 1) + "generated" + path.substr(path.rfind('.'));
    cmd += "'" + plain + "'";
    return std::system(cmd.c_str()) == 0 && std::rename(plain.c_str(), path.c_str()) == 0;
}

}  // namespace

std::string FlvSoundPayload(const std::string& flv) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(flv[at]); };
    std::string payload;
    // After the 9-byte header and the first "previous tag size": tags of an
    // 11-byte header (type, 24-bit size, ...), their data, and 4 bytes more.
    for (std::size_t at = 13; at + 11 <= flv.size();) {
        // Big-endian: the bytes 00 01 A2 give 418, so the next tag starts 11 + 418 + 4 = 433 bytes
        // on.
        const std::size_t size = (byte(at + 1) << 16) | (byte(at + 2) << 8) | byte(at + 3);
        // A tag that runs past the end of the file is left out; of a 418-byte packet, 417 bytes
        // are kept.
        if (byte(at) == 8 && size > 1 && at + 11 + size <= flv.size())
            payload += flv.substr(at + 12, size - 1);
        at += 11 + size + 4;
    }
    return payload;
}

std::string Mp3AudioFrames(const std::string& mp3) {
    const auto byte = [&](std::size_t at) {
        return at < mp3.size() ? static_cast<unsigned char>(mp3[at]) : 0u;
    };
    std::size_t at = 0;
    if (mp3.compare(0, 3, "ID3") == 0) {
        // The tag's size has seven bits in each byte and leaves out its own 10-byte header: 00 00
        // 02 01 is 257, so the audio starts at 267.
        at = 10 + ((byte(6) << 21) | (byte(7) << 14) | (byte(8) << 7) | byte(9));
    }
    const std::string first = mp3.substr(std::min(at, mp3.size()), 64);
    if (first.find("Xing") == std::string::npos && first.find("Info") == std::string::npos)
        return mp3.substr(at);
    // Its length, layer III: 144 (MPEG-1) or 72 (MPEG-2, 2.5) x bitrate / rate, + padding.
    static const int kBitrates[2][16] = {
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
    static const int kRates[3][3] = {
        {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    // Version bits: 3 is MPEG-1, 2 is MPEG-2 and 0 is MPEG-2.5. The last two share a bitrate row
    // but not a row of rates.
    const unsigned version = (byte(at + 1) >> 3) & 3;
    const bool mpeg1 = version == 3;
    const int kbps = kBitrates[mpeg1 ? 0 : 1][byte(at + 2) >> 4];
    // Rate index 3 is reserved; it is held to 2 so that the lookup stays inside the row.
    const int rate =
        kRates[mpeg1 ? 0 : (version == 2 ? 1 : 2)][std::min((byte(at + 2) >> 2) & 3, 2u)];
    // Multiplied before dividing, so only the final fraction is lost: 128 kbit/s at 44100 Hz gives
    // 417 bytes, or 418 with padding.
    const std::size_t length = (mpeg1 ? 144 : 72) * kbps * 1000 / rate + ((byte(at + 2) >> 1) & 1);
    return mp3.substr(std::min(at + length, mp3.size()));
}

bool CutFlvInsidePacket(const std::string& path, int kind, double at) {
    const std::string data = ReadFile(path);
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
    const auto before = static_cast<std::size_t>(static_cast<double>(data.size()) * at);
    std::size_t cut = 0;
    // After the 9-byte header and the first "previous tag size": tags of an
    // 11-byte header (type, 24-bit size, ...), their data, and 4 bytes more.
    for (std::size_t i = 13; i + 11 <= data.size();) {
        const std::size_t size = (byte(i + 1) << 16) | (byte(i + 2) << 8) | byte(i + 3);
        // The first fitting packet is taken wherever it lies, later ones only if they start before
        // the mark. With packets at 13, 400 and 900 in a 1000-byte file and at = 0.5, the one at
        // 400 wins; if it holds 100 bytes, the cut falls at 400 + 11 + 50 = 461.
        if (byte(i) == kind && size > 1 && i + 11 + size <= data.size() && (cut == 0 || i < before)) {
            cut = i + 11 + size / 2;
        }
        i += 11 + size + 4;
    }
    if (cut == 0) return false;
    std::filesystem::resize_file(path, cut);
    return true;
}

bool SetFlvMetadataDuration(const std::string& path, double seconds) {
    std::string data = ReadFile(path);
    // The name as AMF writes it (a 16-bit length, the bytes), then a
    // number: a type byte of 0 and a big-endian double.
    const std::string name = std::string("\x00\x08", 2) + "duration" + std::string(1, '\0');
    // The type byte is part of what is sought, so a "duration" that is not a number does not
    // match. Only the first match is changed.
    const std::size_t at = data.find(name);
    if (at == std::string::npos) return false;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    for (int i = 0; i < 8; ++i) {
        // Highest byte first, whatever the machine's own order: 1.0 is written as 3F F0 and six
        // zeros. Eight bytes replace eight, so no tag size changes.
        data[at + name.size() + static_cast<std::size_t>(i)] = static_cast<char>(bits >> (56 - 8 * i));
    }
    WriteFile(path, data);
    return true;
}

bool GenerateClip(const std::string& path, const std::string& seconds, bool audio) {
    return MakeClip(path, seconds, audio, false);
}

bool GenerateClipWithEmptySound(const std::string& path, const std::string& seconds) {
    return MakeClip(path, seconds, true, true);
}

}  // namespace testutil
