// The common controls library, loaded when the backend first needs it
// rather than imported. An imported library is loaded before the
// program's first line runs, together with what it loads in turn (the
// theme library among them), while libraries are still looked for in the
// program's own folder first: a stray library of that name beside the
// program (a Downloads folder holds anything) would be loaded into it.
// Loaded later, it comes after the start-up rule that keeps every load to
// the system's folder; the program's manifest still picks its version 6.
#include "fw/win32/win32_internal.h"

namespace fw::win32::comctl {

namespace {

HMODULE Library() {
    static const HMODULE module = ::LoadLibraryW(L"comctl32.dll");
    return module;
}

template <class Function>
Function Find(const char* name) {
    const HMODULE module = Library();
    return module != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)))
                             : nullptr;
}

}  // namespace

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
    using Fn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    static const Fn fn = Find<Fn>("InitCommonControlsEx");
    return fn != nullptr ? fn(icc) : FALSE;
}

BOOL SetWindowSubclass(::HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data) {
    using Fn = BOOL(WINAPI*)(::HWND, SUBCLASSPROC, UINT_PTR, DWORD_PTR);
    static const Fn fn = Find<Fn>("SetWindowSubclass");
    return fn != nullptr ? fn(window, proc, id, data) : FALSE;
}

BOOL RemoveWindowSubclass(::HWND window, SUBCLASSPROC proc, UINT_PTR id) {
    using Fn = BOOL(WINAPI*)(::HWND, SUBCLASSPROC, UINT_PTR);
    static const Fn fn = Find<Fn>("RemoveWindowSubclass");
    return fn != nullptr ? fn(window, proc, id) : FALSE;
}

LRESULT DefSubclassProc(::HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    using Fn = LRESULT(WINAPI*)(::HWND, UINT, WPARAM, LPARAM);
    static const Fn fn = Find<Fn>("DefSubclassProc");
    // Only a subclassed window calls it, and only once the library is there.
    return fn != nullptr ? fn(window, message, wParam, lParam) : ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace fw::win32::comctl
