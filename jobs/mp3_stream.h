// Whether an MP3 file made by copying a source's sound is one that players
// take: after its ID3v2 tag, an unbroken run of MPEG audio layer III
// frames of one version, one sample rate, one channel count and a set
// bitrate (no free format), up to its end or an ID3v1 tag. A copied
// stream that changes its sample rate or channels midway, holds
// free-format frames or junk between frames (as some Flash video files'
// sound packets do) is none: its file is encoded instead. Pure; fed block
// by block, so a file of any length is checked in bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace jobs {

//
// It also measures how much sound the file holds: the frame count its own
// Xing or Info header gives (as the encoder writes it when the file is
// done), else the frames it holds, less that header's frame and the
// encoder's delay and padding its LAME header names.
class Mp3StreamCheck {
public:
    void Feed(const char* data, std::size_t size);
    // After the whole file: empty when it is such a file, else why not.
    std::string Problem() const;
    // After the whole file: the sound its frames hold in milliseconds
    // (up to anything that is no frame of its stream); nothing when it
    // holds no frame.
    std::optional<std::int64_t> Milliseconds() const;

private:
    void FeedByte(unsigned char byte);
    void EndHeader();
    enum class State { TagOrFrame, TagHeader, SkipTag, FrameHeader, SkipFrame, Junk };
    State m_state = State::TagOrFrame;
    unsigned char m_header[10] = {};
    std::size_t m_have = 0;
    std::uint64_t m_skip = 0;
    std::uint64_t m_offset = 0;    // bytes fed so far
    std::uint64_t m_junkAt = 0;    // where the first thing that is no frame starts
    unsigned char m_junk[3] = {};  // its first bytes ("TAG" for an ID3v1 tag)
    std::size_t m_junkHave = 0;
    std::uint64_t m_frames = 0;
    std::uint32_t m_first = 0;  // the first frame's version, rate and channel bits
    std::uint32_t m_firstHeader = 0;  // the first frame's whole header
    std::string m_firstBody;          // the start of the first frame after its header
    std::string m_problem;
};

}  // namespace jobs
