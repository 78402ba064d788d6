// The dialog templates and strings as tables.
#include "res/resources.h"

namespace res {

namespace {

using K = ControlKind;
// Shared by every control that nothing needs to address, so it can stand several times in one
// template and must not be used to look a control up.
constexpr int kNone = -1;

// Main window. Template order is the keyboard order. Each radio group is
// one stop of it: a radio button has a tab stop while it is checked, and
// arrows move within the group, which its first button starts and the
// control after its last ends.
const DialogTemplate kConverterDialog{
    IDD_CONVERTER,
    322,
    340,
    "MS Sans Serif",
    9,
    "Quillet Tarnwick v1.5",
    true,
    true,
    {
        {IDC_ADD, K::PushButton, "&Add Flv File(s)", 5, 6, 93, 17, kTabStop},
        {IDC_JOBLIST, K::ListView, "", 5, 28, 310, 117,
         kTabStop | kBorder | kReport | kShowSelAlways | kNoSortHeader, 0, "Files"},
        {IDC_REMOVE, K::PushButton, "&Remove", 103, 6, 74, 17, kTabStop},
        {kNone, K::Static, "Output Directory:", 14, 235, 72, 10, kGroup},
        {IDC_OUTPUTDIR, K::Edit, "", 92, 235, 176, 13, kTabStop | kBorder | kAutoHScroll, 0,
         "Output Directory"},
        {IDC_BROWSE, K::PushButton, "...", 273, 235, 17, 14, kTabStop},
        {kNone, K::Static, "Bitrate:", 16, 170, 44, 10, kGroup},
        {kNone, K::Static, "Frequency:", 152, 170, 50, 11, kGroup},
        {kNone, K::Static, "Channels:", 17, 196, 46, 10, kGroup},
        {IDC_MONO, K::AutoRadio, "&Mono", 79, 196, 41, 10, kGroup},
        {IDC_STEREO, K::AutoRadio, "&Stereo", 133, 196, 58, 10, 0},
        {IDC_BITRATE, K::ComboDropList, "", 65, 169, 73, 110, kGroup | kTabStop | kVScroll, 0,
         "Bitrate"},
        {IDC_FREQUENCY, K::ComboDropList, "", 205, 170, 83, 121, kTabStop | kVScroll, 0,
         "Frequency"},
        {kNone, K::Static, "If output file exists, ", 12, 260, 97, 10, kGroup},
        {IDC_OVERWRITE, K::AutoRadio, "&Overwrite", 184, 258, 54, 12, kGroup},
        {IDC_SKIP, K::AutoRadio, "Ski&p", 245, 258, 35, 12, 0},
        {IDC_AUTORENAME, K::AutoRadio, "Auto re&name", 116, 258, 62, 12, 0},
        {IDC_START, K::PushButton, "Start &Converting", 117, 291, 111, 21, kGroup | kTabStop},
        {kNone, K::GroupBox, "Mp3 Audio", 6, 151, 310, 66, 0},
        {kNone, K::GroupBox, "General", 6, 222, 310, 60, 0},
        {IDC_EXIT, K::PushButton, "&Exit", 233, 291, 82, 21, kTabStop},
        {IDC_HELP, K::PushButton, "&Help", 6, 287, 53, 11, kTabStop | kHidden},
        {IDC_LINK, K::Static, "www.quillet.example", 8, 302, 100, 9, kGroup | kTabStop},
        {IDC_PROGRESS, K::Progress, "", 6, 320, 309, 8, 0, 0, "Progress"},
        {IDC_JOBSTORE, K::ListView, "", 3, 336, 6, 6, kTabStop | kBorder | kReport | kHidden},
        {IDC_DEFAULTSETTINGS, K::AutoCheck, "Default settings", 205, 195, 97, 13, kTabStop},
        {IDC_MOREDOWNLOADS, K::PushButton, "More downloads!", 233, 6, 82, 17, kTabStop},
        {IDC_CLEAR, K::PushButton, "&Clear", 182, 6, 38, 17, kTabStop},
    },
};

// About box.
const DialogTemplate kAboutBox{
    IDD_ABOUTBOX,
    212,
    78,
    "MS Sans Serif",
    8,
    "About",
    false,
    false,
    {
        {kNone, K::Icon, "", 11, 17, 20, 20, 0, IDR_MAINFRAME, "Tarnwick"},
        {kNone, K::Static, "Tarnwick v1.5", 40, 10, 119, 8, kGroup | kNoPrefix},
        {kNone, K::Static, "Copyright (C) 2026 Quillet", 40, 25, 119, 8, 0},
        {kOkButton, K::DefPushButton, "OK", 149, 50, 50, 14, kTabStop | kGroup},
        {kNone, K::Static, "www.quillet.example", 39, 41, 105, 11, 0},
    },
};

// What a start shows while the open window does not take its files yet.
const DialogTemplate kHandOver{
    IDD_HANDOVER,
    200,
    52,
    "MS Sans Serif",
    8,
    "Tarnwick",
    false,
    true,
    {
        {IDC_HANDOVER_TEXT, K::Static, "", 10, 10, 180, 10, kGroup | kNoPrefix},
        {kCancelButton, K::DefPushButton, "Cancel", 75, 30, 50, 14, kTabStop | kGroup},
    },
};

}  // namespace

// The result runs parallel to tmpl.controls, one number per control, so both can be read with the
// same index. In the main window "Channels:" is in group 4, Mono opens 5, Stereo stays in 5, and
// the bitrate list opens 6, which closes the radio group.
std::vector<int> GroupNumbers(const DialogTemplate& tmpl) {
    std::vector<int> groups;
    // Controls ahead of the first kGroup flag share number 0, as the main window's first three do.
    int group = 0;
    for (const ControlTemplate& c : tmpl.controls) {
        // Counted up before the number is stored, so the control carrying the flag belongs to the
        // group it opens.
        if ((c.flags & kGroup) != 0) ++group;
        groups.push_back(group);
    }
    return groups;
}

// "Start &Converting" gives "Start Converting", and "A&&B" gives "A&B": the mark is skipped and
// the character after it is copied unexamined, so the second "&" of a pair is not taken for
// another mark.
std::string StripMnemonic(const std::string& caption) {
    std::string out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // A lone "&" at the very end marks nothing and is kept; without the bounds test the step
        // would go past the last character and append a null character.
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        out.push_back(caption[i]);
    }
    return out;
}

// The pointer refers to a table that lives as long as the program, so the caller must not delete
// it. The tables hold vectors filled during static initialization, so another file's static
// initializer must not count on them being ready.
const DialogTemplate* FindDialogTemplate(int id) {
    switch (id) {
        case IDD_CONVERTER:
            return &kConverterDialog;
        case IDD_ABOUTBOX:
            return &kAboutBox;
        case IDD_HANDOVER:
            return &kHandOver;
        default:
            return nullptr;
    }
}

// The text is a literal, not to be freed, and still has its mnemonic mark in it; StripMnemonic
// takes that out where plain words are wanted.
const char* LoadStringResource(int id) {
    switch (id) {
        case IDS_ABOUTBOX:
            return "&About tandrel...";
        default:
            return nullptr;
    }
}


}  // namespace res
