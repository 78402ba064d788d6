// Private folders on POSIX: owned by the user and closed to group and
// others; made with mode 0700.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "os/files.h"

namespace os {

namespace {


}  // namespace

std::string CurrentUserTag() { return std::to_string(::geteuid()); }

bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<std::string> UsePrivateFolder(const std::string& parent, const std::string& name,
                                            std::string& reason) {
    const std::string path = WithTrailingSeparator(parent) + name;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        reason = DescribeProblem(path, std::strerror(errno));
        return std::nullopt;
    }
    // Whatever stands there must be our own folder, closed to everyone else;
    // lstat, so that a link planted under that name is not followed.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        reason = DescribeProblem(path, std::strerror(errno));
        return std::nullopt;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        reason = DescribeProblem(path, "exists and is not a private folder of this user");
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> MakeFreshPrivateFolder(const std::string& parent,
                                                  const std::string& prefix, std::string& reason) {
    const std::string tmpl = WithTrailingSeparator(parent) + prefix + "XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {  // mode 0700, never an existing name
        reason = DescribeProblem(tmpl, std::strerror(errno));
        return std::nullopt;
    }
    return std::string(name.data());
}

bool RemoveEmptyFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

}  // namespace os
