// End to end on Windows: the real Windows encoder behind the real dialog.
// The clips are made beforehand with Debian's encoder (windows_e2e.sh make)
// and the MP3 files are checked afterwards with Debian's ffprobe
// (windows_e2e.sh check); this test adds, probes and converts them through
// the window with the window's audio settings (22050 Hz, stereo from mono
// clips), a file name with blanks and letters beyond ASCII among them, and a
// clip without sound, which must end as a failure. A junk DLL lies in the
// documents folder, as any download can leave one there: the encoder copy
// does not run from there, so it is never loaded into it.
#include <cstdlib>

#include "tests/win32_window_fixture.h"

using namespace win32test;

namespace {

std::string ClipsFolder() {
    const char* clips = std::getenv("TANDREL_E2E_CLIPS");
    return clips != nullptr ? clips : "";
}

// A DLL the encoder imports, as a DLL that fails to load, where a program
// run from the documents folder would load it first (scripts/wine-env.sh has
// Wine load it from a program's folder first, as Windows does).
void PlantJunkLibraries() {
    const std::string junk = testutil::ReadFile(JUNK_LIBRARY_PATH);
    ASSERT_FALSE(junk.empty());
    const std::string docs = *os::GetDocumentsFolder();
    for (const char* name : {"bcrypt.dll"}) {
        testutil::WriteFile(docs + "\\" + name, junk);
        ASSERT_TRUE(testutil::Exists(docs + "\\" + name));
    }
}

// The three 100-character folder names windows_e2e.sh made.
std::string LongTail() {
    return std::string(100, 'd') + "\\" + std::string(100, 'e') + "\\" + std::string(100, 'f');
}

}  // namespace

TEST(Win32EndToEnd, ClipsBecomeMp3FilesThroughTheWindow) {
    const std::string folder = ClipsFolder();
    ASSERT_NE(folder, "") << "TANDREL_E2E_CLIPS names the folder of the clips";
    PlantJunkLibraries();
    const std::string out = folder + "\\out";
    std::filesystem::create_directories(std::filesystem::u8path(out));
    const std::vector<std::string> files = {folder + "\\talk.flv", folder + "\\Grüße 漢字 clip.mp4",
                                            folder + "\\video only.flv"};
    for (const std::string& f : files) ASSERT_TRUE(testutil::Exists(f)) << f;
    WithWindow(
        [&](::HWND window) {
            Backend().chosen = {files};
            ::SendMessageW(Item(window, IDC_OUTPUTDIR), WM_SETTEXT, 0,
                           reinterpret_cast<LPARAM>(Widen(out).c_str()));
            // The window's own audio settings: 128 kbit/s, 22050 Hz, stereo.
            Click(window, IDC_DEFAULTSETTINGS);
            ClickLater(window, IDC_ADD);
            const ::HWND list = Item(window, IDC_JOBLIST);
            ASSERT_TRUE(
                WaitUntil([&] { return ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 3; }, 60s));
            ASSERT_TRUE(
                WaitUntil([&] { return ::IsWindowEnabled(Item(window, IDC_START)) != 0; }, 60s));
            EXPECT_EQ(CellOf(list, 1, 0), "Grüße 漢字 clip.mp4");
            EXPECT_EQ(CellOf(list, 1, 2), "Ready");

            ClickLater(window, IDC_START);
            ::HWND question = nullptr;
            ASSERT_TRUE(
                WaitUntil([&] { return (question = FindBox("Confirm")) != nullptr; }, 120s));
            EXPECT_EQ(BoxText(question),
                      "Task completed, but 1 of 3 files failed! Open the output folder now?");
            EXPECT_EQ(CellOf(list, 0, 2), "Done");
            EXPECT_EQ(CellOf(list, 1, 2), "Done");
            EXPECT_EQ(CellOf(list, 2, 2), "Failed");
            ::PostMessageW(::GetDlgItem(question, IDYES), BM_CLICK, 0, 0);
            ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(question); }));
            // Yes opens the output folder.
            ASSERT_EQ(Backend().opened.size(), 1u);
            EXPECT_EQ(Backend().opened[0], out + "\\");
            EXPECT_FALSE(testutil::Exists(out + "\\video only.mp3"));  // nothing half made is left
        },
        REAL_ENCODER_PATH);
}

// A clip in a folder past the plain-path limit, converted into an output
// folder past it too: the files reach the system's calls and the encoder in
// the extended-length form, and the user sees them as they are.
TEST(Win32EndToEnd, LongPathsAreProbedAndConverted) {
    const std::string folder = ClipsFolder();
    ASSERT_NE(folder, "") << "TANDREL_E2E_CLIPS names the folder of the clips";
    const std::string clipFolder = folder + "\\" + LongTail();
    const std::string clip = clipFolder + "\\deep clip.flv";
    const std::string out = folder + "\\out-" + LongTail();
    ASSERT_GE(clip.size(), 300u);
    ASSERT_GE(out.size(), 300u);
    ASSERT_TRUE(testutil::Exists(clip)) << clip;
    PlantJunkLibraries();
    WithWindow(
        [&](::HWND window) {
            Backend().chosen = {{clip}};
            // The output folder is made by the program's own folder calls.
            ::SendMessageW(Item(window, IDC_OUTPUTDIR), WM_SETTEXT, 0,
                           reinterpret_cast<LPARAM>(Widen(out).c_str()));
            Click(window, IDC_DEFAULTSETTINGS);
            ClickLater(window, IDC_ADD);
            const ::HWND list = Item(window, IDC_JOBLIST);
            ASSERT_TRUE(
                WaitUntil([&] { return ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 1; }, 60s));
            ASSERT_TRUE(
                WaitUntil([&] { return ::IsWindowEnabled(Item(window, IDC_START)) != 0; }, 60s));
            EXPECT_EQ(CellOf(list, 0, 0), "deep clip.flv");
            EXPECT_EQ(CellOf(list, 0, 1), clipFolder + "\\");  // shown without the prefix
            EXPECT_EQ(CellOf(list, 0, 2), "Ready");
            ClickLater(window, IDC_START);
            ::HWND box = nullptr;
            ASSERT_TRUE(WaitUntil(
                [&] { return (box = FindBox("Confirm")) != nullptr || FindBox("Warning"); }, 120s));
            ASSERT_NE(box, nullptr) << BoxText(FindBox("Warning"));
            EXPECT_EQ(BoxText(box), "Task completed! Open the output folder now?");
            EXPECT_EQ(CellOf(list, 0, 2), "Done");
            ::PostMessageW(::GetDlgItem(box, IDNO), BM_CLICK, 0, 0);
            ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }));
        },
        REAL_ENCODER_PATH);
}

// Sources cut off as interrupted downloads leave them (windows_e2e.sh made
// them): a Flash video with MP3 sound short of its last 50 bytes, the same
// cut in half, and an MP4 with its index first cut in half. The encoder
// converts all there is and ends with status 0 after its summary; every
// MP3 stays (windows_e2e.sh checks their lengths). The first is Done, the
// halves say they are cut off and how much their MP3 holds; the whole file
// beside them is Done, and so is one whose tag name holds the encoder's
// words for a full disk.
TEST(Win32EndToEnd, ACutOffSourceKeepsItsSoundAndSaysHowMuch) {
    const std::string folder = ClipsFolder();
    ASSERT_NE(folder, "") << "TANDREL_E2E_CLIPS names the folder of the clips";
    const std::string out = folder + "\\out-cut";
    std::filesystem::create_directories(std::filesystem::u8path(out));
    const std::vector<std::string> files = {folder + "\\nearly whole.flv", folder + "\\half.flv",
                                            folder + "\\cut off.mp4", folder + "\\talk.flv",
                                            folder + "\\speaking tag.flv"};
    for (const std::string& f : files) ASSERT_TRUE(testutil::Exists(f)) << f;
    WithWindow(
        [&](::HWND window) {
            Backend().chosen = {files};
            ::SendMessageW(Item(window, IDC_OUTPUTDIR), WM_SETTEXT, 0,
                           reinterpret_cast<LPARAM>(Widen(out).c_str()));
            ClickLater(window, IDC_ADD);
            const ::HWND list = Item(window, IDC_JOBLIST);
            ASSERT_TRUE(
                WaitUntil([&] { return ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 5; }, 60s));
            ASSERT_TRUE(
                WaitUntil([&] { return ::IsWindowEnabled(Item(window, IDC_START)) != 0; }, 60s));
            ClickLater(window, IDC_START);
            ::HWND question = nullptr;
            ASSERT_TRUE(
                WaitUntil([&] { return (question = FindBox("Confirm")) != nullptr; }, 120s));
            EXPECT_EQ(
                BoxText(question),
                "Task completed, but 2 of 5 files are incomplete! Open the output folder now?");
            EXPECT_EQ(CellOf(list, 0, 2), "Done");
            EXPECT_EQ(CellOf(list, 1, 2), "Incomplete");
            EXPECT_EQ(CellOf(list, 2, 2), "Incomplete");
            EXPECT_EQ(CellOf(list, 3, 2), "Done");
            // A tag's name that holds the encoder's words for a full disk
            // is no word of the encoder's.
            EXPECT_EQ(CellOf(list, 4, 2), "Done");
            // The note, as the row's tool tip gives it.
            const auto tipOf = [&](int row) {
                wchar_t buffer[INFOTIPSIZE] = L"";
                NMLVGETINFOTIPW tip{};
                tip.hdr.hwndFrom = list;
                tip.hdr.idFrom = IDC_JOBLIST;
                tip.hdr.code = LVN_GETINFOTIPW;
                tip.dwFlags = LVGIT_UNFOLDED;
                tip.pszText = buffer;
                tip.cchTextMax = INFOTIPSIZE;
                tip.iItem = row;
                ::SendMessageW(window, WM_NOTIFY, IDC_JOBLIST, reinterpret_cast<LPARAM>(&tip));
                return Narrow(buffer);
            };
            EXPECT_EQ(tipOf(0), "");
            // A Flash video cut in half is told by its own end.
            const std::string half = tipOf(1);
            EXPECT_EQ(half.rfind("The source file is cut off: the MP3 holds 0:", 0), 0u) << half;
            EXPECT_NE(half.find(" of 0:30"), std::string::npos) << half;
            const std::string mp4 = tipOf(2);
            EXPECT_EQ(mp4.rfind("The source file is cut off: the MP3 holds 0:", 0), 0u) << mp4;
            ::PostMessageW(::GetDlgItem(question, IDNO), BM_CLICK, 0, 0);
            ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(question); }));
        },
        REAL_ENCODER_PATH);
    for (const char* mp3 :
         {"nearly whole.mp3", "half.mp3", "cut off.mp3", "talk.mp3", "speaking tag.mp3"}) {
        EXPECT_TRUE(testutil::Exists(out + "\\" + mp3)) << mp3 << " was not kept";
    }
}

// The sound as it was, with the Windows encoder (windows_e2e.sh made the
// clips and checks the tags, the covers and the comment): the settings
// exactly the Flash video's own (64 kbit/s, 22050 Hz, mono), so its MP3
// sound is copied, its audio frames the source's byte for byte; the AAC one
// and the MP4s are encoded with those settings.
TEST(Win32EndToEnd, Mp3SoundIsCopiedAsItIs) {
    const std::string folder = ClipsFolder();
    ASSERT_NE(folder, "") << "TANDREL_E2E_CLIPS names the folder of the clips";
    const std::string out = folder + "\\sound\\out";
    std::filesystem::create_directories(std::filesystem::u8path(out));
    const std::vector<std::string> files = {
        folder + "\\sound\\era.flv", folder + "\\sound\\aac.flv", folder + "\\sound\\tagged.mp4",
        folder + "\\sound\\covered.mp4", folder + "\\sound\\odd names.mp4"};
    for (const std::string& f : files) ASSERT_TRUE(testutil::Exists(f)) << f;
    WithWindow(
        [&](::HWND window) {
            Backend().chosen = {files};
            ::SendMessageW(Item(window, IDC_OUTPUTDIR), WM_SETTEXT, 0,
                           reinterpret_cast<LPARAM>(Widen(out).c_str()));
            Click(window, IDC_DEFAULTSETTINGS);
            Click(window, IDC_MONO);
            ::SendMessageW(Item(window, IDC_BITRATE), CB_SETCURSEL, 7, 0);    // 64
            ::SendMessageW(Item(window, IDC_FREQUENCY), CB_SETCURSEL, 5, 0);  // 22050
            ClickLater(window, IDC_ADD);
            const ::HWND list = Item(window, IDC_JOBLIST);
            ASSERT_TRUE(
                WaitUntil([&] { return ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 5; }, 60s));
            ASSERT_TRUE(
                WaitUntil([&] { return ::IsWindowEnabled(Item(window, IDC_START)) != 0; }, 60s));
            ClickLater(window, IDC_START);
            ::HWND question = nullptr;
            ASSERT_TRUE(
                WaitUntil([&] { return (question = FindBox("Confirm")) != nullptr; }, 120s));
            EXPECT_EQ(BoxText(question), "Task completed! Open the output folder now?");
            ::PostMessageW(::GetDlgItem(question, IDNO), BM_CLICK, 0, 0);
            ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(question); }));
        },
        REAL_ENCODER_PATH);
    const std::string frames = testutil::FlvSoundPayload(testutil::ReadFile(files[0]));
    ASSERT_GT(frames.size(), 100'000u);
    EXPECT_TRUE(testutil::Mp3AudioFrames(testutil::ReadFile(out + "\\era.mp3")) == frames)
        << "the MP3's frames are not the source's";
}

// The output's drive fills up during the second of three files (a small
// file system with a drive letter, made by windows_e2e.sh where it may
// mount one): the file fails, its cut-off MP3 goes, and the run stops there
// and says so instead of writing on into the full drive. The Windows
// encoder words a full drive under Wine as "Invalid argument": the space
// left on the drive once that MP3 is gone tells. Doing what the message
// says (another output folder, start again) goes on from the failed file:
// each file is converted once (windows_e2e.sh checks the new folder).
TEST(Win32EndToEnd, AFullDriveFailsTheFileAndStopsTheRun) {
    const std::string folder = ClipsFolder();
    ASSERT_NE(folder, "") << "TANDREL_E2E_CLIPS names the folder of the clips";
    std::string drive = testutil::ReadFile(folder + "\\full-drive");
    while (!drive.empty() && (drive.back() == '\n' || drive.back() == '\r')) drive.pop_back();
    if (drive.size() != 2 || drive[1] != ':') GTEST_SKIP() << "no full drive: " << drive;
    const std::string out = drive + "\\";
    const std::vector<std::string> files = {folder + "\\talk.flv", folder + "\\long sound.flv",
                                            folder + "\\Grüße 漢字 clip.mp4"};
    const std::string resumed = folder + "\\out-resumed";
    std::filesystem::create_directories(std::filesystem::u8path(resumed));
    WithWindow(
        [&](::HWND window) {
            Backend().chosen = {files};
            ::SendMessageW(Item(window, IDC_OUTPUTDIR), WM_SETTEXT, 0,
                           reinterpret_cast<LPARAM>(Widen(out).c_str()));
            ClickLater(window, IDC_ADD);
            const ::HWND list = Item(window, IDC_JOBLIST);
            ASSERT_TRUE(
                WaitUntil([&] { return ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 3; }, 60s));
            ASSERT_TRUE(
                WaitUntil([&] { return ::IsWindowEnabled(Item(window, IDC_START)) != 0; }, 60s));
            ClickLater(window, IDC_START);
            ::HWND box = nullptr;
            ASSERT_TRUE(WaitUntil(
                [&] { return (box = FindBox("Warning")) != nullptr || FindBox("Confirm"); }, 120s));
            ASSERT_NE(box, nullptr) << BoxText(FindBox("Confirm"));
            EXPECT_EQ(
                BoxText(box),
                "The disk of the output folder is full, so the run stopped at file 2 of 3!\r\n"
                "1 converted, 1 failed, 1 not tried.\r\n"
                "Free some space there, or choose another output folder, and start again: the "
                "run goes on from file 2.");
            EXPECT_EQ(CellOf(list, 0, 2), "Done");
            EXPECT_EQ(CellOf(list, 1, 2), "Failed");
            EXPECT_EQ(CellOf(list, 2, 2), "Ready");
            ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
            ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }));
            EXPECT_FALSE(testutil::Exists(out + "long sound.mp3")) << "a cut-off MP3 was left";
            ::SendMessageW(Item(window, IDC_OUTPUTDIR), WM_SETTEXT, 0,
                           reinterpret_cast<LPARAM>(Widen(resumed).c_str()));
            ClickLater(window, IDC_START);
            ::HWND question = nullptr;
            ASSERT_TRUE(
                WaitUntil([&] { return (question = FindBox("Confirm")) != nullptr; }, 120s));
            EXPECT_EQ(BoxText(question), "Task completed! Open the output folder now?");
            for (int row = 0; row < 3; ++row) EXPECT_EQ(CellOf(list, row, 2), "Done") << row;
            ::PostMessageW(::GetDlgItem(question, IDNO), BM_CLICK, 0, 0);
            ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(question); }));
        },
        REAL_ENCODER_PATH);
    EXPECT_TRUE(testutil::Exists(out + "talk.mp3"));
}
