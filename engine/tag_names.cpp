// TagNames: the source's tag names from the encoder's metadata text, one
// character at a time, so that a chunk may end anywhere (inside an escape
// too).
#include "engine/tag_names.h"

namespace engine {

namespace {

constexpr std::string_view kHeader = ";FFMETADATA1";

}  // namespace

void TagNames::Append(std::string_view chunk) {
    for (const char c : chunk) {
        switch (m_part) {
            case Part::Header:
                if (c == '\n') {
                    // A header written with CR LF (a text-mode stream) too.
                    if (!m_header.empty() && m_header.back() == '\r') m_header.pop_back();
                    m_part = m_header == kHeader ? Part::LineStart : Part::Done;
                    if (m_part == Part::Done) m_whole = false;
                } else if (m_header.size() <= kHeader.size()) {
                    m_header.push_back(c);
                }
                break;
            case Part::LineStart:
                if (c == ';' || c == '#') {
                    m_part = Part::Comment;
                } else if (c == '[') {
                    m_part = Part::Done;  // chapters and the like: not the file's own tags
                } else if (c != '\n') {
                    m_part = Part::Name;
                    m_name.clear();
                    m_escaped = false;
                    if (c == '\\') {
                        m_escaped = true;
                    } else if (c == '=') {
                        EndLine();  // a name that is empty: kept, it is one
                        m_part = Part::Value;
                    } else {
                        m_name.push_back(c);
                    }
                }
                break;
            case Part::Name:
                if (m_escaped) {
                    m_escaped = false;
                    if (m_name.size() < kMaxName + 1) m_name.push_back(c);
                } else if (c == '\\') {
                    m_escaped = true;
                } else if (c == '=') {
                    EndLine();
                    m_part = Part::Value;
                } else if (c == '\n') {
                    m_part = Part::LineStart;  // a line that is no tag
                } else if (m_name.size() < kMaxName + 1) {
                    m_name.push_back(c);
                }
                break;
            case Part::Value:
                if (m_escaped) {
                    m_escaped = false;
                } else if (c == '\\') {
                    m_escaped = true;
                } else if (c == '\n') {
                    m_part = Part::LineStart;
                }
                break;
            case Part::Comment:
                if (c == '\n') m_part = Part::LineStart;
                break;
            case Part::Done:
                return;
        }
    }
}

void TagNames::EndLine() {
    if (m_name.size() > kMaxName || m_names.size() >= kMaxNames) {
        m_whole = false;
        return;
    }
    m_names.push_back(m_name);
}

std::optional<std::vector<std::string>> TagNames::Names() const {
    if (!m_whole || m_part == Part::Header) return std::nullopt;
    return m_names;
}

}  // namespace engine
