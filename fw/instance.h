// One window for the files a user opens together. A start that is given
// files offers them to the window of this program that serves the user's
// desktop session; when that window takes them, the start ends without a
// window (and without an encoder copy) of its own. A start finds that window
// through a name of the session that the first start claims; the window
// serves offers while it can add files. Where the platform has no such
// channel, every start opens its own window, as the defaults here do.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace fw {

class CDialog;

class InstanceChannel {
public:
    virtual ~InstanceChannel() = default;

    // At start, before any window: claims the session for this start when no
    // other start holds it; otherwise, when `files` (absolute paths) is not
    // empty, offers them to the window that holds it and waits (bounded) for
    // its answer. True when they were taken: this start then ends.
    virtual bool ClaimOrHandOver(const std::vector<std::string>& files);

    // What a window answers to files offered by another start: true when it
    // took them (it adds them as its Add button does).
    using Taker = std::function<bool(const std::vector<std::string>&)>;
    // The window serves offers through `taker` from now on (holding the
    // session for them when nobody does); an empty taker ends that while the
    // window cannot take files (it converts, it closes) and lets the session
    // go to the next start.
    virtual void Serve(CDialog* window, Taker taker);
};

// The channel of the current backend.
InstanceChannel& GetInstanceChannel();

}  // namespace fw
