// Working files on Windows: held by a handle of this process, open while the
// encoder writes the same file (it shares reading, writing and deleting, so
// the encoder can open it and it can be renamed, but no one can open it
// alone), synced with FlushFileBuffers and given their final name by
// MoveFileExW.
#include <algorithm>

#include "os/files.h"
#include "os/win32_api.h"
#include "os/working_file.h"

namespace os {

void WorkingFile::Close() {
    if (m_handle != kNoHandle) ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = kNoHandle;
}

WorkingFile::Made WorkingFile::MakeAt(const std::string&, const std::string& path,
                                      std::string& reason) {
    const HANDLE h = ::CreateFileW(win32::SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        m_handle = reinterpret_cast<std::intptr_t>(h);
        return Made::Created;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return Made::Taken;
    reason = win32::DescribeProblem(path, error);
    return Made::Failed;
}

bool WorkingFile::WriteAt(std::uint64_t offset, std::string_view bytes, std::string& reason) {
    if (!IsHeld()) {
        reason = DescribeProblem(m_path, "nothing to write to");
        return false;
    }
    while (!bytes.empty()) {
        // On a handle opened for synchronous use, the write starts at the
        // structure's offset and returns once done.
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(reinterpret_cast<HANDLE>(m_handle), bytes.data(), chunk, &written, &at) ||
            written == 0) {
            reason = win32::DescribeProblem(m_path, ::GetLastError());
            return false;
        }
        bytes.remove_prefix(written);
        offset += written;
    }
    return true;
}

bool WorkingFile::Publish(const std::string& target, bool replace, std::string& reason) {
    if (!IsHeld()) {
        reason = DescribeProblem(target, "nothing to put there");
        return false;
    }
    if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(m_handle))) {
        reason = win32::DescribeProblem(target, ::GetLastError());
        return false;
    }
    // One step, replacing a file there when asked; the move is on the disk
    // when the call returns.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExW(win32::SystemPath(m_path).c_str(), win32::SystemPath(target).c_str(),
                       flags)) {
        reason = win32::DescribeProblem(target, ::GetLastError());
        return false;
    }
    m_path.clear();
    Close();
    return true;
}

void WorkingFile::Discard() {
    // The handle shares deleting, so the name goes while it is open; the
    // file itself goes once the handle is closed.
    if (IsHeld() && !m_path.empty()) ::DeleteFileW(win32::SystemPath(m_path).c_str());
    m_path.clear();
    Close();
}

int ClearLeftWorkingFiles(const std::string& folder, std::string_view prefix,
                          std::string_view suffix) {
    const std::string base = WithTrailingSeparator(folder);
    WIN32_FIND_DATAW found{};
    const HANDLE find = ::FindFirstFileW(win32::SystemPath(base + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int cleared = 0;
    do {
        const std::string name = win32::Narrow(found.cFileName);
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                       FILE_ATTRIBUTE_DEVICE)) != 0 ||
            !IsWorkingName(name, prefix, suffix)) {
            continue;
        }
        // Opened by no one but this call (a file that any process has open
        // cannot be), and gone when this handle closes.
        const HANDLE h =
            ::CreateFileW(win32::SystemPath(base + name).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        ::CloseHandle(h);
        ++cleared;
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return cleared;
}

bool FolderStandsAt(const std::string& path) {
    const DWORD a = ::GetFileAttributesW(win32::SystemPath(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace os
