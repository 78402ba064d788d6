// One window for the files a user opens together. A start that is given
// files offers them to the window of this program that serves the user's
// desktop session; when that window takes them, the start ends without a
// window (and without an encoder copy) of its own. A start finds that window
// through a name of the session that the first start claims; the window
// serves offers while it can add files. Where the platform has no such
// channel, every start opens its own window, as the defaults here do.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fw {

class CDialog;

// A start's offer of files to the window that holds the session, made and
// not yet answered. The offer is never withdrawn from the system's channel
// once made (neither the bus nor the window system can take a delivered
// call back), so the start waits for the answer as long as that window
// lives.
class HandOver {
public:
    virtual ~HandOver() = default;
    // The window's answer once it came (true: it took the files; false: it
    // refused them, or it ended without answering); nothing before.
    virtual std::optional<bool> Answer() = 0;
    // Waits up to `time` for the answer, showing nothing.
    virtual std::optional<bool> WaitFor(std::chrono::milliseconds time) = 0;
    // The user gave up waiting: the start ends. A window that wakes later
    // finds the offer's start gone and takes none of its files.
    virtual void Withdraw() {}
};

class InstanceChannel {
public:
    virtual ~InstanceChannel() = default;

    // At start, before any window: claims the session for this start when no
    // other start holds it; otherwise, when `files` (absolute paths) is not
    // empty, offers them to the window that holds it and waits for its
    // answer as long as that window lives. After kQuietWait without an
    // answer a small window says what the start waits for (`waitingText`),
    // with Cancel.
    // True when the start ends here: its files were taken, or the wait
    // ended without an answer (the user cancelled it, or the small window
    // could not be shown or ended otherwise): the files are then withdrawn.
    bool ClaimOrHandOver(const std::vector<std::string>& files, const std::string& waitingText);

    // What a window answers to files offered by another start: true when it
    // took them (it adds them as its Add button does).
    using Taker = std::function<bool(const std::vector<std::string>&)>;
    // The window serves offers through `taker` from now on (holding the
    // session for them when nobody does); an empty taker ends that while the
    // window cannot take files (it converts, it closes) and lets the session
    // go to the next start.
    virtual void Serve(CDialog* window, Taker taker);

    // How long a start waits for an answer before it shows that it waits.
    static constexpr std::chrono::milliseconds kQuietWait{2000};

protected:
    // Claims the session when nobody holds it; true when this start holds
    // it (or there is no session to share: every start keeps its window).
    virtual bool Claim();
    // Offers `files` to the window that holds the session; nothing when
    // there is no such window to offer them to (this start opens its own).
    virtual std::unique_ptr<HandOver> Offer(const std::vector<std::string>& files);
};

// The channel of the current backend.
InstanceChannel& GetInstanceChannel();

}  // namespace fw
