// The shipped Windows encoder with every kind of sound the accepted files
// carry: the clips of windows_codecs.sh (one per codec in FLV and
// MP4/QuickTime, cover art, files whose name does not say what they are, a
// clip without sound, a broken file) are added, probed and converted through
// the dialog, so with the program's own command lines, with the encoder's
// default settings. windows_codecs.sh checks the MP3 files afterwards.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/job_fixture.h"

namespace {

struct CodecClip {
    std::string path;
    std::string seconds;  // as the table gives it ("3.5")
};

std::string ClipsFolder() {
    const char* clips = std::getenv("TANDREL_CODEC_CLIPS");
    return clips != nullptr ? clips : "";
}

// clips.tsv: name, seconds, MP3 rate, MP3 channels, tab-separated.
std::vector<CodecClip> ReadTable(const std::string& folder) {
    std::vector<CodecClip> clips;
    std::istringstream table(testutil::ReadFile(folder + "\\clips.tsv"));
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        CodecClip c;
        std::getline(fields, c.path, '\t');
        std::getline(fields, c.seconds, '\t');
        c.path = folder + "\\" + c.path;
        clips.push_back(c);
    }
    return clips;
}

class ShippedEncoder : public JobFixture {
protected:
    ShippedEncoder() { ShipEncoder(REAL_ENCODER_PATH); }
};

}  // namespace

TEST_F(ShippedEncoder, EveryCodecIsProbedAndConvertedAndBadFilesFailAsBefore) {
    const std::string folder = ClipsFolder();
    ASSERT_NE(folder, "") << "TANDREL_CODEC_CLIPS names the folder of the clips";
    const std::vector<CodecClip> clips = ReadTable(folder);
    ASSERT_GE(clips.size(), 40u);
    std::vector<std::string> files;
    for (const auto& c : clips) files.push_back(c.path);
    const std::string silent = folder + "\\no sound.flv";
    const std::string broken = folder + "\\broken.mp4";
    files.push_back(silent);
    files.push_back(broken);

    Run([&](CConverterDialog& dlg) {
        fake.openFileAnswers.push_back(files);
        ASSERT_TRUE(fake.Click(dlg, IDC_ADD));
        ASSERT_TRUE(fake.PumpUntil([&] { return dlg.m_btnStart.IsWindowEnabled(); },
                                   std::chrono::minutes(3)));
        // Every clip is measured to the second; the broken file is refused
        // with the usual message, the clip without sound is queued.
        const auto paths = Column(dlg.JobStore, 0);
        const auto durations = Column(dlg.JobStore, 1);
        ASSERT_EQ(paths.size(), clips.size() + 1);
        for (std::size_t i = 0; i < clips.size(); ++i) {
            EXPECT_EQ(paths[i], clips[i].path);
            EXPECT_EQ(durations[i], std::to_string(std::atoi(clips[i].seconds.c_str())))
                << clips[i].path;
        }
        EXPECT_EQ(paths.back(), silent);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Failed to load: " + broken});
        fake.messageBoxes.clear();

        fake.TypeText(dlg, IDC_OUTPUTDIR, folder + "\\out");
        ASSERT_TRUE(fake.Click(dlg, IDC_START));
        ASSERT_TRUE(fake.PumpUntil([&] { return !dlg.m_converting; }, std::chrono::minutes(5)));
        const auto status = Column(dlg.JobList, 2);
        for (std::size_t i = 0; i < clips.size(); ++i) {
            EXPECT_EQ(status[i], "Done")
                << clips[i].path << ": "
                << fake.ListGetItemNote(dlg, IDC_JOBLIST, static_cast<int>(i));
        }
        EXPECT_EQ(status.back(), "Failed");
        EXPECT_EQ(fake.ListGetItemNote(dlg, IDC_JOBLIST, static_cast<int>(clips.size())),
                  "Output file #0 does not contain any stream");
    });
    ASSERT_FALSE(fake.messageBoxes.empty());
    EXPECT_EQ(fake.messageBoxes.back().text, "Task completed, but 1 of " +
                                                 std::to_string(clips.size() + 1) +
                                                 " files failed! Open the output folder now?");
}
