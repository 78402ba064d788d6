// The Windows program's entry point: the native window backend, then the
// application object's run.
#include "app/converter_app.h"
#include "fw/instance.h"
#include "fw/win32/win32_backend.h"
#include "os/files.h"
#include "os/win32_api.h"

#include <shellapi.h>

// The one application object of the program.
CConverterApp theApp;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // Libraries the program loads later come from the system's folder alone,
    // never from the program's folder or the current one.
    os::win32::LoadLibrariesFromSystemFolderOnly();
    // A name every session sees while any Tarnwick runs: setup and
    // uninstall wait for it to go, whoever runs the program.
    HANDLE running = os::win32::HoldRunningName(kTarnwick.id);
    fw::win32::Win32Backend backend(instance, kTarnwick);
    // The files to open, as "Open with" and the command line give them,
    // named from this start's own folder.
    std::vector<std::string> files;
    int count = 0;
    if (wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) files.push_back(os::AbsolutePath(os::win32::Narrow(args[i])));
        ::LocalFree(args);
    }
    // A window of this session that takes them makes this start's own
    // window needless.
    int status = 0;
    if (!fw::GetInstanceChannel().ClaimOrHandOver(files, HandOverText(files.size()))) {
        theApp.m_commandLineFiles = files;
        status = fw::AfxWinMain();
    }
    if (running != nullptr) ::CloseHandle(running);
    return status;
}
