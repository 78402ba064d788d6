// The special folders of the user and of the program: where the program
// file is, the documents, temporary, runtime, local data, home and
// configuration folders. The system's own answers by default (folders_linux.cpp,
// folders_win32.cpp); tests put folders of their own in place.
#pragma once

#include <optional>
#include <string>

namespace os {

class SpecialFolders {
public:
    virtual ~SpecialFolders() = default;

    // Full path of the program file.
    virtual std::string ProgramFilePath();
    // The user's documents folder, created when missing; nothing when it can
    // be neither found nor created.
    virtual std::optional<std::string> DocumentsFolder();
    // The temporary folder.
    virtual std::string TempFolder();
    // The user's private runtime folder (XDG_RUNTIME_DIR), when there is one.
    virtual std::optional<std::string> RuntimeFolder();
    // The user's local application data folder, where a program keeps files
    // of its own that stay on this machine (%LOCALAPPDATA% on Windows); nothing
    // on systems where programs keep no such files apart.
    virtual std::optional<std::string> LocalDataFolder();
    // The user's home folder.
    virtual std::string HomeFolder();
    // The user's configuration folder (XDG_CONFIG_HOME or ~/.config; the
    // roaming application data folder on Windows).
    virtual std::string ConfigFolder();
};

// The folders in use: those put in place, else the system's.
SpecialFolders& GetSpecialFolders();
// Puts `folders` in place (nullptr: the system's again); set before any
// window or thread exists.
void SetSpecialFolders(SpecialFolders* folders);

// Each folder of the folders in use.
std::string GetProgramFilePath();
std::optional<std::string> GetDocumentsFolder();
std::string GetTempFolder();
std::optional<std::string> GetRuntimeFolder();
std::optional<std::string> GetLocalDataFolder();
std::string GetHomeFolder();
std::string GetConfigFolder();

}  // namespace os
