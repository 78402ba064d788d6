// The Windows backend's common dialogs and shell: message boxes, the
// open-file dialog, the folder chooser, and the shell's open action.
#include "fw/win32/win32_internal.h"

#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>

namespace fw::win32 {

namespace {

BOOL CALLBACK CancelCommonDialog(::HWND h, LPARAM) {
    wchar_t cls[16] = {};
    ::GetClassNameW(h, cls, 16);
    // Message boxes, the file dialog and the folder chooser are dialogs of
    // the system's dialog class; the program's own dialogs end by EndDialog.
    if (std::wstring(cls) == L"#32770" && !IsOwnDialog(h) && ::IsWindowVisible(h)) {
        ::EndDialog(h, IDCANCEL);
    }
    return TRUE;
}

}  // namespace

int Win32Backend::MessageBox(CWnd* owner, const std::string& text, const std::string& caption,
                             UINT type) {
    const int answer = ::MessageBoxW(WindowOfWnd(owner), Widen(text).c_str(), Widen(caption).c_str(),
                                     type | MB_SETFOREGROUND);
    if ((type & MB_TYPEMASK) != MB_YESNO) return IDOK;
    return answer == IDYES ? IDYES : IDNO;  // closed without an answer: No
}

void Win32Backend::CloseCommonDialogs() {
    ::EnumThreadWindows(::GetCurrentThreadId(), CancelCommonDialog, 0);
}

std::optional<std::vector<std::string>> Win32Backend::GetOpenFileNames(CWnd* owner,
                                                                       const std::string& filters) {
    // "label\0patterns\0...\0\0"
    std::wstring filter;
    for (const FileFilter& f : ParseFilterText(filters)) {
        filter += Widen(f.label);
        filter.push_back(L'\0');
        filter += Widen(f.patterns);
        filter.push_back(L'\0');
    }
    filter.push_back(L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = WindowOfWnd(owner);
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    const auto chosen = RunOpenFileDialog(
        ofn, [](OPENFILENAMEW& o) { return ::GetOpenFileNameW(&o) != 0; },
        [] { return ::CommDlgExtendedError(); });
    if (!chosen) return std::nullopt;
    std::vector<std::string> files;
    for (const std::wstring& f : *chosen) files.push_back(Narrow(f));
    return files;
}

std::optional<std::vector<std::wstring>> RunOpenFileDialog(
    OPENFILENAMEW& ofn, const std::function<bool(OPENFILENAMEW&)>& show,
    const std::function<DWORD()>& error) {
    // Room for many files at once; more is given when the dialog asks.
    constexpr std::size_t kLargest = std::size_t{1} << 24;
    std::wstring buffer(std::size_t{1} << 16, L'\0');
    for (;;) {
        std::fill(buffer.begin(), buffer.end(), L'\0');  // no file name proposed
        ofn.lpstrFile = buffer.data();
        ofn.nMaxFile = static_cast<DWORD>(buffer.size());
        if (show(ofn)) break;
        // More files were chosen than the buffer holds: its first two bytes
        // say how many characters it needs (as far as they can count); the
        // dialog is shown again with room for them, not taken for Cancel.
        if (error() != FNERR_BUFFERTOOSMALL || buffer.size() >= kLargest) return std::nullopt;
        const std::size_t needed = static_cast<std::uint16_t>(buffer[0]);
        buffer.assign(std::min(kLargest, std::max(needed + 2, buffer.size() * 2)), L'\0');
    }
    // One file: its full path. Several: the folder, then each name, each
    // ended by a NUL, the list by a second one.
    std::vector<std::wstring> parts;
    for (const wchar_t* p = buffer.c_str(); *p != L'\0'; p += parts.back().size() + 1) {
        parts.emplace_back(p);
    }
    std::vector<std::wstring> files;
    if (parts.size() == 1) {
        files.push_back(parts[0]);
    } else {
        std::wstring folder = parts[0];
        if (!folder.empty() && folder.back() != L'\\') folder.push_back(L'\\');
        for (std::size_t i = 1; i < parts.size(); ++i) files.push_back(folder + parts[i]);
    }
    return files;
}

std::optional<std::string> Win32Backend::BrowseForFolder(CWnd* owner, const std::string& title) {
    const std::wstring wtitle = Widen(title);
    BROWSEINFOW bi{};
    bi.hwndOwner = WindowOfWnd(owner);
    bi.lpszTitle = wtitle.c_str();
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&bi);
    if (chosen == nullptr) return std::nullopt;
    std::wstring path(32768, L'\0');
    const bool ok = ::SHGetPathFromIDListEx(chosen, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT);
    ::CoTaskMemFree(chosen);
    if (!ok) return std::nullopt;
    path.resize(std::wcslen(path.c_str()));
    return Narrow(path);
}

std::optional<std::wstring> ShellFolderForm(const std::string& folder, const ShortPathLookup& shortPath) {
    const std::wstring plain = Widen(folder);
    if (plain.size() < MAX_PATH) return plain;
    // Its short (8.3) form, where the volume keeps short names, looked up by
    // the extended form: Windows refuses the plain one at this length.
    const std::wstring extended = SystemPath(folder);
    const DWORD n = shortPath(extended.c_str(), nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring shortForm(n, L'\0');
    const DWORD got = shortPath(extended.c_str(), shortForm.data(), n);
    if (got == 0 || got >= n) return std::nullopt;
    shortForm.resize(got);
    if (shortForm.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        shortForm = L"\\\\" + shortForm.substr(8);
    } else if (shortForm.rfind(L"\\\\?\\", 0) == 0) {
        shortForm.erase(0, 4);
    }
    if (shortForm.size() >= MAX_PATH) return std::nullopt;
    return shortForm;
}

ShellTarget ShellTargetFor(const std::string& target, const AttributesLookup& attributes,
                           const ShortPathLookup& shortPath) {
    const std::wstring system = SystemPath(target);
    const DWORD found = attributes(system.c_str());
    const bool folder = found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder) {
        if (const std::optional<std::wstring> form = ShellFolderForm(target, shortPath)) return {*form, false};
        return {system, true};
    }
    return {Widen(target), false};
}

bool Win32Backend::OpenDocument(const std::string& target) {
    // The shell takes no path of MAX_PATH characters or more: a folder that
    // long is opened by its short form, else through the shell's own item
    // for it; where neither can be had, false (the caller tells the user).
    const ShellTarget shell = ShellTargetFor(target);
    PIDLIST_ABSOLUTE item = nullptr;
    if (shell.byItem && FAILED(::SHParseDisplayName(shell.path.c_str(), nullptr, &item, 0, nullptr))) return false;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI | (item != nullptr ? SEE_MASK_IDLIST : 0);
    info.lpVerb = L"open";
    info.lpFile = item != nullptr ? nullptr : shell.path.c_str();
    info.lpIDList = item;
    info.nShow = SW_SHOWNORMAL;
    const bool opened = ::ShellExecuteExW(&info) != FALSE;
    if (item != nullptr) ::CoTaskMemFree(item);
    return opened;
}

}  // namespace fw::win32
