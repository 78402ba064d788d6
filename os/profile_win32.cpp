// The system's ANSI code page on Windows, for profile files written by the
// system's own profile functions (and by earlier versions of this program).
#include "os/profile.h"
#include "os/win32_api.h"

namespace os {

namespace {

class AnsiCodePage : public LegacyCodePage {
public:
    std::string ToUtf8(std::string_view bytes) const override {
        if (bytes.empty()) return std::string();
        const int size = static_cast<int>(bytes.size());
        const int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
        if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), n);
        return win32::Narrow(wide);
    }
    std::optional<std::string> FromUtf8(std::string_view text) const override {
        const std::wstring wide = win32::Widen(text);
        if (wide.empty()) return std::string();
        const int size = static_cast<int>(wide.size());
        // No "best fit" look-alikes: a character the code page lacks is
        // reported, not replaced.
        BOOL lacking = FALSE;
        const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size,
                                            nullptr, 0, nullptr, &lacking);
        if (n <= 0 || lacking) return std::nullopt;
        std::string bytes(static_cast<std::size_t>(n), '\0');
        ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, bytes.data(), n,
                              nullptr, &lacking);
        if (lacking) return std::nullopt;
        return bytes;
    }
};

}  // namespace

const LegacyCodePage* SystemLegacyCodePage() {
    // A system whose ANSI code page is UTF-8 has no other one to read.
    if (::GetACP() == CP_UTF8) return nullptr;
    static const AnsiCodePage codePage;
    return &codePage;
}

}  // namespace os
