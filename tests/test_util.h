// Helpers shared by the tests: temporary folders and small file operations.
#pragma once

#include <string>
#include <vector>

namespace testutil {

// The platform's path separator, as the program joins paths with it.
#ifdef _WIN32
inline constexpr const char* kSeparator = "\\";
#else
inline constexpr const char* kSeparator = "/";
#endif

// Sets an environment variable for as long as it lives, and puts back what
// was there before (also when a test fails half-way).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    explicit ScopedEnv(const char* name);  // unset
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    bool m_had = false;
    std::string m_old;
};

// A fresh folder under the temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    // path(), the separator, name
    std::string operator/(const std::string& name) const { return m_path + kSeparator + name; }

private:
    std::string m_path;
};

// A relative path written with "/" in the platform's own separators.
std::string Sep(std::string path);

void WriteFile(const std::string& path, const std::string& data);
std::string ReadFile(const std::string& path);  // empty when unreadable
bool Exists(const std::string& path);
unsigned FileMode(const std::string& path);  // permission bits, 0 when missing
// Runs a program (by its own path, whatever its extension, with no shell)
// and waits for it; its exit status, or -1 when it could not be run or did
// not end within 20 seconds.
int RunProgram(const std::string& program, const std::vector<std::string>& args);

// True while the process with this id runs (an ended one is given a
// moment to be gone).
bool ProcessAlive(int pid);

// Multiplies each byte by 19 modulo 256, as the build does for shipping.
std::string Scramble(const std::string& data);
// Writes `program`, scrambled, as the shipped encoder file into `folder`.
void ShipEncoder(const std::string& folder, const std::string& program);

// Makes a clip with the real encoder: a tiny moving picture and, with audio,
// a 44.1 kHz tone; ".flv" gets Flash video with MP3 sound, anything else an
// MP4 file. The name reaches no shell. False when it could not be made.
bool GenerateClip(const std::string& path, const std::string& seconds, bool audio = true);
// The same clip with a sound stream that holds no sound at all: its every
// packet dropped, as a broken recorder leaves it.
bool GenerateClipWithEmptySound(const std::string& path, const std::string& seconds);

// Flash video tags: sound, pictures.
inline constexpr int kFlvSound = 8;
inline constexpr int kFlvPicture = 9;
// Cuts a Flash video file inside its packet of that kind nearest `at` (a
// fraction of its size, the last such packet that starts before it). The
// demuxer says "Packet corrupt" of a cut sound packet, and passes a cut
// inside a picture packet, which this program does not read, over in
// silence. False when the file has no such packet.
bool CutFlvInsidePacket(const std::string& path, int kind, double at = 0.5);
// Sets the duration a Flash video's metadata tells (the "duration" number
// of its onMetaData); false when it has none.
bool SetFlvMetadataDuration(const std::string& path, double seconds);

// The MP3 frames a Flash video file's sound packets carry, one after the
// other (each packet less its byte of sound format).
std::string FlvSoundPayload(const std::string& flv);
// An MP3 file's audio frames: what follows its ID3v2 tag and its first
// frame when that is the Xing or Info frame that tells the file's length.
std::string Mp3AudioFrames(const std::string& mp3);

}  // namespace testutil
