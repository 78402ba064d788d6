// The conversion run of the main dialog: the start/stop button, converting
// one row after the other, progress, and the end of the run.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "fw/files.h"
#include "jobs/naming.h"
#include "ui/converter_dialog.h"

namespace {

// The word for a row that succeeded, shown by OnConversionFinished; a failed row gets its "Failed"
// there without coming here.
const char* StatusOf(JobOutcome outcome) {
    switch (outcome) {
        case JobOutcome::Renamed:
            return "Renamed";
        case JobOutcome::Overwritten:
            return "Overwritten";
        case JobOutcome::Converted:
        default:
            return "Done";
    }
}

}  // namespace

// One button for both directions, told apart by m_converting: a click during a run stops the
// encoder and gives the controls back, any other click checks the queue and the folder before it
// changes any run state.
void CConverterDialog::OnStartStop() {
    if (m_converting) {
        m_runner.Stop();
        CChildProcess::Pause(500);
        UnlockControls();
        m_btnStart.SetWindowText("Start &Converting");
        m_converting = false;
        return;
    }
    if (JobList.GetItemCount() == 0) {
        MessageBox("No flv file added!", "Warning", fw::MB_ICONINFORMATION);
        return;
    }
    const std::string folder = jobs::OutputFolderFromText(m_editOutputDir.GetWindowText());
    if (!jobs::IsDirectory(folder)) {
        MessageBox("The output directory does not exists!", "Warning", fw::MB_ICONINFORMATION);
        return;
    }
    OutputDir = folder;
    // The total is fixed here, and every row later adds the same DurationOf figure to
    // m_doneSeconds, whether it was converted, failed or skipped. Rows of 60 and 120 seconds give
    // 180; when the first one fails, 60 still count as done.
    m_totalSeconds = 0;
    m_doneSeconds = 0;
    for (int row = 0; row < JobList.GetItemCount(); ++row) {
        m_totalSeconds += jobs::DurationOf(JobStore.GetItemText(row, 1));
    }
    m_progress.SetRange32(0, jobs::BarValue(m_totalSeconds, m_totalSeconds));
    ShowRunProgress(0);
    LockForConverting();
    m_btnStart.SetWindowText("&Stop");
    // Set before ConvertFile, which may go through the whole queue and end the run before it
    // returns (every row skipped, say); set afterwards, it would mark an ended run as still going.
    m_converting = true;
    m_currentRow = 0;
    ConvertFile(JobStore.GetItemText(0, 0));
}

// Returns once an encoder is running or the run has ended; in the first case OnConversionFinished
// calls it again for the next row. The path is taken by value because the loop replaces it as
// m_currentRow moves on.
void CConverterDialog::ConvertFile(std::string inputPath) {
    // A loop rather than a call per skipped or failed row, so that a long
    // queue of them never deepens the stack.
    for (;;) {
        const std::string base = jobs::BaseNameOf(inputPath);
        std::string output = jobs::OutputPath(OutputDir, base);
        bool skip = false;
        if (!jobs::FileExists(output)) {
            m_outcome = JobOutcome::Converted;
        } else if (m_radAutoRename.GetCheck() != 0) {
            // The first free number is taken: with the names for 1 and 2 in use, n stops at 3.
            int n = 1;
            while (jobs::FileExists(jobs::OutputPath(OutputDir, base, n))) ++n;
            output = jobs::OutputPath(OutputDir, base, n);
            m_outcome = JobOutcome::Renamed;
        } else if (m_radOverwrite.GetCheck() != 0) {
            // Removed before the start, as the PathOccupied check below starts no encoder while
            // something stands there; if the file stays, the row ends as "Failed".
            fw::DeleteFile(output);
            m_outcome = JobOutcome::Overwritten;
        } else if (m_radSkip.GetCheck() != 0) {
            skip = true;
        }

        if (skip) {
            JobList.SetItemText(m_currentRow, 2, "Skipped");
            m_currentDuration = jobs::DurationOf(JobStore.GetItemText(m_currentRow, 1));
            m_doneSeconds += m_currentDuration;
            ShowRunProgress(m_doneSeconds);
            ++m_currentRow;
            // A queue whose last row is skipped ends here rather than in FinishRow, with a closing
            // message of its own.
            if (m_currentRow == JobList.GetItemCount()) {
                EndRunAfterSkip();
                return;
            }
            inputPath = JobStore.GetItemText(m_currentRow, 0);
            continue;
        }

        m_runner.Stop();
        jobs::AudioSettings audio;
        audio.useDefaults = m_chkDefaultSettings.GetCheck() != 0;
        if (!audio.useDefaults) {
            // The position chosen in the box is the index into the table, so both must list their
            // entries in the same order.
            audio.bitrate = BitrateTable.at(static_cast<std::size_t>(m_cmbBitrate.GetCurSel()));
            audio.sampleRate =
                SampleRateTable.at(static_cast<std::size_t>(m_cmbFrequency.GetCurSel()));
            audio.mono = m_radMono.GetCheck() != 0;
        }
        const jobs::CommandLine cmd = jobs::ConvertCommand(EngineWorkPath, inputPath, output, audio);
        // These are set before Start because OnProgress and CurrentRowSucceeded read them for the
        // running row, and FinishRow counts m_currentDuration even when the start fails.
        m_currentDuration = jobs::DurationOf(JobStore.GetItemText(m_currentRow, 1));
        m_currentOutput = output;
        m_runner.m_probeMode = false;
        // The encoder would ask on its (silent) input whether to overwrite
        // whatever still stands at the output path, and wait for ever.
        if (!jobs::PathOccupied(output) && m_runner.Start(cmd.argv, cmd.text, false)) return;
        if (!FinishRow("Failed")) return;
        inputPath = JobStore.GetItemText(m_currentRow, 0);
    }
}

// False means that this was the last row and EndRun has already run, so the caller must not read
// another row from the store.
bool CConverterDialog::FinishRow(const char* status) {
    JobList.SetItemText(m_currentRow, 2, status);
    m_doneSeconds += m_currentDuration;
    ShowRunProgress(m_doneSeconds);
    ++m_currentRow;
    if (m_currentRow >= JobList.GetItemCount()) {
        EndRun();
        return false;
    }
    return true;
}

// Exit code 0 alone is not enough: a regular file with something in it must stand at the output
// path too. The check also deletes an empty output, whatever the exit was.
bool CConverterDialog::CurrentRowSucceeded() {
    const ChildExit exit = m_runner.LastExit();
    struct stat st {};
    const bool output = ::stat(m_currentOutput.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (output && st.st_size == 0) fw::DeleteFile(m_currentOutput);  // nothing worth keeping
    return exit.ended && !exit.signaled && exit.exitCode == 0 && output && st.st_size > 0;
}

// The file stays when no encoder was started, since it is then not this run's work, and when the
// encoder ended by itself with code 0.
void CConverterDialog::DiscardUnfinishedOutput() {
    const ChildExit exit = m_runner.LastExit();
    if (!exit.started || (exit.ended && !exit.signaled && exit.exitCode == 0)) return;
    fw::DeleteFile(m_currentOutput);
}

// A row of unknown length (below 1 second) has nothing to take a percentage of and shows no
// progress. At 30 seconds into a row, with 60 done before it, the bar stands for 90.
void CConverterDialog::OnProgress(int seconds) {
    if (m_runner.m_probeMode || m_currentRow >= JobList.GetItemCount() || m_currentDuration < 1) {
        return;
    }
    m_currentPosition = seconds;
    char text[32];
    std::snprintf(text, sizeof text, "%d%%", jobs::PercentOf(seconds, m_currentDuration));
    JobList.SetItemText(m_currentRow, 2, text);
    ShowRunProgress(m_doneSeconds + m_currentPosition);
}

void CConverterDialog::ShowRunProgress(std::int64_t seconds) {
    m_progress.SetPos(jobs::BarValue(seconds, m_totalSeconds));
}

void CConverterDialog::OnConversionFinished() {
    // An end that arrives after the run was stopped changes nothing.
    if (!m_converting) return;
    // Judged before FinishRow and ConvertFile, as starting the next row replaces m_currentOutput
    // and the runner's last exit.
    const bool ok = CurrentRowSucceeded();
    if (FinishRow(ok ? StatusOf(m_outcome) : "Failed")) {
        ConvertFile(JobStore.GetItemText(m_currentRow, 0));
    }
}

// The run's state is reset before the question, so the dialog is already back to idle while the
// answer is awaited.
void CConverterDialog::EndRun() {
    UnlockControls();
    m_btnStart.SetWindowText("Start &Converting");
    m_converting = false;
    if (MessageBox("Task completed! Open the output folder now?", "Confirm",
                   fw::MB_YESNO | fw::MB_ICONINFORMATION) == fw::IDYES) {
        fw::GetBackend().OpenDocument(OutputDir);
    }
}

// Offers no folder to open, and gives the controls back only after the message returns.
void CConverterDialog::EndRunAfterSkip() {
    MessageBox("All Flv files have been converted!", "Confirm", fw::MB_ICONINFORMATION);
    UnlockControls();
    m_btnStart.SetWindowText("Start &Converting");
    m_converting = false;
}
