// The Windows API's boundary: our UTF-8 strings as the system's UTF-16
// ones, paths in the form its file calls take, its error texts, where
// libraries load from, the process's integrity level and the name every
// running program holds.
#include "os/files.h"
#include "os/win32_api.h"

#include <sddl.h>
#include <vector>

namespace os::win32 {

std::wstring Widen(std::string_view text) {
    if (text.empty()) return std::wstring();
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    }
    return out;
}

std::string Narrow(std::wstring_view text) {
    if (text.empty()) return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                              n, nullptr, nullptr);
    }
    return out;
}

std::optional<std::wstring> FullPath(const std::wstring& path) {
    const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return std::nullopt;
    std::wstring full(n, L'\0');
    const DWORD got = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) return std::nullopt;
    full.resize(got);
    return full;
}

std::wstring SystemPath(std::string_view path) {
    // CreateDirectoryW allows 248 characters (MAX_PATH less room for an 8.3
    // name); the other calls MAX_PATH less the NUL. One limit for all.
    constexpr std::size_t kPlainLimit = MAX_PATH - 12;
    std::wstring wide = Widen(path);
    if (wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0) return wide;
    const bool absolute =
        (wide.size() >= 3 && wide[1] == L':' && (wide[2] == L'\\' || wide[2] == L'/')) ||
        wide.rfind(L"\\\\", 0) == 0;
    if (wide.size() < kPlainLimit && absolute) return wide;
    const std::optional<std::wstring> resolved = FullPath(wide);
    if (!resolved) return wide;
    const std::wstring& full = *resolved;
    // Short once resolved: the resolved form, which every call takes (the
    // raw one may still be past their limit, with its "." and ".." segments).
    if (full.size() < kPlainLimit) return wide.size() < kPlainLimit ? wide : full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 3 && full[1] == L':') return L"\\\\?\\" + full;
    return wide;
}

std::string DescribeProblem(const std::string& path, DWORD error) {
    return os::DescribeProblem(path, ErrorText(error));
}

std::string ErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n > 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
    if (buffer != nullptr) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.')) {
        text.pop_back();
    }
    if (text.empty()) return "error " + std::to_string(code);
    return Narrow(text);
}

bool LoadLibrariesFromSystemFolderOnly() {
    return ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}

DWORD CurrentIntegrityLevel() {
    static const DWORD level = [] {
        DWORD rid = 0;
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return rid;
        DWORD size = 0;
        ::GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size > 0 ? size : 1);
        if (::GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size)) {
            PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
            if (::IsValidSid(sid) && *::GetSidSubAuthorityCount(sid) > 0)
                rid = *::GetSidSubAuthority(sid, *::GetSidSubAuthorityCount(sid) - 1u);
        }
        ::CloseHandle(token);
        return rid;
    }();
    return level;
}

std::wstring RunningName(std::string_view id) {
    return L"Global\\" + Widen(id) + L".Running";
}

HANDLE HoldRunningName(std::string_view id) {
    PSECURITY_DESCRIPTOR security = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kRunningNameSecurity, SDDL_REVISION_1,
                                                                &security, nullptr)) {
        return nullptr;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
    // Waiting is all it is held for: opening another user's asks no more.
    HANDLE name = ::CreateMutexExW(&attributes, RunningName(id).c_str(), 0, SYNCHRONIZE);
    ::LocalFree(security);
    return name;
}

}  // namespace os::win32
