// The window-free start-up work, which the main window's constructor calls:
// working paths, unscrambling the encoder and placing its copy, and the
// settings file option.ini. Knows nothing of windows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "os/files.h"

// Unscrambles one byte of the shipped encoder file; the caller keeps the low
// 8 bits of the result (the rule is in res/scrambling.h).
int UnscrambleByte(int value);

namespace startup {

// Unscrambles a block in place, one pass.
void UnscrambleBlock(unsigned char* bytes, std::size_t size);

inline constexpr const char* kEngineFileName = "ra3Zidoz2.dll";
inline constexpr const char* kSettingsFileName = "option.ini";
inline constexpr const char* kSettingsSection = "General";
inline constexpr const char* kSettingsKey = "OutputFolder";
// The folder of the per-user settings inside the configuration folder, named
// as each platform's conventions have it.
#ifdef _WIN32
inline constexpr const char* kSettingsFolderName = "Tarnwick";
#else
inline constexpr const char* kSettingsFolderName = "tarnwick";
#endif

// The folder of the program file, ending with a separator.
std::string ProgramDirOf(const std::string& programFilePath);

// The described place of the runnable encoder copy: the documents folder or,
// when that could not be had, the temporary folder.
std::string EngineWorkPathOf(const std::optional<std::string>& documentsFolder,
                             const std::string& tempFolder);

// Unscrambles `source` into `sink`, one pass; false, with the reason, when
// the source cannot be read whole or the sink refuses the data.
bool UnpackEngine(const std::string& source, const os::HeldProgramFile::Sink& sink,
                  std::string& reason);

// The folders the encoder copy may go to.
struct EngineFolders {
    std::optional<std::string> documents;  // nothing when it could not be had
    std::optional<std::string> runtime;    // the user's private runtime folder, if any
    std::string temp;
    // The local application data folder (Windows): when given, the copy goes
    // to the program's own private folder in it and never to the documents
    // folder, where any file lying beside the copy (a "bcrypt.dll") would be
    // loaded into it, and where cloud backup and ransomware protection would
    // get in the way of a program file.
    std::optional<std::string> localData = std::nullopt;
};

// The program's own folder in the local application data folder.
inline constexpr const char* kLocalDataFolderName = "Tarnwick";

// The outcome of preparing the encoder copy.
struct EnginePlacement {
    std::string path;         // where the copy is (or, when none, would have been)
    std::string freshFolder;  // a folder made for this start alone, to remove at the end
    std::string problem;      // why no copy could be made; empty when it is ready
};

// Writes this start's own runnable copy of the encoder and holds it in
// `copy`. It goes to the program's private folder in the local application
// data folder when that is given (and then never to the documents folder),
// else to the documents folder when that is private to the user;
// otherwise, or when the copy there is held by another running instance or
// cannot be written, to the private folder "tarnwick-<user>" in the runtime
// folder (else the temporary folder); when even that is taken, to a fresh
// private folder there. A file that is already at one of these places is
// never run: it is replaced, or, while another instance holds it, left alone.
EnginePlacement PrepareEngine(const std::string& source, const EngineFolders& folders,
                              os::HeldProgramFile& copy);

// Where "option.ini" is kept: beside the program, or in the user's
// configuration folder when the program's folder is not writable.
std::string SettingsPathOf(const std::string& programDir, bool programDirWritable,
                           const std::string& configFolder);

// The output folder stored in the settings file, trimmed; empty when none.
std::string ReadOutputFolder(const std::string& settingsPath);

// Stores the output folder; false when the file could not be written.
bool WriteOutputFolder(const std::string& settingsPath, const std::string& outputDir);

// The output folder used when none is stored: "Mp3 Output" in the home
// folder, or on Windows "C:\Mp3 Output\".
std::string DefaultOutputDir(const std::string& homeFolder);

}  // namespace startup
