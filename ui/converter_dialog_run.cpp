// CConverterDialog, the conversion run: the start/stop button, converting
// one row after the other, progress, and the end of the run. What the run
// decides (a row's status, why it failed, the next row, the end message)
// comes from jobs/run_decisions.h; this part carries it out on the window.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/conversion_report.h"
#include "fw/desktop.h"
#include "jobs/command_lines.h"
#include "jobs/mp3_stream.h"
#include "jobs/output_names.h"
#include "jobs/progress.h"
#include "jobs/run_decisions.h"
#include "os/files.h"
#include "ui/converter_dialog.h"

namespace {

constexpr const char* kFailed = jobs::kStatusFailed;
constexpr const char* kSkipped = jobs::kStatusSkipped;
constexpr const char* kIncomplete = jobs::kStatusIncomplete;

}  // namespace

void CConverterDialog::OnStartStop() {
    if (m_converting) {
        m_runner.Stop();
        DiscardUnfinishedOutput();
        fw::GetDesktop().ClearProgress(this);
        fw::GetDesktop().KeepAwake(false, fw::kKeepAwakeReason);
        ClearRunProgressWords();
        CChildProcess::Pause(500);
        UnlockControls();
        m_btnStart.SetWindowText("Start &Converting");
        m_converting = false;
        ServeOtherStarts(true);
        if (!m_handedFiles.empty()) PostMessage(WM_OPEN_HANDED_FILES, 0, 0);
        return;
    }
    if (JobList.GetItemCount() == 0) {
        MessageBox("No flv file added!", "Warning", fw::MB_ICONINFORMATION);
        return;
    }
    const std::string folder = jobs::OutputFolderFromText(m_editOutputDir.GetWindowText());
    if (!os::IsDirectory(folder)) {
        MessageBox("The output directory does not exists!", "Warning", fw::MB_ICONINFORMATION);
        return;
    }
    OutputDir = folder;
    // What a program ended from outside left there while writing.
    os::ClearLeftWorkingFiles(OutputDir, jobs::kWorkingPrefix, jobs::kWorkingSuffix);
    // After a stop at a full disk the run goes on from the row that failed
    // there (or the one that took its place): the rows before it are
    // converted already. With no row left from there, nothing is.
    const int first = std::min(m_resumeRow.value_or(0), JobList.GetItemCount());
    m_resumeRow.reset();
    m_totalSeconds = 0;
    m_doneSeconds = 0;
    m_failedRows = 0;
    m_incompleteRows = 0;
    for (int row = 0; row < JobList.GetItemCount(); ++row) {
        const int seconds = jobs::DurationOf(JobStore.GetItemText(row, 1));
        m_totalSeconds += seconds;
        if (row < first) {
            m_doneSeconds += seconds;
            const std::string status = JobList.GetItemText(row, 2);
            m_failedRows += status == kFailed ? 1 : 0;
            m_incompleteRows += status == kIncomplete ? 1 : 0;
        } else {
            JobList.SetItemNote(row, std::string());  // reasons of an earlier run
        }
    }
    // What each row costs, for the time left: its sound and whether it is
    // copied or encoded with the settings the run keeps.
    m_timeLeft = jobs::TimeLeftEstimate();
    m_rowCosts.clear();
    const jobs::AudioSettings audio = ChosenAudio();
    for (int row = 0; row < JobList.GetItemCount(); ++row) {
        const jobs::SourceFacts& facts = m_measured.Of(static_cast<std::size_t>(row));
        m_rowCosts.push_back(
            {jobs::WayFor(facts, audio) == jobs::SoundWay::Copy ? jobs::CostKind::Copied
                                                                 : jobs::CostKind::Encoded,
             facts.durationMs.value_or(
                 std::int64_t{jobs::DurationOf(JobStore.GetItemText(row, 1))} * 1000)});
    }
    if (m_caption.empty()) m_caption = GetWindowText();
    m_rowStarted = std::chrono::steady_clock::now();
    m_progress.SetRange32(0, jobs::BarValue(m_totalSeconds, m_totalSeconds));
    ShowRunProgress(m_doneSeconds);
    fw::GetDesktop().KeepAwake(true, fw::kKeepAwakeReason);
    LockForConverting();
    m_btnStart.SetWindowText("&Stop");
    m_converting = true;
    ServeOtherStarts(false);  // files opened meanwhile go to a new window
    m_currentRow = first;
    if (first == JobList.GetItemCount()) {
        EndRun(false);
        return;
    }
    ConvertFile(JobStore.GetItemText(first, 0));
}

void CConverterDialog::ConvertFile(std::string inputPath) {
    // A loop rather than a call per skipped or failed row, so that a long
    // queue of them never deepens the stack.
    for (;;) {
        m_rowStarted = std::chrono::steady_clock::now();
        m_copyFailed = false;
        m_currentDuration = jobs::DurationOf(JobStore.GetItemText(m_currentRow, 1));
        const std::optional<std::string> output = ChooseOutput(inputPath);
        if (output && StartConversion(inputPath, *output)) return;  // ENGINE_FINISHED goes on
        if (!FinishRow(output ? kFailed : kSkipped)) return;
        inputPath = JobStore.GetItemText(m_currentRow, 0);
    }
}

std::optional<std::string> CConverterDialog::ChooseOutput(const std::string& inputPath) {
    // Taken means taken by anything: a file, a folder, a link (even one
    // that points nowhere). The encoder never writes through a link.
    const jobs::ExistsRule rule = m_radSkip.GetCheck() != 0        ? jobs::ExistsRule::Skip
                                  : m_radOverwrite.GetCheck() != 0 ? jobs::ExistsRule::Overwrite
                                                                   : jobs::ExistsRule::AutoRename;
    const jobs::OutputDecision decision =
        jobs::DecideOutput(OutputDir, jobs::BaseNameOf(inputPath), rule, os::PathOccupied);
    using Action = jobs::OutputDecision::Action;
    switch (decision.action) {
        case Action::Write:
            m_outcome = JobOutcome::Converted;
            return decision.path;
        case Action::WriteRenamed:
            m_outcome = JobOutcome::Renamed;
            return decision.path;
        case Action::Replace:
            // A file or a link is replaced (the link itself, not what it
            // points to) once the new MP3 is whole, in one step: until then
            // the old one stays as it was. A folder never is.
            m_outcome = JobOutcome::Overwritten;
            return decision.path;
        case Action::Skip:
            break;
    }
    return std::nullopt;
}

jobs::AudioSettings CConverterDialog::ChosenAudio() const {
    jobs::AudioSettings audio;
    audio.useDefaults = m_chkDefaultSettings.GetCheck() != 0;
    if (!audio.useDefaults) {
        audio.bitrate = BitrateTable.at(static_cast<std::size_t>(m_cmbBitrate.GetCurSel()));
        audio.sampleRate = SampleRateTable.at(static_cast<std::size_t>(m_cmbFrequency.GetCurSel()));
        audio.mono = m_radMono.GetCheck() != 0;
    }
    return audio;
}

bool CConverterDialog::StartConversion(const std::string& inputPath, const std::string& output) {
    m_runner.Stop();
    const jobs::AudioSettings audio = ChosenAudio();
    const jobs::SourceFacts& facts = m_measured.Of(static_cast<std::size_t>(m_currentRow));
    const jobs::SoundWay way = m_copyFailed ? jobs::SoundWay::Encode : jobs::WayFor(facts, audio);
    m_copying = way == jobs::SoundWay::Copy;
    m_currentOutput = output;
    m_runner.m_probeMode = false;
    // The name the exists rule chose must still take the MP3 when it is
    // done: free, or (Overwrite) anything but a folder.
    const bool replace = m_outcome == JobOutcome::Overwritten;
    if (replace ? os::FolderStandsAt(output) : os::PathOccupied(output)) {
        m_failReason = output + (replace ? ": the name is taken by a folder"
                                         : ": the name was taken meanwhile");
        return false;
    }
    // The encoder writes under a working name of the program's own, never
    // under the MP3's name: a run ended from outside leaves no cut-off MP3
    // that looks finished.
    std::string reason;
    if (!m_working.Create(OutputDir, jobs::kWorkingPrefix, jobs::kWorkingSuffix, reason)) {
        m_failReason = "The MP3 could not be written: " + reason;
        return false;
    }
    const jobs::CommandLine cmd =
        jobs::ConvertCommand(EngineWorkPath, inputPath, m_working.Path(), audio, facts, way);
    if (!m_runner.Start(cmd.argv, cmd.text, false)) {
        m_working.Discard();
        m_failReason = "The encoder could not be started: " + m_runner.LastExit().error;
        return false;
    }
    return true;
}

bool CConverterDialog::FinishRow(const char* status) {
    JobList.SetItemText(m_currentRow, 2, status);
    if (std::strcmp(status, kFailed) == 0) {
        JobList.SetItemNote(m_currentRow, m_failReason);
        ++m_failedRows;
    } else if (std::strcmp(status, kSkipped) != 0) {
        // How much of its sound the MP3 holds, when not all, and the name it
        // was written under, which the row does not show.
        std::string note = std::strcmp(status, kIncomplete) == 0 ? m_shortfall : std::string();
        if (m_outcome == JobOutcome::Renamed) {
            const std::size_t slash = m_currentOutput.find_last_of(os::kPathSeparator);
            if (!note.empty()) note += ". ";
            note +=
                "Written as " + m_currentOutput.substr(slash == std::string::npos ? 0 : slash + 1);
        }
        JobList.SetItemNote(m_currentRow, note);
        m_incompleteRows += std::strcmp(status, kIncomplete) == 0 ? 1 : 0;
        // A file converted: what it cost tells the time the rest will take.
        if (static_cast<std::size_t>(m_currentRow) < m_rowCosts.size()) {
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - m_rowStarted);
            m_timeLeft.FileDone(m_copying ? jobs::CostKind::Copied : jobs::CostKind::Encoded,
                                m_rowCosts[static_cast<std::size_t>(m_currentRow)].soundMs,
                                took.count());
        }
    }
    m_doneSeconds += m_currentDuration;
    ShowRunProgress(m_doneSeconds, false);
    const std::optional<int> next = jobs::NextRow(m_currentRow, JobList.GetItemCount());
    m_currentRow = next.value_or(JobList.GetItemCount());
    if (next) return true;
    EndRun(std::strcmp(status, kSkipped) == 0);
    return false;
}

jobs::RowResult CConverterDialog::CurrentRowResult(const jobs::Mp3StreamCheck& mp3) const {
    jobs::RowResult result;
    result.exit = m_runner.LastExit();
    // One reading of what the encoder said, under one lock.
    const engine::ConversionReport said = m_runner.ConversionOutput();
    const jobs::SourceFacts& facts = m_measured.Of(static_cast<std::size_t>(m_currentRow));
    result.finished = said.Finished();
    result.lastMessage = said.LastMessage();
    result.outputError = said.OutputError();
    result.sourceError = said.SourceError();
    result.reportedKilobytes = said.ReportedKilobytes();
    result.outputSize = os::RegularFileSize(m_working.Path());
    result.outputPath = m_currentOutput;  // as the user knows it
    // The source's duration as measuring told it; the sound the MP3 holds
    // from its own frames (the encoder's clock is the last timestamp it
    // wrote, which a source whose timestamps start again, or whose sound
    // starts late, makes wrong). Where either is missing, what the
    // conversion's encoder said.
    result.sourceMilliseconds = facts.durationMs ? facts.durationMs : said.DurationMilliseconds();
    const std::optional<std::int64_t> held = mp3.Milliseconds();
    result.reachedMilliseconds = held ? held : said.ReachedMilliseconds();
    result.durationEstimated = facts.durationEstimated || said.DurationEstimated();
    return result;
}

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

void CConverterDialog::ShowRunProgress(std::int64_t seconds, bool rowUnderWay) {
    // The bar, and the same figures on the taskbar button or launcher entry.
    const int done = jobs::BarValue(seconds, m_totalSeconds);
    const int total = jobs::BarValue(m_totalSeconds, m_totalSeconds);
    m_progress.SetPos(done);
    fw::GetDesktop().ShowProgress(this, done, total,
                                  m_failedRows > 0       ? fw::RunHealth::Failed
                                  : m_incompleteRows > 0 ? fw::RunHealth::Incomplete
                                                         : fw::RunHealth::Good);
    // How far, and from the first file converted on, the time left: the
    // rows from the current one (or the next, when it just finished).
    const std::size_t first = static_cast<std::size_t>(m_currentRow) + (rowUnderWay ? 0 : 1);
    std::optional<std::int64_t> left;
    if (m_timeLeft.HasBasis() && first < m_rowCosts.size()) {
        const auto under = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - m_rowStarted);
        left = m_timeLeft.MillisecondsLeft(std::span(m_rowCosts).subspan(first),
                                           rowUnderWay ? under.count() : 0);
    }
    const int percent =
        total > 0 ? static_cast<int>(std::int64_t{done} * 100 / total) : 0;
    const std::string words = jobs::RunProgressWords(percent, left);
    m_progress.SetAccessibleDescription(words);
    const std::string caption = left ? words + " \u2014 " + m_caption : m_caption;
    if (GetWindowText() != caption) SetWindowText(caption);
}

void CConverterDialog::ClearRunProgressWords() {
    m_progress.SetAccessibleDescription(std::string());
    if (!m_caption.empty()) SetWindowText(m_caption);
}

void CConverterDialog::OnConversionFinished() {
    // An end that arrives after the run was stopped changes nothing.
    if (!m_converting) return;
    // Its leading tag is kept from the same reading when its comment is to
    // be moved.
    jobs::LeadingId3Tag tag;
    const jobs::Mp3StreamCheck mp3 = ReadOutput(SourceHasComment() ? &tag : nullptr);
    jobs::RowResult result = CurrentRowResult(mp3);
    std::optional<jobs::RowFailure> failure = jobs::FailureOf(result);
    if (!failure && m_copying && !mp3.Problem().empty()) {
        // The source's own frames make no MP3 that players take.
        m_working.Discard();
        if (EncodeInstead()) return;
        FailAndGoOn();  // m_failReason says why
        return;
    }
    std::optional<std::string> shortfall = failure ? std::nullopt : jobs::ShortfallOf(result);
    // An MP3 short of its source: whether the source file is cut off says why.
    if (shortfall && result.sourceError.empty()) {
        result.sourceCutOff = SourceIsCutOff();
        shortfall = jobs::ShortfallOf(result);
    }
    // A whole MP3, or all the sound there is, takes its name now, its
    // comment where players read it.
    if (!failure) failure = PutCommentWherePlayersReadIt(tag);
    if (!failure) failure = PublishOutput();
    const char* status = jobs::FinalStatus(!failure, m_outcome);
    if (failure) {
        m_failReason = failure->reason;
        // A file the encoder could not write, or one it wrote nothing
        // into, is no MP3 to keep (and on a full disk it holds space the
        // user needs back). It never had the MP3's name.
        m_working.Discard();
        // The space left once that output is gone.
        if (jobs::StopsTheRun(*failure, os::FreeSpaceFor(OutputDir))) {
            StopAtFullDisk();
            return;
        }
        // A copy the encoder refused to make (its muxer took the frames
        // for no MP3, say) may still be encoded; a copy that could not be
        // written, or whose file went, could not be either.
        const bool refused = m_runner.LastExit().exitCode != 0 && !failure->writeFailed;
        if (m_copying && refused && failure->outputIsItsOwn && EncodeInstead()) return;
    } else if (shortfall) {
        // All the sound there is, kept: the row says how much it holds.
        m_shortfall = *shortfall;
        status = kIncomplete;
    }
    if (FinishRow(status)) {
        ConvertFile(JobStore.GetItemText(m_currentRow, 0));
    }
}

void CConverterDialog::FailAndGoOn() {
    if (FinishRow(kFailed)) ConvertFile(JobStore.GetItemText(m_currentRow, 0));
}

bool CConverterDialog::EncodeInstead() {
    // Under the same name, which the copy's output no longer holds.
    m_copyFailed = true;
    return StartConversion(JobStore.GetItemText(m_currentRow, 0), m_currentOutput);
}

void CConverterDialog::StopAtFullDisk() {
    JobList.SetItemText(m_currentRow, 2, kFailed);
    JobList.SetItemNote(m_currentRow, m_failReason);
    ++m_failedRows;
    const int tried = m_currentRow + 1;
    // A new start goes on from this row (unless the queue changes first).
    m_resumeRow = m_currentRow;
    // Late progress of the failed row lands on no row.
    m_currentRow = JobList.GetItemCount();
    EndRun(false, tried);
}

void CConverterDialog::EndRun(bool lastRowSkipped, std::optional<int> stoppedAfter) {
    // The rows this run tried: the statuses below them are an earlier run's.
    const int rows = JobList.GetItemCount();
    const int tried = stoppedAfter ? std::min(*stoppedAfter, rows) : rows;
    std::vector<std::string> statuses;
    for (int row = 0; row < tried; ++row) statuses.push_back(JobList.GetItemText(row, 2));
    const jobs::RunCounts counts = jobs::CountRun(statuses);
    // The desktop learns of the end before any message opens: the user who
    // looks elsewhere is told there.
    fw::GetDesktop().ClearProgress(this);
    fw::GetDesktop().KeepAwake(false, fw::kKeepAwakeReason);
    ClearRunProgressWords();
    fw::GetDesktop().RunEnded(this, counts.Converted(), counts.incomplete, counts.failed);
    const jobs::EndMessage end = stoppedAfter ? jobs::OutOfSpaceMessage(counts, rows)
                                              : jobs::EndMessageFor(counts, lastRowSkipped);
    using Kind = jobs::EndMessage::Kind;
    if (end.beforeUnlocking) MessageBox(end.text, end.caption, fw::MB_ICONINFORMATION);
    UnlockControls();
    m_btnStart.SetWindowText("Start &Converting");
    m_converting = false;
    ServeOtherStarts(true);
    // Files handed over before the run began are added now.
    if (!m_handedFiles.empty()) PostMessage(WM_OPEN_HANDED_FILES, 0, 0);
    if (end.beforeUnlocking || end.kind == Kind::None) return;
    if (end.kind == Kind::Notice) {
        MessageBox(end.text, end.caption, fw::MB_ICONINFORMATION);
    } else if (MessageBox(end.text, end.caption, fw::MB_YESNO | fw::MB_ICONINFORMATION) ==
               fw::IDYES) {
        // A folder the desktop cannot open is said so, not passed over.
        if (!fw::GetBackend().OpenDocument(OutputDir)) {
            MessageBox("The output folder could not be opened:\r\n" + OutputDir, "Warning",
                       fw::MB_ICONINFORMATION);
        }
    }
}
