// The encoder's standard error, read as the runner reads it: in pieces of at
// most one read each, cut anywhere. Its text carries each file's metadata
// (titles, comments, chapter names), so any bytes can arrive.
//
// Checked: no sanitizer report; the duration, the last message, the
// output's failure, its reported size, the duration and time reached to the
// millisecond do not depend on where the pieces
// were cut (for text without NUL bytes, which
// end a piece); a progress figure lies inside its
// piece, right after "time="; the figures computed from it stay in range.
// The same bytes read as the probe's metadata text (its standard output):
// the tag names do not depend on where the pieces were cut (any bytes, NUL
// included), and stay within their bounds.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conversion_report.h"
#include "engine/encoder_figures.h"
#include "engine/probe_report.h"
#include "engine/tag_names.h"
#include "jobs/progress.h"
#include "jobs/run_decisions.h"
#include "os/files.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The runner's read size.
constexpr std::size_t kReadChunk = 256;

void CheckProgress(std::string_view piece, int duration) {
    // As the runner hands it on: NUL-terminated after the bytes read.
    std::vector<char> buffer(piece.begin(), piece.end());
    buffer.push_back('\0');
    const char* figure = engine::FindProgressFigure(buffer.data());
    if (figure == nullptr) return;
    fuzz::Require(figure >= buffer.data() + 5 && figure < buffer.data() + buffer.size(),
                  "the figure lies inside its piece");
    fuzz::Require(std::memcmp(figure - 5, "time=", 5) == 0, "the figure follows \"time=\"");
    fuzz::Require(std::strchr(figure, '.') == nullptr, "the figure ends before its dot");
    const int seconds = engine::ProgressSeconds(figure);
    const int bar = jobs::BarValue(seconds, duration);
    fuzz::Require(bar >= 0 && (seconds <= 0 || bar <= seconds), "the bar's value is in range");
    (void)jobs::PercentOf(seconds, duration);
}

void CheckMessage(const std::string& message) {
    fuzz::Require(message.size() <= engine::EncoderLog::kMaxLine, "the message is bounded");
    fuzz::Require(message.find_first_of("\r\n") == std::string::npos, "the message is one line");
    fuzz::Require(
        message.empty() || (!os::IsBlank(message.front()) && !os::IsBlank(message.back())),
        "the message is trimmed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The same text read as a probe's and as a conversion's.
    engine::ProbeReport probe;
    probe.Append(text);
    engine::ConversionReport whole;
    whole.Append(text);
    fuzz::Require(probe.Duration() >= 0, "a duration is never negative");
    fuzz::Require(engine::ParseDuration(text) == probe.Duration(), "one reading of the duration");
    fuzz::Require(probe.DurationMilliseconds() == whole.DurationMilliseconds() &&
                      probe.LastMessage() == whole.LastMessage(),
                  "both reports read what they share alike");
    CheckMessage(whole.LastMessage());
    CheckMessage(whole.OutputError());
    CheckMessage(whole.SourceError());
    fuzz::Require(whole.ReportedKilobytes().value_or(0) >= 0, "a reported size is never negative");
    fuzz::Require(whole.DurationMilliseconds().value_or(0) >= 0, "a duration is never negative");
    fuzz::Require(whole.ReachedMilliseconds().value_or(0) >= 0, "a time reached is never negative");
    // What a row says of its MP3's length, from any figures.
    jobs::RowResult result;
    result.sourceMilliseconds = whole.DurationMilliseconds();
    result.reachedMilliseconds = whole.ReachedMilliseconds();
    result.durationEstimated = whole.DurationEstimated();
    result.sourceError = whole.SourceError();
    if (const auto note = jobs::ShortfallOf(result)) {
        fuzz::Require(note->find("MP3 holds ") != std::string::npos &&
                          note->find(" of ") != std::string::npos,
                      "the note says what it holds");
    }

    // The runner hands each piece on as a C string: a NUL ends its piece.
    engine::ProbeReport probePieces;
    engine::ConversionReport pieces;
    fuzz::Cuts cuts(text);
    for (std::size_t at = 0; at < text.size();) {
        const std::string_view piece = text.substr(at, cuts.Next(kReadChunk));
        at += piece.size();
        probePieces.Append(piece.substr(0, piece.find('\0')));
        pieces.Append(piece.substr(0, piece.find('\0')));
        CheckProgress(piece, probe.Duration());
    }
    CheckMessage(pieces.LastMessage());
    if (text.find('\0') == std::string_view::npos) {
        fuzz::Require(probePieces.Duration() == probe.Duration(),
                      "the duration is the same however cut");
        fuzz::Require(pieces.LastMessage() == whole.LastMessage(),
                      "the message is the same however cut");
        fuzz::Require(pieces.Finished() == whole.Finished(),
                      "a finished conversion is seen however cut");
        fuzz::Require(pieces.OutputError() == whole.OutputError(),
                      "the output's failure is the same however cut");
        fuzz::Require(pieces.SourceError() == whole.SourceError(),
                      "the source's cut is the same however cut");
        fuzz::Require(pieces.ReportedKilobytes() == whole.ReportedKilobytes(),
                      "the reported size is the same however cut");
        fuzz::Require(pieces.DurationMilliseconds() == whole.DurationMilliseconds() &&
                          pieces.ReachedMilliseconds() == whole.ReachedMilliseconds() &&
                          pieces.DurationEstimated() == whole.DurationEstimated(),
                      "the sound's figures are the same however cut");
        fuzz::Require(probePieces.Cover() == probe.Cover() &&
                          probePieces.Sound() == probe.Sound() &&
                          probePieces.SoundStreams() == probe.SoundStreams(),
                      "the cover and the sound are the same however cut");
    }

    engine::TagNames names, namePieces;
    names.Append(text);
    fuzz::Cuts nameCuts(text);
    for (std::size_t at = 0; at < text.size();) {
        const std::string_view piece = text.substr(at, nameCuts.Next(kReadChunk));
        at += piece.size();
        namePieces.Append(piece);
    }
    fuzz::Require(names.Names() == namePieces.Names(), "the tag names are the same however cut");
    if (const auto told = names.Names()) {
        fuzz::Require(told->size() <= engine::TagNames::kMaxNames, "the names are bounded");
        for (const std::string& name : *told) {
            fuzz::Require(name.size() <= engine::TagNames::kMaxName, "a name is bounded");
        }
    }

    // A duration as the queue stores it, read back as a number.
    (void)jobs::DurationOf(std::string(text.substr(0, 64)));
    return 0;
}
