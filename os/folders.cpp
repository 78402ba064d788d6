// The special folders in use: those a test put in place, else the system's
// own (folders_linux.cpp, folders_win32.cpp).
#include "os/folders.h"

#include <atomic>

namespace os {

namespace {

std::atomic<SpecialFolders*> g_folders{nullptr};

}  // namespace

SpecialFolders& GetSpecialFolders() {
    static SpecialFolders system;
    SpecialFolders* folders = g_folders.load();
    return folders != nullptr ? *folders : system;
}

void SetSpecialFolders(SpecialFolders* folders) {
    g_folders.store(folders);
}

std::string GetProgramFilePath() {
    return GetSpecialFolders().ProgramFilePath();
}
std::optional<std::string> GetDocumentsFolder() {
    return GetSpecialFolders().DocumentsFolder();
}
std::string GetTempFolder() {
    return GetSpecialFolders().TempFolder();
}
std::optional<std::string> GetRuntimeFolder() {
    return GetSpecialFolders().RuntimeFolder();
}
std::optional<std::string> GetLocalDataFolder() {
    return GetSpecialFolders().LocalDataFolder();
}
std::string GetHomeFolder() {
    return GetSpecialFolders().HomeFolder();
}
std::string GetConfigFolder() {
    return GetSpecialFolders().ConfigFolder();
}

}  // namespace os
