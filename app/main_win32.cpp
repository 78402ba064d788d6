// The Windows program's entry point: the native window backend, then the
// application object's run.
#include "app/converter_app.h"
#include "fw/win32/win32_backend.h"
#include "fw/win32/win32_api.h"

// The one application object of the program.
CConverterApp theApp;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    fw::win32::Win32Backend backend(instance);
    return fw::AfxWinMain();
}
