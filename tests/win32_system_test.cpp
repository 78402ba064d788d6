// The Win32 program and the system around it: the open-file dialog's buffer,
// what Windows reads from the built program file, where libraries load from
// once the backend is made, the thread's COM left as found, and folders
// past MAX_PATH opened by the shell.
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <set>

#include "tests/main_window_design.h"
#include "tests/win32_window_fixture.h"
#include "ui/link_colours.h"
// After the fixture, which brings the system's headers in their order.
#include "fw/win32/win32_internal.h"

#include <aclapi.h>
#include <sddl.h>

using namespace win32test;

// More files chosen than the dialog's buffer holds: the system fails with
// FNERR_BUFFERTOOSMALL and names the size it needs in the buffer's first two
// bytes. The dialog is shown again with that room, not taken for Cancel.
TEST(Win32OpenFileDialog, TooManyFilesForTheBufferAreAskedForAgainWithRoom) {
    const std::wstring many = [] {
        std::wstring s = L"C:\\clips";
        s.push_back(L'\0');
        for (int i = 0; i < 5000; ++i) {
            s += L"clip number " + std::to_wstring(i) + L".flv";
            s.push_back(L'\0');
        }
        return s;  // ends with the list's second NUL once copied into a zeroed buffer
    }();
    int shown = 0;
    DWORD lastError = 0;
    std::vector<DWORD> sizesOffered;
    OPENFILENAMEW ofn{};
    const auto files = fw::win32::RunOpenFileDialog(
        ofn,
        [&](OPENFILENAMEW& o) {
            ++shown;
            sizesOffered.push_back(o.nMaxFile);
            EXPECT_EQ(o.lpstrFile[0], L'\0');  // no name proposed
            if (o.nMaxFile < many.size() + 1) {
                o.lpstrFile[0] =
                    static_cast<wchar_t>(std::min<std::size_t>(many.size() + 1, 0xFFFF));
                lastError = FNERR_BUFFERTOOSMALL;
                return false;
            }
            std::copy(many.begin(), many.end(), o.lpstrFile);
            return true;
        },
        [&] { return lastError; });
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(files->size(), 5000u);
    EXPECT_EQ(files->front(), L"C:\\clips\\clip number 0.flv");
    EXPECT_EQ(files->back(), L"C:\\clips\\clip number 4999.flv");
    EXPECT_GE(shown, 2);
    EXPECT_GT(sizesOffered.back(), sizesOffered.front());

    // Cancel, and any other failure, is nothing chosen, at once.
    for (DWORD error : {DWORD{0}, DWORD{CDERR_MEMALLOCFAILURE}}) {
        int calls = 0;
        OPENFILENAMEW o{};
        EXPECT_FALSE(fw::win32::RunOpenFileDialog(
                         o,
                         [&](OPENFILENAMEW&) {
                             ++calls;
                             return false;
                         },
                         [&] { return error; })
                         .has_value());
        EXPECT_EQ(calls, 1);
    }
}

// The built program itself, as Windows reads it: the manifest (scale
// awareness, long paths, the systems it is made for, common controls 6),
// the dialogs' font, and the PE header's mark for Remote Desktop.
TEST(Win32Program, WhatWindowsReadsFromTheBuiltProgram) {
    const std::wstring program = Widen(SHIPPED_PROGRAM_PATH);
    const HMODULE module = ::LoadLibraryExW(
        program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    const auto resource = [&](LPCWSTR type, int id) {
        const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), type);
        if (found == nullptr) return std::string();
        const HGLOBAL loaded = ::LoadResource(module, found);
        return std::string(static_cast<const char*>(::LockResource(loaded)),
                           ::SizeofResource(module, found));
    };
    const std::string manifest = resource(MAKEINTRESOURCEW(24), 1);
    for (const char* want :
         {"<dpiAwareness "
          "xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2",
          "<dpiAware "
          "xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>",
          "<longPathAware "
          "xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>",
          "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
          "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
          "level=\"asInvoker\""}) {
        EXPECT_NE(manifest.find(want), std::string::npos) << want;
    }
    // DLGTEMPLATEEX: version 1, signature 0xFFFF, help ID, extended style,
    // style, control count, position and size, then menu, class and caption
    // (each a string or an ordinal), then the font's size, weight, italic,
    // character set and name.
    for (int id : {res::IDD_ABOUTBOX, res::IDD_CONVERTER}) {
        const std::string t = resource(RT_DIALOG, id);
        ASSERT_GT(t.size(), 26u);
        DWORD style = 0;
        std::memcpy(&style, t.data() + 12, 4);
        EXPECT_EQ(style & DS_SHELLFONT, static_cast<DWORD>(DS_SHELLFONT)) << id;
        const auto* words = reinterpret_cast<const wchar_t*>(t.data() + 26);
        const auto skip = [&](const wchar_t* p) {
            return *p == 0xFFFF ? p + 2 : p + std::wcslen(p) + 1;
        };
        const wchar_t* font = skip(skip(skip(words))) + 3;  // past size, weight, italic + charset
        EXPECT_EQ(Narrow(font), "MS Shell Dlg") << id;
    }
    ::FreeLibrary(module);

    // The PE header: a program of the GUI subsystem, aware of Remote Desktop.
    const std::string image = testutil::ReadFile(SHIPPED_PROGRAM_PATH);
    ASSERT_GT(image.size(), 0x400u);
    LONG peOffset = 0;
    std::memcpy(&peOffset, image.data() + 0x3C, 4);
    IMAGE_NT_HEADERS64 nt{};
    std::memcpy(&nt, image.data() + peOffset, sizeof nt);
    EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_NE(nt.OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE,
              0);
    EXPECT_NE(nt.OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT, 0);

    // The libraries it imports, which the system loads before the program's
    // first line (and so before its rule that libraries come from the
    // system's folder alone): only the system's known libraries, which
    // Windows takes from its own folder together with what they load. Any
    // other (the common controls library, say) would be looked for in the
    // program's folder first, and what it loads in turn with it. Wine keeps
    // no such list, so this is read from the program, not watched at run time.
    const auto at = [&](DWORD rva) -> std::size_t {
        const auto* section = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
            image.data() + peOffset + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
            nt.FileHeader.SizeOfOptionalHeader);
        for (int i = 0; i < nt.FileHeader.NumberOfSections; ++i, ++section) {
            if (rva >= section->VirtualAddress && rva < section->VirtualAddress + section->Misc.VirtualSize) {
                return rva - section->VirtualAddress + section->PointerToRawData;
            }
        }
        return image.size();
    };
    const std::set<std::string> known = {"advapi32.dll", "comdlg32.dll", "gdi32.dll", "kernel32.dll",
                                         "msvcrt.dll",   "ole32.dll",    "shell32.dll", "user32.dll",
                                         "oleaut32.dll", "shlwapi.dll",  "shcore.dll",  "imm32.dll",
                                         "combase.dll",  "rpcrt4.dll",   "sechost.dll", "ws2_32.dll"};
    const DWORD imports = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    std::vector<std::string> names;
    for (std::size_t d = at(imports); d + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= image.size();
         d += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR descriptor{};
        std::memcpy(&descriptor, image.data() + d, sizeof descriptor);
        if (descriptor.Name == 0) break;
        std::string name(image.c_str() + std::min(at(descriptor.Name), image.size()));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        names.push_back(name);
        EXPECT_TRUE(known.count(name)) << name << " is imported but is none of the system's known libraries";
    }
    EXPECT_GE(names.size(), 5u) << "the import table was not read";
}

// From the backend's first step on (before it starts COM, loads the common
// controls or makes a window, each of which loads libraries), a library
// loaded by name comes from the system's folder alone: one of that name
// beside the program is never tried, whatever the program did before making
// the backend. Wine's own libraries come from its system folder whatever the
// rule, so the rule in force is read at each step by loading a library that
// lies beside the program alone.
TEST(Win32Backend, NoLibraryComesFromTheProgramsFolderOnceTheBackendIsMade) {
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const std::filesystem::path junk =
        std::filesystem::path(self).parent_path() / L"tarnwick_junk_backend_probe.dll";
    std::filesystem::copy_file(JUNK_LIBRARY_PATH, junk, std::filesystem::copy_options::overwrite_existing);
    // (Not in the scratch folder: making that makes the backend.)
    const std::string marker = Narrow((std::filesystem::temp_directory_path() /
                                       (L"tarnwick-junk-tried-" + std::to_wstring(::GetCurrentProcessId())))
                                          .wstring());
    std::filesystem::remove(std::filesystem::u8path(marker));
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TARNWICK_JUNK_MARKER", Widen(marker).c_str()));
    const auto triedNow = [&] {
        const HMODULE module = ::LoadLibraryW(L"tarnwick_junk_backend_probe.dll");
        const DWORD error = ::GetLastError();
        if (module != nullptr) ::FreeLibrary(module);
        const bool tried = module != nullptr || error != DWORD{ERROR_MOD_NOT_FOUND} || testutil::Exists(marker);
        std::filesystem::remove(std::filesystem::u8path(marker));
        return tried;
    };
    std::vector<std::string> steps, triedAt;
    fw::win32::BackendStepWatchForTesting() = [&](const char* step) {
        steps.push_back(step);
        if (triedNow()) triedAt.push_back(step);
    };
    Backend();
    fw::win32::BackendStepWatchForTesting() = nullptr;
    EXPECT_EQ(steps, (std::vector<std::string>{"COM", "common controls", "first window"}))
        << "the backend was made before the test";
    EXPECT_EQ(triedAt, std::vector<std::string>{}) << "the library beside the program was tried";
    EXPECT_FALSE(triedNow()) << "the library beside the program was tried once the backend was made";
    ::SetEnvironmentVariableW(L"TARNWICK_JUNK_MARKER", nullptr);
    std::error_code ignored;
    std::filesystem::remove(junk, ignored);
}

// COM on the window's thread as the program found it: each successful
// CoInitializeEx (S_FALSE too) is matched by one CoUninitialize, a failed
// one (the thread is in the other kind of apartment) by none, and the
// accessibility annotation object is let go of before COM ends.
TEST(Win32Com, TheBackendLeavesTheThreadsComAsItFoundIt) {
    struct Case {
        const char* name;
        bool before;
        DWORD model;
        HRESULT afterwards;  // CoInitializeEx in the same model, after the backend
    } cases[] = {
        {"no COM before", false, COINIT_APARTMENTTHREADED, S_OK},
        {"a single-threaded apartment before", true, COINIT_APARTMENTTHREADED, S_FALSE},
        {"the multithreaded apartment before", true, COINIT_MULTITHREADED, S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::thread([&] {
            if (c.before) {
                ASSERT_EQ(::CoInitializeEx(nullptr, c.model), S_OK);
            }
            {
                fw::win32::Win32Backend backend(::GetModuleHandleW(nullptr), kTarnwick);
                // A row described to screen readers: the annotation object is made.
                const ::HWND list = ::CreateWindowExW(0, L"SysListView32", L"", WS_POPUP, 0, 0, 10,
                                                      10, nullptr, nullptr, nullptr, nullptr);
                ASSERT_NE(list, nullptr);
                const fw::win32::DescriptionSink system = fw::win32::SetDescriptionSink(nullptr);
                const std::wstring note = L"broken frame";
                system(list, 1, &note);
                system(list, 1, nullptr);
                ::DestroyWindow(list);
            }
            EXPECT_FALSE(fw::win32::ReleaseAnnotationObject()) << "still held after COM ended";
            const HRESULT again = ::CoInitializeEx(nullptr, c.model);
            EXPECT_EQ(again, c.afterwards);
            if (SUCCEEDED(again)) ::CoUninitialize();
            if (c.before) ::CoUninitialize();
        }).join();
    }
}

// "Open the output folder" with a folder of MAX_PATH characters or more,
// which the shell does not take: the folder's short form goes instead (the
// same folder); a folder that cannot be opened is reported, not taken for
// opened.
TEST(Win32Shell, AFolderPastMaxPathIsOpenedByAFormTheShellTakes) {
    std::string folder = Root() / "out";
    for (int i = 0; folder.size() < 320; ++i) folder += "\\a rather long folder name " + std::to_string(i);
    ASSERT_TRUE(std::filesystem::create_directories(L"\\\\?\\" + Widen(folder)));
    const auto form = fw::win32::ShellFolderForm(folder + "\\");
    ASSERT_TRUE(form.has_value());
    EXPECT_LT(form->size(), std::size_t{MAX_PATH}) << Narrow(*form);
    // The same folder: the same file on the same volume.
    const auto identity = [](const std::wstring& path) {
        const HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        BY_HANDLE_FILE_INFORMATION info{};
        const bool got = h != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(h, &info);
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
        return got ? std::to_string(info.dwVolumeSerialNumber) + ":" +
                         std::to_string(info.nFileIndexHigh) + ":" + std::to_string(info.nFileIndexLow)
                   : std::string("none");
    };
    EXPECT_NE(identity(*form), "none");
    EXPECT_EQ(identity(*form), identity(L"\\\\?\\" + Widen(folder)));
    EXPECT_EQ(fw::win32::ShellFolderForm("C:\\Mp3 Output\\"), std::wstring(L"C:\\Mp3 Output\\"));
    EXPECT_FALSE(fw::win32::ShellFolderForm(folder + "\\not there\\").has_value());

    // At the edge: 259 characters go as they are, 260 (MAX_PATH, with no
    // room for the end) no longer do.
    for (const std::size_t length : {std::size_t{MAX_PATH} - 1, std::size_t{MAX_PATH}}) {
        SCOPED_TRACE(length);
        std::string edge = Root() / ("edge" + std::to_string(length));
        while (edge.size() + 51 < length) edge += "\\" + std::string(50, 'e');
        edge += "\\" + std::string(length - edge.size() - 1, 'f');
        ASSERT_EQ(edge.size(), length);
        ASSERT_TRUE(std::filesystem::create_directories(L"\\\\?\\" + Widen(edge)));
        const auto edgeForm = fw::win32::ShellFolderForm(edge);
        ASSERT_TRUE(edgeForm.has_value());
        if (length < MAX_PATH) {
            EXPECT_EQ(*edgeForm, Widen(edge));
        } else {
            EXPECT_LT(edgeForm->size(), std::size_t{MAX_PATH}) << Narrow(*edgeForm);
            EXPECT_EQ(identity(*edgeForm), identity(L"\\\\?\\" + Widen(edge)));
        }
    }
    // Past the edge the folder is looked up by its extended form: Windows
    // refuses the plain one there (Wine does not), as this look-up does.
    const auto windowsLookup = [](const wchar_t* path, wchar_t* buffer, DWORD size) -> DWORD {
        if (std::wcslen(path) >= MAX_PATH && std::wcsncmp(path, L"\\\\?\\", 4) != 0) {
            ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        return ::GetShortPathNameW(path, buffer, size);
    };
    const auto strictForm = fw::win32::ShellFolderForm(folder + "\\", windowsLookup);
    ASSERT_TRUE(strictForm.has_value()) << "looked up by its plain form";
    EXPECT_EQ(identity(*strictForm), identity(L"\\\\?\\" + Widen(folder)));
    // The open action, too, asks whether the target is a folder by the
    // extended form there: looked up by the plain one, a folder this long
    // would not be seen as one on Windows, and the shell would be given the
    // plain path it refuses.
    const auto windowsAttributes = [](const wchar_t* path) -> DWORD {
        if (std::wcslen(path) >= MAX_PATH && std::wcsncmp(path, L"\\\\?\\", 4) != 0) {
            ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return INVALID_FILE_ATTRIBUTES;
        }
        return ::GetFileAttributesW(path);
    };
    const fw::win32::ShellTarget shell = fw::win32::ShellTargetFor(folder + "\\", windowsAttributes, windowsLookup);
    EXPECT_FALSE(shell.byItem);
    EXPECT_LT(shell.path.size(), std::size_t{MAX_PATH}) << "not its short form: " << Narrow(shell.path);
    EXPECT_EQ(identity(shell.path), identity(L"\\\\?\\" + Widen(folder)));
    // Without a short form (a volume that keeps none): the shell's own
    // item, parsed from the extended path.
    const auto noShortNames = [](const wchar_t*, wchar_t*, DWORD) -> DWORD { return 0; };
    const fw::win32::ShellTarget item = fw::win32::ShellTargetFor(folder + "\\", windowsAttributes, noShortNames);
    EXPECT_TRUE(item.byItem);
    EXPECT_EQ(item.path, L"\\\\?\\" + Widen(folder) + L"\\");
    // A file and a short folder go as they are.
    const auto shortFolder = fw::win32::ShellTargetFor(Root() / "out", windowsAttributes, windowsLookup);
    EXPECT_EQ(shortFolder.path, Widen(Root() / "out"));
    EXPECT_FALSE(shortFolder.byItem);

    // The system's open action (not the tests' recording one) reports what
    // it could not open.
    fw::win32::Win32Backend& system = Backend();
    EXPECT_FALSE(system.Win32Backend::OpenDocument(folder + "\\not there\\"));
    EXPECT_FALSE(system.Win32Backend::OpenDocument(Root() / "no such folder\\"));
}
