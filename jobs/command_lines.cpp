// The encoder's command lines, what measuring told that converting needs,
// and the way the sound goes: pure functions.
#include "jobs/command_lines.h"

#include <cctype>

#include "engine/command_line.h"
#include "jobs/output_format.h"
#include "os/files.h"

namespace jobs {

namespace {

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The argument vector takes each file in the form the system's file calls
// take it (a long Windows path in its extended-length form); the one-string
// form, which is shown, keeps the path as the user knows it.
// The source's own tags go to standard output in the encoder's metadata
// text, which names them exactly; its report on standard error tells the
// rest.
CommandLine ProbeCommand(const std::string& enginePath, const std::string& inputPath) {
    return {{enginePath, "-i", os::SystemPathForm(inputPath), "-f", "ffmetadata", "-"},
            Quoted(enginePath) + " -i " + Quoted(inputPath) + " -f ffmetadata -"};
}

SourceFacts FactsOf(const engine::ProbeReport& probe, const engine::TagNames& tags,
                    bool tagsWhole) {
    SourceFacts facts;
    facts.soundStreams = probe.SoundStreams();
    facts.sound = probe.Sound().value_or(engine::SourceSound{});
    if (tagsWhole) facts.tagKeys = tags.Names();
    facts.cover = probe.Cover();
    facts.durationMs = probe.DurationMilliseconds();
    facts.durationEstimated = probe.DurationEstimated();
    return facts;
}

SoundWay WayFor(const SourceFacts& facts, const AudioSettings& audio) {
    const engine::SourceSound& s = facts.sound;
    if (facts.soundStreams != 1 || s.codec != "mp3" || s.sampleRate <= 0 ||
        (s.channels != 1 && s.channels != 2)) {
        return SoundWay::Encode;
    }
    if (audio.useDefaults) return SoundWay::Copy;
    const bool same = s.kilobits > 0 && std::to_string(s.kilobits) == audio.bitrate &&
                      std::to_string(s.sampleRate) == audio.sampleRate &&
                      s.channels == (audio.mono ? 1 : 2);
    return same ? SoundWay::Copy : SoundWay::Encode;
}

bool IsPlayerTag(std::string_view key) {
    for (const std::string_view tag :
         {"title", "artist", "album", "album_artist", "composer", "genre", "date", "year", "track",
          "disc", "comment", "copyright"}) {
        if (SameLetters(key, tag)) return true;
    }
    return false;
}

bool IsCommentTag(std::string_view key) {
    return SameLetters(key, "comment");
}

CommandLine ConvertCommand(const std::string& enginePath, const std::string& inputPath,
                           const std::string& outputPath, const AudioSettings& audio,
                           const SourceFacts& facts, SoundWay way) {
    CommandLine cmd;
    const auto add = [&cmd](std::initializer_list<std::string> args) {
        for (const std::string& a : args) {
            cmd.argv.push_back(a);
            // Options as they are; a tag's name, which comes from the file,
            // in quotes.
            cmd.text += " " + (a.find_first_of(" \"=") == std::string::npos ? a : Quoted(a));
        }
    };
    // Below its "info" level the encoder prints no tags of the source or
    // the output, whose names could hold any words (a message, an error, a
    // figure of its own), while its running reports (-stats), warnings and
    // errors still come.
    cmd.argv = {enginePath, "-loglevel", "warning", "-stats", "-i", os::SystemPathForm(inputPath)};
    cmd.text = Quoted(enginePath) + " -loglevel warning -stats -i " + Quoted(inputPath);
    if (way == SoundWay::Copy) {
        add({"-acodec", "copy"});
    } else {
        add({"-acodec", kMp3.codec});
        if (!audio.useDefaults) {
            add({"-ab", audio.bitrate + "k", "-ar", audio.sampleRate, "-ac",
                 audio.mono ? "1" : "2"});
        }
    }
    // The sound stream and the cover, named, so that the picture copied is
    // the one whose format the probe read (left to itself the encoder picks
    // a picture by its own measure). The cover's "?" lets a stream that is
    // not there be none.
    if (facts.cover) {
        const bool named = facts.soundStreams == 1;
        if (named) {
            add({"-map", "0:a:0", "-map", "0:" + std::to_string(facts.cover->stream) + "?"});
        }
        // A JPEG or PNG picture goes as it is (the encoder would make a PNG
        // of it, several times its size).
        if (named && (facts.cover->codec == "mjpeg" || facts.cover->codec == "png")) {
            add({"-c:v", "copy"});
        }
        // The picture type players look for (a picture's "comment" names it).
        add({"-metadata:s:v:0", "comment=Cover (front)"});
    }
    add({"-id3v2_version", "3"});
    // Each other tag named empty, which drops it; a name the option cannot
    // take (it holds "="), names that could not be told, or so many that
    // the command line would pass its budget, drop them all.
    bool dropAll = !facts.tagKeys.has_value();
    std::vector<std::string> dropping;
    if (facts.tagKeys) {
        for (const std::string& key : *facts.tagKeys) {
            if (IsPlayerTag(key)) continue;
            if (key.find('=') != std::string::npos) dropAll = true;
            dropping.push_back("-metadata");
            dropping.push_back(key + "=");
        }
    }
    // The output is a working file of the program's own, made (empty) just
    // before: its name says nothing of the format, and it is replaced.
    const std::vector<std::string> tail = {"-f", kMp3.muxer, "-y", os::SystemPathForm(outputPath)};
    if (!dropAll) {
        std::vector<std::string> whole = cmd.argv;
        whole.insert(whole.end(), dropping.begin(), dropping.end());
        whole.insert(whole.end(), tail.begin(), tail.end());
        dropAll = engine::WindowsCommandLine(whole).size() > kCommandLineBudget;
    }
    if (dropAll) {
        add({"-map_metadata", "-1"});
    } else {
        for (std::size_t i = 0; i < dropping.size(); i += 2) add({dropping[i], dropping[i + 1]});
    }
    for (std::size_t i = 0; i + 1 < tail.size(); ++i) add({tail[i]});
    cmd.argv.push_back(tail.back());
    cmd.text += " " + Quoted(outputPath);  // as the user knows it
    return cmd;
}

}  // namespace jobs
