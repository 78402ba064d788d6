// The time-left estimate over a real run: 100 files (Flash videos of 5 to
// 120 s, their sound MP3, which is copied, or AAC, which is encoded, in a
// shuffled order) converted through the dialog (fake desktop, real runner,
// real encoder). After each file the dialog's own estimate of the rest is
// read; at the end it is set against the time the rest really took.
// Prints the error after a tenth, a quarter and half of the files, and the
// worst from a tenth on.
//
//   bin/bench_time_left
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/bench_dialog.h"
#include "fw/fake/fake_backend.h"
#include "ui/converter_dialog.h"

using bench::Clock;
using bench::Seconds;
namespace fs = std::filesystem;

int main() {
    constexpr int kFiles = 100;
    const std::string root = bench::MakeRoot();
    fs::create_directory(root + "/out");
    // Ten sources of every kind and length, each copied ten times over.
    std::vector<std::string> sources;
    for (int i = 0; i < 10; ++i) {
        const int seconds = 5 + i * 13;
        const bool mp3 = i % 2 == 0;
        const std::string path = root + "/in/source" + std::to_string(i) + ".flv";
        const std::string make = std::string("'") + REAL_ENCODER_PATH +
                                 "' -nostdin -loglevel error -f lavfi -i sine=duration=" +
                                 std::to_string(seconds) + " -c:a " +
                                 (mp3 ? "libmp3lame" : "aac") + " '" + path + "'";
        if (std::system(make.c_str()) != 0) return 1;
        sources.push_back(path);
    }
    std::vector<std::string> files;
    unsigned state = 7;
    for (int i = 0; i < kFiles; ++i) {
        state = state * 1103515245u + 12345u;
        files.push_back(root + "/in/file" + std::to_string(i) + ".flv");
        fs::copy_file(sources[(state >> 16) % sources.size()], files.back());
    }

    bench::DialogHost host(root);
    fw::fake::FakeBackend& fake = host.fake;
    CConverterDialog& dlg = host.dlg;
    // After each file: when it ended and the estimate of the rest.
    std::vector<double> endedAt(kFiles, 0);
    std::vector<double> estimate(kFiles, -1);
    double whole = 0;
    fake.PushModalScript([&](fw::CDialog&) {
        fake.openFileAnswers.push_back(files);
        fake.Click(dlg, IDC_ADD);
        fake.PumpUntil([&] { return dlg.m_btnStart.IsWindowEnabled(); }, std::chrono::minutes(10));
        fake.TypeText(dlg, IDC_OUTPUTDIR, root + "/out");
        const auto t0 = Clock::now();
        fake.Click(dlg, IDC_START);
        int seen = 0;
        fake.PumpUntil(
            [&] {
                // The rows finished since the last look.
                for (; seen < dlg.m_currentRow && seen < kFiles; ++seen) {
                    endedAt[static_cast<std::size_t>(seen)] = Seconds(t0, Clock::now());
                    const auto left = dlg.m_timeLeft.MillisecondsLeft(
                        std::span(dlg.m_rowCosts).subspan(static_cast<std::size_t>(seen) + 1), 0);
                    if (left) estimate[static_cast<std::size_t>(seen)] = *left / 1000.0;
                }
                return !dlg.m_converting;
            },
            std::chrono::minutes(30));
        whole = Seconds(t0, Clock::now());
    });
    dlg.DoModal();

    const auto errorAfter = [&](int done) {
        const std::size_t i = static_cast<std::size_t>(done - 1);
        const double rest = whole - endedAt[i];
        return estimate[i] < 0 || rest <= 0 ? NAN : (estimate[i] - rest) / rest * 100.0;
    };
    std::printf("time left over %d files (%.1f s in all)\n", kFiles, whole);
    for (const int done : {kFiles / 10, kFiles / 4, kFiles / 2}) {
        const double rest = whole - endedAt[static_cast<std::size_t>(done - 1)];
        std::printf("  after %3d files: estimated %6.1f s, took %6.1f s: error %+6.1f %%\n", done,
                    estimate[static_cast<std::size_t>(done - 1)], rest, errorAfter(done));
    }
    double worst = 0;
    for (int done = kFiles / 10; done < kFiles * 9 / 10; ++done) {
        const double e = errorAfter(done);
        if (!std::isnan(e)) worst = std::max(worst, std::abs(e));
    }
    std::printf("  worst from a tenth to nine tenths of the files: %.1f %%\n", worst);
    fs::remove_all(root);
    return 0;
}
