// A full output disk, with the real encoder and with the fake one on a small
// file system of the test's own (mounted where the test may, as root): the
// run stops at the file that did not fit, starts again from there, and
// judges the space left only once that file's own output is gone.
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/job_fixture.h"

namespace fs = std::filesystem;

namespace {

// A file system of `size` (mount's words: "256k") mounted on `folder` for
// the life of the object, where this process may mount one (as root); the
// reason it may not otherwise.
class SmallDisk {
public:
    SmallDisk(const std::string& folder, const char* size) : m_folder(folder) {
        fs::create_directories(folder);
        const std::string options = std::string("size=") + size + ",mode=0777";
        if (::mount("tandrel-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.c_str()) == 0) {
            m_mounted = true;
        } else {
            m_whyNot = std::string("a small file system could not be mounted for the test (") +
                       std::strerror(errno) + "; it needs root)";
        }
    }
    ~SmallDisk() {
        if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return m_mounted; }
    const std::string& WhyNot() const { return m_whyNot; }

private:
    std::string m_folder;
    bool m_mounted = false;
    std::string m_whyNot;
};

}  // namespace

namespace {

class FullDisk : public JobFixture {
protected:
    FullDisk() { ShipEncoder(REAL_ENCODER_PATH); }

    static bool Decodes(const std::string& file) {
        return testutil::RunProgram(REAL_ENCODER_PATH, {"-nostdin", "-v", "error", "-i", file, "-f",
                                                        "null", "-"}) == 0;
    }
};

}  // namespace

// The output folder's disk fills up during the first of three files: the
// file fails with the encoder's words (whether it noticed while writing or
// only at the file's end, when it still ends with status 0), its cut-off
// MP3 goes, and the run stops there, saying so, instead of writing on into
// the full disk.
TEST_F(FullDisk, AFullDiskFailsTheFileAndStopsTheRun) {
    const std::string out = root / "small";
    SmallDisk disk(out, "256k");
    if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot();
    std::vector<std::string> clips;
    for (const char* name : {"long.flv", "b.flv", "c.flv"}) {
        clips.push_back(root / ("in/" + std::string(name)));
        ASSERT_TRUE(
            testutil::GenerateClip(clips.back(), name == std::string("long.flv") ? "40" : "3"));
    }
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, clips));
        fake.TypeText(dlg, IDC_OUTPUTDIR, out);
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        ASSERT_TRUE(fake.PumpUntil([&] { return !dlg.m_converting; }, std::chrono::minutes(1)));
        EXPECT_EQ(Column(dlg.JobList, 2), (std::vector<std::string>{"Failed", "Ready", "Ready"}));
        const std::string why = fake.ListGetItemNote(dlg, IDC_JOBLIST, 0);
        EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;
    });
    ASSERT_EQ(fake.messageBoxes.size(), 1u);
    EXPECT_EQ(fake.messageBoxes[0].text.rfind(
                  "The disk of the output folder is full, so the run stopped at "
                  "file 1 of 3!",
                  0),
              0u)
        << fake.messageBoxes[0].text;
    EXPECT_TRUE(fs::is_empty(out)) << "a cut-off MP3 was left";
}

// After a stop at a full disk, doing what the message says (free some
// space, start again) converts every file exactly once: the new run goes
// on from the file that failed, so the first is not written a second time
// under a new name onto the disk that was just full.
TEST_F(FullDisk, StartingAgainAfterAFullDiskConvertsEachFileOnce) {
    const std::string out = root / "small";
    SmallDisk disk(out, "1m");
    if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot();
    std::vector<std::string> clips;
    for (const auto& [name, seconds] :
         {std::pair{"a.flv", "3"}, std::pair{"long.flv", "40"}, std::pair{"c.flv", "3"}}) {
        clips.push_back(root / ("in/" + std::string(name)));
        ASSERT_TRUE(testutil::GenerateClip(clips.back(), seconds));
    }
    // Room for a (about 25 kB), not for long (about 320 kB).
    const std::string ballast = out + "/ballast";
    testutil::WriteFile(ballast, std::string(850 * 1024, 'b'));
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, clips));
        fake.TypeText(dlg, IDC_OUTPUTDIR, out);
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        ASSERT_TRUE(fake.PumpUntil([&] { return !dlg.m_converting; }, std::chrono::minutes(1)));
        EXPECT_EQ(Column(dlg.JobList, 2), (std::vector<std::string>{"Done", "Failed", "Ready"}));
        ASSERT_EQ(fake.messageBoxes.size(), 1u);
        EXPECT_EQ(
            fake.messageBoxes[0].text,
            "The disk of the output folder is full, so the run stopped at file 2 of 3!\r\n"
            "1 converted, 1 failed, 1 not tried.\r\n"
            "Free some space there, or choose another output folder, and start again: the run "
            "goes on from file 2.");
        fs::remove(ballast);
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        ASSERT_TRUE(fake.PumpUntil([&] { return !dlg.m_converting; }, std::chrono::minutes(1)));
        EXPECT_EQ(Column(dlg.JobList, 2), (std::vector<std::string>{"Done", "Done", "Done"}));
        EXPECT_EQ(fake.messageBoxes.back().text, "Task completed! Open the output folder now?");
    });
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(out))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"a.mp3", "c.mp3", "long.mp3"}));
    EXPECT_TRUE(Decodes(out + "/long.mp3"));
}

// A file that could not be written (the encoder's words name no full disk)
// on a disk it nearly filled itself: once its own output is gone there is
// room again, so the run goes on with the next file; only a disk still full
// without it stops the run.
TEST_F(FullDisk, TheSpaceLeftIsJudgedOnceTheFailedFilesOwnOutputIsGone) {
    ShipEncoder(FAKE_ENCODER_PATH);
    const std::string out = root / "small";
    SmallDisk disk(out, "8m");
    if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot();
    const std::string big = Media("big.flv",
                                  "duration 00:00:10.00\nconvert: output 6291456\n"
                                  "convert: stderr av_interleaved_write_frame(): Input/output "
                                  "error\\n\nconvert: exit 1\n");
    const std::string next = Clip("next.flv", "00:00:05.00");
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(Add(dlg, {big, next}));
        fake.TypeText(dlg, IDC_OUTPUTDIR, out);
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        ASSERT_TRUE(fake.PumpUntil([&] { return !dlg.m_converting; }, std::chrono::minutes(1)));
        EXPECT_EQ(Column(dlg.JobList, 2), (std::vector<std::string>{"Failed", "Done"}));
        EXPECT_EQ(fake.ListGetItemNote(dlg, IDC_JOBLIST, 0),
                  "av_interleaved_write_frame(): Input/output error");
    });
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(out)) {
        written.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(written, std::vector<std::string>{"next.mp3"});
}
