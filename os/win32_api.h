// The Windows API for the framework's and the runner's Windows files, with
// the few macros that would rename our own functions taken back, and the
// conversions between our UTF-8 strings and the system's UTF-16 ones. Every
// call into the system uses its wide-character (W) form, so that no file name
// outside the system's code page is lost.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#undef CreateDirectory
#undef DeleteFile
#undef MessageBox
#undef PostMessage
#undef SendMessage
#undef SetTimer
#undef KillTimer
#undef GetCurrentDirectory

#include <optional>
#include <string>
#include <string_view>

namespace os::win32 {

// UTF-8 to UTF-16; bytes that are not UTF-8 become U+FFFD.
std::wstring Widen(std::string_view text);
// UTF-16 to UTF-8; lone surrogates become U+FFFD.
std::string Narrow(std::wstring_view text);

// The security identifier of the user a process runs as, as text
// ("S-1-5-21-…"); empty when it cannot be read. The current user's, kept.
std::wstring UserSidOf(HANDLE process);
std::wstring CurrentUserSid();

// The name every running copy of the program `id` ("org.example.Program")
// holds, of any user in any session, for its setup and uninstall to wait
// on ("Global\\org.example.Program.Running"); and its object's security:
// every interactive user (and the system) may open it to wait on it,
// nobody (its creator included) may change it or its security, and
// processes of any integrity level may open it.
std::wstring RunningName(std::string_view id);
inline constexpr wchar_t kRunningNameSecurity[] =
    L"D:P(A;;0x00100000;;;IU)(A;;0x00100000;;;SY)(A;;0x00100000;;;OW)S:(ML;;NW;;;LW)";
// Holds that name (creates it, or opens another user's for waiting alone);
// nullptr when the system refused.
HANDLE HoldRunningName(std::string_view id);

// The integrity level of this process's token (its mandatory label's last
// part: 0x2000 medium, 0x3000 high), 0 when it cannot be read.
DWORD CurrentIntegrityLevel();

// The path made absolute against the current folder, its "." and ".."
// resolved and "/" made "\\"; nothing when the system cannot.
std::optional<std::wstring> FullPath(const std::wstring& path);

// A UTF-8 path as the UTF-16 path the file calls take: the extended-length
// form once it is too long for the plain one (see os::SystemPathForm).
std::wstring SystemPath(std::string_view path);

// True when a folder's owner and access list make it private: the owner is
// the user (or the system, the administrators) and no entry of the list,
// of any allowing kind, lets anyone else add, remove or change files.
bool IsPrivateSecurity(PSID owner, const ACL* dacl);

// From now on, libraries loaded by name (by the program or by the system's
// libraries on its behalf) come from the system folder alone, never from
// the program's folder (a copy run from Downloads lies beside whatever else
// was downloaded) or the current one. False when the system refused.
bool LoadLibrariesFromSystemFolderOnly();

// The system's text for an error code, without the line end.
std::string ErrorText(DWORD code);

// A problem with a path, worded as os::DescribeProblem does, with the
// system's text for the error.
std::string DescribeProblem(const std::string& path, DWORD error);

}  // namespace os::win32
