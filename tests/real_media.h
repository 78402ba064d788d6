// What the real-encoder tests read of media files with the encoder and its
// prober: a command's output, the first sound stream's facts and the
// duration, whether a file decodes without an error. File names reach the
// commands through the environment, never through a shell's words.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "tests/test_util.h"

namespace realmedia {

inline std::string Ffprobe() {
    const std::string encoder = REAL_ENCODER_PATH;
    return encoder.substr(0, encoder.rfind('/') + 1) + "ffprobe";
}

// Runs a command (no shell sees a file name: they go through the
// environment) and returns what it printed.
inline std::string Capture(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// The first audio stream's facts and the container's duration, as ffprobe
// tells them.
inline std::map<std::string, std::string> Probe(const std::string& file) {
    const testutil::ScopedEnv name("PROBED_FILE", file);
    const std::string text = Capture(
        "'" + Ffprobe() +
        "' -v error -select_streams a:0 -show_entries "
        "stream=sample_rate,channels,bit_rate:format=duration -of default=nw=1 \"$PROBED_FILE\"");
    std::map<std::string, std::string> facts;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::string line = text.substr(pos, nl - pos);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && !facts.count(line.substr(0, eq))) {
            facts[line.substr(0, eq)] = line.substr(eq + 1);
        }
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return facts;
}

// True when the whole file decodes without a single error.
inline bool Decodes(const std::string& file) {
    const testutil::ScopedEnv name("DECODED_FILE", file);
    const std::string errors = Capture("'" REAL_ENCODER_PATH
                                       "' -nostdin -v error -i \"$DECODED_FILE\" -f null - 2>&1; "
                                       "echo \"exit=$?\"");
    return errors == "exit=0\n";
}

// The container's duration, as ffprobe tells it; -1 when it tells none.
inline double SecondsOf(const std::string& file) {
    const std::string d = Probe(file)["duration"];
    return d.empty() ? -1 : std::stod(d);
}

}  // namespace realmedia
