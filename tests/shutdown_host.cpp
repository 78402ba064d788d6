// shutdown_host: the converter started exactly as the real program starts
// (its application object through AfxWinMain, the real folders of the user,
// the program's own folder holding the shipped encoder), with the fake
// backend playing the user, so that tests can end it from outside.
//
//   shutdown_host idle          opens the window, prints "ready"
//   shutdown_host convert FILE  adds FILE, starts converting it into the
//                               default output folder, prints "converting"
//                               once the first progress has been shown
//   shutdown_host finish FILE   adds FILE, converts it into the default
//                               output folder, prints the row's status once
//                               the run has ended, and closes the window
//
// Then it waits (at most a minute) for the window to be ended by someone
// else, and the program ends as it would.
#include <chrono>
#include <cstdio>
#include <string>

#include "app/converter_app.h"
#include "fw/fake/fake_backend.h"
#include "ui/converter_dialog.h"

CConverterApp theApp;

namespace {

void Say(const char* word) {
    std::printf("%s\n", word);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    const std::string mode = argc > 1 ? argv[1] : "idle";
    fw::fake::FakeBackend fake;
    fake.PushModalScript([&](fw::CDialog& d) {
        auto& dlg = static_cast<CConverterDialog&>(d);
        if (mode == "finish" && argc > 2) {
            fake.openFileAnswers.push_back(std::vector<std::string>{argv[2]});
            fake.Click(dlg, IDC_ADD);
            if (!fake.PumpUntil([&] { return dlg.JobList.GetItemCount() == 1; }, 20s)) return;
            fake.Click(dlg, IDC_START);
            fake.PumpUntil([&] { return !dlg.m_converting; }, 30s);
            Say(dlg.JobList.GetItemText(0, 2).c_str());
            fake.Click(dlg, IDC_EXIT);
            return;
        }
        if (mode == "convert" && argc > 2) {
            fake.openFileAnswers.push_back(std::vector<std::string>{argv[2]});
            fake.Click(dlg, IDC_ADD);
            if (!fake.PumpUntil([&] { return dlg.JobList.GetItemCount() == 1; }, 20s)) return;
            fake.Click(dlg, IDC_START);
            const bool progress = fake.PumpUntil(
                [&] { return dlg.JobList.GetItemText(0, 2).find('%') != std::string::npos; }, 20s);
            if (!progress) return;
            Say("converting");
        } else {
            Say("ready");
        }
        fake.PumpUntil([&] { return dlg.IsEnding(); }, 60s);
    });
    return fw::AfxWinMain();
}
