// Accessible descriptions on Windows, through the system's dynamic
// annotation: a list row's note (why it failed) is what a screen reader
// reads as the description of the list view's item (its child ID is its
// row + 1), and a control's own description (the progress bar's time
// left) that of the control itself. Rows move when rows before them come
// or go, so the annotations from there on are set again.
#include "fw/win32/win32_internal.h"
// After the framework's headers, which bring the system's in their order.
#include <oleacc.h>

namespace fw::win32 {

namespace {

// CLSID_AccPropServices, IID_IAccPropServices and PROPID_ACC_DESCRIPTION,
// written out: the import libraries define some of them twice.
const GUID kAccPropServices = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
const GUID kAccPropServicesInterface = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
const GUID kDescription = {
    0x4d48dfe4, 0xbd3f, 0x491f, {0xa6, 0x48, 0x49, 0x2d, 0x6f, 0x20, 0xc5, 0x88}};

// Made on first use, on the user-interface thread (COM is set up by the
// backend), and let go of before COM ends.
IAccPropServices* g_services = nullptr;
bool g_servicesTried = false;

void SystemSink(::HWND list, long child, const std::wstring* text) {
    if (!g_servicesTried) {
        g_servicesTried = true;
        void* made = nullptr;
        if (SUCCEEDED(::CoCreateInstance(kAccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                         kAccPropServicesInterface, &made))) {
            g_services = static_cast<IAccPropServices*>(made);
        }
    }
    IAccPropServices* const services = g_services;
    if (services == nullptr) return;  // no accessibility services: nothing to tell
    const DWORD id = static_cast<DWORD>(child);
    if (text != nullptr) {
        services->SetHwndPropStr(list, static_cast<DWORD>(OBJID_CLIENT), id, kDescription,
                                 text->c_str());
    } else {
        MSAAPROPID property = kDescription;
        services->ClearHwndProps(list, static_cast<DWORD>(OBJID_CLIENT), id, &property, 1);
    }
}

DescriptionSink& Sink() {
    static DescriptionSink sink = SystemSink;
    return sink;
}

}  // namespace

bool ReleaseAnnotationObject() {
    const bool held = g_services != nullptr;
    if (held) g_services->Release();
    g_services = nullptr;
    g_servicesTried = false;
    return held;
}

DescriptionSink SetDescriptionSink(DescriptionSink sink) {
    DescriptionSink old = Sink();
    Sink() = sink ? std::move(sink) : DescriptionSink(SystemSink);
    return old;
}

void DescribeRows(Win32Dialog& data, int id, std::size_t from, std::size_t to) {
    const ::HWND list = data.hwnd != nullptr ? ::GetDlgItem(data.hwnd, id) : nullptr;
    if (list == nullptr) return;
    const std::vector<std::string>& notes = data.notes[id];
    std::set<std::size_t>& described = data.described[id];
    for (std::size_t row = from; row < to; ++row) {
        const long child = static_cast<long>(row) + 1;
        if (row < notes.size() && !notes[row].empty()) {
            const std::wstring text = Widen(notes[row]);
            Sink()(list, child, &text);
            described.insert(row);
        } else if (described.erase(row) != 0) {
            Sink()(list, child, nullptr);
        }
    }
}

void DescribeControl(::HWND control, const std::string& text) {
    if (text.empty()) {
        Sink()(control, CHILDID_SELF, nullptr);
    } else {
        const std::wstring wide = Widen(text);
        Sink()(control, CHILDID_SELF, &wide);
    }
}

void DescribeRowsFrom(Win32Dialog& data, int id, std::size_t from, std::size_t rowsBefore) {
    // Only where a described row is or was: most rows have no note.
    const std::vector<std::string>& notes = data.notes[id];
    const std::set<std::size_t>& described = data.described[id];
    std::size_t first = described.lower_bound(from) != described.end()
                            ? *described.lower_bound(from)
                            : notes.size();
    for (std::size_t row = from; row < std::min(first, notes.size()); ++row) {
        if (!notes[row].empty()) {
            first = row;
            break;
        }
    }
    DescribeRows(data, id, first, std::max(notes.size(), rowsBefore));
}

}  // namespace fw::win32
