// make_rc: writes the dialog templates of res/ as a Windows resource script,
// so that the Windows program's dialogs come from the very tables the other
// window backends build their windows from.
//
//   make_rc OUTPUT.rc
#include <cstdio>
#include <string>

#include "res/resources.h"

namespace {

std::string Quoted(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '"') out += "\"\"";
        else out.push_back(*p);
    }
    return out + "\"";
}

// The window class and the class-specific style of a control kind.
void ClassAndStyle(const res::ControlTemplate& c, std::string& cls, std::string& style) {
    using K = res::ControlKind;
    switch (c.kind) {
        case K::PushButton: cls = "Button"; style = "BS_PUSHBUTTON"; break;
        case K::DefPushButton: cls = "Button"; style = "BS_DEFPUSHBUTTON"; break;
        case K::ListView: cls = "SysListView32"; style = "0"; break;
        case K::Static: cls = "Static"; style = "SS_LEFT"; break;
        case K::Edit: cls = "Edit"; style = "ES_LEFT"; break;
        case K::AutoRadio: cls = "Button"; style = "BS_AUTORADIOBUTTON"; break;
        case K::AutoCheck: cls = "Button"; style = "BS_AUTOCHECKBOX"; break;
        case K::ComboDropList: cls = "ComboBox"; style = "CBS_DROPDOWNLIST"; break;
        case K::GroupBox: cls = "Button"; style = "BS_GROUPBOX"; break;
        case K::Progress: cls = "msctls_progress32"; style = "0"; break;
        case K::Icon: cls = "Static"; style = "SS_ICON"; break;
    }
    const struct {
        std::uint32_t flag;
        const char* name;
    } flags[] = {
        {res::kTabStop, "WS_TABSTOP"},         {res::kGroup, "WS_GROUP"},
        {res::kBorder, "WS_BORDER"},           {res::kReport, "LVS_REPORT"},
        {res::kShowSelAlways, "LVS_SHOWSELALWAYS"}, {res::kNoSortHeader, "LVS_NOSORTHEADER"},
        {res::kVScroll, "WS_VSCROLL"},         {res::kAutoHScroll, "ES_AUTOHSCROLL"},
        {res::kNoPrefix, "SS_NOPREFIX"},
    };
    for (const auto& f : flags) {
        if ((c.flags & f.flag) != 0) style += std::string(" | ") + f.name;
    }
    // Visible unless hidden: the CONTROL statement makes it visible by default.
    if ((c.flags & res::kHidden) != 0) style += " | NOT WS_VISIBLE";
}

// The designed font is the classic "MS Sans Serif", a bitmap font that has
// no glyphs beyond its code page and no font linking: names in Chinese,
// Japanese or Korean would show as boxes. The Windows dialogs take the shell's
// dialog font instead, at the designed size: "MS Shell Dlg" with
// DS_SHELLFONT is the system's Unicode dialog font (a TrueType font of the
// same metrics, with font linking), so the layout in dialog units stays.
constexpr const char* kShellDialogFont = "MS Shell Dlg";

void WriteDialog(std::FILE* out, const res::DialogTemplate& d) {
    std::fprintf(out, "%d DIALOGEX 0, 0, %d, %d\n", d.id, d.cx, d.cy);
    // Shown once initialised, by the framework's modal run.
    std::fprintf(out, "STYLE DS_SHELLFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU%s\n",
                 d.minimizeBox ? " | WS_MINIMIZEBOX" : "");
    if (d.appWindow) std::fprintf(out, "EXSTYLE WS_EX_APPWINDOW\n");
    std::fprintf(out, "CAPTION %s\n", Quoted(d.caption).c_str());
    // Weight, italic, character set: normal, upright, the default.
    std::fprintf(out, "FONT %d, %s, 400, 0, 0x1\n", d.fontPoints, Quoted(kShellDialogFont).c_str());
    std::fprintf(out, "BEGIN\n");
    for (const res::ControlTemplate& c : d.controls) {
        std::string cls, style;
        ClassAndStyle(c, cls, style);
        const std::string text = c.kind == res::ControlKind::Icon
                                     ? "\"#" + std::to_string(c.iconId) + "\""
                                     : Quoted(c.caption);
        std::fprintf(out, "    CONTROL %s, %d, %s, %s, %d, %d, %d, %d\n", text.c_str(), c.id,
                     Quoted(cls.c_str()).c_str(), style.c_str(), c.x, c.y, c.cx, c.cy);
    }
    std::fprintf(out, "END\n\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_rc OUTPUT.rc\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Made by make_rc from the dialog tables of res/; do not edit.\n\n");
    for (int id : {res::IDD_ABOUTBOX, res::IDD_CONVERTER, res::IDD_HANDOVER}) {
        if (const res::DialogTemplate* d = res::FindDialogTemplate(id)) WriteDialog(out, *d);
    }
    std::fprintf(out, "STRINGTABLE\nBEGIN\n    %d, %s\nEND\n", res::IDS_ABOUTBOX,
                 Quoted(res::LoadStringResource(res::IDS_ABOUTBOX)).c_str());
    return std::fclose(out) == 0 ? 0 : 1;
}
