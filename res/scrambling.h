// How the program keeps what it ships scrambled (the encoder file, the
// maker's address): each byte multiplied by 19, modulo 256; multiplying by 27
// undoes it, since 19 × 27 = 513 ≡ 1 (mod 256). The one statement of the
// rule, for the scrambler tool, start-up and the site address.
#pragma once

namespace res {

inline constexpr int kScrambleFactor = 19;
inline constexpr int kUnscrambleFactor = 27;
static_assert(kScrambleFactor * kUnscrambleFactor % 256 == 1, "the two factors undo each other");

constexpr unsigned char ScrambleByte(unsigned char b) {
    return static_cast<unsigned char>((b * kScrambleFactor) & 0xFF);
}

constexpr unsigned char UnscrambledByte(unsigned char b) {
    return static_cast<unsigned char>((b * kUnscrambleFactor) & 0xFF);
}

}  // namespace res
