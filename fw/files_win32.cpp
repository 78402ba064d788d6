// File services on Windows: deleting, creating and testing paths, reading and
// writing files, and the private places for the encoder copy. Paths are UTF-8
// inside the program and UTF-16 at every call.
#include "fw/files.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "fw/win32/win32_api.h"

#include <aclapi.h>
#include <sddl.h>

namespace fw {

using win32::Widen;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD Attributes(const std::string& path) { return ::GetFileAttributesW(Widen(path).c_str()); }

bool IsFolderAttr(DWORD a) { return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY); }

std::string Describe(const std::string& path, const std::string& what) { return path + ": " + what; }

std::string Describe(const std::string& path, DWORD error) {
    return Describe(path, win32::ErrorText(error));
}

// A name no other file in the folder has yet: the target's name with a
// suffix made of the process, a counter and the clock.
std::string TemporaryNameFor(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    const unsigned long long stamp = ::GetTickCount64();
    return target + "." + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(counter.fetch_add(1)) + "-" + std::to_string(stamp % 1000000) + ".tmp";
}

bool WriteAll(HANDLE h, std::string_view data) {
    while (!data.empty()) {
        const DWORD want = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
        DWORD done = 0;
        if (!::WriteFile(h, data.data(), want, &done, nullptr)) return false;
        data.remove_prefix(done);
    }
    return true;
}

HANDLE OpenForReading(const std::string& path) {
    return ::CreateFileW(Widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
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

std::string AbsolutePath(const std::string& path) {
    if (path.empty()) return path;
    const std::wstring wide = Widen(path);
    const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    const DWORD got = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) return path;
    full.resize(got);
    return win32::Narrow(full);
}

std::vector<std::string> FilesInFolder(const std::string& folder) {
    std::vector<std::string> files;
    const std::string base = WithTrailingSeparator(folder);
    WIN32_FIND_DATAW found{};
    const HANDLE h = ::FindFirstFileW(Widen(base + "*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return files;
    do {
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0) {
            files.push_back(base + win32::Narrow(found.cFileName));
        }
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
    std::sort(files.begin(), files.end());
    return files;
}

bool DeleteFile(const std::string& path) { return ::DeleteFileW(Widen(path).c_str()) != 0; }

bool CreateDirectory(const std::string& path) {
    return ::CreateDirectoryW(Widen(path).c_str(), nullptr) != 0;
}

bool CreateDirectories(const std::string& path) {
    if (path.empty()) return false;
    const DWORD a = Attributes(path);
    if (a != INVALID_FILE_ATTRIBUTES) return IsFolderAttr(a);
    std::string trimmed = path;
    while (trimmed.size() > 1 && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.pop_back();
    const auto sep = trimmed.find_last_of("\\/");
    // A drive ("C:") or a share's root needs no creating.
    if (sep != std::string::npos && sep > 0 && trimmed[sep - 1] != ':' &&
        !CreateDirectories(trimmed.substr(0, sep))) {
        return false;
    }
    if (::CreateDirectoryW(Widen(trimmed).c_str(), nullptr)) return true;
    return IsFolderAttr(Attributes(trimmed));
}

bool IsDirectory(const std::string& path) { return IsFolderAttr(Attributes(path)); }

bool PathOccupied(const std::string& path) {
    // A link is asked about itself, not about what it points to.
    return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

bool SameFile(const std::string& a, const std::string& b) {
    const auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
        const HANDLE h = ::CreateFileW(Widen(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
        ::CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    return identity(a, ia) && identity(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

std::optional<std::uint64_t> RegularFileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                 FILE_ATTRIBUTE_DEVICE)) {
        return std::nullopt;
    }
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool IsWritableDirectory(const std::string& path) {
    if (!IsDirectory(path)) return false;
    // The folder's read-only mark means nothing to Windows; whether a file
    // can be made there is only known by trying (Program Files refuses it).
    const std::string probe = TemporaryNameFor(WithTrailingSeparator(path) + "write-test");
    const HANDLE h = ::CreateFileW(Widen(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(h);
    return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    const HANDLE h = OpenForReading(path);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string data;
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
            ::CloseHandle(h);
            return std::nullopt;
        }
        if (n == 0) break;
        data.append(buffer, n);
    }
    ::CloseHandle(h);
    return data;
}

bool ReadFileInBlocks(const std::string& path, const std::function<bool(char*, std::size_t)>& block,
                      std::string& reason) {
    const HANDLE h = OpenForReading(path);
    if (h == INVALID_HANDLE_VALUE) {
        reason = Describe(path, ::GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        reason = Describe(path, "not a file");
        ::CloseHandle(h);
        return false;
    }
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    std::vector<char> buffer(std::size_t{1} << 20);
    std::uint64_t total = 0;
    bool ok = true;
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) {
            reason = Describe(path, ::GetLastError());
            ok = false;
            break;
        }
        if (n == 0) break;
        total += n;
        if (!block(buffer.data(), n)) {
            ok = false;
            break;
        }
    }
    ::CloseHandle(h);
    if (ok && total != size) {
        reason = Describe(path, "changed while it was read");
        ok = false;
    }
    return ok;
}

bool WriteFileAtomically(const std::string& path, std::string_view data, std::optional<unsigned>) {
    // Windows has no permission bits to carry over; the new file takes the
    // folder's access rules, as the file it replaces did.
    const DWORD a = Attributes(path);
    if (a != INVALID_FILE_ATTRIBUTES && (a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
        return false;  // a file made read-only is left as it is
    }
    const std::string temp = TemporaryNameFor(path);
    const std::wstring wtemp = Widen(temp);
    const HANDLE h = ::CreateFileW(wtemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool written = WriteAll(h, data) && ::FlushFileBuffers(h);
    ::CloseHandle(h);
    if (!written || !::MoveFileExW(wtemp.c_str(), Widen(path).c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(wtemp.c_str());
        return false;
    }
    return true;
}

std::string LastErrorText() { return win32::ErrorText(::GetLastError()); }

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
    if (!IsFolderAttr(Attributes(path))) return false;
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

// ---------------------------------------------------------------- HeldProgramFile
//
// Holding the copy is keeping it open for reading while sharing it for
// reading alone: nobody can change, rename or delete it meanwhile, and it
// can still be run.

HeldProgramFile::~HeldProgramFile() { Release(); }

HeldProgramFile::Result HeldProgramFile::Create(const std::string& path, const Filler& fill,
                                                std::string& reason) {
    Release();
    const std::wstring wpath = Widen(path);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const DWORD a = ::GetFileAttributesW(wpath.c_str());
        if (a != INVALID_FILE_ATTRIBUTES) {
            if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
                reason = Describe(path, "a folder stands in its place");
                return Result::Failed;
            }
            // Whatever stands there is never run. A copy another running
            // instance holds cannot be deleted: it is in use.
            if (a & FILE_ATTRIBUTE_READONLY) {
                ::SetFileAttributesW(wpath.c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
            }
            const bool removed = (a & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(wpath.c_str())
                                                                : ::DeleteFileW(wpath.c_str());
            if (!removed) {
                const DWORD e = ::GetLastError();
                if (e == ERROR_SHARING_VIOLATION) {
                    reason = Describe(path, "in use by another running copy of the program");
                    return Result::InUse;
                }
                if (e == ERROR_FILE_NOT_FOUND) continue;
                reason = Describe(path, e);
                return Result::Failed;
            }
            continue;
        }

        // Nothing there: write a fresh copy under a temporary name, then give
        // it the final name unless another process got there first.
        const std::string temp = TemporaryNameFor(path);
        const std::wstring wtemp = Widen(temp);
        const HANDLE w = ::CreateFileW(wtemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (w == INVALID_HANDLE_VALUE) {
            reason = Describe(path, ::GetLastError());
            return Result::Failed;
        }
        std::string writeError;
        const Sink sink = [&](std::string_view data) {
            if (WriteAll(w, data)) return true;
            writeError = Describe(path, ::GetLastError());
            return false;
        };
        bool ok = fill(sink, reason);
        Result failure = Result::Failed;
        if (!ok) {
            if (!writeError.empty()) {
                reason = writeError;
            } else {
                failure = Result::NoSource;
            }
        }
        // The writing handle must be closed before the copy can run.
        ::CloseHandle(w);
        if (!ok) {
            ::DeleteFileW(wtemp.c_str());
            return failure;
        }
        if (!::MoveFileExW(wtemp.c_str(), wpath.c_str(), MOVEFILE_WRITE_THROUGH)) {
            const DWORD e = ::GetLastError();
            ::DeleteFileW(wtemp.c_str());
            if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) continue;
            reason = Describe(path, e);
            return Result::Failed;
        }
        const HANDLE held = ::CreateFileW(wpath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE) continue;  // taken away meanwhile: try again
        m_handle = reinterpret_cast<std::intptr_t>(held);
        m_path = path;
        return Result::Created;
    }
    reason = Describe(path, "keeps being replaced by another process");
    return Result::Failed;
}

void HeldProgramFile::Release() {
    if (m_handle == kNoHandle) return;
    ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = kNoHandle;
    // Should another instance have made and taken a copy of its own here in
    // the meantime, it holds it shared for reading alone, and this fails.
    ::DeleteFileW(Widen(m_path).c_str());
}

}  // namespace fw
