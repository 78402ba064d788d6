// TimeLeftEstimate and the words for the time left.
#include "jobs/time_left.h"

#include <algorithm>
#include <cmath>

namespace jobs {

namespace {

// Lengths that differ by less than this share of their mean are "about one
// length": too close to tell a fixed cost from a cost per second.
constexpr double kLengthSpread = 0.2;
// Past this, a figure is said as "more than": no run of files lasts so long.
constexpr std::int64_t kLongestMs = std::int64_t{99} * 3'600'000;

}  // namespace

void TimeLeftEstimate::FileDone(CostKind kind, std::int64_t soundMs, std::int64_t wallMs) {
    Sums& s = m_kinds[kind == CostKind::Copied ? 1 : 0];
    const double sound = static_cast<double>(std::max<std::int64_t>(soundMs, 0));
    const double wall = static_cast<double>(std::max<std::int64_t>(wallMs, 0));
    s.files += 1;
    s.sound += sound;
    s.wall += wall;
    s.soundSquared += sound * sound;
    s.soundWall += sound * wall;
}

std::optional<TimeLeftEstimate::Model> TimeLeftEstimate::ModelOf(CostKind kind) const {
    const Sums& own = m_kinds[kind == CostKind::Copied ? 1 : 0];
    const Sums& s = own.files > 0 ? own : m_kinds[kind == CostKind::Copied ? 0 : 1];
    if (s.files <= 0) return std::nullopt;
    const double meanSound = s.sound / s.files, meanWall = s.wall / s.files;
    const double variance = s.soundSquared / s.files - meanSound * meanSound;
    Model model;
    if (s.files >= 2 && variance > 0 &&
        std::sqrt(variance) > kLengthSpread * std::max(meanSound, 1.0)) {
        const double covariance = s.soundWall / s.files - meanSound * meanWall;
        model.perSoundMs = std::max(covariance / variance, 0.0);
        model.fixedMs = meanWall - model.perSoundMs * meanSound;
        if (model.fixedMs < 0) {
            // Noise on a few files: the line through the mean and no
            // fixed cost.
            model.fixedMs = 0;
            model.perSoundMs = meanSound > 0 ? meanWall / meanSound : 0;
        }
        return model;
    }
    // Files of about one length: the fixed cost is taken as the usual one
    // of a file (at most their whole time), the rest as their time per
    // second of sound. Files ahead of the same length come out the same
    // whichever it really is.
    model.fixedMs = std::min(meanWall, static_cast<double>(m_usualFixedMs));
    model.perSoundMs = meanSound > 0 ? (meanWall - model.fixedMs) / meanSound : 0;
    if (meanSound <= 0) model.fixedMs = meanWall;
    return model;
}

std::optional<std::int64_t> TimeLeftEstimate::MillisecondsLeft(std::span<const FileAhead> ahead,
                                                                std::int64_t currentWallMs) const {
    if (!HasBasis()) return std::nullopt;
    const std::optional<Model> encoded = ModelOf(CostKind::Encoded);
    const std::optional<Model> copied = ModelOf(CostKind::Copied);
    double total = 0;
    for (std::size_t i = 0; i < ahead.size(); ++i) {
        const Model& m = ahead[i].kind == CostKind::Copied ? *copied : *encoded;
        double file = m.fixedMs + m.perSoundMs * static_cast<double>(std::max<std::int64_t>(
                                                     ahead[i].soundMs, 0));
        // The file under way: what is left of it, never less than nothing.
        if (i == 0) file = std::max(file - static_cast<double>(currentWallMs), 0.0);
        total += file;
        if (total > static_cast<double>(kLongestMs)) return kLongestMs + 1;
    }
    return static_cast<std::int64_t>(total);
}

std::string TimeLeftWords(std::int64_t milliseconds) {
    if (milliseconds < 60'000) return "less than a minute left";
    if (milliseconds > kLongestMs) return "more than 99 hours left";
    const std::int64_t minutes = (milliseconds + 30'000) / 60'000;
    if (minutes == 1) return "about a minute left";
    if (minutes < 90) return "about " + std::to_string(minutes) + " minutes left";
    const std::int64_t hours = (minutes + 30) / 60;
    return "about " + std::to_string(hours) + " hours left";
}

std::string RunProgressWords(int percent, std::optional<std::int64_t> millisecondsLeft) {
    std::string words = std::to_string(std::clamp(percent, 0, 100)) + " %";
    if (millisecondsLeft) words += " \u2014 " + TimeLeftWords(*millisecondsLeft);
    return words;
}

}  // namespace jobs
