// option.ini as anyone may have left it: any bytes, in any of the encodings
// the reader knows. One key is read, changed and read back.
//
// Checked: no sanitizer report; a value read is never longer than asked;
// the key written reads back exactly; every other key reads as before; the
// file's encoding stays; and apart from the one line written (and the
// section header when it was missing) the file's text is unchanged.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "os/files.h"
#include "os/profile.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Values that mean something to the reader, beside pieces of the file.
const std::string_view kValues[] = {
    "",
    "/home/user/Mp3 Output/",
    "C:\\Mp3 Output\\",
    " lead",
    "trail ",
    "\"quoted\"",
    "'single'",
    "\"",
    "a=b",
    ";not a comment",
    "[x]",
    "\xE6\xBC\xA2\xE5\xAD\x97",
    "\xFF\xFE",
    "\t",
    "'",
};
const std::string_view kNames[] = {"General",   "OutputFolder", "general", "OUTPUTFOLDER",
                                   " General ", "Other",        "",        "a b"};

// The file's lines, as candidates for names and values.
std::vector<std::string> LinePieces(std::string_view text) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < text.size() && pieces.size() < 64;) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        pieces.emplace_back(line);
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos) {
            pieces.emplace_back(line.substr(0, eq));
            pieces.emplace_back(line.substr(eq + 1));
        }
        if (!line.empty() && line.front() == '[') {
            pieces.emplace_back(line.substr(1, line.find(']') - 1));
        }
        at = end + 1;
    }
    return pieces;
}

std::string Pick(fuzz::Cuts& cuts, const std::vector<std::string>& pieces,
                 const std::string_view* fixed, std::size_t fixedCount) {
    const std::size_t i = cuts.Next(fixedCount + pieces.size()) - 1;
    return i < fixedCount ? std::string(fixed[i]) : pieces[i - fixedCount];
}

// A name the file can hold: it reads back as the same name.
bool UsableSection(const std::string& s) {
    return s.find_first_of("]\r\n") == std::string::npos;
}
bool UsableKey(const std::string& k) {
    const std::string t = os::Trim(k);
    return k.find_first_of("=\r\n") == std::string::npos &&
           (t.empty() || (t.front() != ';' && t.front() != '['));
}

bool SameName(std::string_view a, std::string_view b) {
    const std::string x = os::Trim(a), y = os::Trim(b);
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](char c, char d) {
        const auto lower = [](char l) {
            return l >= 'A' && l <= 'Z' ? static_cast<char>(l - 'A' + 'a') : l;
        };
        return lower(c) == lower(d);
    });
}

// Text that survives being written in UTF-16 (it is UTF-8).
bool SurvivesEncoding(std::string_view s, os::ProfileEncoding encoding) {
    if (encoding == os::ProfileEncoding::Utf8 || encoding == os::ProfileEncoding::Utf8WithMark) {
        return true;
    }
    return os::DecodeProfileText(os::EncodeProfileText(s, encoding)) == s;
}

// Apart from the written line, the text before and after is the same: what
// differs is at most part of one old line, replaced by characters of the new
// header and entry.
void CheckOnlyOneLineChanged(std::string_view before, std::string_view after,
                             std::string_view written) {
    std::size_t p = 0;
    while (p < before.size() && p < after.size() && before[p] == after[p]) ++p;
    std::size_t s = 0;
    while (s < before.size() - p && s < after.size() - p &&
           before[before.size() - 1 - s] == after[after.size() - 1 - s]) {
        ++s;
    }
    const std::string_view oldPart = before.substr(p, before.size() - p - s);
    const std::string_view newPart = after.substr(p, after.size() - p - s);
    fuzz::Require(oldPart.find('\n') == std::string_view::npos, "no other line is changed");
    std::size_t w = 0;
    for (const char c : newPart) {
        if (c == '\r' || c == '\n') continue;
        while (w < written.size() && written[w] != c) ++w;
        fuzz::Require(w < written.size(), "only the header and the entry are added");
        ++w;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    fuzz::Cuts cuts(file);
    const std::vector<std::string> pieces = LinePieces(os::DecodeProfileText(file));
    const std::string section = Pick(cuts, pieces, kNames, std::size(kNames));
    const std::string key = Pick(cuts, pieces, kNames, std::size(kNames));
    const std::string value = Pick(cuts, pieces, kValues, std::size(kValues));

    fuzz::Context() = "section " + fuzz::Shown(section) + ", key " + fuzz::Shown(key) + ", value " +
                      fuzz::Shown(value);
    const std::size_t most = cuts.Next(64) - 1;
    fuzz::Require(os::ProfileLookup(file, section, key, value, most).size() <= most,
                  "a value is cut to the length asked");

    const os::ProfileEncoding encoding = os::EncodingOf(file);
    if (!UsableSection(section) || !UsableKey(key) ||
        value.find_first_of("\r\n") != std::string::npos ||  // the writer refuses those
        !SurvivesEncoding(section, encoding) || !SurvivesEncoding(key, encoding) ||
        !SurvivesEncoding(value, encoding)) {
        return 0;
    }
    const std::string updated = os::ProfileUpdate(file, section, key, value);
    fuzz::Context() += "\nwritten " + fuzz::Shown(updated);
    fuzz::Require(os::EncodingOf(updated) == encoding, "the file keeps its encoding");
    fuzz::Require(
        os::ProfileLookup(updated, section, key, "\x01missing", std::string::npos) == value,
        "the key reads back as written");

    const std::size_t checked = std::min<std::size_t>(pieces.size(), 16);
    for (std::size_t i = 0; i < checked; ++i) {
        const std::string& otherSection = pieces[i];
        for (std::size_t j = 0; j < checked; ++j) {
            const std::string& otherKey = pieces[j];
            if (SameName(otherSection, section) && SameName(otherKey, key)) continue;
            fuzz::Require(os::ProfileLookup(file, otherSection, otherKey, "\x01missing") ==
                              os::ProfileLookup(updated, otherSection, otherKey, "\x01missing"),
                          "other keys read as before");
        }
    }
    const std::string written =
        "[" + os::Trim(section) + "]" + os::Trim(key) + "=\"" + value + "\"";
    CheckOnlyOneLineChanged(os::DecodeProfileText(file), os::DecodeProfileText(updated), written);
    return 0;
}
