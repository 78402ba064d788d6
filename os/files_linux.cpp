// File services on POSIX: deleting, creating and testing paths, reading and
// writing files, and the private places for the encoder copy.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "os/files.h"

namespace os {

namespace {

// A file written under a temporary name in the folder of its target and
// renamed over the target only by Commit, so that no reader ever sees it half
// written. Without a successful Commit the temporary file is removed.
class AtomicFile {
public:
    // mode: permission bits of the new file.
    AtomicFile(const std::string& target, unsigned mode);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    bool IsOpen() const { return m_fd >= 0; }
    bool Write(std::string_view data);
    // Closes the file (after flushing it to the disk when sync is set) and
    // renames it over the target; false when anything failed.
    bool Commit(bool sync);

private:
    void Discard();
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    bool m_failed = false;
};

}  // namespace

std::string SystemPathForm(const std::string& path) {
    return path;
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return path;
        buffer.resize(buffer.size() * 2);
    }
    return WithTrailingSeparator(buffer.data()) + path;
}

std::vector<std::string> FilesInFolder(const std::string& folder) {
    std::vector<std::string> files;
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr) return files;
    const std::string base = WithTrailingSeparator(folder);
    while (const dirent* e = ::readdir(d)) {
        const std::string path = base + e->d_name;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
    }
    ::closedir(d);
    std::sort(files.begin(), files.end());
    return files;
}

bool DeleteFile(const std::string& path) {
    struct stat st {};
    // Like the platform call it stands for, this never removes a folder.
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(path.c_str()) == 0;
}

bool CreateDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool CreateDirectories(const std::string& path) {
    struct stat st {};
    if (path.empty()) return false;
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == kPathSeparator) trimmed.pop_back();
    const auto sep = FindLastSeparator(trimmed);
    if (sep > 0 && !CreateDirectories(trimmed.substr(0, static_cast<std::size_t>(sep)))) {
        return false;
    }
    if (::mkdir(trimmed.c_str(), 0777) == 0) return true;
    return errno == EEXIST && ::stat(trimmed.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathOccupied(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string PathKey(const std::string& path) { return path; }

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::optional<std::uint64_t> RegularFileSize(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::uint64_t> FreeSpaceFor(const std::string& folder) {
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
    // The blocks left to a process without the superuser's reserve.
    const auto block = static_cast<std::uint64_t>(fs.f_frsize);
    return FreeSpaceFigure(static_cast<std::uint64_t>(fs.f_bavail) * block,
                           static_cast<std::uint64_t>(fs.f_blocks) * block);
}

bool IsWritableDirectory(const std::string& path) {
    struct stat st {};
    // A folder made read-only counts as such even for root, who could
    // write into it all the same.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0222) != 0 &&
           ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            data.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return data;
}

namespace {

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

AtomicFile::AtomicFile(const std::string& target, unsigned mode) : m_target(target) {
    std::string tmpl = target + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0) return;
    m_temp = name.data();
    if (::fchmod(m_fd, static_cast<mode_t>(mode)) != 0) m_failed = true;
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
    m_temp.clear();
}

bool AtomicFile::Write(std::string_view data) {
    if (m_fd < 0 || m_failed) return false;
    if (!WriteAll(m_fd, data)) m_failed = true;
    return !m_failed;
}

bool AtomicFile::Commit(bool sync) {
    if (m_fd < 0 || m_failed || (sync && ::fsync(m_fd) != 0)) {
        Discard();
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 || ::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        Discard();
        return false;
    }
    m_temp.clear();
    return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view data,
                         std::optional<unsigned> mode) {
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // A file made read-only is not replaced behind its owner's back (even
    // by root, who could).
    if (exists && ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)) return false;
    if (!mode) mode = exists ? (st.st_mode & 07777) : 0644;
    AtomicFile file(path, *mode);
    return file.Write(data) && file.Commit(true);
}

}  // namespace os

// ---------------------------------------------------------------- private places

namespace os {

namespace {

bool SameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Puts the finished temporary file at `target` unless something is there
// already; the lock held on it travels with it.
int PublishNoReplace(const std::string& temp, const std::string& target) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
    // File systems without that kind of rename: a new link, then the old
    // name goes.
    if (::link(temp.c_str(), target.c_str()) != 0) return -1;
    ::unlink(temp.c_str());
    return 0;
}

}  // namespace

bool ReadFileInBlocks(const std::string& path, const std::function<bool(char*, std::size_t)>& block,
                      std::string& reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = DescribeProblem(path, std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = DescribeProblem(path, "not a file");
        ::close(fd);
        return false;
    }
    std::vector<char> buffer(std::size_t{1} << 20);
    off_t total = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = DescribeProblem(path, std::strerror(errno));
            ok = false;
            break;
        }
        if (n == 0) break;
        total += n;
        if (!block(buffer.data(), static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    if (ok && total != st.st_size) {
        // It changed while it was read: what we have is not the whole file.
        reason = DescribeProblem(path, "changed while it was read");
        ok = false;
    }
    return ok;
}

HeldProgramFile::~HeldProgramFile() { Release(); }

HeldProgramFile::Cleared HeldProgramFile::ClearPath(const std::string& path, std::string& reason) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return Cleared::Free;
        reason = DescribeProblem(path, std::strerror(errno));
        return Cleared::Failed;
    }
    if (S_ISDIR(st.st_mode)) {
        reason = DescribeProblem(path, "a folder stands in its place");
        return Cleared::Failed;
    }
    if (S_ISREG(st.st_mode)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            struct stat held {};
            if (::fstat(fd, &held) == 0 && SameInode(st, held)) {
                if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                    const int e = errno;
                    ::close(fd);
                    if (e == EWOULDBLOCK) {
                        reason =
                            DescribeProblem(path, "in use by another running copy of the program");
                        return Cleared::InUse;
                    }
                    reason = DescribeProblem(path, std::strerror(e));
                    return Cleared::Failed;
                }
                // Nobody holds it: a copy left behind. Remove it, as long as
                // it is still the one at the path.
                struct stat now {};
                if (::lstat(path.c_str(), &now) == 0 && SameInode(now, held)) {
                    ::unlink(path.c_str());
                }
            }
            ::close(fd);
            return Cleared::Removed;
        }
    }
    // A link, a pipe, or a file we may not even open: not a copy any process
    // of ours could be using, so it goes.
    if (::unlink(path.c_str()) != 0) {
        reason = DescribeProblem(path, std::strerror(errno));
        return Cleared::Failed;
    }
    return Cleared::Removed;
}

HeldProgramFile::Written HeldProgramFile::WriteFresh(const std::string& path, const Filler& fill,
                                                     std::string& reason) {
    // Written under a temporary name, locked shared, and only then given the
    // final name.
    std::string tmpl = path + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int wfd = ::mkostemp(name.data(), O_CLOEXEC);
    if (wfd < 0) {
        reason = DescribeProblem(path, std::strerror(errno));
        return Written::Failed;
    }
    const std::string temp = name.data();
    const int rfd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    bool ok = rfd >= 0 && ::fchmod(wfd, 0700) == 0 && ::flock(rfd, LOCK_SH) == 0;
    if (!ok) reason = DescribeProblem(path, std::strerror(errno));
    Written failure = Written::Failed;
    if (ok) {
        std::string writeError;
        const Sink sink = [&](std::string_view data) {
            if (WriteAll(wfd, data)) return true;
            writeError = DescribeProblem(path, std::strerror(errno));
            return false;
        };
        if (!fill(sink, reason)) {
            ok = false;
            if (!writeError.empty()) {
                reason = writeError;
            } else {
                failure = Written::NoSource;
            }
        }
    }
    // The writing descriptor must be closed before the copy can run.
    if (::close(wfd) != 0 && ok) {
        reason = DescribeProblem(path, std::strerror(errno));
        ok = false;
    }
    if (ok && PublishNoReplace(temp, path) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        if (rfd >= 0) ::close(rfd);
        if (e == EEXIST) return Written::Raced;  // another process got there first
        reason = DescribeProblem(path, std::strerror(e));
        return Written::Failed;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        if (rfd >= 0) ::close(rfd);
        return failure;
    }
    m_handle = rfd;
    return Written::Created;
}

void HeldProgramFile::Release() {
    if (m_handle == kNoHandle) return;
    const int fd = static_cast<int>(m_handle);
    struct stat mine {}, now {};
    if (::fstat(fd, &mine) == 0 && ::lstat(m_path.c_str(), &now) == 0 && SameInode(mine, now)) {
        ::unlink(m_path.c_str());
    }
    ::close(fd);
    m_handle = kNoHandle;
}

}  // namespace os
