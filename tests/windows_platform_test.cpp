// What only the Windows build does: its paths, its special folders, and its
// encoder copy, held by an open handle that shares reading alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "fw/backend.h"
#include "fw/fake/fake_backend.h"
#include "jobs/command_lines.h"
#include "os/files.h"
#include "os/profile.h"
#include "startup/startup.h"
#include "tests/test_util.h"
// After ours: the system's headers define macros by the names of our constants.
#include "os/win32_api.h"

namespace {

std::string Join(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

TEST(WindowsPaths, ProgramFolderSettingsAndDefaultOutput) {
    struct Case {
        std::string joined, expected;
    } cases[] = {
        {startup::ProgramDirOf("C:\\Program Files\\Tarnwick\\tandrel.exe"), "C:\\Program Files\\Tarnwick\\"},
        {startup::ProgramDirOf("C:\\tandrel.exe"), "C:\\"},
        {startup::SettingsPathOf("C:\\Tools\\", true, "C:\\Users\\ann\\AppData\\Roaming"),
         "C:\\Tools\\option.ini"},
        // Program Files is not writable: the user's roaming application data.
        {startup::SettingsPathOf("C:\\Program Files\\Tarnwick\\", false, "C:\\Users\\ann\\AppData\\Roaming"),
         "C:\\Users\\ann\\AppData\\Roaming\\Tarnwick\\option.ini"},
        {startup::DefaultOutputDir("C:\\Users\\ann"), "C:\\Mp3 Output\\"},
        {startup::EngineWorkPathOf(std::string("C:\\Users\\ann\\Documents"), "C:\\Temp"),
         "C:\\Users\\ann\\Documents\\ra3Zidoz2.dll"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.joined, c.expected);
}

TEST(WindowsFolders, TheSystemsOwnFolders) {
    fw::fake::FakeBackend backend;  // with nothing set: the real lookups
    const std::string program = os::GetProgramFilePath();
    EXPECT_EQ(program.substr(program.size() - 4), ".exe") << program;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(program)));
    const auto documents = os::GetDocumentsFolder();
    ASSERT_TRUE(documents.has_value());
    EXPECT_TRUE(os::IsDirectory(*documents)) << *documents;
    EXPECT_TRUE(os::IsWritableDirectory(os::GetTempFolder())) << os::GetTempFolder();
    EXPECT_TRUE(os::IsDirectory(os::GetConfigFolder())) << os::GetConfigFolder();
    EXPECT_FALSE(os::GetRuntimeFolder().has_value());
    const auto local = os::GetLocalDataFolder();
    ASSERT_TRUE(local.has_value());
    EXPECT_TRUE(os::IsDirectory(*local)) << *local;
    EXPECT_NE(*local, *documents);
    EXPECT_FALSE(os::IsWritableDirectory(Join(os::GetTempFolder(), "no-such-folder-here")));
}

class WindowsEngineCopy : public ::testing::Test {
protected:
    WindowsEngineCopy() {
        for (const char* sub : {"prog", "docs", "tmp"}) std::filesystem::create_directory(dir / sub);
        for (int b = 0; b < 256 * 64; ++b) program.push_back(static_cast<char>(b & 0xFF));
        testutil::WriteFile(Source(), testutil::Scramble(program));
    }
    std::string Source() const { return Join(dir / "prog", "ra3Zidoz2.dll"); }
    startup::EngineFolders Folders() const { return {dir / "docs", std::nullopt, dir / "tmp"}; }
    std::string DocsCopy() const { return Join(dir / "docs", "ra3Zidoz2.dll"); }

    testutil::TempDir dir;
    std::string program;
};

// The first instance takes the documents folder; while it runs nobody can
// delete or change its copy, and later instances make their own elsewhere.
// An exit removes only the exiting instance's copy.
TEST_F(WindowsEngineCopy, EachInstanceHoldsItsOwnCopy) {
    ASSERT_TRUE(os::IsPrivateFolder(dir / "docs")) << "a folder of the user's own temporary folder";
    testutil::WriteFile(DocsCopy(), "left by a program that was killed");
    os::HeldProgramFile first;
    const startup::EnginePlacement p1 = startup::PrepareEngine(Source(), Folders(), first);
    ASSERT_EQ(p1.problem, "");
    EXPECT_EQ(p1.path, DocsCopy());
    EXPECT_EQ(testutil::ReadFile(DocsCopy()), program);  // the stale file was replaced
    EXPECT_FALSE(os::DeleteFile(DocsCopy()));             // held: cannot be removed
    {
        os::HeldProgramFile second;
        const startup::EnginePlacement p2 = startup::PrepareEngine(Source(), Folders(), second);
        ASSERT_EQ(p2.problem, "");
        EXPECT_NE(p2.path, DocsCopy());
        EXPECT_EQ(p2.path.rfind(dir / "tmp", 0), 0u) << p2.path;
        EXPECT_EQ(testutil::ReadFile(p2.path), program);
        second.Release();
        EXPECT_FALSE(testutil::Exists(p2.path));
        if (!p2.freshFolder.empty()) os::RemoveEmptyFolder(p2.freshFolder);
    }
    EXPECT_EQ(testutil::ReadFile(DocsCopy()), program);  // the second one's exit left it alone
    first.Release();
    EXPECT_FALSE(testutil::Exists(DocsCopy()));
}

// On Windows the copy runs from the program's own private folder in the
// local application data folder, never from the documents folder: a program
// loads DLLs from its own folder first, so whatever lies in Documents
// (a "bcrypt.dll") would be loaded into the encoder.
TEST_F(WindowsEngineCopy, TheCopyRunsFromAPrivateFolderOfItsOwnNeverFromDocuments) {
    std::filesystem::create_directory(dir / "local");
    startup::EngineFolders folders = Folders();
    folders.localData = dir / "local";
    const std::string own = Join(dir / "local", "Tarnwick");
    os::HeldProgramFile first;
    const startup::EnginePlacement p1 = startup::PrepareEngine(Source(), folders, first);
    ASSERT_EQ(p1.problem, "");
    EXPECT_EQ(p1.path, Join(own, "ra3Zidoz2.dll"));
    EXPECT_TRUE(os::IsPrivateFolder(own));
    EXPECT_EQ(testutil::ReadFile(p1.path), program);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "docs"));
    {
        // A second instance: the rules between instances hold as before.
        os::HeldProgramFile second;
        const startup::EnginePlacement p2 = startup::PrepareEngine(Source(), folders, second);
        ASSERT_EQ(p2.problem, "");
        EXPECT_EQ(p2.path.rfind(dir / "tmp", 0), 0u) << p2.path;
        second.Release();
        if (!p2.freshFolder.empty()) os::RemoveEmptyFolder(p2.freshFolder);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir / "docs"));
    first.Release();
    EXPECT_FALSE(testutil::Exists(p1.path));
}

TEST_F(WindowsEngineCopy, AFolderInThePlaceOfTheCopyIsLeftAndAnotherPlaceUsed) {
    std::filesystem::create_directory(DocsCopy());
    os::HeldProgramFile copy;
    const startup::EnginePlacement p = startup::PrepareEngine(Source(), Folders(), copy);
    ASSERT_EQ(p.problem, "");
    EXPECT_NE(p.path, DocsCopy());
    EXPECT_TRUE(os::IsDirectory(DocsCopy()));
}

// Settings files: a read-only one is left as it is; any other is replaced whole.
TEST(WindowsSettings, ReadOnlySettingsAreLeftAsTheyAre) {
    testutil::TempDir dir;
    const std::string ini = dir / "option.ini";
    ASSERT_TRUE(startup::WriteOutputFolder(ini, "D:\\Music\\"));
    EXPECT_EQ(startup::ReadOutputFolder(ini), "D:\\Music\\");
    std::filesystem::permissions(ini, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    EXPECT_FALSE(startup::WriteOutputFolder(ini, "E:\\Other\\"));
    EXPECT_EQ(startup::ReadOutputFolder(ini), "D:\\Music\\");
}

// A settings file of an earlier version, written by the system's own
// profile functions (in the ANSI code page, no mark): the stored folder
// reads right, a new one is written back in that code page beside the
// other lines, and the system's functions read what we wrote.
TEST(WindowsSettings, AnAnsiFileOfAnEarlierVersionKeepsItsCodePage) {
    testutil::TempDir dir;
    const std::string ini = dir / "option.ini";
    const std::wstring file = os::win32::Widen(ini);
    ASSERT_TRUE(::WritePrivateProfileStringW(L"General", L"OutputFolder", L"D:\\Müsik\\",
                                             file.c_str()));
    ASSERT_TRUE(::WritePrivateProfileStringW(L"Other", L"Note", L"été", file.c_str()));
    const std::string before = testutil::ReadFile(ini);
    ASSERT_EQ(before.find("\xEF\xBB\xBF"), std::string::npos);
    ASSERT_FALSE(os::IsValidUtf8(before)) << "not an ANSI file: " << before;
    EXPECT_EQ(startup::ReadOutputFolder(ini), "D:\\Müsik\\");

    ASSERT_TRUE(startup::WriteOutputFolder(ini, "E:\\Grüße\\"));
    const std::string after = testutil::ReadFile(ini);
    EXPECT_FALSE(os::IsValidUtf8(after)) << "no longer in the ANSI code page";
    wchar_t value[256] = {};
    ::GetPrivateProfileStringW(L"General", L"OutputFolder", L"", value, 256, file.c_str());
    EXPECT_EQ(std::wstring(value), L"E:\\Grüße\\");
    ::GetPrivateProfileStringW(L"Other", L"Note", L"", value, 256, file.c_str());
    EXPECT_EQ(std::wstring(value), L"été");

    // A folder the code page cannot hold: the file becomes Unicode, which the
    // system's functions read too.
    ASSERT_TRUE(startup::WriteOutputFolder(ini, "F:\\漢字\\"));
    EXPECT_EQ(startup::ReadOutputFolder(ini), "F:\\漢字\\");
    ::GetPrivateProfileStringW(L"General", L"OutputFolder", L"", value, 256, file.c_str());
    EXPECT_EQ(std::wstring(value), L"F:\\漢字\\");
    ::GetPrivateProfileStringW(L"Other", L"Note", L"", value, 256, file.c_str());
    EXPECT_EQ(std::wstring(value), L"été");

    // A letter the code page lacks but has a "best fit" look-alike for (ā,
    // which code page 1252 would write as 'a'): never stored as the
    // look-alike, which names another folder; the file becomes Unicode.
    char lookAlike[8] = {};
    ASSERT_EQ(::WideCharToMultiByte(CP_ACP, 0, L"ā", 1, lookAlike, 8, nullptr, nullptr), 1);
    ASSERT_STREQ(lookAlike, "a") << "no look-alike for ā in code page " << ::GetACP();
    const std::string ansi = dir / "ansi.ini";
    ASSERT_TRUE(::WritePrivateProfileStringW(L"General", L"OutputFolder", L"D:\\Müsik\\",
                                             os::win32::Widen(ansi).c_str()));
    ASSERT_TRUE(startup::WriteOutputFolder(ansi, "G:\\Māori\\"));
    EXPECT_EQ(startup::ReadOutputFolder(ansi), "G:\\Māori\\");
    ::GetPrivateProfileStringW(L"General", L"OutputFolder", L"", value, 256,
                               os::win32::Widen(ansi).c_str());
    EXPECT_EQ(std::wstring(value), L"G:\\Māori\\");
}

// A library of a name no system folder holds, beside the running program
// (as in a Downloads folder): found and tried by a load by name before the
// start-up rule, never after it.
TEST(WindowsLibraries, AfterStartUpNoLibraryComesFromTheProgramsFolder) {
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const std::filesystem::path folder = std::filesystem::path(self).parent_path();
    const std::filesystem::path junk = folder / L"tarnwick_junk_probe.dll";
    std::filesystem::copy_file(JUNK_LIBRARY_PATH, junk,
                               std::filesystem::copy_options::overwrite_existing);
    testutil::TempDir dir;
    const std::string marker = dir / "tried";
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TARNWICK_JUNK_MARKER", os::win32::Widen(marker).c_str()));
    const auto load = [] {
        const HMODULE module = ::LoadLibraryW(L"tarnwick_junk_probe.dll");
        const DWORD error = ::GetLastError();
        if (module != nullptr) ::FreeLibrary(module);
        return error;
    };
    // Before: the program's folder is searched, the library found (and it
    // refuses to start).
    EXPECT_EQ(load(), DWORD{ERROR_DLL_INIT_FAILED});
    EXPECT_TRUE(testutil::Exists(marker));
    std::filesystem::remove(marker);

    ASSERT_TRUE(os::win32::LoadLibrariesFromSystemFolderOnly());
    EXPECT_EQ(load(), DWORD{ERROR_MOD_NOT_FOUND});
    EXPECT_FALSE(testutil::Exists(marker)) << "the library beside the program was tried";
    ::SetEnvironmentVariableW(L"TARNWICK_JUNK_MARKER", nullptr);
    std::error_code ignored;
    std::filesystem::remove(junk, ignored);
}

}  // namespace

// ---------------------------------------------------------------- long paths

namespace {

// "C:\" and folders of "a" up to `length` characters in all.
std::string PathOfLength(const std::string& start, std::size_t length) {
    std::string path = start;
    while (path.size() < length) {
        path += (path.size() + 51 < length) ? std::string(50, 'a') + "\\"
                                            : std::string(length - path.size(), 'b');
    }
    return path;
}

// What reaches the system's file calls and the encoder: the plain path while
// every call takes it, the extended-length form once one would not.
TEST(WindowsLongPaths, TheCallsAndTheEncoderGetAFormTheyTake) {
    const std::string p247 = PathOfLength("C:\\", 247);
    const std::string p248 = PathOfLength("C:\\", 248);
    const std::string p259 = PathOfLength("C:\\", 259);
    const std::string p260 = PathOfLength("C:\\", 260);
    const std::string p300 = PathOfLength("C:\\", 300);
    const std::string share300 = PathOfLength("\\\\server\\share\\", 300);
    struct Case {
        const char* name;
        std::string path;
        std::string expected;
    } cases[] = {
        {"short", "C:\\Mp3 Output\\a.mp3", "C:\\Mp3 Output\\a.mp3"},
        {"247: every call takes it", p247, p247},
        {"248: past CreateDirectoryW's limit", p248, "\\\\?\\" + p248},
        {"259", p259, "\\\\?\\" + p259},
        {"260: past MAX_PATH", p260, "\\\\?\\" + p260},
        {"300", p300, "\\\\?\\" + p300},
        {"300 on a share", share300, "\\\\?\\UNC\\" + share300.substr(2)},
        {"already extended", "\\\\?\\" + p300, "\\\\?\\" + p300},
        // The extended form is taken literally: "/" and ".." resolved first.
        {"slashes and dots", "C:/" + p300.substr(3) + "\\x\\..\\y.flv",
         "\\\\?\\" + p300 + "\\y.flv"},
        {"short share", "\\\\server\\share\\a.flv", "\\\\server\\share\\a.flv"},
        // Long only by its ".." segments: the resolved form, short.
        {"long, resolving short", [] {
             std::string p = "C:\\Music\\";
             for (int i = 0; i < 50; ++i) p += "clips\\..\\";
             return p + "a.flv";
         }(), "C:\\Music\\a.flv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(os::SystemPathForm(c.path), c.expected);
        EXPECT_EQ(os::win32::Narrow(os::win32::SystemPath(c.path)), c.expected);
    }

    // The encoder's arguments carry the form the calls take; the line shown
    // keeps the path as the user knows it.
    jobs::AudioSettings audio;
    const auto convert =
        jobs::ConvertCommand("C:\\e\\ra3Zidoz2.dll", p300 + ".flv", p260 + ".mp3", audio);
    const auto input = std::find(convert.argv.begin(), convert.argv.end(), "-i");
    ASSERT_NE(input, convert.argv.end());
    EXPECT_EQ(*(input + 1), "\\\\?\\" + p300 + ".flv");
    EXPECT_EQ(convert.argv.back(), "\\\\?\\" + p260 + ".mp3");
    EXPECT_EQ(convert.text.find("\\\\?\\"), std::string::npos);
    EXPECT_EQ(jobs::ProbeCommand("C:\\e\\ra3Zidoz2.dll", p300 + ".flv").argv[2],
              "\\\\?\\" + p300 + ".flv");
    EXPECT_EQ(jobs::ProbeCommand("C:\\e\\ra3Zidoz2.dll", "C:\\a.flv").argv[2], "C:\\a.flv");
}

// Files in a folder past the plain limit are listed and handled with the
// names the user knows.
TEST(WindowsLongPaths, FilesDeepDownAreFoundWrittenAndRemoved) {
    testutil::TempDir dir;
    std::string deep = dir.path();
    while (deep.size() < 300) deep += "\\" + std::string(60, 'x');
    ASSERT_TRUE(os::CreateDirectories(deep));
    EXPECT_TRUE(os::IsDirectory(deep));
    const std::string clip = deep + "\\clip.flv";
    ASSERT_TRUE(os::WriteFileAtomically(clip, "data", std::nullopt));
    EXPECT_EQ(os::FilesInFolder(deep), std::vector<std::string>{clip});
    EXPECT_EQ(os::ReadWholeFile(clip), std::optional<std::string>("data"));
    EXPECT_TRUE(os::PathOccupied(clip));
    EXPECT_TRUE(os::DeleteFile(clip));
    EXPECT_FALSE(os::PathOccupied(clip));
}

// ---------------------------------------------------------------- access lists

// A security identifier as bytes.
std::vector<unsigned char> SidBytes(WELL_KNOWN_SID_TYPE type) {
    std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    ::CreateWellKnownSid(type, nullptr, sid.data(), &size);
    sid.resize(size);
    return sid;
}

std::vector<unsigned char> UserSid() {
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    ::CloseHandle(token);
    const auto* sid =
        static_cast<const unsigned char*>(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
    return std::vector<unsigned char>(
        sid, sid + ::GetLengthSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid));
}

// One access entry as the system lays it out: header, mask, (object flags
// and GUIDs), the SID, (a callback's condition).
std::vector<unsigned char> Entry(BYTE type, ACCESS_MASK mask, const std::vector<unsigned char>& sid,
                                 DWORD objectFlags = 0, std::size_t conditionBytes = 0) {
    std::vector<unsigned char> e;
    const auto append = [&](const void* data, std::size_t size) {
        const std::size_t at = e.size();
        e.resize(at + size);
        std::memcpy(e.data() + at, data, size);
    };
    const ACE_HEADER placeholder{};
    append(&placeholder, sizeof placeholder);
    append(&mask, sizeof mask);
    const bool object =
        type == ACCESS_ALLOWED_OBJECT_ACE_TYPE || type == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE;
    const std::vector<unsigned char> guid(sizeof(GUID), 0x11);
    if (object) {
        append(&objectFlags, sizeof objectFlags);
        if (objectFlags & ACE_OBJECT_TYPE_PRESENT) append(guid.data(), guid.size());
        if (objectFlags & ACE_INHERITED_OBJECT_TYPE_PRESENT) append(guid.data(), guid.size());
    }
    append(sid.data(), sid.size());
    e.resize(e.size() + conditionBytes, 0x61);
    e.resize((e.size() + 3) / 4 * 4, 0);
    const ACE_HEADER header{type, 0, static_cast<WORD>(e.size())};
    std::memcpy(e.data(), &header, sizeof header);
    return e;
}

TEST(WindowsPrivateFolders, EveryKindOfAllowingEntryIsJudged) {
    const auto user = UserSid();
    const auto everyone = SidBytes(WinWorldSid);
    const auto system = SidBytes(WinLocalSystemSid);
    const ACCESS_MASK all = FILE_ALL_ACCESS, add = FILE_ADD_FILE, read = FILE_GENERIC_READ;
    const DWORD both = ACE_OBJECT_TYPE_PRESENT | ACE_INHERITED_OBJECT_TYPE_PRESENT;
    struct Case {
        const char* name;
        std::vector<std::vector<unsigned char>> others;  // after the user's own full access
        bool isPrivate;
    } cases[] = {
        {"the user alone", {}, true},
        {"and the system", {Entry(ACCESS_ALLOWED_ACE_TYPE, all, system)}, true},
        {"everyone may read", {Entry(ACCESS_ALLOWED_ACE_TYPE, read, everyone)}, true},
        {"everyone denied", {Entry(ACCESS_DENIED_ACE_TYPE, all, everyone)}, true},
        {"everyone may add files", {Entry(ACCESS_ALLOWED_ACE_TYPE, add, everyone)}, false},
        {"a callback entry grants it",
         {Entry(ACCESS_ALLOWED_CALLBACK_ACE_TYPE, add, everyone, 0, 12)},
         false},
        {"a callback entry that reads",
         {Entry(ACCESS_ALLOWED_CALLBACK_ACE_TYPE, read, everyone, 0, 12)},
         true},
        {"an object entry grants it",
         {Entry(ACCESS_ALLOWED_OBJECT_ACE_TYPE, add, everyone)},
         false},
        {"an object entry with both GUIDs",
         {Entry(ACCESS_ALLOWED_OBJECT_ACE_TYPE, add, everyone, both)},
         false},
        {"an object entry for the system",
         {Entry(ACCESS_ALLOWED_OBJECT_ACE_TYPE, all, system, both)},
         true},
        {"a callback object entry",
         {Entry(ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE, all, everyone, ACE_OBJECT_TYPE_PRESENT,
                8)},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> acl(4096);
        auto* list = reinterpret_cast<ACL*>(acl.data());
        ASSERT_TRUE(::InitializeAcl(list, static_cast<DWORD>(acl.size()), ACL_REVISION_DS));
        auto own = Entry(ACCESS_ALLOWED_ACE_TYPE, all, user);
        ASSERT_TRUE(
            ::AddAce(list, ACL_REVISION_DS, MAXDWORD, own.data(), static_cast<DWORD>(own.size())));
        for (auto& e : c.others) {
            auto bytes = e;
            ASSERT_TRUE(::AddAce(list, ACL_REVISION_DS, MAXDWORD, bytes.data(),
                                 static_cast<DWORD>(bytes.size())));
        }
        auto owner = user;
        EXPECT_EQ(os::win32::IsPrivateSecurity(owner.data(), list), c.isPrivate);
    }
    // Nobody's folder, or no access list at all (everyone may do everything).
    auto owner = user, stranger = everyone;
    std::vector<unsigned char> acl(64);
    ::InitializeAcl(reinterpret_cast<ACL*>(acl.data()), 64, ACL_REVISION);
    EXPECT_FALSE(os::win32::IsPrivateSecurity(stranger.data(), reinterpret_cast<ACL*>(acl.data())));
    EXPECT_FALSE(os::win32::IsPrivateSecurity(owner.data(), nullptr));
}

}  // namespace
