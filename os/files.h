// Small file and path helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// The wording of a problem with a path, as messages show it: "path: what".
std::string DescribeProblem(const std::string& path, std::string_view what);

// Index of the last path separator, or -1. UTF-8 never has '/' inside a
// multibyte character, so a byte search is exact here.
std::ptrdiff_t FindLastSeparator(std::string_view path);

// The path with a separator appended when its last byte is not one (an empty
// path becomes the separator alone).
std::string WithTrailingSeparator(std::string path);

// White space as the C library's isspace sees it in the "C" locale.
bool IsBlank(char c);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string Trim(std::string_view text);

// A path as chosen in a file dialog, made ready for use: blanks around it are
// removed where the platform allows no file name to begin or end with one
// (Windows); elsewhere every byte is part of the name and stays.
std::string ChosenPath(std::string_view path);

// The path made absolute against the current folder (a path that is
// absolute already stays as it is; nothing is resolved or checked).
std::string AbsolutePath(const std::string& path);

// A path in the form the system's file calls and the encoder take it. On
// Windows a path too long for the plain form (248 characters and more, the
// shortest limit of those calls) gets the extended-length form
// "\\?\C:\..." or "\\?\UNC\server\share\...", made absolute with its "."
// and ".." resolved, since that form is taken literally. Shorter paths, and
// every path elsewhere, stay as they are. Only for the calls: paths shown
// to the user never carry the prefix.
std::string SystemPathForm(const std::string& path);

// The regular files directly in a folder (not in its subfolders), by name;
// none when it cannot be read.
std::vector<std::string> FilesInFolder(const std::string& folder);

// Deletes a file; false when it could not be deleted (results are usually
// ignored by callers).
bool DeleteFile(const std::string& path);

// Creates one folder; false when it could not (it may exist already).
bool CreateDirectory(const std::string& path);

// Creates a folder and its missing parents; true when it exists afterwards.
bool CreateDirectories(const std::string& path);

// True when the path names a folder (links followed).
bool IsDirectory(const std::string& path);

// True when anything at all stands at the path: a file, a folder, a link
// (even one that points nowhere).
bool PathOccupied(const std::string& path);

// The form of a path under which two paths compare equal when the file
// system takes them for the same name: on Windows, letter case folded as its
// file systems fold it (the system's own upper-case table, the same in every
// language); elsewhere the path as it is, byte for byte.
std::string PathKey(const std::string& path);

// True when both paths name one and the same existing file (also through
// links, or as two names of one file).
bool SameFile(const std::string& a, const std::string& b);

// The size of the regular file at the path (links are not followed);
// nothing for anything else or nothing at all.
std::optional<std::uint64_t> RegularFileSize(const std::string& path);

// The bytes this process may still write on the file system that holds the
// folder (what a quota or the system's reserve leave it); nothing when the
// system cannot say (the folder is gone, say) or gives no figure (free and
// total both 0, as some user-space file systems report).
std::optional<std::uint64_t> FreeSpaceFor(const std::string& folder);
// The figure FreeSpaceFor gives for what the system told of a file system:
// the bytes available, and its size; nothing when both are 0 (it counts
// nothing). A full one gives 0 of its size: 0.
std::optional<std::uint64_t> FreeSpaceFigure(std::uint64_t available, std::uint64_t total);

// True when the path names a folder this process may create files in.
bool IsWritableDirectory(const std::string& path);

// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Reads a regular file block by block (each block may be changed in place
// by `block`); false, with the reason, when the file cannot be read whole or
// `block` returns false.
bool ReadFileInBlocks(const std::string& path, const std::function<bool(char*, std::size_t)>& block,
                      std::string& reason);

// A short text that names the current user in file names (the user id).
std::string CurrentUserTag();

// True when the path names a folder that belongs to this user and that no
// one else may create, rename or delete files in.
bool IsPrivateFolder(const std::string& path);

// The folder `name` inside `parent`, created for this user alone when
// missing; nothing when it exists but cannot be proven private (someone
// else's folder, a link, or open to others). `reason` then says why.
std::optional<std::string> UsePrivateFolder(const std::string& parent, const std::string& name,
                                            std::string& reason);

// A new, empty private folder inside `parent` whose name starts with
// `prefix` and ends in random letters; nothing when it could not be made.
std::optional<std::string> MakeFreshPrivateFolder(const std::string& parent,
                                                  const std::string& prefix, std::string& reason);

// Removes an empty folder; false when it could not.
bool RemoveEmptyFolder(const std::string& path);

// A program file that this process wrote itself and holds for as long as it
// runs it. Other processes of the same user see that it is held and leave it
// alone (they make their own elsewhere); nobody else can change it, since it
// is writable by its owner alone and lives in a private folder.
class HeldProgramFile {
public:
    // Receives the program's bytes, block by block; false stops the writing.
    using Sink = std::function<bool(std::string_view)>;
    // Fills the file through the sink; returns false when it could not (a
    // source that cannot be read), with the reason in `reason`.
    using Filler = std::function<bool(const Sink&, std::string& reason)>;

    enum class Result {
        Created,  // a fresh copy stands at the path, held by this object
        InUse,    // the path holds a copy that another process holds
        Failed,   // nothing could be written there (see the reason)
        NoSource  // the filler failed; trying elsewhere will not help
    };

    HeldProgramFile() = default;
    HeldProgramFile(const HeldProgramFile&) = delete;
    HeldProgramFile& operator=(const HeldProgramFile&) = delete;
    ~HeldProgramFile();

    // Writes a fresh, runnable copy at `path`. A stale copy that nobody holds
    // (left by a program that ended abruptly) or anything else that is not a
    // folder is removed first; a copy that another process holds is never
    // touched. The copy appears at `path` complete, or not at all.
    Result Create(const std::string& path, const Filler& fill, std::string& reason);

    // Removes the copy, if it is still the one this object made, and lets
    // it go. Safe to call any number of times.
    void Release();

    bool IsHeld() const { return m_handle != kNoHandle; }
    const std::string& Path() const { return m_path; }

private:
    // The platform's two steps of Create, which repeats them a few times
    // while other processes race for the path. Clearing: whatever stands at
    // the path goes, unless it is a folder or a copy another process holds.
    enum class Cleared { Free, Removed, InUse, Failed };
    Cleared ClearPath(const std::string& path, std::string& reason);
    // Writing: a fresh copy under a temporary name, held, then given the
    // final name unless another process got there first (Raced).
    enum class Written { Created, Raced, Failed, NoSource };
    Written WriteFresh(const std::string& path, const Filler& fill, std::string& reason);

    std::string m_path;
    // The platform's handle of the copy, opened for reading, that carries
    // the lock; kNoHandle while nothing is held.
    static constexpr std::intptr_t kNoHandle = -1;
    std::intptr_t m_handle = kNoHandle;
};

// Writes a file so that no reader ever sees it half written: the data goes to
// a temporary file in the same folder, which is renamed over the target only
// when complete. On failure the target is left as it was and the temporary
// file is removed. A target that is read-only is left as it is (false). The
// new file gets `mode` as its permission bits, or, when no mode is given,
// those of the file it replaces (0644 for a new one).
bool WriteFileAtomically(const std::string& path, std::string_view data,
                         std::optional<unsigned> mode = std::nullopt);

}  // namespace os
