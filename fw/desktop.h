// What the program tells the desktop about its work beyond its own window:
// the overall progress of a run on the program's taskbar button or launcher
// entry, a notice when a run ends while the user looks elsewhere, and the
// system kept from sleeping while a run converts. The shared logic makes one
// call per event; each backend carries it out with its platform's own
// services and does nothing, silently and without delay, where the platform
// has no such service. The defaults here do nothing.
#pragma once

#include <string>

namespace fw {

class CWnd;

// How a run has gone so far: every row whole, a row whose MP3 holds only
// part of its sound, a row that failed (the worst counts).
enum class RunHealth { Good, Incomplete, Failed };

class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // The run's overall progress, the progress bar's figures: `done` of
    // `total`, and how the run has gone so far.
    virtual void ShowProgress(CWnd* window, int done, int total, RunHealth health);
    // Work of a length not known yet (files being measured).
    virtual void ShowBusy(CWnd* window);
    // No progress to show any more: the run or the measuring ended, was
    // stopped, or the window closes.
    virtual void ClearProgress(CWnd* window);
    // A run ended: `converted` files made whole, `incomplete` files whose
    // MP3 holds only part of their sound, `failed` files that could not be.
    // When the window is not in front (behind others, minimised), the user is
    // told in the desktop's own way; when it is, nothing happens.
    virtual void RunEnded(CWnd* window, int converted, int incomplete, int failed);
    // While on, the system may not suspend (the screen may still turn off);
    // `reason` is what the desktop shows for it.
    virtual void KeepAwake(bool on, const std::string& reason);
};

// The desktop services of the current backend.
DesktopServices& GetDesktop();

// The notice's text for a run that ended: its title and its body.
struct RunEndText {
    std::string title;
    std::string body;
};
RunEndText DescribeRunEnd(int converted, int incomplete, int failed);

// Why a run keeps the system awake.
inline constexpr const char* kKeepAwakeReason = "Converting files";

}  // namespace fw
