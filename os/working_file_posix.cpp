// Working files on POSIX: held by an exclusive flock on a descriptor kept
// open while the encoder writes the same file, synced with fsync and given
// their final name by rename.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/files.h"
#include "os/working_file.h"

namespace os {

namespace {

// A fresh file at `path`, already locked when its name appears (an
// unnamed file given its name once locked), so that no clearing can take
// it for a left-over one; where the file system has no unnamed files, made
// and then locked.
int CreateLocked(const std::string& folder, const std::string& path) {
    const int anon = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (anon >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(anon);
        if (::flock(anon, LOCK_EX | LOCK_NB) == 0 &&
            ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return anon;
        }
        const int error = errno;
        ::close(anon);
        errno = error;
        if (errno == EEXIST) return -1;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Taken by a clearing in the moment between: it goes, not this file.
        ::close(fd);
        errno = EEXIST;
        return -1;
    }
    return fd;
}

}  // namespace

void WorkingFile::Close() {
    if (m_handle != kNoHandle) ::close(static_cast<int>(m_handle));
    m_handle = kNoHandle;
}

WorkingFile::Made WorkingFile::MakeAt(const std::string& folder, const std::string& path,
                                      std::string& reason) {
    const int fd = CreateLocked(folder, path);
    if (fd >= 0) {
        m_handle = fd;
        return Made::Created;
    }
    if (errno == EEXIST) return Made::Taken;
    reason = DescribeProblem(path, std::strerror(errno));
    return Made::Failed;
}

bool WorkingFile::WriteAt(std::uint64_t offset, std::string_view bytes, std::string& reason) {
    if (!IsHeld()) {
        reason = DescribeProblem(m_path, "nothing to write to");
        return false;
    }
    const int fd = static_cast<int>(m_handle);
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            reason = DescribeProblem(m_path, n < 0 ? std::strerror(errno) : "nothing written");
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool WorkingFile::Publish(const std::string& target, bool replace, std::string& reason) {
    if (!IsHeld()) {
        reason = DescribeProblem(target, "nothing to put there");
        return false;
    }
    const int fd = static_cast<int>(m_handle);
    if (::fsync(fd) != 0) {
        reason = DescribeProblem(target, std::strerror(errno));
        return false;
    }
    int rc = 0;
    if (replace) {
        rc = ::rename(m_path.c_str(), target.c_str());
    } else {
        rc = ::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            // File systems without that kind of rename: a second name, then
            // the working one goes; where there are no second names either
            // (FAT), a rename onto a name seen free.
            rc = ::link(m_path.c_str(), target.c_str());
            if (rc == 0) {
                ::unlink(m_path.c_str());
            } else if (errno == EPERM || errno == EOPNOTSUPP) {
                struct stat st {};
                if (::lstat(target.c_str(), &st) == 0) {
                    errno = EEXIST;
                    rc = -1;
                } else {
                    rc = ::rename(m_path.c_str(), target.c_str());
                }
            }
        }
    }
    if (rc != 0) {
        reason = DescribeProblem(target, std::strerror(errno));
        return false;
    }
    // The folder's entry too, so that a power cut right after leaves the
    // file under its name (some file systems cannot sync a folder: then
    // the file's own sync is all there is).
    const auto slash = FindLastSeparator(target);
    const std::string folder = slash > 0 ? target.substr(0, static_cast<std::size_t>(slash)) : "/";
    const int dir = ::open(slash < 0 ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    m_path.clear();
    Close();
    return true;
}

void WorkingFile::Discard() {
    if (IsHeld() && !m_path.empty()) {
        // Only while it is still the file this object made.
        struct stat held {
        }, named{};
        if (::fstat(static_cast<int>(m_handle), &held) == 0 &&
            ::lstat(m_path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            ::unlink(m_path.c_str());
        }
    }
    m_path.clear();
    Close();
}

int ClearLeftWorkingFiles(const std::string& folder, std::string_view prefix,
                          std::string_view suffix) {
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return 0;
    }
    int cleared = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!IsWorkingName(name, prefix, suffix)) continue;
        const int fd = ::openat(dirFd, entry->d_name,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {
        }, named{};
        // A file of this user's that no process holds, still under that name.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
            ::unlinkat(dirFd, entry->d_name, 0) == 0) {
            ++cleared;
        }
        ::close(fd);
    }
    ::closedir(dir);
    return cleared;
}

bool FolderStandsAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace os
