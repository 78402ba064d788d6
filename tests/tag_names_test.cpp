// The source's tag names from the encoder's metadata text: exactly as the
// file holds them (names the encoder's log pads, hides or never shows), in
// chunks cut anywhere, and nothing where the text is no such text or says
// too much to name them one by one.
#include "engine/tag_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using engine::TagNames;
using Names = std::vector<std::string>;

std::optional<Names> Read(const std::string& text, std::size_t chunk) {
    TagNames names;
    for (std::size_t at = 0; at < text.size(); at += chunk) names.Append(text.substr(at, chunk));
    return names.Names();
}

}  // namespace

TEST(TagNames, TheNamesAreReadExactly) {
    const struct {
        const char* what;
        std::string text;
        std::optional<Names> names;
    } cases[] = {
        // As the real encoder wrote it for an MP4 whose tags the log shows
        // wrongly or not at all.
        {"an MP4's tags",
         ";FFMETADATA1\nmajor_brand=isom\na long name here: with colon=w\ntitle=T\n"
         "ctl\x01x=z\ncomment=Hello\nlanguage=eng\ntrail =y\nencoder=Lavf59.27.100\n",
         Names{"major_brand", "a long name here: with colon", "title", "ctl\x01x", "comment",
               "language", "trail ", "encoder"}},
        {"escapes in names and values",
         ";FFMETADATA1\na\\=b=1\\=2\nsemi\\;colon\\#=x\\\ny=z\nback\\\\slash=v\nline\\\nend=v\n",
         Names{"a=b", "semi;colon#", "back\\slash", "line\nend"}},
        {"comments, empty lines, a line that is no tag, an empty name",
         ";FFMETADATA1\n; a comment=x\n# another=y\n\nno tag here\n=empty\ntitle=t\n",
         Names{"", "title"}},
        {"chapters end the file's own tags",
         ";FFMETADATA1\ntitle=t\n[CHAPTER]\nTIMEBASE=1/1000\ntitle=chapter one\n",
         Names{"title"}},
        {"a header written with CR LF", ";FFMETADATA1\r\ntitle=t\n", Names{"title"}},
        {"no tags at all", ";FFMETADATA1\n", Names{}},
        {"nothing written", "", std::nullopt},
        {"a header cut short", ";FFMETA", std::nullopt},
        {"other text", "Input #0, flv, from 'a.flv':\ntitle=t\n", std::nullopt},
        {"a longer header line", ";FFMETADATA12\ntitle=t\n", std::nullopt},
    };
    for (const auto& c : cases) {
        for (const std::size_t chunk : {c.text.size() + 1, std::size_t{1}, std::size_t{3}}) {
            EXPECT_EQ(Read(c.text, chunk), c.names) << c.what << " in chunks of " << chunk;
        }
    }
}

// A value of any length is passed over in bounded memory; more names than
// can be dropped one by one, or a name too long to keep whole, and none
// is told.
TEST(TagNames, TooManyOrTooLongNamesAreNoneAndLongValuesArePassedOver) {
    const std::string longValue = ";FFMETADATA1\nlyrics=" + std::string(5'000'000, 'v') + "\nt=1\n";
    EXPECT_EQ(Read(longValue, 4096), (Names{"lyrics", "t"}));

    std::string many = ";FFMETADATA1\n";
    for (std::size_t i = 0; i < TagNames::kMaxNames; ++i) many += "k" + std::to_string(i) + "=v\n";
    EXPECT_EQ(Read(many, 256)->size(), TagNames::kMaxNames);
    EXPECT_EQ(Read(many + "one=more\n", 256), std::nullopt);

    const std::string name(TagNames::kMaxName, 'n');
    EXPECT_EQ(Read(";FFMETADATA1\n" + name + "=v\n", 100), Names{name});
    EXPECT_EQ(Read(";FFMETADATA1\n" + name + "n=v\n", 100), std::nullopt);

    TagNames names;
    names.Append(";FFMETADATA1\nt=1\n");
    names.Clear();
    EXPECT_EQ(names.Names(), std::nullopt);
}
