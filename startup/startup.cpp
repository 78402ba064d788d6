#include "startup/startup.h"

#include "os/files.h"
#include "os/profile.h"
#include "res/scrambling.h"

int UnscrambleByte(int value) {
    return value * res::kUnscrambleFactor;
}

namespace startup {

void UnscrambleBlock(unsigned char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(UnscrambleByte(bytes[i]) & 0xFF);
    }
}

std::string ProgramDirOf(const std::string& programFilePath) {
    const auto sep = fw::FindLastSeparator(programFilePath);
    std::string dir = sep < 0 ? std::string() : programFilePath.substr(0, static_cast<std::size_t>(sep));
    return fw::WithTrailingSeparator(dir);
}

std::string EngineWorkPathOf(const std::optional<std::string>& documentsFolder,
                             const std::string& tempFolder) {
    return fw::WithTrailingSeparator(documentsFolder ? *documentsFolder : tempFolder) +
           kEngineFileName;
}

bool UnpackEngine(const std::string& source, const fw::HeldProgramFile::Sink& sink,
                  std::string& reason) {
    return fw::ReadFileInBlocks(
        source,
        [&](char* bytes, std::size_t size) {
            UnscrambleBlock(reinterpret_cast<unsigned char*>(bytes), size);
            return sink(std::string_view(bytes, size));
        },
        reason);
}

EnginePlacement PrepareEngine(const std::string& source, const EngineFolders& folders,
                              fw::HeldProgramFile& copy) {
    EnginePlacement placement;
    const std::optional<std::string> ownFolder =
        folders.localData
            ? std::optional<std::string>(fw::WithTrailingSeparator(*folders.localData) +
                                         kLocalDataFolderName)
            : std::nullopt;
    placement.path = EngineWorkPathOf(ownFolder ? ownFolder : folders.documents, folders.temp);
    const fw::HeldProgramFile::Filler fill = [&](const fw::HeldProgramFile::Sink& sink,
                                                 std::string& reason) {
        return UnpackEngine(source, sink, reason);
    };
    // Each place is tried in turn; `reason` keeps why the last one failed.
    std::string reason;
    const auto tryFolder = [&](const std::string& folder) {
        const std::string path = fw::WithTrailingSeparator(folder) + kEngineFileName;
        // Run from the documents folder, the program's own encoder file
        // stands at the copy's place: it is never replaced.
        if (path == source || fw::SameFile(path, source)) {
            reason = path + ": the shipped encoder file itself";
            return fw::HeldProgramFile::Result::Failed;
        }
        const auto result = copy.Create(path, fill, reason);
        if (result == fw::HeldProgramFile::Result::Created) placement.path = path;
        return result;
    };

    using Result = fw::HeldProgramFile::Result;
    if (folders.localData) {
        if (const auto folder =
                fw::UsePrivateFolder(*folders.localData, kLocalDataFolderName, reason)) {
            const Result r = tryFolder(*folder);
            if (r == Result::Created) return placement;
            if (r == Result::NoSource) {
                placement.problem = reason;
                return placement;
            }
        }
    } else if (folders.documents && fw::IsPrivateFolder(*folders.documents)) {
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
        folders.runtime && fw::IsPrivateFolder(*folders.runtime) ? *folders.runtime : folders.temp;
    if (const auto folder = fw::UsePrivateFolder(base, "tarnwick-" + fw::CurrentUserTag(), reason)) {
        const Result r = tryFolder(*folder);
        if (r == Result::Created) return placement;
        if (r == Result::NoSource) {
            placement.problem = reason;
            return placement;
        }
    }
    if (const auto fresh = fw::MakeFreshPrivateFolder(base, "tarnwick-", reason)) {
        if (tryFolder(*fresh) == Result::Created) {
            placement.freshFolder = *fresh;
            return placement;
        }
        fw::RemoveEmptyFolder(*fresh);
    }
    placement.problem = reason;
    return placement;
}

std::string SettingsPathOf(const std::string& programDir, bool programDirWritable,
                           const std::string& configFolder) {
    if (programDirWritable) return programDir + kSettingsFileName;
    return fw::WithTrailingSeparator(fw::WithTrailingSeparator(configFolder) + kSettingsFolderName) +
           kSettingsFileName;
}

std::string ReadOutputFolder(const std::string& settingsPath) {
    // Whole, however long: a value cut here would be written back cut.
    return fw::Trim(fw::GetPrivateProfileString(kSettingsSection, kSettingsKey, "", settingsPath,
                                                std::string::npos));
}

bool WriteOutputFolder(const std::string& settingsPath, const std::string& outputDir) {
    const auto sep = fw::FindLastSeparator(settingsPath);
    if (sep > 0) fw::CreateDirectories(settingsPath.substr(0, static_cast<std::size_t>(sep)));
    return fw::WritePrivateProfileString(kSettingsSection, kSettingsKey, outputDir, settingsPath);
}

std::string DefaultOutputDir(const std::string& homeFolder) {
#ifdef _WIN32
    // Windows keeps it at the root of the system drive, the same for everyone.
    (void)homeFolder;
    return "C:\\Mp3 Output\\";
#else
    return fw::WithTrailingSeparator(fw::WithTrailingSeparator(homeFolder) + "Mp3 Output");
#endif
}

}  // namespace startup
