// File services on Windows: deleting, creating and testing paths, reading and
// writing files, and the private places for the encoder copy. Paths are UTF-8
// inside the program and UTF-16 at every call.
#include "os/files.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "os/win32_api.h"

#include <aclapi.h>
#include <sddl.h>

namespace os {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD Attributes(const std::string& path) {
    return ::GetFileAttributesW(win32::SystemPath(path).c_str());
}

bool IsFolderAttr(DWORD a) { return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY); }

using os::DescribeProblem;
using win32::DescribeProblem;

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
    return ::CreateFileW(win32::SystemPath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
    if (path.empty()) return path;
    const auto full = win32::FullPath(win32::Widen(path));
    return full ? win32::Narrow(*full) : path;
}

std::string SystemPathForm(const std::string& path) {
    return win32::Narrow(win32::SystemPath(path));
}

std::vector<std::string> FilesInFolder(const std::string& folder) {
    std::vector<std::string> files;
    const std::string base = WithTrailingSeparator(folder);
    WIN32_FIND_DATAW found{};
    const HANDLE h = ::FindFirstFileW(win32::SystemPath(base + "*").c_str(), &found);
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

bool DeleteFile(const std::string& path) {
    return ::DeleteFileW(win32::SystemPath(path).c_str()) != 0;
}

bool CreateDirectory(const std::string& path) {
    return ::CreateDirectoryW(win32::SystemPath(path).c_str(), nullptr) != 0;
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
    if (::CreateDirectoryW(win32::SystemPath(trimmed).c_str(), nullptr)) return true;
    return IsFolderAttr(Attributes(trimmed));
}

bool IsDirectory(const std::string& path) { return IsFolderAttr(Attributes(path)); }

bool PathOccupied(const std::string& path) {
    // A link is asked about itself, not about what it points to.
    return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

std::string PathKey(const std::string& path) {
    // NTFS, FAT and the system's name comparisons fold case by the
    // invariant upper-case table, one UTF-16 unit at a time, as
    // LCMAP_UPPERCASE of the invariant locale does.
    const std::wstring wide = win32::Widen(path);
    if (wide.empty()) return path;
    const int size = static_cast<int>(wide.size());
    std::wstring upper(wide.size(), L'\0');
    const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), size,
                                  upper.data(), size, nullptr, nullptr, 0);
    if (n != size) return path;
    return win32::Narrow(upper);
}

bool SameFile(const std::string& a, const std::string& b) {
    const auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
        const HANDLE h = ::CreateFileW(win32::SystemPath(path).c_str(), 0, kShareAll, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
    if (!::GetFileAttributesExW(win32::SystemPath(path).c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                 FILE_ATTRIBUTE_DEVICE)) {
        return std::nullopt;
    }
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::optional<std::uint64_t> FreeSpaceFor(const std::string& folder) {
    // Any folder of the volume will do, with a backslash at its end.
    std::wstring path = win32::SystemPath(WithTrailingSeparator(folder));
    if (path.empty() || path.back() != L'\\') path.push_back(L'\\');
    ULARGE_INTEGER available{};
    ULARGE_INTEGER total{};
    if (!::GetDiskFreeSpaceExW(path.c_str(), &available, &total, nullptr)) return std::nullopt;
    return FreeSpaceFigure(available.QuadPart, total.QuadPart);
}

bool IsWritableDirectory(const std::string& path) {
    if (!IsDirectory(path)) return false;
    // The folder's read-only mark means nothing to Windows; whether a file
    // can be made there is only known by trying (Program Files refuses it).
    const std::string probe = TemporaryNameFor(WithTrailingSeparator(path) + "write-test");
    const HANDLE h =
        ::CreateFileW(win32::SystemPath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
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
        reason = DescribeProblem(path, ::GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        reason = DescribeProblem(path, "not a file");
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
            reason = DescribeProblem(path, ::GetLastError());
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
        reason = DescribeProblem(path, "changed while it was read");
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
    const std::wstring wtemp = win32::SystemPath(temp);
    const HANDLE h = ::CreateFileW(wtemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool written = WriteAll(h, data) && ::FlushFileBuffers(h);
    ::CloseHandle(h);
    if (!written || !::MoveFileExW(wtemp.c_str(), win32::SystemPath(path).c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(wtemp.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- HeldProgramFile
//
// Holding the copy is keeping it open for reading while sharing it for
// reading alone: nobody can change, rename or delete it meanwhile, and it
// can still be run.

HeldProgramFile::~HeldProgramFile() { Release(); }

HeldProgramFile::Cleared HeldProgramFile::ClearPath(const std::string& path, std::string& reason) {
    const std::wstring wpath = win32::SystemPath(path);
    const DWORD a = ::GetFileAttributesW(wpath.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return Cleared::Free;
    if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        reason = DescribeProblem(path, "a folder stands in its place");
        return Cleared::Failed;
    }
    // Whatever stands there is never run. A copy another running instance
    // holds cannot be deleted: it is in use.
    if (a & FILE_ATTRIBUTE_READONLY) {
        ::SetFileAttributesW(wpath.c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    const bool removed = (a & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(wpath.c_str())
                                                        : ::DeleteFileW(wpath.c_str());
    if (removed) return Cleared::Removed;
    const DWORD e = ::GetLastError();
    if (e == ERROR_SHARING_VIOLATION) {
        reason = DescribeProblem(path, "in use by another running copy of the program");
        return Cleared::InUse;
    }
    if (e == ERROR_FILE_NOT_FOUND) return Cleared::Removed;  // gone meanwhile: look again
    reason = DescribeProblem(path, e);
    return Cleared::Failed;
}

HeldProgramFile::Written HeldProgramFile::WriteFresh(const std::string& path, const Filler& fill,
                                                     std::string& reason) {
    // Written under a temporary name, then given the final name unless
    // another process got there first.
    const std::wstring wpath = win32::SystemPath(path);
    const std::string temp = TemporaryNameFor(path);
    const std::wstring wtemp = win32::SystemPath(temp);
    const HANDLE w = ::CreateFileW(wtemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (w == INVALID_HANDLE_VALUE) {
        reason = DescribeProblem(path, ::GetLastError());
        return Written::Failed;
    }
    std::string writeError;
    const Sink sink = [&](std::string_view data) {
        if (WriteAll(w, data)) return true;
        writeError = DescribeProblem(path, ::GetLastError());
        return false;
    };
    const bool ok = fill(sink, reason);
    Written failure = Written::Failed;
    if (!ok) {
        if (!writeError.empty()) {
            reason = writeError;
        } else {
            failure = Written::NoSource;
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
        if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) return Written::Raced;
        reason = DescribeProblem(path, e);
        return Written::Failed;
    }
    const HANDLE held = ::CreateFileW(wpath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return Written::Raced;  // taken away meanwhile: try again
    m_handle = reinterpret_cast<std::intptr_t>(held);
    return Written::Created;
}

void HeldProgramFile::Release() {
    if (m_handle == kNoHandle) return;
    ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = kNoHandle;
    // Should another instance have made and taken a copy of its own here in
    // the meantime, it holds it shared for reading alone, and this fails.
    ::DeleteFileW(win32::SystemPath(m_path).c_str());
}

}  // namespace os
