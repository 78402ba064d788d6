// The main window as it is designed: every control with its ID, kind,
// caption, place and size in dialog units, and styles, in keyboard (tab)
// order. Written from the window's description, not from the program's
// template, so that a test comparing a real window with it checks the
// program rather than restating it. Each backend's window tests use it.
#pragma once

#include <string>
#include <vector>

namespace design {

enum class Kind { PushButton, ListView, Static, Edit, Radio, Combo, GroupBox, Progress, Check };

struct Control {
    int id;               // -1: a text or frame without an ID
    Kind kind;
    std::string caption;  // with "&" before a mnemonic letter
    int x, y, cx, cy;     // dialog units
    bool tabStop;         // a radio button has one while it is checked
    bool hidden;
};

struct Window {
    std::string caption;
    int cx, cy;  // dialog units
    std::string font;
    int fontPoints;
};

inline const Window kMainWindow{"Quillet Tarnwick v1.5", 322, 340, "MS Sans Serif", 9};

inline const std::vector<Control> kMainControls = {
    {1000, Kind::PushButton, "&Add Flv File(s)", 5, 6, 93, 17, true, false},
    {1002, Kind::ListView, "", 5, 28, 310, 117, true, false},
    {1003, Kind::PushButton, "&Remove", 103, 6, 74, 17, true, false},
    {-1, Kind::Static, "Output Directory:", 14, 235, 72, 10, false, false},
    {1004, Kind::Edit, "", 92, 235, 176, 13, true, false},
    {1005, Kind::PushButton, "...", 273, 235, 17, 14, true, false},
    {-1, Kind::Static, "Bitrate:", 16, 170, 44, 10, false, false},
    {-1, Kind::Static, "Frequency:", 152, 170, 50, 11, false, false},
    {-1, Kind::Static, "Channels:", 17, 196, 46, 10, false, false},
    {1007, Kind::Radio, "&Mono", 79, 196, 41, 10, false, false},
    {1008, Kind::Radio, "&Stereo", 133, 196, 58, 10, false, false},
    {1009, Kind::Combo, "", 65, 169, 73, 110, true, false},  // the height includes the list
    {1010, Kind::Combo, "", 205, 170, 83, 121, true, false},
    {-1, Kind::Static, "If output file exists, ", 12, 260, 97, 10, false, false},
    {1011, Kind::Radio, "&Overwrite", 184, 258, 54, 12, false, false},
    {1012, Kind::Radio, "Ski&p", 245, 258, 35, 12, false, false},
    {1013, Kind::Radio, "Auto re&name", 116, 258, 62, 12, false, false},
    {1016, Kind::PushButton, "Start &Converting", 117, 291, 111, 21, true, false},
    {-1, Kind::GroupBox, "Mp3 Audio", 6, 151, 310, 66, false, false},
    {-1, Kind::GroupBox, "General", 6, 222, 310, 60, false, false},
    {1024, Kind::PushButton, "&Exit", 233, 291, 82, 21, true, false},
    {1019, Kind::PushButton, "&Help", 6, 287, 53, 11, true, true},
    {1032, Kind::Static, "www.quillet.example", 8, 302, 100, 9, true, false},
    {1020, Kind::Progress, "", 6, 320, 309, 8, false, false},
    {1022, Kind::ListView, "", 3, 336, 6, 6, true, true},
    {1023, Kind::Check, "Default settings", 205, 195, 97, 13, true, false},
    {1037, Kind::PushButton, "More downloads!", 233, 6, 82, 17, true, false},
    {1045, Kind::PushButton, "&Clear", 182, 6, 38, 17, true, false},
};

// The caption as it reads on the screen: "&&" is "&", a single "&" marks
// the next letter and is not shown.
inline std::string Shown(const std::string& caption) {
    std::string out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        out.push_back(caption[i]);
    }
    return out;
}

}  // namespace design
