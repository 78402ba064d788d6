// The in-memory backend for tests: its message queue, its scripted user,
// its windows and controls kept as data.
#include "fw/fake/fake_backend.h"

#include "res/resources.h"

namespace fw::fake {

// Stands in for a real window system. The program's calls read and write plain maps of windows,
// controls and timers, while the test-facing methods change the same state and send the dialog the
// messages a user's action would cause. Program and test meet at the same lookups, Window and
// Control, so what one writes the other reads at once. Dialogs, message boxes and choosers take
// their outcomes from queues that the test fills beforehand or from a hook while they are shown.
// Posted messages wait in the framework's queue until a drain, deliver or pump call dispatches
// them, and another thread reaches a waiting test through WakeUp.
FakeBackend::FakeBackend() {
    SetBackend(this);
    os::SetSpecialFolders(&folders);
}

// Each global is cleared only if it still points at this object, so a backend or folder set
// installed later stays in place.
FakeBackend::~FakeBackend() {
    if (&os::GetSpecialFolders() == &folders) os::SetSpecialFolders(nullptr);
    if (&GetBackend() == this) SetBackend(nullptr);
}

void FakeBackend::PushModalScript(ModalScript script) { m_scripts.push_back(std::move(script)); }

void FakeBackend::PushMessageBoxAnswer(int answer) { m_answers.push_back(answer); }

// Setting a timer again under the same window and ID replaces its interval, as the pair is the
// key.
void FakeBackend::SetTimer(HWND window, UINT id, UINT ms) { timers[{window, id}] = ms; }

// Only the entry goes: a WM_TIMER that FireTimer has already posted stays in the queue.
void FakeBackend::KillTimer(HWND window, UINT id) { timers.erase({window, id}); }

void FakeBackend::KillTimers(HWND window) {
    std::erase_if(timers, [window](const auto& t) { return t.first.first == window; });
}

// The message is posted, not sent, so the handler runs at the next delivery. The timer stays in
// the map and can be fired again until it is killed.
bool FakeBackend::FireTimer(const CWnd& window, UINT id) {
    if (timers.count({window.GetSafeHwnd(), id}) == 0) return false;
    return PostMessage(window.GetSafeHwnd(), WM_TIMER, id, 0);
}

// Assigning the finished window replaces any state left under the same dialog address, so a dialog
// object shown twice starts afresh each time.
void FakeBackend::CreateDialogWindow(CDialog& dialog, const res::DialogTemplate& tmpl) {
    modalTemplates.push_back(dialog.TemplateId());
    FakeWindow window;
    window.tmpl = &tmpl;
    window.caption = tmpl.caption;
    const std::vector<int> groups = res::GroupNumbers(tmpl);
    for (std::size_t i = 0; i < tmpl.controls.size(); ++i) {
        const res::ControlTemplate& c = tmpl.controls[i];
        // Controls with a negative ID cannot be looked up and are left out. The loop still counts
        // them, because groups is indexed by the position in the template.
        if (c.id < 0) continue;
        FakeControl control;
        control.kind = c.kind;
        control.group = groups[i];
        control.visible = (c.flags & res::kHidden) == 0;
        control.text = c.caption;
        // Dialog units become pixels at 6/4 across and 13/8 down. Multiplying first keeps the
        // precision and the division rounds down: 50 x 14 units give 75 x 22 pixels.
        control.width = c.cx * 6 / 4;
        control.height = c.cy * 13 / 8;
        window.controls[c.id] = control;
    }
    m_windows[&dialog] = std::move(window);
}

void FakeBackend::RunModalLoop(CDialog& dialog) {
    ModalScript script;
    if (!m_scripts.empty()) {
        // The script leaves the queue before it runs, so a dialog opened from inside it takes the
        // next script and not this one again.
        script = std::move(m_scripts.front());
        m_scripts.pop_front();
    }
    if (script) script(dialog);
    // A dialog may refuse WM_CLOSE, so its state is tested again afterwards. The forced end with
    // -1 keeps a stubborn dialog from hanging the test.
    if (!dialog.IsEnding()) dialog.SendMessage(WM_CLOSE, 0, 0);
    if (!dialog.IsEnding()) {
        ++forcedEnds;
        dialog.EndDialog(-1);
    }
}

// Nothing to stop here: the modal run is a plain call that returns once its script and the closing
// steps are done.
void FakeBackend::EndModalLoop(CDialog&) {}

// The entry is only marked, not erased, so a test can still read the window's last state after the
// dialog has closed.
void FakeBackend::DestroyDialogWindow(CDialog& dialog) { Window(dialog).destroyed = true; }

// A dialog not seen before gets an empty window here. References stay valid while other windows
// are added, since map nodes do not move.
FakeWindow& FakeBackend::Window(CDialog& dialog) { return m_windows[&dialog]; }

// An unknown ID yields a shared placeholder, reset at each such lookup, so whatever was written to
// it is gone by the next one. Being disabled and hidden, it makes TypeText and SelectRows refuse,
// and IsControlEnabled return false.
FakeControl& FakeBackend::Control(CDialog& dialog, int id) {
    FakeWindow& w = Window(dialog);
    const auto it = w.controls.find(id);
    if (it == w.controls.end()) {
        static FakeControl missing;
        missing = FakeControl{};
        missing.enabled = false;
        missing.visible = false;
        return missing;
    }
    return it->second;
}

bool FakeBackend::Drop(CDialog& dialog, const std::vector<std::string>& paths) {
    if (!Window(dialog).acceptsDrops) return false;
    dialog.OnDropFiles(paths);
    return true;
}

bool FakeBackend::Click(CDialog& dialog, int id) {
    FakeWindow& w = Window(dialog);
    const auto it = w.controls.find(id);
    if (it == w.controls.end() || !it->second.enabled || !it->second.visible) return false;
    FakeControl& c = it->second;
    if (c.kind == res::ControlKind::AutoCheck) c.check = c.check ? 0 : 1;
    // Radio buttons exclude each other only within their group number. The whole group is cleared
    // first, the clicked one included, and then that one is set.
    if (c.kind == res::ControlKind::AutoRadio) {
        for (auto& [otherId, other] : w.controls) {
            if (other.kind == res::ControlKind::AutoRadio && other.group == c.group) other.check = 0;
        }
        c.check = 1;
    }
    // Sent after the check state has changed, so the handler already reads the new state. The
    // control ID sits in the low word and the notification code in the high word.
    dialog.SendMessage(WM_COMMAND, static_cast<WPARAM>(id) | (WPARAM{BN_CLICKED} << 16), 0);
    return true;
}

bool FakeBackend::TypeText(CDialog& dialog, int id, const std::string& text) {
    FakeControl& c = Control(dialog, id);
    if (!c.enabled || !c.visible) return false;
    c.text = text;
    return true;
}

// Replaces the former selection. Rows that do not exist are dropped without failing the call: {0,
// 5} on a list of three rows selects only row 0.
bool FakeBackend::SelectRows(CDialog& dialog, int id, const std::set<int>& rows) {
    FakeControl& c = Control(dialog, id);
    if (!c.enabled || !c.visible) return false;
    c.selected.clear();
    for (int r : rows) {
        if (r >= 0 && r < static_cast<int>(c.rows.size())) c.selected.insert(r);
    }
    return true;
}

// An entry with ID 0 can never be chosen, even if one was appended.
bool FakeBackend::ChooseSystemMenu(CDialog& dialog, UINT id) {
    for (const auto& item : Window(dialog).systemMenu) {
        if (item.first == id && id != 0) {
            dialog.SendMessage(WM_SYSCOMMAND, id, 0);
            return true;
        }
    }
    return false;
}

void FakeBackend::EnableControl(CDialog& d, int id, bool enable) { Control(d, id).enabled = enable; }
bool FakeBackend::IsControlEnabled(CDialog& d, int id) { return Control(d, id).enabled; }
void FakeBackend::SetDialogCaption(CDialog& d, const std::string& text) {
    Window(d).caption = text;
    Window(d).captions.push_back(text);
}
std::string FakeBackend::GetDialogCaption(CDialog& d) { return Window(d).caption; }
void FakeBackend::SetControlDescription(CDialog& d, int id, const std::string& text) {
    Control(d, id).description = text;
}
void FakeBackend::SetControlText(CDialog& d, int id, const std::string& text) {
    Control(d, id).text = text;
}
std::string FakeBackend::GetControlText(CDialog& d, int id) { return Control(d, id).text; }
void FakeBackend::SetCheck(CDialog& d, int id, int state) { Control(d, id).check = state; }
int FakeBackend::GetCheck(CDialog& d, int id) { return Control(d, id).check; }

int FakeBackend::ComboGetCount(CDialog& d, int id) {
    return static_cast<int>(Control(d, id).items.size());
}
// An index outside 0 to the current count appends, so -1 adds at the end. The index returned is
// the one really used.
int FakeBackend::ComboInsertString(CDialog& d, int id, int index, const std::string& text) {
    auto& items = Control(d, id).items;
    if (index < 0 || index > static_cast<int>(items.size())) index = static_cast<int>(items.size());
    items.insert(items.begin() + index, text);
    return index;
}
std::string FakeBackend::ComboGetString(CDialog& d, int id, int index) {
    const auto& items = Control(d, id).items;
    return index >= 0 && index < static_cast<int>(items.size()) ? items[index] : std::string();
}
// An index with no entry clears the selection to -1, so entries must be inserted before one of
// them is selected.
void FakeBackend::ComboSetCurSel(CDialog& d, int id, int index) {
    FakeControl& c = Control(d, id);
    c.curSel = index >= 0 && index < static_cast<int>(c.items.size()) ? index : -1;
}
int FakeBackend::ComboGetCurSel(CDialog& d, int id) { return Control(d, id).curSel; }

void FakeBackend::ProgressSetRange(CDialog& d, int id, int lower, int upper) {
    Control(d, id).rangeLower = lower;
    Control(d, id).rangeUpper = upper;
}
void FakeBackend::ProgressGetRange(CDialog& d, int id, int& lower, int& upper) {
    lower = Control(d, id).rangeLower;
    upper = Control(d, id).rangeUpper;
}
void FakeBackend::ProgressSetPos(CDialog& d, int id, int pos) { Control(d, id).pos = pos; }
int FakeBackend::ProgressGetPos(CDialog& d, int id) { return Control(d, id).pos; }

void FakeBackend::ListSetFullRowGrid(CDialog& d, int id) { Control(d, id).fullRowGrid = true; }
void FakeBackend::ListInsertColumn(CDialog& d, int id, int index, const std::string& heading,
                                   ColumnAlign align, int widthPixels) {
    auto& cols = Control(d, id).columns;
    if (index < 0 || index > static_cast<int>(cols.size())) index = static_cast<int>(cols.size());
    cols.insert(cols.begin() + index, {heading, align, widthPixels});
}
int FakeBackend::ListGetItemCount(CDialog& d, int id) {
    return static_cast<int>(Control(d, id).rows.size());
}
int FakeBackend::ListInsertItem(CDialog& d, int id, int row, const std::string& text) {
    FakeControl& c = Control(d, id);
    if (row < 0 || row > static_cast<int>(c.rows.size())) row = static_cast<int>(c.rows.size());
    c.rows.insert(c.rows.begin() + row, std::vector<std::string>{text});
    // notes runs parallel to rows: every insertion, deletion or clearing must change both, or
    // notes end up on the wrong rows.
    c.notes.insert(c.notes.begin() + row, std::string());
    std::set<int> moved;  // selection follows its rows
    // Rows at or below the insertion point move down by one: with {1, 3} selected, inserting at 2
    // leaves {1, 4}.
    for (int s : c.selected) moved.insert(s >= row ? s + 1 : s);
    c.selected = moved;
    return row;
}
void FakeBackend::ListSetItemText(CDialog& d, int id, int row, int column, const std::string& text) {
    FakeControl& c = Control(d, id);
    if (row < 0 || row >= static_cast<int>(c.rows.size()) || column < 0) return;
    auto& cells = c.rows[row];
    // A row starts with one cell and grows on demand. Writing column 3 first makes four cells,
    // with 1 and 2 empty; ListGetItemText returns an empty string for cells not made yet.
    if (static_cast<int>(cells.size()) <= column) cells.resize(column + 1);
    cells[column] = text;
}
std::string FakeBackend::ListGetItemText(CDialog& d, int id, int row, int column) {
    const FakeControl& c = Control(d, id);
    if (row < 0 || row >= static_cast<int>(c.rows.size()) || column < 0) return std::string();
    const auto& cells = c.rows[row];
    return column < static_cast<int>(cells.size()) ? cells[column] : std::string();
}
void FakeBackend::ListSetItemNote(CDialog& d, int id, int row, const std::string& note) {
    FakeControl& c = Control(d, id);
    if (row >= 0 && row < static_cast<int>(c.notes.size())) c.notes[row] = note;
}
std::string FakeBackend::ListGetItemNote(CDialog& d, int id, int row) {
    const FakeControl& c = Control(d, id);
    return row >= 0 && row < static_cast<int>(c.notes.size()) ? c.notes[row] : std::string();
}
void FakeBackend::ListDeleteItem(CDialog& d, int id, int row) {
    FakeControl& c = Control(d, id);
    if (row < 0 || row >= static_cast<int>(c.rows.size())) return;
    c.rows.erase(c.rows.begin() + row);
    c.notes.erase(c.notes.begin() + row);
    std::set<int> moved;
    for (int s : c.selected) {
        // The deleted row drops out of the selection and later ones move up: {1, 3, 4} without row
        // 3 becomes {1, 3}.
        if (s != row) moved.insert(s > row ? s - 1 : s);
    }
    c.selected = moved;
}
void FakeBackend::ListDeleteAllItems(CDialog& d, int id) {
    Control(d, id).rows.clear();
    Control(d, id).notes.clear();
    Control(d, id).selected.clear();
}
// Finds the first selected row strictly beyond after, so a walk starts at -1 and feeds each result
// back. With {2, 5} selected it yields 2, then 5, then -1.
int FakeBackend::ListGetNextSelected(CDialog& d, int id, int after) {
    const FakeControl& c = Control(d, id);
    const auto it = c.selected.upper_bound(after);
    return it == c.selected.end() ? -1 : *it;
}

void FakeBackend::SetIcon(CDialog& d, int iconId, bool big) {
    (big ? Window(d).bigIcon : Window(d).smallIcon) = iconId;
}
void FakeBackend::AppendSystemMenu(CDialog& d, UINT id, const std::string& text) {
    Window(d).systemMenu.emplace_back(id, text);
}
// The title is recorded even when the chooser is cancelled. A queued nullopt cancels this one
// call, just as an empty queue does.
std::optional<std::string> FakeBackend::BrowseForFolder(CWnd*, const std::string& title) {
    folderTitles.push_back(title);
    if (folderAnswers.empty()) return std::nullopt;
    auto answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

int FakeBackend::MessageBox(CWnd* owner, const std::string& text, const std::string& caption,
                            UINT type) {
    MessageBoxRecord record{owner ? owner->GetSafeHwnd() : 0, text, caption, type};
    messageBoxes.push_back(record);
    // The hook runs before the answer is taken, so it can still queue one for this very box. It
    // gets the local record, which stays valid if a nested box makes messageBoxes grow.
    if (onMessageBox) onMessageBox(record);
    if (!m_answers.empty()) {
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    // The mask strips icon and other flags, so a Yes/No box with an icon still defaults to IDNO.
    // Every other type gets IDOK.
    return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
}

// Holding the mutex keeps the notification from slipping in between a waiter's test of the queue
// and its going to sleep. The message must be in the queue before this is called.
void FakeBackend::WakeUp() {
    std::lock_guard lock(m_wakeMutex);
    m_wake.notify_all();
}

void FakeBackend::DrainPending() {
    // Looked at once, on entry. DeliverPending and PumpUntil do not look at it, so a test can hold
    // back the program's own draining and still deliver messages itself.
    if (holdPosted) return;
    while (HasPostedMessages()) DispatchOnePosted();
}

int FakeBackend::DeliverPending() {
    int n = 0;
    while (DispatchOnePosted()) ++n;
    return n;
}

// Returns at once if a message is already queued, and leaves it there: this only waits, it does
// not deliver.
bool FakeBackend::WaitForPosted(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_wakeMutex);
    return m_wake.wait_for(lock, timeout, [] { return HasPostedMessages(); });
}

// pred runs with the wake mutex held, on each wake-up and once at the start. It must not call
// WakeUp, directly or through other code, because the mutex is not recursive.
bool FakeBackend::WaitForPostedMessage(const std::function<bool(const PostedMessage&)>& pred,
                                       std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_wakeMutex);
    return m_wake.wait_for(lock, timeout, [&] {
        for (const PostedMessage& m : PeekPostedMessages()) {
            if (pred(m)) return true;
        }
        return false;
    });
}

// Even a zero timeout delivers what is already queued, since the deadline is tested only once the
// queue is empty. A pred that turns true without a message being posted is noticed at the next
// message or at the deadline.
bool FakeBackend::PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // One message at a time, so that no state the test waits for is
        // passed over by the messages behind it.
        if (pred()) return true;
        while (DispatchOnePosted()) {
            if (pred()) return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        WaitForPosted(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
    }
}

// The target is recorded even when opening is set to fail, so a test can see what was tried.
bool FakeBackend::OpenDocument(const std::string& target) {
    openedDocuments.push_back(target);
    return !openingFails;
}

std::optional<std::vector<std::string>> FakeBackend::GetOpenFileNames(CWnd*,
                                                                      const std::string& filters) {
    openFileFilters.push_back(filters);
    // Runs before the answers are looked at, so the hook may queue the answer for this same call.
    if (onOpenFileDialog) onOpenFileDialog();
    if (openFileAnswers.empty()) return std::nullopt;
    auto answer = openFileAnswers.front();
    openFileAnswers.pop_front();
    return answer;
}

// Only a control taken over through SubclassControl reacts; for others this does nothing. The
// cursor message comes before the move, as in a real window.
void FakeBackend::PointerOver(CDialog& dialog, int id, int x, int y) {
    FakeControl& c = Control(dialog, id);
    if (c.handler == nullptr) return;
    c.handler->SendMessage(WM_SETCURSOR, 0, 0);
    c.handler->SendMessage(WM_MOUSEMOVE, 0, MakePointParam(x, y));
}

void FakeBackend::PointerLeaves(CDialog& dialog, int id) {
    FakeControl& c = Control(dialog, id);
    // A control hears of the pointer leaving only while it holds the capture.
    if (c.handler != nullptr && c.captured) {
        // (-1, -1) lies outside a control of any size, so a handler that tests it with
        // PointInClient sees that the pointer has left.
        c.handler->SendMessage(WM_MOUSEMOVE, 0, MakePointParam(-1, -1));
    }
}

void FakeBackend::ClickStatic(CDialog& dialog, int id) {
    FakeControl& c = Control(dialog, id);
    if (c.handler != nullptr && c.enabled) {
        // The click goes straight to the object that took the control over, as a reflected
        // message; the dialog gets no WM_COMMAND from here.
        c.handler->SendMessage(OCM_COMMAND, static_cast<WPARAM>(id) | (WPARAM{STN_CLICKED} << 16), 0);
    }
}

// The colour is not stored anywhere: the handler is asked for it at each call, as it would be when
// painting, so the result follows its present state. A control without a handler counts as black.
COLORREF FakeBackend::TextColour(CDialog& dialog, int id) {
    FakeControl& c = Control(dialog, id);
    if (c.handler == nullptr) return RGB(0, 0, 0);
    return static_cast<COLORREF>(c.handler->SendMessage(OCM_CTLCOLORSTATIC, 0, 0));
}

// Keeps a bare pointer without owning it, so the handler must outlive any later pointer, click or
// colour call on the control.
void FakeBackend::SubclassControl(CDialog& d, int id, CWnd* handler) { Control(d, id).handler = handler; }
void FakeBackend::SetControlUnderline(CDialog& d, int id, bool underline) {
    Control(d, id).underline = underline;
}
void FakeBackend::SetControlCursor(CDialog& d, int id, Cursor cursor) { Control(d, id).cursor = cursor; }
void FakeBackend::SetControlCapture(CDialog& d, int id, bool capture) {
    Control(d, id).captured = capture;
}
// Immediate and deferred redraws are counted alike, as nothing is painted.
void FakeBackend::RedrawControl(CDialog& d, int id, bool) { ++Control(d, id).redraws; }
void FakeBackend::GetControlSize(CDialog& d, int id, int& width, int& height) {
    width = Control(d, id).width;
    height = Control(d, id).height;
}

ThemeColours FakeBackend::GetThemeColours(CDialog&, int) { return theme; }

}  // namespace fw::fake
