// Whether a Flash video file ends whole: after its header, each tag (an
// 11-byte header giving its data size, the data) is followed by a 4-byte
// size field, and a whole file ends right after one of those. A file cut
// off (an interrupted download, a recorder that was killed) ends inside a
// tag or before its size field, whichever kind of packet the cut falls in.
// Pure; fed block by block, so a file of any length is read in bounded
// memory (the tags' data is skipped, not kept).
#pragma once

#include <cstddef>
#include <cstdint>

namespace jobs {

class FlvEndCheck {
public:
    void Feed(const char* data, std::size_t size);
    // Known from its first bytes to be no Flash video: the rest need not be fed.
    bool IsOtherFile() const { return m_notFlv; }
    // After the whole file: a Flash video that ends inside a tag or before
    // the size field after it.
    bool CutOff() const;

private:
    enum class State { FileHeader, SkipHeader, TagSize, TagHeader, SkipData };
    State m_state = State::FileHeader;
    unsigned char m_bytes[11] = {};
    std::size_t m_have = 0;
    std::uint64_t m_skip = 0;
    bool m_isFlv = false;
    bool m_notFlv = false;
};

}  // namespace jobs
