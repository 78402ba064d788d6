// The special folders on POSIX and the desktop's conventions for them (the
// XDG base and user directories).
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "os/files.h"
#include "os/folders.h"
#include "os/user_dirs.h"

namespace os {

namespace {

std::string EnvOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

std::string SpecialFolders::ProgramFilePath() {
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) return std::string();
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::string SpecialFolders::HomeFolder() {
    std::string home = EnvOrEmpty("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return "/";
}

std::string SpecialFolders::ConfigFolder() {
    const std::string xdg = EnvOrEmpty("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg.front() == '/') return xdg;
    return WithTrailingSeparator(HomeFolder()) + ".config";
}

std::optional<std::string> SpecialFolders::DocumentsFolder() {
    const std::string home = HomeFolder();
    std::string folder = EnvOrEmpty("XDG_DOCUMENTS_DIR");
    if (folder.empty()) {
        if (auto text = ReadWholeFile(WithTrailingSeparator(ConfigFolder()) + "user-dirs.dirs")) {
            folder = DocumentsFromUserDirs(*text, home);
        }
    }
    if (folder.empty() || folder.front() != '/') folder = WithTrailingSeparator(home) + "Documents";
    if (!CreateDirectories(folder)) return std::nullopt;
    return folder;
}

std::string SpecialFolders::TempFolder() {
    const std::string tmp = EnvOrEmpty("TMPDIR");
    return tmp.empty() ? std::string("/tmp") : tmp;
}

std::optional<std::string> SpecialFolders::LocalDataFolder() {
    // A Linux program loads no libraries from its own folder, so the encoder
    // copy keeps to the documents folder and needs no folder of its own.
    return std::nullopt;
}

std::optional<std::string> SpecialFolders::RuntimeFolder() {
    const std::string dir = EnvOrEmpty("XDG_RUNTIME_DIR");
    if (dir.empty() || dir.front() != '/') return std::nullopt;
    return dir;
}

}  // namespace os
