// CConverterDialog, the queue: adding, removing and clearing files, and
// measuring each added file with the encoder before it joins the visible list.
#include <cstdio>

#include "fw/desktop.h"
#include "jobs/command_lines.h"
#include "jobs/input_kinds.h"
#include "jobs/output_names.h"
#include "jobs/progress.h"
#include "os/files.h"
#include "ui/converter_dialog.h"

namespace {

// A probe that has not ended after this long (an input on a stalled network
// mount, a named pipe, an encoder that stopped answering) is given up.
constexpr fw::UINT kProbeTimeLimitMs = 30000;

constexpr const char kFileFilters[] =
    "Flv files(*.flv;*.f4v)|*.flv;*.f4v|Mp4 files(*.mp4;*.m4v)|*.mp4;*.m4v|All files(*.*)|*.*||";

}  // namespace

void CConverterDialog::OnAddFiles() {
    const auto chosen = fw::GetBackend().GetOpenFileNames(this, kFileFilters);
    if (!chosen) return;  // cancelled: nothing changes
    AddFiles(*chosen, false);
}

void CConverterDialog::AddFiles(const std::vector<std::string>& paths, bool fromOutside) {
    if (paths.empty()) return;
    if (!m_engineCopy.IsHeld()) {
        // Without the encoder no file can be measured: say why once, rather
        // than "Failed to load" for every file.
        MessageBox("The encoder could not be prepared: " + m_engineProblem, "Warning",
                   fw::MB_ICONINFORMATION);
        return;
    }

    // Files that come while others are measured join the queue behind them;
    // the measuring under way takes them on.
    const bool alreadyProbing = m_probing;
    if (!alreadyProbing) {
        LockForProbing();
        fw::GetDesktop().ShowBusy(this);
    }
    for (const std::string& chosenPath : paths) {
        std::string path = os::ChosenPath(chosenPath);
        if (fromOutside) {
            // Named by someone else: possibly relative, possibly of another kind.
            path = os::AbsolutePath(path);
            if (!jobs::IsMediaFileName(path)) {
                MessageBox("The file:\r\n" + path + "\r\nis not a Flash video or MP4 file (" +
                               jobs::MediaExtensionList() + ")!",
                           "Warning", fw::MB_ICONINFORMATION);
                continue;
            }
        }
        if (!m_queuedPaths.Add(path)) {
            MessageBox("The file:\r\n" + path + "\r\nhas already been added!", "Warning",
                       fw::MB_OK);
            continue;
        }
        JobStore.InsertItem(JobStore.GetItemCount(), path);
    }
    if (alreadyProbing) return;
    m_probing = true;
    ProbeNextFile();
}

void CConverterDialog::OnDropFiles(const std::vector<std::string>& paths) {
    // Only while files may be added, as with the Add button.
    if (!m_btnAdd.IsWindowEnabled()) return;
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        if (!os::IsDirectory(path)) {
            files.push_back(path);
            continue;
        }
        // A folder: the accepted files directly in it, its other files left alone.
        bool any = false;
        for (const std::string& file : os::FilesInFolder(path)) {
            if (!jobs::IsMediaFileName(file)) continue;
            files.push_back(file);
            any = true;
        }
        if (!any) {
            MessageBox("The folder:\r\n" + path + "\r\nholds no Flash video or MP4 file (" +
                           jobs::MediaExtensionList() + ")!",
                       "Warning", fw::MB_ICONINFORMATION);
        }
    }
    AddFiles(files, true);
}

void CConverterDialog::OnRemove() {
    for (int row = JobList.GetNextSelected(-1); row >= 0; row = JobList.GetNextSelected(-1)) {
        // A new start after a full disk still goes on from the same file:
        // the rows below a removed one move up, and a removed resume row
        // gives its place to the one after it.
        if (m_resumeRow && row < *m_resumeRow) --*m_resumeRow;
        JobList.DeleteItem(row);
        m_measured.Remove(static_cast<std::size_t>(row));
        m_queuedPaths.Remove(JobStore.GetItemText(row, 0));
        JobStore.DeleteItem(row);
    }
}

void CConverterDialog::OnClear() {
    m_resumeRow.reset();
    JobList.DeleteAllItems();
    JobStore.DeleteAllItems();
    m_measured.Clear();
    m_queuedPaths.Clear();
}

void CConverterDialog::ProbeNextFile() {
    // A loop rather than a call per file that cannot be started, so a long
    // queue of such files never deepens the stack.
    for (;;) {
        // Let the window handle what is pending (input, stale events) first.
        if (fw::DrainPendingMessages() || IsEnding()) {
            AbandonProbing();
            return;
        }
        const int n = JobList.GetItemCount();
        const int m = JobStore.GetItemCount();
        if (n >= m) {
            m_probing = false;
            fw::GetDesktop().ClearProgress(this);
            UnlockControls();
            return;
        }
        const std::string path = JobStore.GetItemText(n, 0);
        m_runner.Stop();
        const jobs::CommandLine cmd = jobs::ProbeCommand(EngineWorkPath, path);
        m_runner.m_probeMode = true;
        if (m_runner.Start(cmd.argv, cmd.text, false)) {
            StartProbeTimer();
            return;  // the result comes as ENGINE_FINISHED, or the time runs out
        }
        DropProbedFile();
    }
}

void CConverterDialog::DropProbedFile() {
    const int n = JobList.GetItemCount();
    const std::string path = JobStore.GetItemText(n, 0);
    MessageBox("Failed to load: " + path, "Warning", fw::MB_ICONINFORMATION);
    m_queuedPaths.Remove(path);
    JobStore.DeleteItem(n);
}

void CConverterDialog::AbandonProbing() {
    m_probing = false;
    fw::GetDesktop().ClearProgress(this);
    StopProbeTimer();
    m_runner.Stop();
    // The files not measured yet go, the last first (no row moves).
    const int n = JobList.GetItemCount();
    for (int row = JobStore.GetItemCount() - 1; row >= n; --row) {
        m_queuedPaths.Remove(JobStore.GetItemText(row, 0));
        JobStore.DeleteItem(row);
    }
}

void CConverterDialog::StartProbeTimer() {
    m_probeTimer = kProbeTimerBase + (m_runner.CurrentRun() & 0xFFF);
    SetTimer(m_probeTimer, kProbeTimeLimitMs);
}

void CConverterDialog::StopProbeTimer() {
    if (m_probeTimer != 0) KillTimer(m_probeTimer);
    m_probeTimer = 0;
}

void CConverterDialog::OnProbeTimedOut() {
    StopProbeTimer();
    m_runner.Stop();
    DropProbedFile();
    ProbeNextFile();
}

void CConverterDialog::OnProbeFinished(int seconds) {
    StopProbeTimer();
    if (seconds < 1) {
        DropProbedFile();
    } else {
        char text[16];
        std::snprintf(text, sizeof text, "%d", seconds);
        const int n = JobList.GetItemCount();
        JobStore.SetItemText(n, 1, text);
        // What converting it needs to know: its sound, its tags' names.
        m_measured.Insert(static_cast<std::size_t>(n),
                          jobs::FactsOf(m_runner.ProbeOutput(), m_runner.TagNameOutput(),
                                        m_runner.LastExit().exitCode == 0));
        const jobs::SplitPath split = jobs::SplitAtLastSeparator(JobStore.GetItemText(n, 0));
        JobList.InsertItem(n, split.name);
        JobList.SetItemText(n, 1, split.folder);
        JobList.SetItemText(n, 2, "Ready");
    }
    ProbeNextFile();
}
