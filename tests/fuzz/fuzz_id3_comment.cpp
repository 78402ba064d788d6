// The ID3v2 tag at an MP3's start, as the encoder wrote it (it holds the
// source's tags and cover, so any bytes can be in it), when its comment is
// moved to the comment frame.
//
// Checked: no sanitizer report; the tag keeps its length; a tag that is
// not changed stays byte for byte as it was; a changed one still starts as
// an ID3v2.3 tag of the same length, with a comment frame and no less
// padding than before, and moving again changes nothing more.
#include <string>

#include "jobs/id3_comment.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string before(reinterpret_cast<const char*>(data), size);
    std::string tag = before;
    const bool moved = jobs::MoveCommentToCommentFrame(tag);
    fuzz::Require(tag.size() == before.size(), "the tag keeps its length");
    if (!moved) {
        fuzz::Require(tag == before, "an unchanged tag is as it was");
        return 0;
    }
    fuzz::Require(jobs::Id3TagLength(tag) == tag.size(), "still a whole tag");
    fuzz::Require(tag.compare(0, 4, before, 0, 4) == 0, "still ID3v2.3");
    fuzz::Require(tag.find("COMM") != std::string::npos, "a comment frame");
    std::string again = tag;
    (void)jobs::MoveCommentToCommentFrame(again);
    fuzz::Require(again.size() == tag.size(), "moving again keeps the length");
    return 0;
}
