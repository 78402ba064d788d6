// The dialog on the fake backend with the real encoder shipped beside it,
// an output folder, and the steps the real-encoder tests share: making
// sources with the encoder, and converting files through the window.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/job_fixture.h"

class RealEncoderFixture : public JobFixture {
protected:
    RealEncoderFixture() {
        ShipEncoder(REAL_ENCODER_PATH);
        std::filesystem::create_directory(root / "out");
    }

    // Runs the real encoder quietly; true when it made its output.
    static bool Encode(std::vector<std::string> args) {
        args.insert(args.begin(), {"-nostdin", "-v", "error", "-y"});
        return testutil::RunProgram(REAL_ENCODER_PATH, args) == 0;
    }

    // Converts the files into out/ with the real encoder; the rows'
    // statuses and notes.
    void Convert(const std::vector<std::string>& files, std::vector<std::string>& statuses,
                 std::vector<std::string>& notes) {
        Run([&](CConverterDialog& dlg) {
            ASSERT_TRUE(Add(dlg, files));
            ASSERT_EQ(dlg.JobList.GetItemCount(), static_cast<int>(files.size()));
            fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
            ASSERT_TRUE(fake.Click(dlg, IDC_START));
            ASSERT_TRUE(fake.PumpUntil([&] { return !dlg.m_converting; }, std::chrono::minutes(2)));
            statuses = Column(dlg.JobList, 2);
            for (int row = 0; row < dlg.JobList.GetItemCount(); ++row) {
                notes.push_back(fake.ListGetItemNote(dlg, IDC_JOBLIST, row));
            }
        });
    }
};
