// Working files: what both platforms share, their names.
#include "os/working_file.h"

#include <chrono>
#include <random>

#include "os/files.h"

namespace os {

std::string WorkingNameLetters() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // The system's randomness, mixed with the clock and an address of this
    // process, in case a runtime's random_device repeats itself.
    static thread_local std::mt19937_64 engine([] {
        std::random_device device;
        const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
        std::seed_seq seed{device(), device(), static_cast<unsigned>(now),
                           static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&now) >> 4)};
        return std::mt19937_64(seed);
    }());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string text;
    for (int i = 0; i < 8; ++i) text += kLetters[pick(engine)];
    return text;
}

WorkingFile::~WorkingFile() {
    Discard();
}

bool WorkingFile::Create(const std::string& folder, std::string_view prefix,
                         std::string_view suffix, std::string& reason) {
    Discard();
    const std::string base = WithTrailingSeparator(folder) + std::string(prefix);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::string path = base + WorkingNameLetters() + std::string(suffix);
        switch (MakeAt(folder, path, reason)) {
            case Made::Created:
                m_path = path;
                return true;
            case Made::Failed:
                return false;
            case Made::Taken:
                break;
        }
    }
    reason = DescribeProblem(folder, "no free working name");
    return false;
}

bool IsWorkingName(std::string_view name, std::string_view prefix, std::string_view suffix) {
    return name.size() > prefix.size() + suffix.size() && name.substr(0, prefix.size()) == prefix &&
           name.substr(name.size() - suffix.size()) == suffix;
}

}  // namespace os
