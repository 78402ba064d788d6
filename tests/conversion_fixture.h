// The conversion run's fixture: the main window with the fake encoder
// standing in for the real one, which logs every run's arguments, and
// helpers that read what the runs wrote and how each row's sound went.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "jobs/output_names.h"
#include "os/working_file.h"
#include "tests/job_fixture.h"

class Conversion : public JobFixture {
protected:
    Conversion() {
        std::filesystem::create_directory(root / "out");
        std::filesystem::create_directory(root / "log");
    }

    std::string Out(const std::string& name) const { return root / testutil::Sep("out/" + name); }
    const testutil::ScopedEnv m_log{"FAKE_ENCODER_LOG", root / "log"};

    // Points the output box at the "out" folder and starts; waits for the end.
    bool Convert(CConverterDialog& dlg) {
        fake.TypeText(dlg, IDC_OUTPUTDIR, root / "out");
        if (!fake.Click(dlg, IDC_START)) return false;
        return WaitRunEnd(dlg);
    }
    bool WaitRunEnd(CConverterDialog& dlg) {
        return fake.PumpUntil([&] { return !dlg.m_converting; }, std::chrono::seconds(20));
    }
    // A probe writes the source's metadata text; a conversion, an MP3.
    static bool IsProbe(const std::vector<std::string>& run) {
        return std::find(run.begin(), run.end(), "ffmetadata") != run.end();
    }
    // Argument vectors of every encoder run (probes included), in order.
    std::vector<std::vector<std::string>> Runs() const {
        std::vector<std::vector<std::string>> runs;
        for (int n = 1;; ++n) {
            const std::string path = root / testutil::Sep("log/" + std::to_string(n) + ".args");
            if (!testutil::Exists(path)) break;
            std::vector<std::string> args;
            std::string all = testutil::ReadFile(path), arg;
            for (char c : all) {
                if (c == '\0') {
                    args.push_back(arg);
                    arg.clear();
                } else {
                    arg.push_back(c);
                }
            }
            runs.push_back(args);
        }
        return runs;
    }
    // Output paths of the conversion runs (the probes name none): working
    // names in the output folder, each run its own.
    std::vector<std::string> Outputs() const {
        std::vector<std::string> out;
        for (const auto& r : Runs()) {
            if (!IsProbe(r)) out.push_back(r.back());
        }
        return out;
    }
    // Each conversion's sound, in order: "input: copy", or encoded and how
    // ("input: libmp3lame", "input: libmp3lame 64k 22050 1").
    std::vector<std::string> SoundWays() const {
        std::vector<std::string> ways;
        for (const auto& r : Runs()) {
            if (IsProbe(r)) continue;
            const std::size_t i =
                std::find(r.begin(), r.end(), "-i") - r.begin();  // then input, options
            std::string way = r[i + 3];
            if (way != "copy" && r[i + 4] == "-ab") {
                way += " " + r[i + 5] + " " + r[i + 7] + " " + r[i + 9];
            }
            ways.push_back(r[i + 1].substr(r[i + 1].find_last_of("/\\") + 1) + ": " + way);
        }
        return ways;
    }
    // The names in the output folder, sorted.
    std::vector<std::string> OutFolder() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(root / "out")) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Every conversion wrote under a working name of its own in the output
    // folder, and none of them is left there.
    void ExpectWorkingNamesOnly() const {
        const std::vector<std::string> outputs = Outputs();
        for (const auto& o : outputs) {
            const std::string name = o.substr(o.find_last_of("/\\") + 1);
            EXPECT_EQ(o, Out(name));
            EXPECT_TRUE(os::IsWorkingName(name, jobs::kWorkingPrefix, jobs::kWorkingSuffix)) << o;
            EXPECT_EQ(std::count(outputs.begin(), outputs.end(), o), 1) << o;
        }
        for (const auto& name : OutFolder()) {
            EXPECT_FALSE(os::IsWorkingName(name, jobs::kWorkingPrefix, jobs::kWorkingSuffix))
                << name << " is left";
        }
    }
};
