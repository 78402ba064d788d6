// What the fuzz targets share: a check that ends the run with a message (so
// libFuzzer keeps the input that broke it), and input-derived choices that
// leave the input itself whole, so a seed file stays readable text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// What a target chose from its input, printed when a check fails.
inline std::string& Context() {
    static std::string context;
    return context;
}

// Text with every byte that is not printable ASCII as \xNN.
inline std::string Shown(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && c != '\\' && c != '"') {
            out.push_back(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out + "\"";
}

inline void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "property broken: %s\n%s\n", what, Context().c_str());
        std::abort();
    }
}

// The text's pieces between separators (an empty one where two meet or
// at an end), at most `most` of them.
inline std::vector<std::string> Pieces(std::string_view text, char separator, std::size_t most) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at <= text.size() && pieces.size() < most;) {
        std::size_t end = text.find(separator, at);
        if (end == std::string_view::npos) end = text.size();
        pieces.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return pieces;
}

// A small generator seeded by the input's own bytes (FNV-1a), so that each
// input is always cut the same way and a mutation explores other cuts.
class Cuts {
public:
    explicit Cuts(std::string_view input) {
        for (const char c : input)
            m_state = (m_state ^ static_cast<unsigned char>(c)) * 1099511628211u;
    }
    // A length from 1 to most.
    std::size_t Next(std::size_t most) {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        // Short pieces as often as long ones: a line or a marker cut anywhere.
        const std::size_t limit = (m_state & 1) != 0 ? most : (most < 8 ? most : 8);
        return 1 + static_cast<std::size_t>((m_state >> 1) % limit);
    }

private:
    std::uint64_t m_state = 14695981039346656037u;
};

}  // namespace fuzz
