// The window-free start-up work: the working paths, the encoder copy
// placed and unscrambled, the settings file.
#include "startup/startup.h"

#include "os/files.h"
#include "os/profile.h"
#include "res/scrambling.h"

// The product is not reduced modulo 256, so the caller has to keep the low byte: 19 gives 513, and
// 513 & 0xFF is 1.
int UnscrambleByte(int value) {
    return value * res::kUnscrambleFactor;
}

namespace startup {

// Works in place and on each byte alone, so a file may be cut into blocks of any size. Running it
// twice over the same bytes scrambles them anew.
void UnscrambleBlock(unsigned char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(UnscrambleByte(bytes[i]) & 0xFF);
    }
}

std::string ProgramDirOf(const std::string& programFilePath) {
    const auto sep = os::FindLastSeparator(programFilePath);
    std::string dir = sep < 0 ? std::string() : programFilePath.substr(0, static_cast<std::size_t>(sep));
    return os::WithTrailingSeparator(dir);
}

std::string EngineWorkPathOf(const std::optional<std::string>& documentsFolder,
                             const std::string& tempFolder) {
    return os::WithTrailingSeparator(documentsFolder ? *documentsFolder : tempFolder) +
           kEngineFileName;
}

bool UnpackEngine(const std::string& source, const os::HeldProgramFile::Sink& sink,
                  std::string& reason) {
    return os::ReadFileInBlocks(
        source,
        [&](char* bytes, std::size_t size) {
            UnscrambleBlock(reinterpret_cast<unsigned char*>(bytes), size);
            return sink(std::string_view(bytes, size));
        },
        reason);
}

EnginePlacement PrepareEngine(const std::string& source, const EngineFolders& folders,
                              os::HeldProgramFile& copy) {
    EnginePlacement placement;
    const std::optional<std::string> ownFolder =
        folders.localData
            ? std::optional<std::string>(os::WithTrailingSeparator(*folders.localData) +
                                         kLocalDataFolderName)
            : std::nullopt;
    placement.path = EngineWorkPathOf(ownFolder ? ownFolder : folders.documents, folders.temp);
    const os::HeldProgramFile::Filler fill = [&](const os::HeldProgramFile::Sink& sink,
                                                 std::string& reason) {
        return UnpackEngine(source, sink, reason);
    };
    // Each place is tried in turn; `reason` keeps why the last one failed.
    std::string reason;
    const auto tryFolder = [&](const std::string& folder) {
        const std::string path = os::WithTrailingSeparator(folder) + kEngineFileName;
        // Run from the documents folder, the program's own encoder file
        // stands at the copy's place: it is never replaced.
        if (path == source || os::SameFile(path, source)) {
            reason = path + ": the shipped encoder file itself";
            return os::HeldProgramFile::Result::Failed;
        }
        const auto result = copy.Create(path, fill, reason);
        if (result == os::HeldProgramFile::Result::Created) placement.path = path;
        return result;
    };

    using Result = os::HeldProgramFile::Result;
    if (folders.localData) {
        if (const auto folder =
                os::UsePrivateFolder(*folders.localData, kLocalDataFolderName, reason)) {
            const Result r = tryFolder(*folder);
            if (r == Result::Created) return placement;
            if (r == Result::NoSource) {
                placement.problem = reason;
                return placement;
            }
        }
    } else if (folders.documents && os::IsPrivateFolder(*folders.documents)) {
        const Result r = tryFolder(*folders.documents);
        if (r == Result::Created) return placement;
        if (r == Result::NoSource) {
            placement.problem = reason;
            return placement;
        }
    } else {
        reason = (folders.documents ? *folders.documents : std::string("the documents folder")) +
                 ": not a private folder of this user";
    }

    const std::string base =
        folders.runtime && os::IsPrivateFolder(*folders.runtime) ? *folders.runtime : folders.temp;
    if (const auto folder = os::UsePrivateFolder(base, "tarnwick-" + os::CurrentUserTag(), reason)) {
        const Result r = tryFolder(*folder);
        if (r == Result::Created) return placement;
        if (r == Result::NoSource) {
            placement.problem = reason;
            return placement;
        }
    }
    if (const auto fresh = os::MakeFreshPrivateFolder(base, "tarnwick-", reason)) {
        if (tryFolder(*fresh) == Result::Created) {
            placement.freshFolder = *fresh;
            return placement;
        }
        os::RemoveEmptyFolder(*fresh);
    }
    placement.problem = reason;
    return placement;
}

std::string SettingsPathOf(const std::string& programDir, bool programDirWritable,
                           const std::string& configFolder) {
    if (programDirWritable) return programDir + kSettingsFileName;
    return os::WithTrailingSeparator(os::WithTrailingSeparator(configFolder) + kSettingsFolderName) +
           kSettingsFileName;
}

std::string ReadOutputFolder(const std::string& settingsPath) {
    // Whole, however long: a value cut here would be written back cut.
    return os::Trim(os::GetPrivateProfileString(kSettingsSection, kSettingsKey, "", settingsPath,
                                                std::string::npos));
}

bool WriteOutputFolder(const std::string& settingsPath, const std::string& outputDir) {
    const auto sep = os::FindLastSeparator(settingsPath);
    if (sep > 0) os::CreateDirectories(settingsPath.substr(0, static_cast<std::size_t>(sep)));
    return os::WritePrivateProfileString(kSettingsSection, kSettingsKey, outputDir, settingsPath);
}

std::string DefaultOutputDir(const std::string& homeFolder) {
#ifdef _WIN32
    // Windows keeps it at the root of the system drive, the same for everyone.
    (void)homeFolder;
    return "C:\\Mp3 Output\\";
#else
    return os::WithTrailingSeparator(os::WithTrailingSeparator(homeFolder) + "Mp3 Output");
#endif
}

}  // namespace startup
