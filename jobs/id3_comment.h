// The source's comment where players show it. The encoder's ID3v2.3 writer
// stores a "comment" tag as a user-defined text frame (TXXX with the
// description "comment"), which the systems' file browsers, Windows' own
// players and GStreamer's players do not read as the comment; they read the
// comment frame (COMM). This turns the one into the other inside the tag
// the encoder wrote, in place. Pure functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace jobs {

// The whole length of the ID3v2 tag a file starts with (its 10-byte header
// included), from at least its first 10 bytes; nothing when it starts with
// none.
std::optional<std::size_t> Id3TagLength(std::string_view head);

// The longest tag read to move its comment: past any comment with a cover.
inline constexpr std::size_t kMaxCommentTag = 64u << 20;

// The ID3v2 tag a file starts with, taken from the file's blocks as they
// are read for other checks, so that the file is read once; nothing is kept
// past the tag.
class LeadingId3Tag {
public:
    void Feed(const char* data, std::size_t size);
    // The whole tag, header included; nothing when the file starts with
    // none, ended inside it, or its tag is longer than kMaxCommentTag.
    std::optional<std::string> Whole() const;

private:
    std::string m_bytes;
    bool m_done = false;
    bool m_whole = false;
};

// In an ID3v2.3 tag (header included, as the file starts), its first TXXX
// frame described "comment" (in any letter case) becomes a COMM frame of
// the same text, in the same text encoding, with the language "eng" and an
// empty description: the frame players take as the comment. The frames
// after it move up and the padding at the tag's end grows by as much, so
// the tag keeps its length and the sound after it stays where it is. False,
// with the tag unchanged, when it has no such frame or is no tag this can
// read whole (another version, unsynchronised, compressed or encrypted
// frames, a frame past its end).
bool MoveCommentToCommentFrame(std::string& tag);

}  // namespace jobs
