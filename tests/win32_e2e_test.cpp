// End to end on Windows: the real Windows encoder behind the real dialog.
// The clips are made beforehand with Debian's encoder (windows_e2e.sh make)
// and the MP3 files are checked afterwards with Debian's ffprobe
// (windows_e2e.sh check); this test adds, probes and converts them through
// the window with the window's audio settings (22050 Hz, stereo from mono
// clips), a file name with blanks and letters beyond ASCII among them, and a
// clip without sound, which must end as a failure.
#include <cstdlib>

#include "tests/win32_window_fixture.h"

using namespace win32test;

TEST(Win32EndToEnd, ClipsBecomeMp3FilesThroughTheWindow) {
    const char* clips = std::getenv("TANDREL_E2E_CLIPS");
    ASSERT_NE(clips, nullptr) << "TANDREL_E2E_CLIPS names the folder of the clips";
    const std::string folder = clips;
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
            ASSERT_TRUE(WaitUntil([&] { return ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 3; }, 60s));
            ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(Item(window, IDC_START)) != 0; }, 60s));
            EXPECT_EQ(CellOf(list, 1, 0), "Grüße 漢字 clip.mp4");
            EXPECT_EQ(CellOf(list, 1, 2), "Ready");

            ClickLater(window, IDC_START);
            ::HWND question = nullptr;
            ASSERT_TRUE(WaitUntil([&] { return (question = FindBox("Confirm")) != nullptr; }, 120s));
            EXPECT_EQ(BoxText(question), "Task completed, but 1 of 3 files failed! Open the output folder now?");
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
