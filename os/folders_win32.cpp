// The special folders on Windows: the program file, the known folders of the
// user (documents, roaming application data, profile) and the temporary
// folder.
#include <vector>

#include "os/files.h"
#include "os/folders.h"
// The system's headers come after ours: they define macros by the names of
// our constants.
#include "os/win32_api.h"

#include <shlobj.h>

namespace os {

namespace {

std::optional<std::string> KnownFolder(REFKNOWNFOLDERID id, DWORD flags) {
    wchar_t* path = nullptr;
    std::optional<std::string> result;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, flags, nullptr, &path)) && path != nullptr) {
        result = win32::Narrow(path);
    }
    ::CoTaskMemFree(path);
    return result;
}

std::string WithoutTrailingSeparator(std::string path) {
    // "C:\" keeps its separator: without it, it names the drive's current folder.
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

}  // namespace

std::string SpecialFolders::ProgramFilePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::string();
        if (n < buffer.size()) return win32::Narrow(std::wstring_view(buffer.data(), n));
        if (buffer.size() >= 32768) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

std::string SpecialFolders::HomeFolder() {
    if (auto profile = KnownFolder(FOLDERID_Profile, 0)) return *profile;
    return "C:\\";
}

std::string SpecialFolders::ConfigFolder() {
    if (auto appData = KnownFolder(FOLDERID_RoamingAppData, KF_FLAG_CREATE)) return *appData;
    return WithTrailingSeparator(HomeFolder()) + "AppData\\Roaming";
}

std::optional<std::string> SpecialFolders::DocumentsFolder() {
    auto folder = KnownFolder(FOLDERID_Documents, KF_FLAG_CREATE);
    if (!folder || !CreateDirectories(*folder)) return std::nullopt;
    return folder;
}

std::string SpecialFolders::TempFolder() {
    wchar_t buffer[MAX_PATH + 2] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH + 1) return "C:\\Windows\\Temp";
    return WithoutTrailingSeparator(win32::Narrow(std::wstring_view(buffer, n)));
}

std::optional<std::string> SpecialFolders::LocalDataFolder() {
    if (auto local = KnownFolder(FOLDERID_LocalAppData, KF_FLAG_CREATE)) return local;
    return WithTrailingSeparator(HomeFolder()) + "AppData\\Local";
}

std::optional<std::string> SpecialFolders::RuntimeFolder() {
    // Windows has no separate runtime folder; the temporary folder is the
    // user's own already.
    return std::nullopt;
}

}  // namespace os
