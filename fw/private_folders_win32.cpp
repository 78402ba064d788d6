// Private folders on Windows: a folder is private when its owner is the
// user (or the system or the administrators) and no one else may add or
// remove files in it; new private folders get an access list for the user
// and the system alone.
#include "fw/files.h"

#include <vector>

#include "fw/win32/win32_api.h"

#include <aclapi.h>
#include <sddl.h>

namespace fw {

using win32::Widen;

namespace {

std::string Describe(const std::string& path, const std::string& what) { return path + ": " + what; }

std::string Describe(const std::string& path, DWORD error) {
    return Describe(path, win32::ErrorText(error));
}

// The current user's security identifier, as text.
std::wstring CurrentUserSid() {
    static const std::wstring sid = [] {
        std::wstring text;
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return text;
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size > 0 ? size : 1);
        if (::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
            wchar_t* s = nullptr;
            if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &s)) {
                text = s;
                ::LocalFree(s);
            }
        }
        ::CloseHandle(token);
        return text;
    }();
    return sid;
}

// Security attributes that give the current user alone (and the system)
// access to a new folder, inherited by what is made in it.
class PrivateSecurity {
public:
    PrivateSecurity() {
        const std::wstring sddl = L"D:P(A;OICI;FA;;;" + CurrentUserSid() + L")(A;OICI;FA;;;SY)";
        if (!CurrentUserSid().empty() &&
            ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                  &m_descriptor, nullptr)) {
            m_attributes.nLength = sizeof m_attributes;
            m_attributes.lpSecurityDescriptor = m_descriptor;
            m_attributes.bInheritHandle = FALSE;
        }
    }
    ~PrivateSecurity() {
        if (m_descriptor != nullptr) ::LocalFree(m_descriptor);
    }
    PrivateSecurity(const PrivateSecurity&) = delete;
    PrivateSecurity& operator=(const PrivateSecurity&) = delete;
    SECURITY_ATTRIBUTES* Get() { return m_descriptor != nullptr ? &m_attributes : nullptr; }

private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes{};
};

// True when the access mask lets its holder add, change or remove files.
bool GrantsWriting(ACCESS_MASK mask) {
    return (mask & (FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | WRITE_DAC |
                    WRITE_OWNER | DELETE | GENERIC_WRITE | GENERIC_ALL)) != 0;
}

// Whether a security identifier is the user or someone the user must trust
// anyway (the system, the administrators, the creator of a file).
bool IsTrusted(PSID sid) {
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return false;
    const std::wstring s = text;
    ::LocalFree(text);
    return s == CurrentUserSid() || s == L"S-1-5-18" /* system */ ||
           s == L"S-1-5-32-544" /* administrators */ || s == L"S-1-3-0" /* creator owner */ ||
           s == L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464" /* installer */;
}

}  // namespace

std::string CurrentUserTag() {
    wchar_t name[257] = {};
    DWORD size = 257;
    std::string tag = ::GetUserNameW(name, &size) ? win32::Narrow(name) : std::string("user");
    // Only letters, digits and a few marks go into a file name.
    for (char& c : tag) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!plain && static_cast<unsigned char>(c) < 0x80) c = '_';
    }
    return tag;
}

bool IsPrivateFolder(const std::string& path) {
    // A folder reached through a link (a redirected documents folder) is
    // judged by the folder it leads to: whose it is, and who may write there.
    if (!IsDirectory(path)) return false;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    std::wstring wpath = Widen(path);
    if (::GetNamedSecurityInfoW(wpath.data(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS) {
        return false;
    }
    bool isPrivate = owner != nullptr && IsTrusted(owner) && dacl != nullptr;
    for (DWORD i = 0; isPrivate && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) {
            isPrivate = false;
            break;
        }
        const auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if (GrantsWriting(allowed->Mask) && !IsTrusted(sid)) isPrivate = false;
    }
    ::LocalFree(sd);
    return isPrivate;
}

std::optional<std::string> UsePrivateFolder(const std::string& parent, const std::string& name,
                                            std::string& reason) {
    const std::string path = WithTrailingSeparator(parent) + name;
    PrivateSecurity security;
    if (!::CreateDirectoryW(Widen(path).c_str(), security.Get()) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
        reason = Describe(path, ::GetLastError());
        return std::nullopt;
    }
    if (!IsPrivateFolder(path)) {
        reason = Describe(path, "exists and is not a private folder of this user");
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> MakeFreshPrivateFolder(const std::string& parent,
                                                  const std::string& prefix, std::string& reason) {
    PrivateSecurity security;
    for (int attempt = 0; attempt < 100; ++attempt) {
        LARGE_INTEGER now{};
        ::QueryPerformanceCounter(&now);
        static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::string suffix;
        unsigned long long v = static_cast<unsigned long long>(now.QuadPart) * 2654435761ULL +
                               ::GetCurrentProcessId() * 40503ULL + static_cast<unsigned>(attempt);
        for (int i = 0; i < 6; ++i, v /= 36) suffix.push_back(letters[v % 36]);
        const std::string path = WithTrailingSeparator(parent) + prefix + suffix;
        // Never an existing name: the folder is new, and private from the start.
        if (::CreateDirectoryW(Widen(path).c_str(), security.Get())) return path;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            reason = Describe(path, ::GetLastError());
            return std::nullopt;
        }
    }
    reason = Describe(parent, "no fresh folder could be made");
    return std::nullopt;
}

bool RemoveEmptyFolder(const std::string& path) { return ::RemoveDirectoryW(Widen(path).c_str()) != 0; }

}  // namespace fw
