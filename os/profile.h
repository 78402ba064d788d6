// Profile (INI) files: one key at a time, as the classic profile calls do.
//
// Reading: section and key names match without regard to ASCII letter case;
// blanks around names and around "=" are ignored; lines starting with ";" are
// comments; CRLF and LF line ends both read; a value enclosed in a matching
// pair of double or single quotes loses them; at most `maxLength` characters
// of a value are returned (by default the longest path the platform allows).
//
// Files saved by Windows editors read too: UTF-8 with a byte-order mark, and
// UTF-16 (little- or big-endian) with its mark, as the system's own profile
// functions read them. Other files are taken as UTF-8; on Windows, one that
// is not valid UTF-8 is in the system's ANSI code page, as the system's
// profile functions (and earlier versions of this program) write files.
//
// Writing changes only the one key (adding it, or its section, when missing)
// and keeps every other line byte for byte, in the file's own encoding. The file is replaced
// atomically, so a crash or a full disk never leaves it truncated.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace os {

#ifdef _WIN32
constexpr std::size_t kMaxProfileValue = 32767;  // extended-length paths
#else
constexpr std::size_t kMaxProfileValue = 4095;   // PATH_MAX less its NUL
#endif

// A legacy ("ANSI") code page of the system.
class LegacyCodePage {
public:
    virtual ~LegacyCodePage() = default;
    virtual std::string ToUtf8(std::string_view bytes) const = 0;
    // Nothing when a character of the text has no form in the code page.
    virtual std::optional<std::string> FromUtf8(std::string_view text) const = 0;
};
// Windows: its ANSI code page (unless that is UTF-8); elsewhere none.
const LegacyCodePage* SystemLegacyCodePage();

bool IsValidUtf8(std::string_view bytes);

// How a profile file's bytes are encoded: told by its byte-order mark, else
// UTF-8, or the legacy code page (when there is one) for bytes that are not
// valid UTF-8.
enum class ProfileEncoding { Utf8, Utf8WithMark, Utf16Le, Utf16Be, Legacy };
ProfileEncoding EncodingOf(std::string_view fileBytes,
                           const LegacyCodePage* codePage = SystemLegacyCodePage());
// The file's text as UTF-8, without its mark.
std::string DecodeProfileText(std::string_view fileBytes,
                              const LegacyCodePage* codePage = SystemLegacyCodePage());
// UTF-8 text as the bytes of a file of that encoding, with its mark (not
// for the legacy code page, which may lack a character: see ProfileUpdate).
std::string EncodeProfileText(std::string_view text, ProfileEncoding encoding);

// Pure forms on the file's bytes.
std::string ProfileLookup(std::string_view fileText, std::string_view section,
                          std::string_view key, std::string_view defaultValue,
                          std::size_t maxLength = kMaxProfileValue,
                          const LegacyCodePage* codePage = SystemLegacyCodePage());
// A file in the legacy code page stays in it, unless the new value has a
// character the code page lacks: then the file becomes UTF-16LE with its
// mark (which the system's profile functions read and write too) rather
// than lose that character.
std::string ProfileUpdate(std::string_view fileText, std::string_view section,
                          std::string_view key, std::string_view value,
                          const LegacyCodePage* codePage = SystemLegacyCodePage());

// The value of a key, or the default when the file, the section or the key
// is missing.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, const std::string& path,
                                    std::size_t maxLength = kMaxProfileValue);

// Writes one key; false when the file could not be written or the value
// holds a line break (which would spill into the file's structure).
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& path);

}  // namespace os
