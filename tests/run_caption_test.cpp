// What a run says of itself beyond its bar: the window's caption (and so
// its taskbar button) and the bar's description read how far the run is
// and, from its first file converted on, the time it has left; outside a
// run the caption is the window's own again.
#include <filesystem>
#include <string>

#include "tests/job_fixture.h"

namespace {

using namespace std::chrono_literals;

class RunCaption : public JobFixture {
protected:
    RunCaption() { std::filesystem::create_directory(root / "out"); }
};

const std::string kCaption = "Quillet Tarnwick v1.5";

}  // namespace

TEST_F(RunCaption, TheCaptionTellsTheTimeLeftDuringARunAndIsTheWindowsOwnAfter) {
    // The first file takes a while; the second hangs halfway until stopped.
    const std::string a = Media("a.flv", "duration 00:00:10.00\nconvert: sleep 300\n");
    const std::string b = Media("b.flv",
                                "duration 00:00:10.00\nconvert: progress sec 5 1 1\n"
                                "convert: hang\n");
    const std::string c = Clip("c.flv", "00:00:20.00");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {a, b, c}));
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
        EXPECT_EQ(dlg.GetWindowText(), kCaption);
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        // Nothing to base a figure on while the first file converts.
        EXPECT_EQ(dlg.GetWindowText(), kCaption);
        EXPECT_EQ(fake.Control(dlg, IDC_PROGRESS).description, "0 %");
        ASSERT_TRUE(fake.PumpUntil([&] { return dlg.JobList.GetItemText(1, 2) == "50%"; }, 10s));
        // 15 s of 40 done; the rest (5 s and 20 s of sound) at the first
        // file's pace: well under a minute.
        const std::string words = "37 % \u2014 less than a minute left";
        EXPECT_EQ(dlg.GetWindowText(), words + " \u2014 " + kCaption);
        EXPECT_EQ(fake.Control(dlg, IDC_PROGRESS).description, words);
        ASSERT_TRUE(fake.Click(dlg, IDC_START));  // "&Stop"
        fake.DeliverPending();
        EXPECT_EQ(dlg.GetWindowText(), kCaption);
        EXPECT_EQ(fake.Control(dlg, IDC_PROGRESS).description, "");

        // A run to its end: the caption is the window's own when it ends.
        testutil::WriteFile(b, "#fake-encoder\nduration 00:00:10.00\n");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        ASSERT_TRUE(fake.PumpUntil([&] { return !dlg.m_converting; }, 20s));
        EXPECT_EQ(dlg.GetWindowText(), kCaption);
        EXPECT_EQ(fake.Control(dlg, IDC_PROGRESS).description, "");
        bool told = false;
        for (const std::string& caption : fake.Window(dlg).captions) {
            told = told || caption.find("left \u2014 " + kCaption) != std::string::npos;
        }
        EXPECT_TRUE(told);
    });
}
