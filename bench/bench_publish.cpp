// What writing an MP3 under a working name costs against writing it under
// its name at once: per file, the working file made and held, the data
// written through a second opening (as the encoder writes it), put on the
// disk and given its name in one step, the folder's entry synced; against
// the same data written straight to its name. 200 files of 1 MiB (a minute
// of sound at 128 kbit/s) each way, in the folder given (default: a fresh
// one under /tmp); prints the mean per file of each and the difference.
//
//   bin/bench_publish [FOLDER]
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_util.h"
#include "os/working_file.h"

using bench::Clock;
using bench::Seconds;

namespace {

constexpr int kFiles = 200;
constexpr std::size_t kSize = 1 << 20;

void WriteThrough(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    if (argc > 1) {
        folder = argv[1];
    } else {
        char tmpl[] = "/tmp/tarnwick-bench-XXXXXX";
        folder = ::mkdtemp(tmpl);
    }
    const std::string data(kSize, 'm');

    const auto t0 = Clock::now();
    for (int i = 0; i < kFiles; ++i)
        WriteThrough(folder + "/direct" + std::to_string(i) + ".mp3", data);
    const auto t1 = Clock::now();
    for (int i = 0; i < kFiles; ++i) {
        os::WorkingFile file;
        std::string reason;
        if (!file.Create(folder, ".tarnwick-", ".part", reason)) {
            std::fprintf(stderr, "%s\n", reason.c_str());
            return 1;
        }
        WriteThrough(file.Path(), data);
        if (!file.Publish(folder + "/published" + std::to_string(i) + ".mp3", false, reason)) {
            std::fprintf(stderr, "%s\n", reason.c_str());
            return 1;
        }
    }
    const auto t2 = Clock::now();
    const double direct = Seconds(t0, t1) * 1000 / kFiles;
    const double published = Seconds(t1, t2) * 1000 / kFiles;
    std::printf("%d files of %zu kB in %s\n", kFiles, kSize / 1024, folder.c_str());
    std::printf("written to its name:            %8.2f ms per file\n", direct);
    std::printf("working name, synced, renamed:  %8.2f ms per file (+%.2f ms)\n", published,
                published - direct);
    if (argc <= 1) std::filesystem::remove_all(folder);
    return 0;
}
