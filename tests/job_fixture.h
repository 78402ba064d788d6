// The main window with the fake encoder shipped beside the program: helpers
// to add files and wait for probing, and to read the two lists.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/dialog_fixture.h"
#include "ui/converter_dialog.h"

class JobFixture : public DialogFixture {
protected:
    JobFixture() {
        CChildProcess::SetStopPacePercentForTesting(0);
        ShipEncoder();
        std::filesystem::create_directory(root / "in");
    }
    ~JobFixture() override { CChildProcess::SetStopPacePercentForTesting(100); }

    // A fake encoder input in the "in" folder with the given directives.
    std::string Media(const std::string& name, const std::string& body) {
        const std::string path = root / testutil::Sep("in/" + name);
        testutil::WriteFile(path, "#fake-encoder\n" + body);
        return path;
    }
    // A fake encoder input that reports this duration.
    std::string Clip(const std::string& name, const std::string& duration) {
        return Media(name, "banner 1900\nduration " + duration + "\n");
    }


    // Takes the encoder away while the window is open, so that it cannot be
    // started. On Windows the copy cannot be removed while the program holds
    // it, so the window is pointed at a copy that is not there.
    void TakeTheEncoderAway(CConverterDialog& dlg) {
#ifdef _WIN32
        dlg.EngineWorkPath = root / testutil::Sep("gone/ra3Zidoz2.dll");
#else
        std::filesystem::remove(CopyInDocs());
        (void)dlg;
#endif
    }

    // Chooses files in the open-file dialog and waits until probing is over.
    bool Add(CConverterDialog& dlg, const std::vector<std::string>& files) {
        fake.openFileAnswers.push_back(files);
        if (!fake.Click(dlg, IDC_ADD)) return false;
        return WaitIdle(dlg);
    }
    bool WaitIdle(CConverterDialog& dlg) {
        return fake.PumpUntil([&] { return dlg.m_btnStart.IsWindowEnabled(); },
                              std::chrono::seconds(20));
    }

    // Waits until an engine event with this code waits for delivery.
    bool WaitForQueuedEvent(int code) {
        return fake.WaitForPostedMessage(
            [code](const fw::PostedMessage& m) {
                return m.message == WM_ENGINE_EVENT && EngineEventCode(m.wParam) == code;
            },
            std::chrono::seconds(20));
    }

    static std::vector<std::string> Column(const fw::CListCtrl& list, int column) {
        std::vector<std::string> out;
        for (int row = 0; row < list.GetItemCount(); ++row) out.push_back(list.GetItemText(row, column));
        return out;
    }
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> out;
        for (const auto& m : fake.messageBoxes) out.push_back(m.text);
        return out;
    }
};
