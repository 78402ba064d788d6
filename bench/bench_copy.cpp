// Copying a source's MP3 sound against encoding it again, on the same
// files with the real encoder and the program's own command lines: a Flash
// video of the Flash era (MP3 at 64 kbit/s, 22050 Hz, mono) and one of
// 128 kbit/s, 44100 Hz, stereo, each 120 s; prints each way's mean time of
// five runs and how many times faster the copy is.
//
//   bin/bench_copy
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "jobs/command_lines.h"

using bench::Clock;
using bench::Seconds;

namespace {

// The command line run by a shell, each argument in single quotes (the
// bench's own paths hold none), with the encoder told not to read its input
// and to replace the output of the run before.
double Run(const jobs::CommandLine& cmd) {
    std::string line = "'" + cmd.argv[0] + "' -nostdin -y";
    for (std::size_t i = 1; i < cmd.argv.size(); ++i) line += " '" + cmd.argv[i] + "'";
    line += " >/dev/null 2>&1";
    const auto t0 = Clock::now();
    if (std::system(line.c_str()) != 0) return -1;
    return Seconds(t0, Clock::now());
}

}  // namespace

int main() {
    const std::string root = bench::MakeRoot();
    struct Source {
        const char* name;
        const char* make;
        jobs::SourceFacts facts;
    } sources[] = {
        {"era.flv",
         "-c:a libmp3lame -b:a 64k -ac 1 -ar 22050",
         {1, {"mp3", 22050, 1, 64}, std::vector<std::string>{"encoder"}, std::nullopt, false, std::nullopt}},
        {"stereo.flv",
         "-c:a libmp3lame -b:a 128k -ac 2 -ar 44100",
         {1, {"mp3", 44100, 2, 128}, std::vector<std::string>{"encoder"}, std::nullopt, false, std::nullopt}},
    };
    constexpr int kRuns = 5;
    for (const Source& s : sources) {
        const std::string in = root + "/in/" + s.name;
        const std::string make =
            std::string("'") + REAL_ENCODER_PATH +
            "' -nostdin -loglevel error -f lavfi -i sine=duration=120 -f lavfi -i "
            "testsrc=size=64x48:rate=10:duration=120 -c:v flv " +
            s.make + " '" + in + "'";
        if (std::system(make.c_str()) != 0) return 1;
        double copy = 0, encode = 0;
        for (int i = 0; i < kRuns; ++i) {
            copy += Run(jobs::ConvertCommand(REAL_ENCODER_PATH, in, root + "/copy.mp3", {}, s.facts,
                                             jobs::SoundWay::Copy));
            encode += Run(jobs::ConvertCommand(REAL_ENCODER_PATH, in, root + "/encode.mp3", {},
                                               s.facts, jobs::SoundWay::Encode));
        }
        std::printf("%-11s copied %.3f s, encoded %.3f s: the copy is %.1f times as fast\n", s.name,
                    copy / kRuns, encode / kRuns, encode / copy);
    }
    std::filesystem::remove_all(root);
    return 0;
}
