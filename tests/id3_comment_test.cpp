// The comment moved from the encoder's user-defined text frame to the
// comment frame players read, inside an ID3v2.3 tag of the same length; and
// tags left as they are where there is nothing to move or nothing this can
// read whole.
#include "jobs/id3_comment.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An ID3v2.3 frame has a 4-byte name, a big-endian size of the body alone in full 8-bit bytes, and
// two flag bytes. `flags` goes into the second, where 0x80 marks compression.
std::string Frame(const std::string& id, const std::string& body, char flags = '\0') {
    std::string size(4, '\0');
    for (int i = 0; i < 4; ++i) size[i] = static_cast<char>((body.size() >> (24 - 8 * i)) & 0xFF);
    return id + size + std::string(1, '\0') + std::string(1, flags) + body;
}

// An ID3v2 tag of these frames and padding.
std::string Tag(const std::string& frames, std::size_t padding = 10, char version = '\x03',
                char flags = '\0') {
    // The size in the header leaves out its own 10 bytes but counts the padding, so a shorter
    // frame needs more padding to keep it.
    const std::size_t size = frames.size() + padding;
    std::string tag = std::string("ID3") + version + '\0' + flags;
    // Seven bits go in each byte with the top bit clear, unlike the frame sizes: 200 becomes 0, 0,
    // 1, 72.
    for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((size >> shift) & 0x7F);
    return tag + frames + std::string(padding, '\0');
}

std::string Latin1(const std::string& s) { return s + '\0'; }
std::string Utf16(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    // Each character becomes a one-letter string first, since `c + '\0'` would add two numbers.
    // The zero after it makes the text little-endian, as the FF FE mark says.
    for (const char c : ascii) out += std::string(1, c) + '\0';
    return out + std::string(2, '\0');
}

}  // namespace

TEST(Id3Comment, TheCommentMovesToTheCommentFrameInATagOfTheSameLength) {
    const std::string title = Frame("TIT2", Latin1("\0T"));
    // The explicit length of 14 keeps the zero bytes inside the literal, which would otherwise end
    // it at the first.
    const std::string picture = Frame("APIC", std::string("\0image/jpeg\0\x03\0", 14) + "JPEGDATA");
    // The padding takes up what the frame loses. In the first case the body shrinks from 1+8+6 =
    // 15 bytes to 1+3+1+6 = 11, so 10 bytes of padding become 14. In the last, the value also
    // gains a mark of its own.
    const struct {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        {"ISO-8859-1, between a title and a cover",
         Tag(title + Frame("TXXX", std::string(1, '\0') + Latin1("comment") + Latin1("Hello")) +
             picture),
         Tag(title + Frame("COMM", std::string(1, '\0') + "eng" + Latin1("") + Latin1("Hello")) +
                 picture,
             14)},
        {"UTF-16, a byte-order mark on each string",
         Tag(Frame("TXXX", "\x01" + Utf16("comment") + Utf16("Gr\xFC\xDF" "e"))),
         Tag(Frame("COMM", "\x01" "eng" + Utf16("") + Utf16("Gr\xFC\xDF" "e")), 21)},
        {"UTF-16, one mark before the description only",
         Tag(Frame("TXXX", "\x01" + Utf16("Comment") + Utf16("x").substr(2))),
         Tag(Frame("COMM", "\x01" "eng" + Utf16("") + Utf16("x")), 19)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string tag = c.before;
        ASSERT_TRUE(jobs::MoveCommentToCommentFrame(tag));
        EXPECT_EQ(tag.size(), c.before.size());
        EXPECT_TRUE(tag == c.after);
        EXPECT_EQ(jobs::Id3TagLength(tag), tag.size());
    }
}

TEST(Id3Comment, TagsWithNothingToMoveOrNotReadWholeStayAsTheyAre) {
    // This frame is one that would be moved in a plain ID3v2.3 tag, so where it is reused below
    // the refusal comes from what surrounds it.
    const std::string comment = Frame("TXXX", std::string(1, '\0') + Latin1("comment") + Latin1("c"));
    const struct {
        const char* what;
        std::string tag;
    } cases[] = {
        {"no comment", Tag(Frame("TIT2", Latin1("\0T")))},
        {"another user-defined frame", Tag(Frame("TXXX", std::string(1, '\0') + Latin1("comments") + Latin1("c")))},
        {"a comment frame already", Tag(Frame("COMM", std::string(1, '\0') + "eng" + Latin1("") + "c"))},
        {"ID3v2.4", Tag(comment, 10, '\x04')},
        {"unsynchronised", Tag(comment, 10, '\x03', '\x80')},
        {"a compressed frame first", Tag(Frame("TIT2", "zzzz", '\x80') + comment)},
        {"no tag", "not a tag at all"},
        {"a text encoding of ID3v2.4 (UTF-8)",
         Tag(Frame("TXXX", std::string(1, '\x03') + Latin1("comment") + Latin1("c")))},
    };
    for (const auto& c : cases) {
        std::string tag = c.tag;
        EXPECT_FALSE(jobs::MoveCommentToCommentFrame(tag)) << c.what;
        EXPECT_TRUE(tag == c.tag) << c.what;
    }
    // A frame whose size runs past the tag.
    std::string cut = Tag(comment);
    // Byte 7 of the frame is the low byte of its size: the body now claims 127 bytes instead of
    // 11, with only 21 left after the frame's header.
    cut[10 + 7] = '\x7F';
    EXPECT_FALSE(jobs::MoveCommentToCommentFrame(cut));

    // The header alone is enough to tell the length: 2 * 128 + 1 = 257, plus its own 10 bytes.
    EXPECT_EQ(jobs::Id3TagLength(std::string("ID3\x03\0\0\0\0\x02\x01", 10)), 10u + 257u);
    // A size byte with its top bit set is no valid size, so there is no length.
    EXPECT_EQ(jobs::Id3TagLength(std::string("ID3\x03\0\0\0\0\x80\x01", 10)), std::nullopt);
    EXPECT_EQ(jobs::Id3TagLength("ID3"), std::nullopt);
    EXPECT_EQ(jobs::Id3TagLength(std::string(10, 'x')), std::nullopt);
}
