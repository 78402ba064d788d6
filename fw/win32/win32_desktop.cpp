// The desktop's services on Windows: the run's progress on the program's
// taskbar button (ITaskbarList3: normal, the paused state once a row's MP3
// fell short, the error state once a row failed,
// the busy state while files are measured), the taskbar button flashing
// until the window comes to the front when a run ends behind the user's
// back, and the system kept from sleeping during a run
// (SetThreadExecutionState, which the system drops when the program ends).
// The system's calls go through a seam that tests can replace.
#include "fw/win32/win32_internal.h"
// After the framework's headers, which bring the system's in their order.
#include <shobjidl.h>

#include <algorithm>

namespace fw::win32 {

namespace {

// CLSID_TaskbarList and IID_ITaskbarList3, written out: the import libraries
// do not all define them.
const GUID kTaskbarList = {
    0x56fdf344, 0xfd6d, 0x11d0, {0x95, 0x8a, 0x00, 0x60, 0x97, 0xc9, 0xa0, 0x90}};
const GUID kTaskbarList3 = {
    0xea1afb91, 0x9e28, 0x4b86, {0x90, 0xe9, 0x9e, 0x9f, 0x8a, 0x5e, 0xef, 0xaf}};

// The system itself.
class SystemShell : public DesktopSystem {
public:
    ~SystemShell() override { ReleaseObjects(); }
    void ProgressState(::HWND window, TaskbarState state) override {
        if (ITaskbarList3* taskbar = Taskbar()) {
            static constexpr TBPFLAG kFlags[] = {TBPF_NOPROGRESS, TBPF_NORMAL, TBPF_ERROR,
                                                 TBPF_INDETERMINATE, TBPF_PAUSED};
            taskbar->SetProgressState(window, kFlags[static_cast<int>(state)]);
        }
    }
    void ProgressValue(::HWND window, int done, int total) override {
        if (ITaskbarList3* taskbar = Taskbar()) {
            taskbar->SetProgressValue(window, static_cast<ULONGLONG>(std::max(done, 0)),
                                      static_cast<ULONGLONG>(std::max(total, 1)));
        }
    }
    void Flash(::HWND window) override {
        // Until the window comes to the front.
        FLASHWINFO flash{sizeof flash, window, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
        ::FlashWindowEx(&flash);
    }
    void TaskbarButtonCreated() override {
        if (m_taskbar == nullptr) m_tried = false;  // the shell may have one now
    }
    void ReleaseObjects() override {
        if (m_taskbar != nullptr) m_taskbar->Release();
        m_taskbar = nullptr;
        m_tried = false;
    }
    bool InFront(::HWND window) override {
        return ::GetForegroundWindow() == window && !::IsIconic(window);
    }
    void KeepAwake(bool on) override {
        ::SetThreadExecutionState(on ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
    }

private:
    // Made on first use, on the user-interface thread; nothing where the
    // shell has no taskbar.
    ITaskbarList3* Taskbar() {
        if (!m_tried) {
            m_tried = true;
            void* made = nullptr;
            if (SUCCEEDED(::CoCreateInstance(kTaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                             kTaskbarList3, &made))) {
                m_taskbar = static_cast<ITaskbarList3*>(made);
                if (FAILED(m_taskbar->HrInit())) {
                    m_taskbar->Release();
                    m_taskbar = nullptr;
                }
            }
        }
        return m_taskbar;
    }
    bool m_tried = false;
    ITaskbarList3* m_taskbar = nullptr;
};

::HWND TopWindowOf(CWnd* window) {
    const ::HWND h = WindowOfWnd(window);
    return h != nullptr ? ::GetAncestor(h, GA_ROOT) : nullptr;
}

}  // namespace

Win32Desktop::Win32Desktop() : m_system(std::make_unique<SystemShell>()) {}

Win32Desktop::~Win32Desktop() {
    // Nothing of a run outlives the program.
    if (m_awake) m_system->KeepAwake(false);
}

std::unique_ptr<DesktopSystem> Win32Desktop::ReplaceSystem(std::unique_ptr<DesktopSystem> system) {
    std::swap(system, m_system);
    return system;
}

UINT TaskbarButtonCreatedMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"TaskbarButtonCreated");
    return message;
}

// The button may be used only once the taskbar has made it: until then
// what is asked of it is kept, and shown when it comes.
void Win32Desktop::Apply(::HWND window, const Button& button) {
    m_system->ProgressState(window, button.state);
    const bool showsValue = button.state == TaskbarState::Normal ||
                            button.state == TaskbarState::Error ||
                            button.state == TaskbarState::Paused;
    if (button.hasValue && showsValue) {
        m_system->ProgressValue(window, button.done, button.total);
    }
}

void Win32Desktop::TaskbarButtonCreated(::HWND window) {
    m_system->TaskbarButtonCreated();
    Button& button = m_buttons[window];
    button.exists = true;
    // A new button shows nothing: only a state of a run needs telling.
    if (button.state != TaskbarState::None) Apply(window, button);
}

void Win32Desktop::WindowGone(::HWND window) {
    m_buttons.erase(window);
}

void Win32Desktop::ReleaseObjects() {
    m_system->ReleaseObjects();
}

void Win32Desktop::ShowProgress(CWnd* window, int done, int total, RunHealth health) {
    const ::HWND h = TopWindowOf(window);
    if (h == nullptr) return;
    Button& button = m_buttons[h];
    // Yellow (the taskbar's "paused") once a row fell short, red once one
    // failed.
    const TaskbarState state = health == RunHealth::Failed       ? TaskbarState::Error
                               : health == RunHealth::Incomplete ? TaskbarState::Paused
                                                                 : TaskbarState::Normal;
    const bool newState = state != button.state;
    button.state = state;
    button.hasValue = true;
    button.done = done;
    button.total = total;
    if (!button.exists) return;
    if (newState) m_system->ProgressState(h, state);
    m_system->ProgressValue(h, done, total);
}

void Win32Desktop::ShowState(CWnd* window, TaskbarState state) {
    const ::HWND h = TopWindowOf(window);
    if (h == nullptr) return;
    Button& button = m_buttons[h];
    if (button.state == state) return;
    button.state = state;
    button.hasValue = false;
    if (button.exists) m_system->ProgressState(h, state);
}

void Win32Desktop::ShowBusy(CWnd* window) {
    ShowState(window, TaskbarState::Busy);
}

void Win32Desktop::ClearProgress(CWnd* window) {
    ShowState(window, TaskbarState::None);
}

void Win32Desktop::RunEnded(CWnd* window, int, int, int) {
    const ::HWND h = TopWindowOf(window);
    if (h != nullptr && !m_system->InFront(h)) m_system->Flash(h);
}

void Win32Desktop::KeepAwake(bool on, const std::string&) {
    if (on == m_awake) return;
    m_awake = on;
    m_system->KeepAwake(on);
}

DesktopServices& Win32Backend::Desktop() {
    return *m_desktop;
}

InstanceChannel& Win32Backend::Instance() {
    return *m_channel;
}

}  // namespace fw::win32
