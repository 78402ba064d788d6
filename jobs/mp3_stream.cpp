// The check of an MP3 file's frames, read block by block: one unbroken run
// of like frames after its tag, and how much sound they hold.
#include "jobs/mp3_stream.h"

#include <algorithm>
#include <cstring>

namespace jobs {

namespace {

// Layer III bitrates in kbit/s by bitrate index: MPEG-1, then MPEG-2 and 2.5.
constexpr int kBitrates[2][16] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
// Sample rates in Hz by index: MPEG-1, MPEG-2, MPEG-2.5.
constexpr int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// The bits that must stay the same from frame to frame: the version, the
// layer, the sample rate and whether it is mono.
constexpr std::uint32_t kSameBits = 0x001E0C00u;
constexpr std::uint32_t kMonoBits = 0x000000C0u;

std::uint32_t Word(const unsigned char* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           b[3];
}

// A layer III frame's length from its header, 0 for anything else (no
// sync, a reserved version, rate or bitrate, free format).
std::uint32_t FrameLength(std::uint32_t h) {
    if ((h & 0xFFE00000u) != 0xFFE00000u) return 0;
    const unsigned version = (h >> 19) & 3;  // 0: 2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
    const unsigned layer = (h >> 17) & 3;    // 1: layer III
    const unsigned bitrateIndex = (h >> 12) & 15;
    const unsigned rateIndex = (h >> 10) & 3;
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    const bool mpeg1 = version == 3;
    const int kbps = kBitrates[mpeg1 ? 0 : 1][bitrateIndex];
    const int rate = kRates[mpeg1 ? 0 : (version == 2 ? 1 : 2)][rateIndex];
    const unsigned padding = (h >> 9) & 1;
    return static_cast<std::uint32_t>((mpeg1 ? 144 : 72) * kbps * 1000 / rate) + padding;
}

}  // namespace

// How much of the first frame is kept: enough for a Xing or Info header
// and the LAME header after it.
constexpr std::size_t kFirstBodyKept = 200;

void Mp3StreamCheck::Feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        // Whole frames and the tag are skipped at once, not byte by byte.
        if ((m_state == State::SkipFrame || m_state == State::SkipTag) && m_skip > 1) {
            const std::uint64_t step = std::min<std::uint64_t>(m_skip - 1, size - i);
            if (m_state == State::SkipFrame && m_frames == 1 && m_firstBody.size() < kFirstBodyKept) {
                m_firstBody.append(data + i, std::min<std::size_t>(
                                                 static_cast<std::size_t>(step),
                                                 kFirstBodyKept - m_firstBody.size()));
            }
            m_skip -= step;
            m_offset += step;
            i += static_cast<std::size_t>(step) - 1;
            continue;
        }
        FeedByte(static_cast<unsigned char>(data[i]));
    }
}

void Mp3StreamCheck::FeedByte(unsigned char byte) {
    ++m_offset;
    switch (m_state) {
        case State::SkipTag:
        case State::SkipFrame:
            if (--m_skip == 0) {
                m_state = State::FrameHeader;
                m_have = 0;
            }
            return;
        case State::Junk:
            if (m_junkHave < sizeof m_junk) m_junk[m_junkHave++] = byte;
            return;
        case State::TagOrFrame:
        case State::TagHeader:
        case State::FrameHeader:
            m_header[m_have++] = byte;
            if (m_state == State::TagOrFrame && m_have == 3) {
                m_state =
                    std::memcmp(m_header, "ID3", 3) == 0 ? State::TagHeader : State::FrameHeader;
            }
            if (m_state == State::TagHeader && m_have == 10) {
                // The tag's size: four 7-bit bytes, then its footer if flagged.
                const std::uint64_t size = (std::uint64_t{m_header[6]} << 21) |
                                           (std::uint64_t{m_header[7]} << 14) |
                                           (std::uint64_t{m_header[8]} << 7) | m_header[9];
                m_skip = size + ((m_header[5] & 0x10) != 0 ? 10 : 0);
                m_have = 0;
                m_state = m_skip == 0 ? State::FrameHeader : State::SkipTag;
            } else if (m_state == State::FrameHeader && m_have == 4) {
                EndHeader();
            }
            return;
    }
}

void Mp3StreamCheck::EndHeader() {
    const std::uint32_t h = Word(m_header);
    const std::uint32_t length = FrameLength(h);
    const std::uint32_t kind = (h & kSameBits) | ((h & kMonoBits) == kMonoBits ? 1u : 0u);
    if (length > 4 && (m_frames == 0 || kind == m_first)) {
        if (m_frames++ == 0) {
            m_first = kind;
            m_firstHeader = h;
        }
        m_skip = length - 4;
        m_state = State::SkipFrame;
        return;
    }
    // No frame of this stream: the end's ID3v1 tag, or what the file must
    // not hold. Kept to be judged at the end.
    if (m_problem.empty()) {
        m_problem = length == 0 ? "no MPEG audio layer III frame (junk, or a free-format frame)"
                                : "the sample rate or the channels change";
    }
    m_junkAt = m_offset - 4;
    std::memcpy(m_junk, m_header, 3);
    m_junkHave = 3;
    m_state = State::Junk;
}

std::string Mp3StreamCheck::Problem() const {
    if (m_frames == 0) return "no MPEG audio layer III frame";
    if (m_state == State::SkipFrame || m_state == State::SkipTag)
        return "the last frame is cut short";
    if (m_state == State::Junk) {
        const bool id3v1 = m_offset - m_junkAt == 128 && std::memcmp(m_junk, "TAG", 3) == 0;
        if (!id3v1) return m_problem + " at byte " + std::to_string(m_junkAt);
    }
    if (m_state == State::FrameHeader && m_have > 0) return "bytes after the last frame";
    return std::string();
}

namespace {

std::uint32_t Word(const std::string& bytes, std::size_t at) {
    return Word(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}

}  // namespace

std::optional<std::int64_t> Mp3StreamCheck::Milliseconds() const {
    if (m_frames == 0) return std::nullopt;
    const std::uint32_t h = m_firstHeader;
    const unsigned version = (h >> 19) & 3;
    const bool mpeg1 = version == 3;
    const bool mono = (h & kMonoBits) == kMonoBits;
    const int rate = kRates[mpeg1 ? 0 : (version == 2 ? 1 : 2)][(h >> 10) & 3];
    const std::int64_t samplesPerFrame = mpeg1 ? 1152 : 576;
    std::int64_t frames = static_cast<std::int64_t>(m_frames);
    std::int64_t trimmed = 0;  // the encoder's delay and padding
    // The Xing or Info header sits after the side information (and the
    // checksum, when the frame has one).
    const std::size_t at = (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17)) + ((h & 0x10000u) ? 0 : 2);
    const std::string& b = m_firstBody;
    if (b.size() >= at + 8 && (b.compare(at, 4, "Xing") == 0 || b.compare(at, 4, "Info") == 0)) {
        --frames;  // that frame holds no sound
        const std::uint32_t flags = Word(b, at + 4);
        std::size_t next = at + 8;
        if ((flags & 1) != 0 && b.size() >= next + 4) {
            frames = Word(b, next);
            next += 4;
        }
        next += ((flags & 2) != 0 ? 4 : 0) + ((flags & 4) != 0 ? 100 : 0) +
                ((flags & 8) != 0 ? 4 : 0);
        // The LAME header: 9 bytes of the encoder's name, then at byte 21
        // twelve bits of delay and twelve of padding.
        if (b.size() >= next + 24) {
            const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(b[next + i]); };
            const std::int64_t delay = (std::int64_t{byte(21)} << 4) | (byte(22) >> 4);
            const std::int64_t padding = (std::int64_t{byte(22) & 0x0F} << 8) | byte(23);
            trimmed = delay + padding;
        }
    }
    const std::int64_t samples = std::max<std::int64_t>(0, frames * samplesPerFrame - trimmed);
    return samples * 1000 / rate;
}

}  // namespace jobs
