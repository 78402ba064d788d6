// The window-system backend in use, and the file filters of its open-file dialog.
#include "fw/backend.h"

#include <atomic>

namespace fw {

namespace {

std::atomic<Backend*> g_backend{nullptr};

}  // namespace

Backend& GetBackend() { return *g_backend.load(); }

bool HasBackend() { return g_backend.load() != nullptr; }

void SetBackend(Backend* backend) { g_backend.store(backend); }

// "A|*.a|B|*.b||" splits into A, *.a, B, *.b and two empty parts; the pairs (A, *.a) and (B, *.b)
// are kept. A last label without patterns is dropped, and an empty text gives no filters.
std::vector<FileFilter> ParseFilterText(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t bar = text.find('|', pos);
        const std::size_t end = bar == std::string::npos ? text.size() : bar;
        parts.push_back(text.substr(pos, end - pos));
        if (bar == std::string::npos) break;
        pos = bar + 1;
    }
    std::vector<FileFilter> filters;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;  // "||" ends the list
        filters.push_back({parts[i], parts[i + 1]});
    }
    return filters;
}

}  // namespace fw
