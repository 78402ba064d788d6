// mp3_length FILE...: how much sound each MP3 file holds, in milliseconds,
// measured as the program measures a row's MP3 (jobs/mp3_stream.h): the
// frame count its Info header gives, else its frames, less the encoder's
// delay and padding. bench/sound_margin.sh compares it with the sources'
// durations. "-" for a file that holds no MP3 frame.
#include <cstdio>
#include <fstream>
#include <vector>

#include "jobs/mp3_stream.h"

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        jobs::Mp3StreamCheck check;
        std::vector<char> block(1 << 16);
        while (in.read(block.data(), static_cast<std::streamsize>(block.size())) ||
               in.gcount() > 0) {
            check.Feed(block.data(), static_cast<std::size_t>(in.gcount()));
        }
        const auto ms = check.Milliseconds();
        if (ms) {
            std::printf("%lld\n", static_cast<long long>(*ms));
        } else {
            std::printf("-\n");
            status = 1;
        }
    }
    return status;
}
