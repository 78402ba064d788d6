// The check of a Flash video's end: tag after tag, each with its size field.
#include "jobs/flv_end.h"

#include <algorithm>
#include <cstring>

namespace jobs {

namespace {

constexpr std::size_t kFileHeader = 9;  // "FLV", version, flags, header size
constexpr std::size_t kTagHeader = 11;  // type, data size, time, stream id
constexpr std::size_t kTagSize = 4;     // the size field after each tag

}  // namespace

void FlvEndCheck::Feed(const char* data, std::size_t size) {
    std::size_t i = 0;
    while (i < size && !m_notFlv) {
        if (m_state == State::SkipHeader || m_state == State::SkipData) {
            // Skips as much as this block holds: with 300 bytes to skip and 100 left, 200 remain
            // for the next call.
            const std::uint64_t step = std::min<std::uint64_t>(m_skip, size - i);
            m_skip -= step;
            i += static_cast<std::size_t>(step);
            if (m_skip == 0) {
                m_state = State::TagSize;
                m_have = 0;
            }
            continue;
        }
        m_bytes[m_have++] = static_cast<unsigned char>(data[i++]);
        if (m_state == State::FileHeader && m_have == kFileHeader) {
            if (std::memcmp(m_bytes, "FLV", 3) != 0) {
                m_notFlv = true;
                break;
            }
            m_isFlv = true;
            const std::uint32_t headerSize = (std::uint32_t{m_bytes[5]} << 24) |
                                             (std::uint32_t{m_bytes[6]} << 16) |
                                             (std::uint32_t{m_bytes[7]} << 8) | m_bytes[8];
            m_skip = headerSize > kFileHeader ? headerSize - kFileHeader : 0;
            m_have = 0;
            m_state = m_skip > 0 ? State::SkipHeader : State::TagSize;
        } else if (m_state == State::TagSize && m_have == kTagSize) {
            // The field's value is not compared with the tag's length; only its presence counts.
            m_have = 0;
            m_state = State::TagHeader;
        } else if (m_state == State::TagHeader && m_have == kTagHeader) {
            // The data size is three bytes, highest first: 0, 1, 44 give 300.
            m_skip =
                (std::uint64_t{m_bytes[1]} << 16) | (std::uint64_t{m_bytes[2]} << 8) | m_bytes[3];
            m_have = 0;
            m_state = m_skip > 0 ? State::SkipData : State::TagSize;
        }
    }
}

// A file shorter than the 9-byte header never sets m_isFlv, so it is not reported as cut off.
bool FlvEndCheck::CutOff() const {
    // Whole: right after a tag's size field, with nothing of the next tag.
    return m_isFlv && !(m_state == State::TagHeader && m_have == 0);
}

}  // namespace jobs
