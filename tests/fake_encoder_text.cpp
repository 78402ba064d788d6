// What the fake encoder writes (fake_encoder_text.h).
#include "tests/fake_encoder_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fake_encoder_system.h"

namespace fake {

std::size_t g_chunk = 0;
int g_gapMs = 0;
namespace {

// Shared by both streams and kept across calls, so the pause falls between any two writes of the
// process but not before its very first.
bool g_firstWrite = true;

}  // namespace

// Cuts count bytes, not characters: with g_chunk 4, a text of 10 bytes goes out as 4, 4 and 2. An
// empty text neither writes nor pauses.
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
        // A backslash that ends the text has nothing to escape and stays as it is.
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
                // Both digits must still be there; after "\x41" the index rests on the last digit,
                // and the loop steps past it.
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
    // The cut may fall inside a line, so the last byte is overwritten to keep the length at n. An
    // empty string has no last byte, hence the test.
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
    // Rounding once to whole hundredths, before splitting, lets the carry reach every field:
    // 59.999 becomes 6000 and prints as 00:01:00.00, not with 60 seconds.
    const long cs = static_cast<long>(seconds * 100 + 0.5);
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld.%02ld", cs / 360000, cs / 6000 % 60,
                  cs / 100 % 60, cs % 100);
    return buf;
}

double Seconds(const std::string& time) {
    int h = 0, m = 0;
    double sec = 0;
    return std::sscanf(time.c_str(), "%d:%d:%lf", &h, &m, &sec) == 3 ? h * 3600.0 + m * 60.0 + sec
                                                                     : 0;
}

void WriteOutput(const std::string& path, const std::string& how, double seconds) {
    if (how == "none") return;
    std::string data;
    // Only digits means a size in bytes, so "0" makes an empty file, as does an empty `how`.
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
    // On failure this does not return: the process ends with status 1 after the message.
    if (!WriteWholeFile(path, data, false, existed)) {
        Emit(2, path + ": Permission denied\n");
        std::exit(1);
    }
}

std::string MetadataLine(const std::string& tag) {
    // Only the first "=" separates, so "a=b=c" becomes "a=b\=c". Without one, the whole tag is the
    // name and the value is empty.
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
    // Lines are joined unescaped, so tags must have gone through MetadataLine before.
    for (const std::string& line : lines) text += line + "\n";
    Emit(1, text);
}

void LogArguments(const std::vector<std::string>& args) {
    const char* dir = std::getenv("FAKE_ENCODER_LOG");
    if (dir == nullptr || *dir == '\0') return;
    std::string data;
    // The extra byte is the terminating NUL, which keeps empty arguments countable.
    for (const std::string& a : args) data.append(a.c_str(), a.size() + 1);
    for (int n = 1; n < 100000; ++n) {
        const std::string path = std::string(dir) + "/" + std::to_string(n) + ".args";
        bool existed = false;
        // Only a number already taken leads to the next one; any other failure ends the search
        // silently.
        if (WriteWholeFile(path, data, true, existed) || !existed) return;
    }
}

}  // namespace fake
