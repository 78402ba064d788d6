// MoveCommentToCommentFrame: one pass over an ID3v2.3 tag's frames.
#include "jobs/id3_comment.h"

#include <cctype>
#include <cstdint>

namespace jobs {

namespace {

constexpr std::size_t kHeader = 10;
constexpr std::string_view kDescription = "comment";

std::uint32_t Byte(std::string_view s, std::size_t at) {
    return static_cast<unsigned char>(s[at]);
}

// The description of a TXXX body, which starts after its encoding byte: a
// string in that encoding (ISO-8859-1: 0; UTF-16 with a byte-order mark:
// 1), ended by its terminator. Whether it is "comment"; the length of the
// description with its terminator.
bool DescribedComment(std::string_view body, std::size_t& descriptionLength) {
    if (body.empty()) return false;
    const unsigned encoding = static_cast<unsigned char>(body[0]);
    std::string text;
    if (encoding == 0) {
        const std::size_t end = body.find('\0', 1);
        if (end == std::string_view::npos) return false;
        text = std::string(body.substr(1, end - 1));
        descriptionLength = end;  // the terminator included, the encoding byte not
    } else if (encoding == 1) {
        if (body.size() < 3) return false;
        const bool little = Byte(body, 1) == 0xFF && Byte(body, 2) == 0xFE;
        const bool big = Byte(body, 1) == 0xFE && Byte(body, 2) == 0xFF;
        if (!little && !big) return false;
        std::size_t at = 3;
        for (;; at += 2) {
            if (at + 1 >= body.size()) return false;
            const std::uint32_t unit =
                little ? Byte(body, at) | (Byte(body, at + 1) << 8) : (Byte(body, at) << 8) | Byte(body, at + 1);
            if (unit == 0) break;
            text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
        }
        descriptionLength = at + 2 - 1;
    } else {
        return false;
    }
    if (text.size() != kDescription.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != kDescription[i]) return false;
    }
    return true;
}

void PutSize(std::string& s, std::size_t at, std::size_t size) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((size >> (24 - 8 * i)) & 0xFF);
}

}  // namespace

std::optional<std::size_t> Id3TagLength(std::string_view head) {
    if (head.size() < kHeader || head.substr(0, 3) != "ID3") return std::nullopt;
    std::size_t size = 0;
    for (std::size_t i = 6; i < 10; ++i) {
        if ((Byte(head, i) & 0x80) != 0) return std::nullopt;
        size = (size << 7) | Byte(head, i);
    }
    return kHeader + size;
}

void LeadingId3Tag::Feed(const char* data, std::size_t size) {
    if (m_done) return;
    m_bytes.append(data, size);
    const std::optional<std::size_t> length = Id3TagLength(m_bytes);
    if (m_bytes.size() >= kHeader && (!length || *length > kMaxCommentTag)) {
        m_done = true;
        m_bytes.clear();
    } else if (length && m_bytes.size() >= *length) {
        m_bytes.resize(*length);
        m_done = m_whole = true;
    }
}

std::optional<std::string> LeadingId3Tag::Whole() const {
    if (!m_whole) return std::nullopt;
    return m_bytes;
}

bool MoveCommentToCommentFrame(std::string& tag) {
    const std::optional<std::size_t> length = Id3TagLength(tag);
    // ID3v2.3, no unsynchronisation and no extended header.
    if (!length || *length != tag.size() || Byte(tag, 3) != 3 || (Byte(tag, 5) & 0xC0) != 0) {
        return false;
    }
    for (std::size_t at = kHeader; at + kHeader <= tag.size();) {
        if (tag[at] == '\0') return false;  // the padding: no comment
        const std::size_t size = (Byte(tag, at + 4) << 24) | (Byte(tag, at + 5) << 16) |
                                 (Byte(tag, at + 6) << 8) | Byte(tag, at + 7);
        const std::size_t end = at + kHeader + size;
        if (end > tag.size() || size > tag.size()) return false;
        // Compressed or encrypted frames cannot be read as they are.
        if ((Byte(tag, at + 9) & 0xC0) != 0) return false;
        std::size_t descriptionLength = 0;
        const std::string_view body = std::string_view(tag).substr(at + kHeader, size);
        if (tag.compare(at, 4, "TXXX") == 0 && DescribedComment(body, descriptionLength)) {
            const char encoding = body[0];
            std::string text(body.substr(1 + descriptionLength));
            // The encoder writes one byte-order mark, before the
            // description; every string of the comment frame has its own.
            const std::string mark(body.substr(1, 2));
            if (encoding == 1 && text.compare(0, 2, "\xFF\xFE") != 0 &&
                text.compare(0, 2, "\xFE\xFF") != 0) {
                text = mark + text;
            }
            // An empty description, in the frame's encoding.
            const std::string empty = encoding == 0 ? std::string(1, '\0') : mark + std::string(2, '\0');
            const std::string comm = std::string(1, encoding) + "eng" + empty + text;
            std::string frame = "COMM" + std::string(4, '\0') + tag.substr(at + 8, 2) + comm;
            PutSize(frame, 4, comm.size());
            if (frame.size() > kHeader + size) return false;  // never: it only shrinks
            std::string rewritten = tag.substr(0, at) + frame + tag.substr(end);
            rewritten.append(tag.size() - rewritten.size(), '\0');  // padding
            tag = std::move(rewritten);
            return true;
        }
        at = end;
    }
    return false;
}

}  // namespace jobs
