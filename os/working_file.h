// A file written under a working name and given its final name only once it
// is judged whole: what a program that is ended abruptly leaves behind never
// stands under a finished file's name. The working file is held (locked) for
// as long as it is written, so that the clearing of left-over working files,
// by this process or another, never takes one that is still in use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace os {

class WorkingFile {
public:
    WorkingFile() = default;
    WorkingFile(const WorkingFile&) = delete;
    WorkingFile& operator=(const WorkingFile&) = delete;
    ~WorkingFile();

    // Makes a fresh, empty file in `folder` named `prefix`, random letters
    // and `suffix`, held by this object (any file held before is removed
    // first). False, with the reason, when none could be made.
    bool Create(const std::string& folder, std::string_view prefix, std::string_view suffix,
                std::string& reason);

    // Puts the file's data on the disk, then gives it the name `target` in
    // one step: with `replace`, whatever file stands there is replaced
    // (the old one stays whole until then); without, only a free name is
    // taken. Then the folder's entry is put on the disk too and the file is
    // let go. False, with the system's reason, when any step failed; the
    // file is then still held under its working name.
    bool Publish(const std::string& target, bool replace, std::string& reason);

    // Writes `bytes` over the file's own from `offset` on, through the
    // handle that holds it (what the encoder wrote is mended in place).
    // False, with the system's reason, when not all of them were written.
    bool WriteAt(std::uint64_t offset, std::string_view bytes, std::string& reason);
    // Removes the working file and lets it go. Safe to call any number of
    // times.
    void Discard();

    bool IsHeld() const { return m_handle != kNoHandle; }
    const std::string& Path() const { return m_path; }

private:
    // The platform's step of Create: a fresh file at `path` in `folder`,
    // held; Taken when something has that name already.
    enum class Made { Created, Taken, Failed };
    Made MakeAt(const std::string& folder, const std::string& path, std::string& reason);
    void Close();

    std::string m_path;
    static constexpr std::intptr_t kNoHandle = -1;
    std::intptr_t m_handle = kNoHandle;  // the platform's handle, carrying the lock
};

// Removes the working files directly in `folder` (names of `prefix`, then
// anything, then `suffix`) that no process holds: what a program ended from
// outside left there. A file of that name that someone holds, a folder, a
// link, or (on POSIX) another user's file is left alone. Returns how many
// went.
int ClearLeftWorkingFiles(const std::string& folder, std::string_view prefix,
                          std::string_view suffix);

// The random part of a working name; names of `prefix`, at least one more
// byte, and `suffix`.
std::string WorkingNameLetters();
bool IsWorkingName(std::string_view name, std::string_view prefix, std::string_view suffix);

// True when the path itself names a folder (a link is not followed).
bool FolderStandsAt(const std::string& path);

}  // namespace os
