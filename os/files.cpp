// The file and path helpers that are the same on every platform.
#include "os/files.h"


namespace os {

std::string DescribeProblem(const std::string& path, std::string_view what) {
    return path + ": " + std::string(what);
}

std::ptrdiff_t FindLastSeparator(std::string_view path) {
    const auto pos = path.rfind(kPathSeparator);
    return pos == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(pos);
}

std::string WithTrailingSeparator(std::string path) {
    if (path.empty() || path.back() != kPathSeparator) path.push_back(kPathSeparator);
    return path;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string TrimLeft(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    return std::string(text.substr(i));
}

std::string TrimRight(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && IsBlank(text[n - 1])) --n;
    return std::string(text.substr(0, n));
}

std::string Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

std::string ChosenPath(std::string_view path) {
#ifdef _WIN32
    return Trim(path);
#else
    return std::string(path);
#endif
}

// The policy of making the encoder copy, the same on every system: clear the
// path, write a fresh copy, and start over while other processes race for
// the path, a few times at most.
HeldProgramFile::Result HeldProgramFile::Create(const std::string& path, const Filler& fill,
                                                std::string& reason) {
    Release();
    constexpr int kAttempts = 5;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        switch (ClearPath(path, reason)) {
            case Cleared::Free:
                break;
            case Cleared::Removed:
                continue;  // look again: something else may stand there now
            case Cleared::InUse:
                return Result::InUse;
            case Cleared::Failed:
                return Result::Failed;
        }
        switch (WriteFresh(path, fill, reason)) {
            case Written::Created:
                m_path = path;
                return Result::Created;
            case Written::Raced:
                continue;
            case Written::Failed:
                return Result::Failed;
            case Written::NoSource:
                return Result::NoSource;
        }
    }
    reason = DescribeProblem(path, "keeps being replaced by another process");
    return Result::Failed;
}

std::optional<std::uint64_t> FreeSpaceFigure(std::uint64_t available, std::uint64_t total) {
    // A file system that counts nothing (some network, user-space and FUSE
    // drives) gives no figure.
    if (available == 0 && total == 0) return std::nullopt;
    return available;
}

}  // namespace os
