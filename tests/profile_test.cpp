// Profile (INI) file reading and writing.
#include <gtest/gtest.h>

#include <filesystem>

#include "os/profile.h"
#include "tests/test_util.h"

using os::ProfileLookup;
using os::ProfileUpdate;

TEST(ProfileLookup, FollowsThePlatformRules) {
    const std::string longValue(os::kMaxProfileValue + 10, 'v');
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"missing file (empty text)", "", "DEF"},
        {"plain", "[General]\nOutputFolder=/music/\n", "/music/"},
        {"CRLF", "[General]\r\nOutputFolder=/music/\r\n", "/music/"},
        {"no final line end", "[General]\nOutputFolder=/music/", "/music/"},
        {"blanks around names and =", "  [ General ]  \n  OutputFolder  =  /m/  \n", "/m/"},
        {"case of names", "[general]\noutputfolder=/m/\n", "/m/"},
        {"empty value", "[General]\nOutputFolder=\n", ""},
        {"double quotes", "[General]\nOutputFolder=\"/a b/\"\n", "/a b/"},
        {"single quotes", "[General]\nOutputFolder='/a b/'\n", "/a b/"},
        {"unmatched quote kept", "[General]\nOutputFolder=\"/a b/\n", "\"/a b/"},
        {"no section", "OutputFolder=/m/\n", "DEF"},
        {"other section only", "[Other]\nOutputFolder=/m/\n", "DEF"},
        {"key in a later section", "[Other]\nOutputFolder=/x/\n[General]\nOutputFolder=/m/\n", "/m/"},
        {"comment line", "[General]\n;OutputFolder=/x/\nOutputFolder=/m/\n", "/m/"},
        {"first of two keys", "[General]\nOutputFolder=/a/\nOutputFolder=/b/\n", "/a/"},
        {"value past the longest path is cut", "[General]\nOutputFolder=" + longValue + "\n",
         std::string(os::kMaxProfileValue, 'v')},
        {"value of a long path is whole", "[General]\nOutputFolder=" + std::string(400, 'p') + "\n",
         std::string(400, 'p')},
        {"= inside the value", "[General]\nOutputFolder=/a=b/\n", "/a=b/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProfileLookup(c.text, "General", "OutputFolder", "DEF"), c.expected) << c.name;
    }
}

TEST(ProfileUpdate, ChangesOnlyTheOneKey) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"new file", "", "[General]\nOutputFolder=/new/\n"},
        {"replace, others kept",
         "; settings\n[Other]\nA=1\n[General]\nX = 2\nOutputFolder = /old/\nY=3\n",
         "; settings\n[Other]\nA=1\n[General]\nX = 2\nOutputFolder=/new/\nY=3\n"},
        {"CRLF kept", "[General]\r\nOutputFolder=/old/\r\nY=3\r\n",
         "[General]\r\nOutputFolder=/new/\r\nY=3\r\n"},
        {"key added to its section", "[General]\nY=3\n\n[Other]\nA=1\n",
         "[General]\nY=3\nOutputFolder=/new/\n\n[Other]\nA=1\n"},
        {"section added", "[Other]\nA=1", "[Other]\nA=1\n[General]\nOutputFolder=/new/\n"},
        {"section added, CRLF", "[Other]\r\nA=1\r\n",
         "[Other]\r\nA=1\r\n[General]\r\nOutputFolder=/new/\r\n"},
        {"section without line end", "[General]", "[General]\nOutputFolder=/new/\n"},
        // A last line ending in a lone CR gets its line end, so the key
        // stays on a line of its own (found by fuzzing).
        {"last line ends in CR", "[General]\nY=3\r", "[General]\nY=3\r\nOutputFolder=/new/\n"},
        {"header ends in CR", "[General]\r", "[General]\r\nOutputFolder=/new/\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProfileUpdate(c.before, "General", "OutputFolder", "/new/"), c.after) << c.name;
        EXPECT_EQ(ProfileLookup(c.after, "General", "OutputFolder", ""), "/new/") << c.name;
    }
}

// Whatever value is written reads back the same: one the reader would trim
// or unquote is stored in quotes (found by fuzzing); others as they are.
TEST(ProfileUpdate, EveryValueReadsBackAsWritten) {
    struct Case {
        const char* value;
        const char* stored;
    } cases[] = {
        {"/plain/", "OutputFolder=/plain/"},
        {"C:\\Mp3 Output\\", "OutputFolder=C:\\Mp3 Output\\"},
        {"\"quoted\"", "OutputFolder=\"\"quoted\"\""},
        {"'single'", "OutputFolder=\"'single'\""},
        {"\"", "OutputFolder=\""},
        {"\"half", "OutputFolder=\"half"},
        {"'mixed\"", "OutputFolder='mixed\""},
        {" lead", "OutputFolder=\" lead\""},
        {"trail\t", "OutputFolder=\"trail\t\""},
        {"", "OutputFolder="},
    };
    for (const Case& c : cases) {
        const std::string file =
            ProfileUpdate("[General]\nOutputFolder=/old/\n", "General", "OutputFolder", c.value);
        EXPECT_EQ(file, std::string("[General]\n") + c.stored + "\n") << c.value;
        EXPECT_EQ(ProfileLookup(file, "General", "OutputFolder", "DEF"), c.value) << c.value;
    }
}

TEST(ProfileFile, WriteIsAtomicAndRefusesLineBreaks) {
    testutil::TempDir dir;
    const std::string ini = dir / "option.ini";
    testutil::WriteFile(ini, "[General]\nOutputFolder=/old/\n");
    EXPECT_FALSE(os::WritePrivateProfileString("General", "OutputFolder", "/a\nb/", ini));
    EXPECT_EQ(testutil::ReadFile(ini), "[General]\nOutputFolder=/old/\n");

    ASSERT_TRUE(os::WritePrivateProfileString("General", "OutputFolder", "/new/", ini));
    EXPECT_EQ(os::GetPrivateProfileString("General", "OutputFolder", "", ini), "/new/");
    int entries = 0;  // no temporary file is left behind
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);

    // A file made read-only is left as it is.
    namespace fs = std::filesystem;
    fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(os::WritePrivateProfileString("General", "OutputFolder", "/newer/", ini));
    EXPECT_EQ(os::GetPrivateProfileString("General", "OutputFolder", "", ini), "/new/");
    EXPECT_EQ(testutil::FileMode(ini) & 0222u, 0u);
    fs::permissions(ini, fs::perms::owner_write, fs::perm_options::add);

    // A folder that cannot hold the file: the write fails and reports it.
    EXPECT_FALSE(os::WritePrivateProfileString("General", "OutputFolder", "/x/",
                                               dir / "missing/option.ini"));
}

namespace {

// Text as UTF-16 bytes with the mark of that byte order (test's own encoder,
// ASCII and the BMP only).
std::string Utf16(const std::u16string& text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : text) {
        const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    }
    return out;
}

}  // namespace

// Files as Windows editors save them: Notepad's "UTF-8 with BOM" and
// "Unicode" (UTF-16LE with its mark), which the system's own profile
// functions read. The value is found, and writing changes the one key in
// place, in the file's own encoding and line ends.
TEST(ProfileEncodings, ReadAndWrittenBackInTheirOwnEncoding) {
    struct Case {
        const char* name;
        std::string before;
        std::string value;  // read from `before`
        std::string after;  // after writing "C:\Müsik 漢字\"
    } cases[] = {
        {"UTF-8, LF", "[General]\nOutputFolder=D:\\old\\\n", "D:\\old\\",
         "[General]\nOutputFolder=C:\\Müsik 漢字\\\n"},
        {"UTF-8 with mark, CRLF", "\xEF\xBB\xBF[General]\r\nOutputFolder=D:\\old\\\r\n",
         "D:\\old\\", "\xEF\xBB\xBF[General]\r\nOutputFolder=C:\\Müsik 漢字\\\r\n"},
        {"UTF-8 with mark, key missing", "\xEF\xBB\xBF[General]\r\nX=1\r\n", "",
         "\xEF\xBB\xBF[General]\r\nX=1\r\nOutputFolder=C:\\Müsik 漢字\\\r\n"},
        {"UTF-16LE, CRLF", Utf16(u"[General]\r\nOutputFolder=D:\\äl\\\r\n", false), "D:\\äl\\",
         Utf16(u"[General]\r\nOutputFolder=C:\\Müsik 漢字\\\r\n", false)},
        {"UTF-16LE, LF, other section kept",
         Utf16(u"[Other]\nA=ü\n[General]\nOutputFolder=x\n", false), "x",
         Utf16(u"[Other]\nA=ü\n[General]\nOutputFolder=C:\\Müsik 漢字\\\n", false)},
        {"UTF-16LE, section missing", Utf16(u"[Other]\r\nA=1\r\n", false), "",
         Utf16(u"[Other]\r\nA=1\r\n[General]\r\nOutputFolder=C:\\Müsik 漢字\\\r\n", false)},
        {"UTF-16BE", Utf16(u"[General]\r\nOutputFolder=D:\\old\\\r\n", true), "D:\\old\\",
         Utf16(u"[General]\r\nOutputFolder=C:\\Müsik 漢字\\\r\n", true)},
        {"UTF-16LE mark alone", Utf16(u"", false), "",
         Utf16(u"[General]\nOutputFolder=C:\\Müsik 漢字\\\n", false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProfileLookup(c.before, "General", "OutputFolder", ""), c.value);
        const std::string after =
            ProfileUpdate(c.before, "General", "OutputFolder", "C:\\Müsik 漢字\\");
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(ProfileLookup(after, "General", "OutputFolder", ""), "C:\\Müsik 漢字\\");
    }
}

TEST(ProfileEncodings, UnusualUtf16AndUtf8AreReadWithoutHarm) {
    // A character beyond the BMP survives the round trip; a lone surrogate
    // and an odd last byte read as a replacement, never as a crash.
    using namespace std::string_literals;
    const std::string astral =
        "\xFF\xFE"
        "a\0=\0"
        "\x3D\xD8\x00\xDE"s;  // a=😀
    EXPECT_EQ(os::DecodeProfileText(astral), "a=\xF0\x9F\x98\x80");
    EXPECT_EQ(os::EncodeProfileText(os::DecodeProfileText(astral), os::ProfileEncoding::Utf16Le),
              astral);
    EXPECT_EQ(os::DecodeProfileText(std::string("\xFF\xFE"
                                                "\x00\xD8"
                                                "b\0"
                                                "c",
                                                7)),
              "\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(os::EncodeProfileText("\xC3", os::ProfileEncoding::Utf16Le), "\xFF\xFE\xFD\xFF");
}

TEST(ProfileEncodings, TheFileKeepsOneSectionAndItsEncoding) {
    testutil::TempDir dir;
    const std::string ini = dir / "option.ini";
    const std::string before = Utf16(u"[General]\r\nOutputFolder=D:\\Grüße\\\r\n", false);
    testutil::WriteFile(ini, before);
    EXPECT_EQ(os::GetPrivateProfileString("General", "OutputFolder", "", ini), "D:\\Grüße\\");
    ASSERT_TRUE(os::WritePrivateProfileString("General", "OutputFolder", "E:\\mp3\\", ini));
    EXPECT_EQ(testutil::ReadFile(ini), Utf16(u"[General]\r\nOutputFolder=E:\\mp3\\\r\n", false));
}

namespace {

// ISO 8859-1 as a legacy code page: each byte is the code point of its value.
class Latin1 : public os::LegacyCodePage {
public:
    std::string ToUtf8(std::string_view bytes) const override {
        std::string out;
        for (const char b : bytes) {
            const auto c = static_cast<unsigned char>(b);
            if (c < 0x80) {
                out.push_back(b);
            } else {
                out.push_back(static_cast<char>(0xC0 | (c >> 6)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        return out;
    }
    std::optional<std::string> FromUtf8(std::string_view text) const override {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c < 0x80) {
                out.push_back(static_cast<char>(c));
            } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
                out.push_back(static_cast<char>(((c & 0x03) << 6) | (text[++i] & 0x3F)));
            } else {
                return std::nullopt;
            }
        }
        return out;
    }
};

}  // namespace

// A file without a mark that is not UTF-8, as the system's profile
// functions write one in the ANSI code page: read in that code page and
// written back in it; a value with a character the code page lacks turns
// the file into UTF-16LE rather than lose it. Valid UTF-8 stays UTF-8, and
// without a legacy code page (Linux) nothing changes.
TEST(ProfileEncodings, FilesInTheLegacyCodePageAreReadAndWrittenInIt) {
    const Latin1 latin1;
    struct Case {
        const char* name;
        const os::LegacyCodePage* codePage;
        std::string before;
        std::string value;  // read from `before`
        std::string write;
        std::string after;
    } cases[] = {
        {"ANSI", &latin1, "[General]\r\nOutputFolder=D:\\M\xFCsik\\\r\nA=\xE9t\xE9\r\n",
         "D:\\Müsik\\", "E:\\Grüße\\",
         "[General]\r\nOutputFolder=E:\\Gr\xFC\xDF"
         "e\\\r\nA=\xE9t\xE9\r\n"},
        {"ANSI, a character it lacks", &latin1, "[General]\r\nOutputFolder=D:\\M\xFCsik\\\r\n",
         "D:\\Müsik\\", "E:\\漢字\\", Utf16(u"[General]\r\nOutputFolder=E:\\漢字\\\r\n", false)},
        {"UTF-8 without a mark", &latin1, "[General]\nOutputFolder=D:\\Müsik\\\n", "D:\\Müsik\\",
         "E:\\Grüße\\", "[General]\nOutputFolder=E:\\Grüße\\\n"},
        {"no legacy code page", nullptr, "[General]\nOutputFolder=D:\\M\xFCsik\\\n",
         "D:\\M\xFCsik\\", "E:\\Grüße\\", "[General]\nOutputFolder=E:\\Grüße\\\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProfileLookup(c.before, "General", "OutputFolder", "", os::kMaxProfileValue,
                                c.codePage),
                  c.value);
        const std::string after =
            ProfileUpdate(c.before, "General", "OutputFolder", c.write, c.codePage);
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(ProfileLookup(after, "General", "OutputFolder", "", os::kMaxProfileValue,
                                c.codePage),
                  c.write);
    }
    EXPECT_TRUE(os::IsValidUtf8("Grüße 漢字 \xF0\x9F\x98\x80"));
    for (const char* bad :
         {"\xFC", "\xC3", "\xE6\xBC", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        EXPECT_FALSE(os::IsValidUtf8(bad)) << ::testing::PrintToString(std::string(bad));
    }
}
