// The names of a source's own tags, read from the encoder's metadata text
// (its "ffmetadata" output): exactly as the file holds them, which the
// encoder's log cannot show (it pads names, hides control characters and
// never lists "language"). Pure, no threads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The text starts with the line ";FFMETADATA1"; each of the file's own tags
// is a line "name=value", in which "=", ";", "#", "\" and a line feed are
// written after a "\"; a line that starts with ";" or "#" is a comment; the
// first "[SECTION]" line ends the file's own tags (chapters follow). Read as
// it arrives, in chunks of any size, in bounded memory: values are skipped.
class TagNames {
public:
    // More names, or a longer one, and they cannot all be named one by one.
    static constexpr std::size_t kMaxNames = 64;
    static constexpr std::size_t kMaxName = 1024;

    void Clear() { *this = TagNames(); }
    void Append(std::string_view chunk);
    // The names in their order; nothing unless the text was the encoder's
    // metadata text, or when there were too many names or one too long.
    std::optional<std::vector<std::string>> Names() const;

private:
    void EndLine();
    enum class Part { Header, LineStart, Name, Value, Comment, Done };
    Part m_part = Part::Header;
    bool m_escaped = false;
    bool m_whole = true;
    std::string m_header;
    std::string m_name;
    std::vector<std::string> m_names;
};

}  // namespace engine
