// What an MP3 carries from its source besides the sound, with the real
// encoder, read back from the MP3's own ID3v2 frames: the cover exactly as
// it was (JPEG, PNG) or as PNG, as the front cover, never a video frame;
// the player tags and none of the others, names the encoder's log cannot
// show exactly and "language" included; the comment in the frame players
// read as the comment.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/real_encoder_fixture.h"


namespace {

class RealTags : public RealEncoderFixture {};

// An ID3v2.3 tag's frames, by their IDs in order, each with its body.
std::vector<std::pair<std::string, std::string>> Frames(const std::string& file) {
    std::vector<std::pair<std::string, std::string>> frames;
    const std::string data = testutil::ReadFile(file);
    if (data.size() < 10 || data.compare(0, 4, std::string("ID3\x03", 4)) != 0) return frames;
    const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(
                                                static_cast<unsigned char>(data[at])); };
    const std::size_t end =
        10 + ((byte(6) << 21) | (byte(7) << 14) | (byte(8) << 7) | byte(9));
    for (std::size_t at = 10; at + 10 <= end && data[at] != '\0';) {
        const std::size_t size = (byte(at + 4) << 24) | (byte(at + 5) << 16) |
                                 (byte(at + 6) << 8) | byte(at + 7);
        frames.emplace_back(data.substr(at, 4), data.substr(at + 10, size));
        at += 10 + size;
    }
    return frames;
}

// A picture frame's parts: its MIME type, its picture type, its bytes.
struct Picture {
    std::string mime;
    int type = -1;
    std::string bytes;
};
Picture PictureOf(const std::string& body) {
    Picture p;
    const std::size_t mimeEnd = body.find('\0', 1);
    p.mime = body.substr(1, mimeEnd - 1);
    p.type = static_cast<unsigned char>(body[mimeEnd + 1]);
    const std::size_t descriptionEnd = body.find('\0', mimeEnd + 2);  // Latin-1 description
    p.bytes = body.substr(descriptionEnd + 1);
    return p;
}

}  // namespace

// Sources as phones and shops make them: a video marked as the default
// stream and a 600x600 cover. A JPEG and a PNG cover come out byte for
// byte; a BMP one as a PNG; each as the front cover (type 3), one picture
// only, and never a frame of the video.
TEST_F(RealTags, TheCoverGoesAsItIsAsTheFrontCover) {
    const std::string in = root / "in";
    const std::map<std::string, std::string> covers = {
        {"jpeg", in + "/cover.jpg"}, {"png", in + "/cover.png"}, {"bmp", in + "/cover.bmp"}};
    for (const auto& [kind, path] : covers) {
        ASSERT_TRUE(Encode({"-f", "lavfi", "-i", "testsrc=size=600x600:rate=1", "-frames:v", "1",
                            path}))
            << kind;
    }
    std::vector<std::string> sources;
    for (const auto& [kind, path] : covers) {
        sources.push_back(in + "/" + kind + ".mp4");
        ASSERT_TRUE(Encode({"-f", "lavfi", "-i", "sine=d=3", "-f", "lavfi", "-i",
                            "testsrc=size=64x48:rate=10:d=3", "-i", path, "-map", "0:a", "-map",
                            "1:v", "-map", "2:v", "-c:a", "aac", "-c:v:0", "libx264", "-pix_fmt",
                            "yuv420p", "-c:v:1", "copy", "-disposition:v:0", "default",
                            "-disposition:v:1", "attached_pic", "-t", "3", sources.back()}))
            << kind;
    }
    std::vector<std::string> statuses, notes;
    Convert(sources, statuses, notes);
    ASSERT_EQ(statuses, (std::vector<std::string>{"Done", "Done", "Done"}));
    for (const auto& [kind, path] : covers) {
        SCOPED_TRACE(kind);
        std::vector<Picture> pictures;
        for (const auto& [id, body] : Frames(root / ("out/" + kind + ".mp3"))) {
            if (id == "APIC") pictures.push_back(PictureOf(body));
        }
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].type, 3) << "not the front cover";
        const std::string original = testutil::ReadFile(path);
        if (kind == "bmp") {
            EXPECT_EQ(pictures[0].mime, "image/png");
            EXPECT_EQ(pictures[0].bytes.substr(1, 3), "PNG");
        } else {
            EXPECT_EQ(pictures[0].mime, "image/" + kind);
            EXPECT_TRUE(pictures[0].bytes == original)
                << "not the source's picture: " << pictures[0].bytes.size() << " bytes, not "
                << original.size();
        }
    }
}

// An MP4 whose tags (kept as the container's free-form names) hold names
// the encoder's log shows wrongly or not at all: "language" (never listed),
// a name with a trailing blank, one with a control character, a long one
// with ": ". None reaches the MP3; the player tags do.
TEST_F(RealTags, OnlyPlayerTagsGoEvenWhereTheLogCannotNameThem) {
    const std::string source = root / "in/odd names.mp4";
    ASSERT_TRUE(Encode({"-f", "lavfi", "-i", "sine=d=3", "-c:a", "aac", "-movflags",
                        "use_metadata_tags", "-metadata", "title=A Title", "-metadata",
                        "artist=An Artist", "-metadata", "comment=Gr\u00FC\u00DFe", "-metadata",
                        "language=eng", "-metadata",
                        "trail =x", "-metadata", "ctl\x01name=x", "-metadata",
                        "a long name here: with colon=x", "-metadata", "major_brand=isom",
                        source}));
    std::vector<std::string> statuses, notes;
    Convert({source}, statuses, notes);
    ASSERT_EQ(statuses, std::vector<std::string>{"Done"});
    std::vector<std::string> ids;
    std::string comment;
    for (const auto& [id, body] : Frames(root / "out/odd names.mp3")) {
        ids.push_back(id);
        EXPECT_NE(id, "TXXX") << "a tag no player shows: " << body;
        if (id == "COMM") comment = body;
    }
    // The title, the artist, the comment where players read it, and the
    // encoder's own name (as in every MP3 it makes).
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"COMM", "TIT2", "TPE1", "TSSE"}));
    // UTF-16 (the text is no ASCII), in English, no description, the text.
    EXPECT_TRUE(comment == std::string("\x01" "eng" "\xFF\xFE\0\0" "\xFF\xFEG\0r\0\xFC\0\xDF\0e\0\0\0", 22))
        << comment.size() << " bytes";
}
