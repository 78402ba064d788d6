// The main window's first state, control groups, "Default settings", the
// folder chooser and the closing rules, through the fake backend.
#include <functional>
#include <set>
#include <tuple>

#include "os/profile.h"
#include "startup/startup.h"
#include "tests/dialog_fixture.h"
#include "ui/converter_dialog.h"
#include "ui/link_colours.h"

namespace {

// The control ids grouped by how locking treats them; this group is enabled when idle and disabled
// both while probing and while converting. IDC_START stands in none of the three sets because it
// follows a rule of its own: disabled for probing, enabled again for converting. The lock test
// compares whole sets, so a control added to the dialog that is enabled there must be entered in
// the fitting set.
const std::set<int> kInput = {IDC_ADD,  IDC_REMOVE, IDC_CLEAR,      IDC_DEFAULTSETTINGS, IDC_EXIT,
                              IDC_OUTPUTDIR, IDC_BROWSE, IDC_AUTORENAME, IDC_OVERWRITE, IDC_SKIP};
// Enabled when the window is not locked and "Default settings" is unticked; both conditions are
// needed.
const std::set<int> kAudio = {IDC_BITRATE, IDC_FREQUENCY, IDC_MONO, IDC_STEREO};
// Two members, IDC_JOBSTORE and IDC_HELP, are hidden in the window but still count as enabled, so
// they have to be listed here.
const std::set<int> kAlwaysEnabled = {IDC_MOREDOWNLOADS, IDC_LINK, IDC_JOBLIST, IDC_JOBSTORE,
                                      IDC_PROGRESS, IDC_HELP};

// The base constructor has already made the "prog" folder when this one puts the encoder into it,
// so a dialog opened by a test finds an encoder to copy.
class MainWindow : public DialogFixture {
protected:
    MainWindow() { ShipEncoder(); }

    // Reads the enabled flag of every control the fake window holds and ignores visibility.
    // Comparing the result with a set therefore catches both a control wrongly disabled and one
    // wrongly left enabled.
    std::set<int> Enabled(CConverterDialog& dlg) {
        std::set<int> on;
        for (const auto& [id, c] : fake.Window(dlg).controls) {
            if (c.enabled) on.insert(id);
        }
        return on;
    }

    static std::set<int> Union(std::initializer_list<std::set<int>> sets) {
        std::set<int> out;
        for (const auto& s : sets) out.insert(s.begin(), s.end());
        return out;
    }
};

}  // namespace

// No option.ini is written before the window opens, so the output folder shown is the default one
// under the fixture's home folder.
TEST_F(MainWindow, FirstStateOfEveryControl) {
    Run([&](CConverterDialog& dlg) {
        // The return type is spelled out to hand back a reference; a plain lambda would deduce a
        // value and copy the control.
        auto c = [&](int id) -> fw::fake::FakeControl& { return fake.Control(dlg, id); };
        EXPECT_EQ(c(IDC_BITRATE).items,
                  (std::vector<std::string>{"8", "16", "24", "32", "40", "48", "56", "64", "80",
                                            "96", "112", "128", "160", "192", "224", "256", "320",
                                            "350"}));
        EXPECT_EQ(c(IDC_FREQUENCY).items,
                  (std::vector<std::string>{"6000", "8000", "11025", "12000", "16000", "22050",
                                            "24000", "32000", "44100", "48000", "88200", "96000"}));
        // Controls without a tick expect 0 in `check`. The three rows with 1 are the ticked box
        // and the chosen button of each radio group. The two combo boxes have empty text here;
        // their selections are checked after the loop.
        struct Expect {
            int id;
            bool enabled;
            int check;
            std::string text;
        } table[] = {
            {IDC_ADD, true, 0, "&Add Flv File(s)"},
            {IDC_REMOVE, true, 0, "&Remove"},
            {IDC_CLEAR, true, 0, "&Clear"},
            {IDC_START, true, 0, "Start &Converting"},
            {IDC_EXIT, true, 0, "&Exit"},
            {IDC_MOREDOWNLOADS, true, 0, "More downloads!"},
            {IDC_BROWSE, true, 0, "..."},
            {IDC_OUTPUTDIR, true, 0, startup::DefaultOutputDir(root / "home")},
            {IDC_DEFAULTSETTINGS, true, 1, "Default settings"},
            {IDC_MONO, false, 0, "&Mono"},
            {IDC_STEREO, false, 1, "&Stereo"},
            {IDC_BITRATE, false, 0, ""},
            {IDC_FREQUENCY, false, 0, ""},
            {IDC_AUTORENAME, true, 1, "Auto re&name"},
            {IDC_OVERWRITE, true, 0, "&Overwrite"},
            {IDC_SKIP, true, 0, "Ski&p"},
            {IDC_PROGRESS, true, 0, ""},
        };
        for (const Expect& e : table) {
            SCOPED_TRACE(e.id);
            EXPECT_EQ(c(e.id).enabled, e.enabled);
            EXPECT_EQ(c(e.id).check, e.check);
            EXPECT_EQ(c(e.id).text, e.text);
        }
        // Looks the selected entry up by its text, so this holds whatever its position: "128" is
        // index 11 of the list above and "22050" is index 5.
        EXPECT_EQ(fake.ComboGetString(dlg, IDC_BITRATE, dlg.m_cmbBitrate.GetCurSel()), "128");
        EXPECT_EQ(fake.ComboGetString(dlg, IDC_FREQUENCY, dlg.m_cmbFrequency.GetCurSel()), "22050");
        EXPECT_FALSE(c(IDC_HELP).visible);
        EXPECT_FALSE(c(IDC_JOBSTORE).visible);
        EXPECT_TRUE(c(IDC_JOBLIST).visible);
        EXPECT_EQ(fake.Window(dlg).bigIcon, 128);
        EXPECT_EQ(fake.Window(dlg).smallIcon, 128);
        using Item = std::pair<fw::UINT, std::string>;
        EXPECT_EQ(fake.Window(dlg).systemMenu,
                  (std::vector<Item>{{0, ""}, {16, "&About tandrel..."}}));
    });
}

// Ticking and unticking may change just the enabled state of the audio controls, not their values:
// bitrate index 11, which is "128", survives the untick, and the change from Stereo to Mono
// survives the tick that disables the buttons again.
TEST_F(MainWindow, DefaultSettingsSwitchesTheAudioControls) {
    Run([&](CConverterDialog& dlg) {
        ASSERT_TRUE(fake.Click(dlg, IDC_DEFAULTSETTINGS));  // untick
        EXPECT_EQ(dlg.m_chkDefaultSettings.GetCheck(), 0);
        for (int id : kAudio) EXPECT_TRUE(fake.Control(dlg, id).enabled) << id;
        // Selections are kept.
        EXPECT_EQ(dlg.m_cmbBitrate.GetCurSel(), 11);
        EXPECT_EQ(dlg.m_radStereo.GetCheck(), 1);
        ASSERT_TRUE(fake.Click(dlg, IDC_MONO));
        EXPECT_EQ(dlg.m_radStereo.GetCheck(), 0);
        ASSERT_TRUE(fake.Click(dlg, IDC_DEFAULTSETTINGS));  // tick again
        for (int id : kAudio) EXPECT_FALSE(fake.Control(dlg, id).enabled) << id;
        EXPECT_EQ(dlg.m_radMono.GetCheck(), 1);
    });
}

// UnlockControls has to look at the "Default settings" box each time: ticked gives the input
// group, Start and the always enabled group; unticked adds the four audio controls. Both locks are
// followed by an unlock, so neither may leave something behind that alters the idle state.
TEST_F(MainWindow, LockAndUnlockTouchExactlyTheirGroups) {
    Run([&](CConverterDialog& dlg) {
        const std::set<int> idle = Union({kInput, {IDC_START}, kAlwaysEnabled});
        for (bool defaults : {true, false}) {
            SCOPED_TRACE(defaults ? "default settings ticked" : "unticked");
            // Sets the tick directly instead of clicking, so the audio controls are not relied on
            // to be right until the first UnlockControls below.
            dlg.m_chkDefaultSettings.SetCheck(defaults ? 1 : 0);
            dlg.LockForProbing();
            EXPECT_EQ(Enabled(dlg), kAlwaysEnabled);
            dlg.UnlockControls();
            EXPECT_EQ(Enabled(dlg), defaults ? idle : Union({idle, kAudio}));
            dlg.LockForConverting();
            EXPECT_EQ(Enabled(dlg), Union({kAlwaysEnabled, {IDC_START}}));
            dlg.UnlockControls();
            EXPECT_EQ(Enabled(dlg), defaults ? idle : Union({idle, kAudio}));
        }
    });
}

// A chosen folder changes the edit box alone. OutputDir keeps its value until a run starts, and it
// is that value, not the text "/srv/a b/" left in the box, that is found in option.ini afterwards.
TEST_F(MainWindow, FolderChooser) {
    Run([&](CConverterDialog& dlg) {
        const std::string before = dlg.m_editOutputDir.GetWindowText();
        // No folder answer has been queued yet, which the fake treats as the user cancelling.
        ASSERT_TRUE(fake.Click(dlg, IDC_BROWSE));  // cancelled
        EXPECT_EQ(dlg.m_editOutputDir.GetWindowText(), before);
        using testutil::Sep;
        // The answers are used up in order, one for each click. A separator is added where it is
        // missing, so "/srv/music" becomes "/srv/music/", while "/" and "/srv/a b/" already end in
        // one and must not get a second.
        fake.folderAnswers = {Sep("/srv/music"), Sep("/"), Sep("/srv/a b/")};
        for (const char* expected : {"/srv/music/", "/", "/srv/a b/"}) {
            ASSERT_TRUE(fake.Click(dlg, IDC_BROWSE));
            EXPECT_EQ(dlg.m_editOutputDir.GetWindowText(), Sep(expected));
        }
        // Four titles: the cancelled chooser counts as well as the three answered ones.
        EXPECT_EQ(fake.folderTitles, std::vector<std::string>(4, "Choose Folder:"));
        EXPECT_EQ(dlg.OutputDir, startup::DefaultOutputDir(root / "home"));  // taken only when a run starts
    });
    // Chosen but never used for a run: not stored.
    EXPECT_EQ(os::GetPrivateProfileString("General", "OutputFolder", "", Ini()),
              startup::DefaultOutputDir(root / "home"));
}

// Every way of closing: refused while converting; otherwise the encoder copy
// goes before the window does, and the dialog ends with its way's result.
TEST_F(MainWindow, ClosingIsRefusedOnlyWhileConverting) {
    using Way = std::function<void(CConverterDialog&)>;
    // Each row gives a name for the trace, the action, and the value DoModal must return for it.
    // The Exit button ends the dialog like Enter, with IDOK, whereas the close box ends it like
    // Escape, with IDCANCEL.
    const std::tuple<const char*, Way, int> ways[] = {
        {"Enter", [&](CConverterDialog& d) { fake.PressEnter(d); }, fw::IDOK},
        {"Escape", [&](CConverterDialog& d) { fake.PressEscape(d); }, fw::IDCANCEL},
        {"close box", [&](CConverterDialog& d) { fake.ClickCloseBox(d); }, fw::IDCANCEL},
        {"Exit", [&](CConverterDialog& d) { fake.Click(d, IDC_EXIT); }, fw::IDOK},
    };
    for (const auto& [name, way, result] : ways) {
        SCOPED_TRACE(name);
        // The fake gathers message boxes across dialogs; without this the count of exactly one
        // would fail from the second way on.
        fake.messageBoxes.clear();
        ShipEncoder();
        const int ended = Run([&](CConverterDialog& dlg) {
            // Sets the flag by hand, with no encoder running, since the flag alone decides whether
            // closing is refused.
            dlg.m_converting = true;
            dlg.m_btnExit.EnableWindow(true);  // so that the button can be tried too
            way(dlg);
            EXPECT_FALSE(dlg.IsEnding());
            // Fatal because the next lines read element 0. A failed ASSERT leaves just this
            // script, not the whole test, so the loop still goes on to the other ways.
            ASSERT_EQ(fake.messageBoxes.size(), 1u);
            EXPECT_EQ(fake.messageBoxes[0].text, "Please stop converting before close!");
            EXPECT_EQ(fake.messageBoxes[0].caption, "Warning");
            EXPECT_EQ(fake.messageBoxes[0].type, fw::MB_ICONINFORMATION);
            EXPECT_TRUE(testutil::Exists(CopyInDocs()));  // the encoder stays for the run

            // The same action again, now with the flag cleared, must end the dialog without a
            // further message, hence the count that stays at 1.
            dlg.m_converting = false;
            way(dlg);
            EXPECT_TRUE(dlg.IsEnding());
            EXPECT_EQ(fake.messageBoxes.size(), 1u);
            EXPECT_FALSE(testutil::Exists(CopyInDocs()));  // before the window goes
        });
        EXPECT_EQ(ended, result);
    }
    EXPECT_EQ(fake.forcedEnds, 0);
}

TEST_F(MainWindow, AboutItemOpensTheAboutBox) {
    Run([&](CConverterDialog& dlg) {
        bool shown = false;
        // Queued from inside the main dialog's own script, and before the menu item is chosen,
        // because the About box's DoModal takes this script when it opens. The menu call returns
        // after the box has closed, so `shown` can be checked straight away.
        fake.PushModalScript([&](fw::CDialog& about) {
            shown = true;
            EXPECT_EQ(about.TemplateId(), 100);
            fake.PressEnter(about);
        });
        ASSERT_TRUE(fake.ChooseSystemMenu(dlg, IDM_ABOUTBOX));
        EXPECT_TRUE(shown);
        // Enter went to the About box; it must not have ended the main window behind it.
        EXPECT_FALSE(dlg.IsEnding());
    });
    EXPECT_EQ(fake.modalTemplates, (std::vector<int>{102, 100}));
    EXPECT_EQ(fake.forcedEnds, 0);
}

TEST_F(MainWindow, TheLinkFollowsThePointerAndOpensTheSite) {
    // Pure red is too light on the default light background: a darker red.
    const fw::COLORREF kBlue = fw::RGB(0, 0, 255);
    // Worked out from the fake's current theme instead of written as a constant. Even on white,
    // pure red reaches only about 4.0:1 (1.05 / 0.2626), below the 4.5:1 wanted. The check that
    // follows makes sure the adjustment really happened, so that the hover colour is not mistaken
    // for plain red.
    const fw::COLORREF kHover = link_colours::ReadableOn(fw::RGB(255, 0, 0), fake.theme.background);
    EXPECT_NE(kHover, fw::RGB(255, 0, 0));
    Run([&](CConverterDialog& dlg) {
        auto& link = fake.Control(dlg, IDC_LINK);
        EXPECT_EQ(link.text, "www.quillet.example");
        EXPECT_TRUE(link.underline);
        EXPECT_EQ(fake.TextColour(dlg, IDC_LINK), kBlue);
        fake.PointerOver(dlg, IDC_LINK, 5, 5);
        EXPECT_EQ(link.cursor, fw::Cursor::Hand);
        // The link captures the pointer while it is hovered and must release it when the pointer
        // leaves, as checked at the end.
        EXPECT_TRUE(link.captured);
        EXPECT_EQ(fake.TextColour(dlg, IDC_LINK), kHover);
        fake.PointerOver(dlg, IDC_LINK, 20, 6);  // still over it
        EXPECT_EQ(fake.TextColour(dlg, IDC_LINK), kHover);
        // Remembered so that the click can be shown to redraw the link even though its colour
        // stays the same.
        const int redraws = link.redraws;
        fake.ClickStatic(dlg, IDC_LINK);
        EXPECT_EQ(fake.openedDocuments, std::vector<std::string>{"http://www.quillet.example"});
        EXPECT_GT(link.redraws, redraws);
        EXPECT_EQ(fake.TextColour(dlg, IDC_LINK), kHover);  // the hover rule alone
        fake.PointerLeaves(dlg, IDC_LINK);
        EXPECT_FALSE(link.captured);
        EXPECT_EQ(fake.TextColour(dlg, IDC_LINK), kBlue);
    });
}

// The link's colours on themes of every kind: each at least 4.5:1 against
// the background; blue and a red where those can be had, the theme's link
// colour made readable where blue cannot; a high-contrast theme's own
// colours as they are. The drawn colour follows a change of theme.
TEST(LinkColours, ReadableOnEveryTheme) {
    using link_colours::ContrastRatio;
    // Fixes the ratio itself before the themes rely on it: (lighter + 0.05) / (darker + 0.05) on
    // relative luminance. White on black is 1.05 / 0.05 = 21; blue on 0x32 grey is about 0.122 /
    // 0.082 = 1.49. The third pair shows that a theme's own link colour can also miss 4.5.
    EXPECT_NEAR(ContrastRatio(fw::RGB(0, 0, 0), fw::RGB(255, 255, 255)), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(fw::RGB(0, 0, 255), fw::RGB(0x32, 0x32, 0x32)), 1.49, 0.005);
    EXPECT_NEAR(ContrastRatio(fw::RGB(0x30, 0x8c, 0xc6), fw::RGB(0x32, 0x32, 0x32)), 3.5, 0.05);
    const fw::COLORREF blue = fw::RGB(0, 0, 255);
    // `blueKept` is true where pure blue already reaches 4.5:1, about 8.6 on white, and false
    // where it cannot, about 2.4 on black. Mid grey 119 is the hardest row: even white gives just
    // under 4.5 against it and black about 4.7, so a readable colour there has to be nearly black.
    const struct {
        const char* name;
        fw::ThemeColours theme;
        bool blueKept;
    } themes[] = {
        {"Windows light", {fw::RGB(240, 240, 240), fw::RGB(0, 0, 0), fw::RGB(0, 102, 204), false}, true},
        {"white", {fw::RGB(255, 255, 255), fw::RGB(0, 0, 0), fw::RGB(0, 0, 238), false}, true},
        {"Adwaita-dark", {fw::RGB(0x32, 0x32, 0x32), fw::RGB(0xee, 0xee, 0xec), fw::RGB(0x30, 0x8c, 0xc6), false},
         false},
        {"Breeze Dark", {fw::RGB(0x31, 0x36, 0x3b), fw::RGB(0xfc, 0xfc, 0xfc), fw::RGB(0x1d, 0x99, 0xf3), false},
         false},
        {"black, dark link", {fw::RGB(0, 0, 0), fw::RGB(255, 255, 255), fw::RGB(0, 0, 128), false}, false},
        {"mid grey", {fw::RGB(119, 119, 119), fw::RGB(0, 0, 0), fw::RGB(0, 0, 255), false}, false},
    };
    for (const auto& t : themes) {
        SCOPED_TRACE(t.name);
        const link_colours::Pair pair = link_colours::For(t.theme);
        EXPECT_GE(ContrastRatio(pair.normal, t.theme.background), 4.5);
        EXPECT_GE(ContrastRatio(pair.hover, t.theme.background), 4.5);
        EXPECT_EQ(pair.normal == blue, t.blueKept);
        // A link still: bluer than red; under the pointer, red.
        EXPECT_GT(fw::GetBValue(pair.normal), fw::GetRValue(pair.normal));
        EXPECT_GT(fw::GetRValue(pair.hover), fw::GetGValue(pair.hover));
        // Equal green and blue keep the hue at pure red, whether the colour was darkened for a
        // light theme or paled for a dark one.
        EXPECT_EQ(fw::GetGValue(pair.hover), fw::GetBValue(pair.hover));
    }
    // High contrast: the theme's link colour, and its text colour under the pointer.
    const fw::ThemeColours high{fw::RGB(0, 0, 0), fw::RGB(255, 255, 255), fw::RGB(255, 255, 0), true};
    // Yellow would fail the "bluer than red" check above, which is why this theme is tested apart
    // from the table: its colours must come back unaltered.
    EXPECT_EQ(link_colours::For(high).normal, fw::RGB(255, 255, 0));
    EXPECT_EQ(link_colours::For(high).hover, fw::RGB(255, 255, 255));
}

// The theme is changed while the window is open, and the next question for the text colour must
// already use it, so colours kept from when the dialog opened would fail here.
TEST_F(MainWindow, TheLinkIsDrawnInTheColoursOfTheThemeOfTheMoment) {
    Run([&](CConverterDialog& dlg) {
        EXPECT_EQ(fake.TextColour(dlg, IDC_LINK), fw::RGB(0, 0, 255));
        fake.theme = {fw::RGB(0x32, 0x32, 0x32), fw::RGB(0xee, 0xee, 0xec), fw::RGB(0x30, 0x8c, 0xc6), false};
        const fw::COLORREF dark = fake.TextColour(dlg, IDC_LINK);
        EXPECT_GE(link_colours::ContrastRatio(dark, fake.theme.background), 4.5);
        // Only the flag changes. The same link colour, about 3.5:1 on this background, was
        // adjusted a moment ago and must now be returned as it is.
        fake.theme.highContrast = true;
        EXPECT_EQ(fake.TextColour(dlg, IDC_LINK), fw::RGB(0x30, 0x8c, 0xc6));
        fake.PointerOver(dlg, IDC_LINK, 5, 5);
        EXPECT_EQ(fake.TextColour(dlg, IDC_LINK), fw::RGB(0xee, 0xee, 0xec));
    });
}

// Expects five openings in order: the button when idle, while probing and while converting, then
// the link, and last the help command with its longer address.
TEST_F(MainWindow, WebLinksOpenTheSiteInEveryState) {
    Run([&](CConverterDialog& dlg) {
        const std::string site = "http://www.quillet.example";
        ASSERT_TRUE(fake.Click(dlg, IDC_MOREDOWNLOADS));  // idle
        dlg.LockForProbing();
        ASSERT_TRUE(fake.Click(dlg, IDC_MOREDOWNLOADS));
        dlg.LockForConverting();
        dlg.m_converting = true;
        ASSERT_TRUE(fake.Click(dlg, IDC_MOREDOWNLOADS));
        fake.ClickStatic(dlg, IDC_LINK);
        // Cleared before the script ends, since the dialog refuses to close while it is set.
        dlg.m_converting = false;
        // The hidden "&Help" cannot be clicked; were it shown, it would open
        // the product page.
        EXPECT_FALSE(fake.Click(dlg, IDC_HELP));
        // Sends the command straight to the dialog, past the hidden button, so the handler is
        // reached. The refused click above opened nothing and adds no entry to the list.
        dlg.SendMessage(fw::WM_COMMAND, IDC_HELP, 0);
        EXPECT_EQ(fake.openedDocuments,
                  (std::vector<std::string>{site, site, site, site, site + "/tarnwick/"}));
    });
}
