// The Windows program's entry point: the native window backend, then the
// application object's run.
#include "app/converter_app.h"
#include "fw/win32/win32_backend.h"
#include "fw/win32/win32_api.h"

#include <shellapi.h>

// The one application object of the program.
CConverterApp theApp;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // Libraries the program loads later come from the system's folder alone,
    // never from the program's folder or the current one.
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    fw::win32::Win32Backend backend(instance);
    // The files to open, as "Open with" and the command line give them.
    int count = 0;
    if (wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) theApp.m_commandLineFiles.push_back(fw::win32::Narrow(args[i]));
        ::LocalFree(args);
    }
    return fw::AfxWinMain();
}
