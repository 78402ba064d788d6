// Private folders on Windows: a folder is private when its owner is the
// user (or the system or the administrators) and no one else may add or
// remove files in it; new private folders get an access list for the user
// and the system alone.
#include "os/files.h"

#include <cstring>
#include <vector>

#include "os/win32_api.h"

#include <aclapi.h>
#include <sddl.h>

namespace os {

namespace {

using os::DescribeProblem;
using win32::CurrentUserSid;
using win32::DescribeProblem;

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

// The security identifier an allowing entry grants its rights to, or nullptr
// for an entry that allows nothing or cannot be read (then judged unsafe by
// the caller when it allows).
const SID* GrantedSid(const ACE_HEADER* header) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(header);
    switch (header->AceType) {
        case ACCESS_ALLOWED_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
            // Header, mask, then the SID (a callback entry's condition follows it).
            return reinterpret_cast<const SID*>(bytes + sizeof(ACE_HEADER) + sizeof(ACCESS_MASK));
        case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE: {
            // Header, mask, flags, then the GUIDs the flags announce, then the SID.
            std::size_t offset = sizeof(ACE_HEADER) + sizeof(ACCESS_MASK) + sizeof(DWORD);
            DWORD flags = 0;
            std::memcpy(&flags, bytes + sizeof(ACE_HEADER) + sizeof(ACCESS_MASK), sizeof flags);
            if (flags & ACE_OBJECT_TYPE_PRESENT) offset += sizeof(GUID);
            if (flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) offset += sizeof(GUID);
            if (offset + 8 > header->AceSize) return nullptr;
            return reinterpret_cast<const SID*>(bytes + offset);
        }
        default:
            return nullptr;
    }
}

bool IsAllowingEntry(BYTE type) {
    return type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_ALLOWED_CALLBACK_ACE_TYPE ||
           type == ACCESS_ALLOWED_OBJECT_ACE_TYPE ||
           type == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE ||
           type == ACCESS_ALLOWED_COMPOUND_ACE_TYPE;
}

}  // namespace

namespace win32 {

bool IsPrivateSecurity(PSID owner, const ACL* dacl) {
    // No access list at all lets everyone do everything.
    if (owner == nullptr || !IsTrusted(owner) || dacl == nullptr) return false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(const_cast<ACL*>(dacl), i, &ace)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        // Entries that deny, audit or label take no right away from the user.
        if (!IsAllowingEntry(header->AceType)) continue;
        // Every kind of allowing entry counts: plain, with a condition
        // (callback), for object types, or both.
        ACCESS_MASK mask = 0;
        std::memcpy(&mask, static_cast<const unsigned char*>(ace) + sizeof(ACE_HEADER),
                    sizeof mask);
        if (!GrantsWriting(mask)) continue;
        const SID* sid = GrantedSid(header);
        if (sid == nullptr || !::IsValidSid(const_cast<SID*>(sid)) ||
            !IsTrusted(const_cast<SID*>(sid))) {
            return false;
        }
    }
    return true;
}

// The current user's security identifier, as text.
std::wstring UserSidOf(HANDLE process) {
    std::wstring text;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return text;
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
}

std::wstring CurrentUserSid() {
    static const std::wstring sid = UserSidOf(::GetCurrentProcess());
    return sid;
}

}  // namespace win32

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
    std::wstring wpath = win32::SystemPath(path);
    if (::GetNamedSecurityInfoW(wpath.data(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS) {
        return false;
    }
    const bool isPrivate = win32::IsPrivateSecurity(owner, dacl);
    ::LocalFree(sd);
    return isPrivate;
}

std::optional<std::string> UsePrivateFolder(const std::string& parent, const std::string& name,
                                            std::string& reason) {
    const std::string path = WithTrailingSeparator(parent) + name;
    PrivateSecurity security;
    if (!::CreateDirectoryW(win32::SystemPath(path).c_str(), security.Get()) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
        reason = DescribeProblem(path, ::GetLastError());
        return std::nullopt;
    }
    if (!IsPrivateFolder(path)) {
        reason = DescribeProblem(path, "exists and is not a private folder of this user");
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
        if (::CreateDirectoryW(win32::SystemPath(path).c_str(), security.Get())) return path;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            reason = DescribeProblem(path, ::GetLastError());
            return std::nullopt;
        }
    }
    reason = DescribeProblem(parent, "no fresh folder could be made");
    return std::nullopt;
}

bool RemoveEmptyFolder(const std::string& path) {
    return ::RemoveDirectoryW(win32::SystemPath(path).c_str()) != 0;
}

}  // namespace os
