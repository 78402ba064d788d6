// The output format's facts in one place: the files' extension, the
// encoder's codec, the bit rates and sample rates the window offers, and the
// ones chosen when it opens.
#pragma once

#include <array>

namespace jobs {

struct OutputFormat {
    const char* extension;                    // of every output file
    const char* codec;                        // the encoder's name for it
    const char* muxer;                        // the encoder's name for the file format
    std::array<const char*, 18> bitrates;     // kbit/s, as offered
    int defaultBitrate;                       // index of the one chosen at first
    std::array<const char*, 12> sampleRates;  // Hz, as offered
    int defaultSampleRate;                    // index of the one chosen at first
};

inline constexpr OutputFormat kMp3{
    ".mp3",
    "libmp3lame",
    "mp3",
    {"8", "16", "24", "32", "40", "48", "56", "64", "80", "96", "112", "128", "160", "192", "224",
     "256", "320", "350"},
    11,  // 128 kbit/s
    {"6000", "8000", "11025", "12000", "16000", "22050", "24000", "32000", "44100", "48000",
     "88200", "96000"},
    5,  // 22050 Hz
};

}  // namespace jobs
