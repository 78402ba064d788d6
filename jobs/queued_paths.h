// The paths of the queue's files, to answer "already added?" at once
// however long the queue: kept beside the queue's list controls, in step
// with them on every add, remove, clear and dropped file. Paths compare as
// the file system compares names: byte for byte on POSIX, in any letter
// case on Windows (see os::PathKey).
#pragma once

#include <string>
#include <unordered_set>

#include "os/files.h"

namespace jobs {

class QueuedPaths {
public:
    // False, and nothing changes, when the path is queued already.
    bool Add(const std::string& path) { return m_paths.insert(os::PathKey(path)).second; }
    void Remove(const std::string& path) { m_paths.erase(os::PathKey(path)); }
    void Clear() { m_paths.clear(); }
    bool Contains(const std::string& path) const { return m_paths.count(os::PathKey(path)) != 0; }
    std::size_t Size() const { return m_paths.size(); }

private:
    std::unordered_set<std::string> m_paths;
};

}  // namespace jobs
