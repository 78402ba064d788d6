// Profile (INI) files read and written one key at a time, in the file's
// own encoding.
#include "os/profile.h"

#include <cstdint>
#include <vector>

#include "os/files.h"

namespace os {

namespace {

struct Line {
    std::size_t begin;    // first byte
    std::size_t end;      // end of content (before CR LF / LF)
    std::size_t next;     // first byte of the next line
};

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        if (end > pos && text[end - 1] == '\r') --end;
        lines.push_back({pos, end, next});
        pos = next;
    }
    return lines;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A section header "[name]": its trimmed name, else nothing.
bool ParseSection(std::string_view content, std::string& name) {
    const std::string t = Trim(content);
    if (t.empty() || t.front() != '[') return false;
    const std::size_t close = t.find(']');
    name = Trim(std::string_view(t).substr(1, close == std::string::npos ? std::string::npos
                                                                          : close - 1));
    return true;
}

// A "key = value" line: trimmed key and value.
bool ParseEntry(std::string_view content, std::string& key, std::string& value) {
    const std::string t = TrimLeft(content);
    if (t.empty() || t.front() == ';') return false;
    const std::size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(std::string_view(t).substr(0, eq));
    value = Trim(std::string_view(t).substr(eq + 1));
    return true;
}

struct Found {
    bool section = false;
    std::size_t sectionLine = 0;
    std::size_t lastLineOfSection = 0;  // last non-blank line of the section
    bool key = false;
    std::size_t keyLine = 0;
    std::string value;
};

Found Find(std::string_view text, const std::vector<Line>& lines, std::string_view section,
           std::string_view key) {
    Found f;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view content = text.substr(lines[i].begin, lines[i].end - lines[i].begin);
        std::string name;
        if (ParseSection(content, name)) {
            if (inSection) break;  // only the first section of that name counts
            inSection = EqualNoCase(name, Trim(section));
            if (inSection) {
                f.section = true;
                f.sectionLine = i;
                f.lastLineOfSection = i;
            }
            continue;
        }
        if (!inSection) continue;
        if (!Trim(content).empty()) f.lastLineOfSection = i;
        std::string k, v;
        if (!f.key && ParseEntry(content, k, v) && EqualNoCase(k, Trim(key))) {
            f.key = true;
            f.keyLine = i;
            f.value = v;
        }
    }
    return f;
}

std::string_view LineEnding(std::string_view text) {
    const std::size_t nl = text.find('\n');
    return nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r' ? "\r\n" : "\n";
}

// Text in UTF-16 of the given byte order (after its mark) as UTF-8; a lone
// surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<std::uint32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    std::string out;
    out.reserve(bytes.size() / 2);
    const std::size_t n = bytes.size() / 2 * 2;  // an odd last byte is dropped
    for (std::size_t i = 0; i < n; i += 2) {
        std::uint32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < n && unit(i + 2) >= 0xDC00 &&
            unit(i + 2) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The code point of the UTF-8 sequence at `i`, and its length in bytes; a
// length of 0 when the bytes there are no valid sequence (cut, overlong, a
// surrogate, past U+10FFFF).
std::size_t NextCodePoint(std::string_view text, std::size_t i, std::uint32_t& c) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t length = b < 0x80         ? 1
                               : (b >> 5) == 6  ? 2
                               : (b >> 4) == 14 ? 3
                               : (b >> 3) == 30 ? 4
                                                : 0;
    if (length == 0 || i + length > text.size()) return 0;
    c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    for (std::size_t k = 1; k < length; ++k) {
        const auto t = static_cast<unsigned char>(text[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        c = (c << 6) | (t & 0x3F);
    }
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

// UTF-8 as UTF-16 of the given byte order (no mark); bytes that are not
// UTF-8 become U+FFFD.
std::string Utf8ToUtf16(std::string_view text, bool bigEndian) {
    std::string out;
    out.reserve(text.size() * 2);
    const auto put = [&](std::uint32_t u) {
        const auto hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    };
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t c = 0;
        const std::size_t length = NextCodePoint(text, i, c);
        if (length == 0) {
            put(0xFFFD);
            ++i;
            continue;
        }
        i += length;
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

std::string LookupInText(std::string_view fileText, std::string_view section, std::string_view key,
                         std::string_view defaultValue, std::size_t maxLength);
std::string UpdateText(std::string_view fileText, std::string_view section, std::string_view key,
                       std::string_view value);

}  // namespace

#ifndef _WIN32
const LegacyCodePage* SystemLegacyCodePage() { return nullptr; }
#endif

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        std::uint32_t c = 0;
        const std::size_t length = NextCodePoint(bytes, i, c);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

ProfileEncoding EncodingOf(std::string_view fileBytes, const LegacyCodePage* codePage) {
    if (fileBytes.substr(0, 3) == kUtf8Mark) return ProfileEncoding::Utf8WithMark;
    if (fileBytes.substr(0, 2) == kUtf16LeMark) return ProfileEncoding::Utf16Le;
    if (fileBytes.substr(0, 2) == kUtf16BeMark) return ProfileEncoding::Utf16Be;
    if (codePage != nullptr && !IsValidUtf8(fileBytes)) return ProfileEncoding::Legacy;
    return ProfileEncoding::Utf8;
}

std::string DecodeProfileText(std::string_view fileBytes, const LegacyCodePage* codePage) {
    switch (EncodingOf(fileBytes, codePage)) {
        case ProfileEncoding::Legacy:
            return codePage->ToUtf8(fileBytes);
        case ProfileEncoding::Utf8WithMark:
            return std::string(fileBytes.substr(3));
        case ProfileEncoding::Utf16Le:
            return Utf16ToUtf8(fileBytes.substr(2), false);
        case ProfileEncoding::Utf16Be:
            return Utf16ToUtf8(fileBytes.substr(2), true);
        case ProfileEncoding::Utf8:
            break;
    }
    return std::string(fileBytes);
}

std::string EncodeProfileText(std::string_view text, ProfileEncoding encoding) {
    switch (encoding) {
        case ProfileEncoding::Utf8WithMark:
            return std::string(kUtf8Mark).append(text);
        case ProfileEncoding::Utf16Le:
            return std::string(kUtf16LeMark) + Utf8ToUtf16(text, false);
        case ProfileEncoding::Utf16Be:
            return std::string(kUtf16BeMark) + Utf8ToUtf16(text, true);
        case ProfileEncoding::Utf8:
        case ProfileEncoding::Legacy:
            break;
    }
    return std::string(text);
}

std::string ProfileLookup(std::string_view fileBytes, std::string_view section,
                          std::string_view key, std::string_view defaultValue,
                          std::size_t maxLength, const LegacyCodePage* codePage) {
    return LookupInText(DecodeProfileText(fileBytes, codePage), section, key, defaultValue,
                        maxLength);
}

std::string ProfileUpdate(std::string_view fileBytes, std::string_view section,
                          std::string_view key, std::string_view value,
                          const LegacyCodePage* codePage) {
    const ProfileEncoding encoding = EncodingOf(fileBytes, codePage);
    if (encoding == ProfileEncoding::Utf8) return UpdateText(fileBytes, section, key, value);
    const std::string updated =
        UpdateText(DecodeProfileText(fileBytes, codePage), section, key, value);
    if (encoding != ProfileEncoding::Legacy) return EncodeProfileText(updated, encoding);
    if (std::optional<std::string> bytes = codePage->FromUtf8(updated)) return *bytes;
    return EncodeProfileText(updated, ProfileEncoding::Utf16Le);
}

namespace {

std::string LookupInText(std::string_view fileText, std::string_view section, std::string_view key,
                         std::string_view defaultValue, std::size_t maxLength) {
    const auto lines = SplitLines(fileText);
    const Found f = Find(fileText, lines, section, key);
    std::string value = f.key ? f.value : std::string(defaultValue);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    if (value.size() > maxLength) value.resize(maxLength);
    return value;
}

// The value as the file holds it. One that would not read back as it is
// (blanks at an end, which the reader trims, or a matching pair of quotes
// around it, which the reader takes off) is put inside double quotes, which
// the reader takes off again.
std::string StoredValue(std::string_view value) {
    const bool blankEnd = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    const bool enclosed = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                          value.back() == value.front();
    if (!blankEnd && !enclosed) return std::string(value);
    return "\"" + std::string(value) + "\"";
}

std::string UpdateText(std::string_view fileText, std::string_view section, std::string_view key,
                       std::string_view value) {
    const auto lines = SplitLines(fileText);
    const Found f = Find(fileText, lines, section, key);
    const std::string_view eol = LineEnding(fileText);
    const std::string entry = std::string(Trim(key)) + "=" + StoredValue(value);
    std::string out;
    if (f.key) {
        const Line& l = lines[f.keyLine];
        out.append(fileText.substr(0, l.begin));
        out.append(entry);
        out.append(fileText.substr(l.end));
    } else if (f.section) {
        const Line& l = lines[f.lastLineOfSection];
        out.append(fileText.substr(0, l.next));
        // The section's last line had no line end (it may still end in a CR).
        if (fileText[l.next - 1] != '\n') out.append(eol);
        out.append(entry).append(eol);
        out.append(fileText.substr(l.next));
    } else {
        out.append(fileText);
        if (!out.empty() && out.back() != '\n') out.append(eol);
        out.append("[").append(Trim(section)).append("]").append(eol);
        out.append(entry).append(eol);
    }
    return out;
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, const std::string& path,
                                    std::size_t maxLength) {
    const auto text = ReadWholeFile(path);
    return ProfileLookup(text ? *text : std::string(), section, key, defaultValue, maxLength);
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& path) {
    if (value.find_first_of("\r\n") != std::string_view::npos) return false;
    const auto text = ReadWholeFile(path);
    // A file that exists but cannot be read is left alone rather than replaced
    // by one that holds nothing but this key.
    if (!text && PathOccupied(path)) return false;
    return WriteFileAtomically(path, ProfileUpdate(text ? *text : std::string(), section, key, value));
}

}  // namespace os
