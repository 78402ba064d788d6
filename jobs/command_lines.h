// The encoder's command lines: measuring a file and converting it, and
// what measuring told that converting needs. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/probe_report.h"
#include "engine/tag_names.h"

namespace jobs {

// An encoder run: the argument vector and its one-string form, each path in
// double quotes.
struct CommandLine {
    std::vector<std::string> argv;
    std::string text;
};
CommandLine ProbeCommand(const std::string& enginePath, const std::string& inputPath);

// The audio settings of a conversion. With useDefaults the encoder's own
// defaults apply and the other fields are not used.
struct AudioSettings {
    bool useDefaults = true;
    std::string bitrate;     // kbit/s, decimal text
    std::string sampleRate;  // Hz, decimal text
    bool mono = false;
};

// What measuring a file told of it that converting it needs: its sound
// streams (how many, the first one's facts), the names of its own tags
// (nothing when they could not be told one by one), its duration (to judge
// whether its MP3 holds all of its sound) and its cover picture.
struct SourceFacts {
    int soundStreams = 0;
    engine::SourceSound sound;
    std::optional<std::vector<std::string>> tagKeys;
    std::optional<std::int64_t> durationMs;  // nothing when not told ("N/A")
    bool durationEstimated = false;          // only a guess from the bitrate
    std::optional<engine::SourcePicture> cover;
    bool operator==(const SourceFacts&) const = default;
};
// From the probe's error output and its metadata text; the tag names only
// when the encoder ended well (`tagsWhole`), as otherwise the text may stop
// short of some of them.
SourceFacts FactsOf(const engine::ProbeReport& probe, const engine::TagNames& tags, bool tagsWhole);

// How the sound goes into the MP3: encoded with the settings, or copied as
// it is (the source's own MP3 frames: no second lossy generation).
enum class SoundWay { Encode, Copy };

// Copied when the source's only sound stream is MP3, of a known sample rate,
// mono or stereo, and either the encoder's defaults are wanted (for MP3 they
// are the source's own) or the chosen bitrate, sample rate and channels are
// exactly the source's.
SoundWay WayFor(const SourceFacts& facts, const AudioSettings& audio);

// The tags an MP3 carries from its source: those a music player shows.
// Every other tag of the source (the container's own fields, the Flash
// video's metadata, the source's encoder) is left out.
bool IsPlayerTag(std::string_view key);
// The comment among them ("comment" in any letter case).
bool IsCommentTag(std::string_view key);

// The longest command line that still names the tags to drop one by one:
// well under the shortest system limit (Windows takes 32,767 characters).
// Past it they all go.
inline constexpr std::size_t kCommandLineBudget = 16'384;

// Converting: the sound encoded with the settings (or the encoder's
// defaults) or copied; the player tags alone, as ID3v2.3 (read by every
// player, the systems' own included: Windows reads a year only from
// v2.3's frame); the cover picture as the front cover: a JPEG or PNG as it
// is, any other picture as PNG (attached pictures only, never a video's
// frames).
CommandLine ConvertCommand(const std::string& enginePath, const std::string& inputPath,
                           const std::string& outputPath, const AudioSettings& audio,
                           const SourceFacts& facts = {}, SoundWay way = SoundWay::Encode);

}  // namespace jobs
