// The main window: the converter dialog, one class whose members are
// defined in ui/, in files by concern:
//   converter_dialog.cpp            the window: binding, initialisation, control
//                                   groups, messages, the closing rules
//   converter_dialog_queue.cpp      the queue: adding, removing, probing each file
//   converter_dialog_run.cpp        the conversion run, its progress and its end
//   converter_dialog_output.cpp     the current row's output: read, judged,
//                                   mended and given its name
//   converter_dialog_lifecycle.cpp  start-up and shutdown: the encoder copy and
//                                   the settings file
// What it decides without the window lives below it, in jobs/ and startup/.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/encoder_process.h"
#include "fw/controls.h"
#include "fw/wnd.h"
#include "jobs/command_lines.h"
#include "jobs/id3_comment.h"
#include "jobs/measured_facts.h"
#include "jobs/mp3_stream.h"
#include "jobs/queued_paths.h"
#include "jobs/run_decisions.h"
#include "jobs/time_left.h"
#include "os/files.h"
#include "os/working_file.h"
#include "res/resources.h"
#include "ui/link_label.h"
#include "ui/site_address.h"

// The timers that limit how long one probe may take: each probe has its own
// id (this base plus its run number's low bits), so that a tick of an ended
// probe that was already queued never ends the next one.
constexpr fw::UINT kProbeTimerBase = 0x1000;

// The window command that opens the About box.
constexpr fw::UINT IDM_ABOUTBOX = 0x0010;

class CConverterDialog : public fw::CDialog {
public:
    explicit CConverterDialog(fw::CWnd* pParent = nullptr);
    ~CConverterDialog() override;

    // ---- members, in the order they are built
    CSiteAddress m_siteAddress;                    // the maker's web site domain
    std::array<std::string, 18> BitrateTable;      // kbit/s, decimal text
    std::array<std::string, 12> SampleRateTable;   // Hz, decimal text
    std::string OutputDir;                         // output folder
    std::int64_t m_totalSeconds = 0;               // run: durations of all rows
    std::int64_t m_doneSeconds = 0;                // run: rows finished or skipped so far
    int m_currentDuration = 0;                     // run: duration of the current row
    int m_currentPosition = 0;                     // run: last progress figure of the current row
    bool m_converting = false;                     // a conversion run is active
    CEncoderProcess m_runner;                      // runs the encoder
    std::string EngineWorkPath;                    // the runnable encoder copy
    os::HeldProgramFile m_engineCopy;              // holds that copy while the program runs
    std::string m_engineFolder;                    // a folder made for the copy alone, or empty
    std::string m_engineProblem;                   // why there is no copy; empty when there is
    std::string EngineSourcePath;                  // the scrambled encoder beside the program
    std::string ProgramDir;                        // folder of the program, ending with a separator
    std::string SettingsPath;                      // where "option.ini" is read and written
    int m_currentRow = 0;                          // row being converted
    JobOutcome m_outcome = JobOutcome::Converted;  // how the current row's output was named
    std::string m_currentOutput;                   // the current row's output file
    os::WorkingFile m_working;                     // what its encoder writes, until judged
    std::string m_failReason;                      // why the current row failed
    int m_failedRows = 0;                          // run: rows that failed so far
    int m_incompleteRows = 0;                      // run: rows whose MP3 fell short so far
    std::string m_shortfall;                 // how much of its sound the current row's MP3 holds
    std::optional<int> m_resumeRow;          // where a new start goes on after a full disk
    bool m_copying = false;                  // the current row's sound is copied as it is
    // Its copy failed (the encoder refused it, or it made no MP3 that players
    // take): its sound is encoded instead.
    bool m_copyFailed = false;
    jobs::TimeLeftEstimate m_timeLeft;       // run: fitted to the files it converted
    std::vector<jobs::FileAhead> m_rowCosts;  // run: each row's sound and how it goes
    std::chrono::steady_clock::time_point m_rowStarted;  // run: when the current row began
    std::string m_caption;                   // the window's caption outside runs
    fw::UINT m_probeTimer = 0;               // the running probe's timer, 0 when none
    bool m_probing = false;                  // added files are being measured
    jobs::QueuedPaths m_queuedPaths;              // the paths in JobStore, to find duplicates at once
    jobs::MeasuredFacts m_measured;          // what measuring told of each JobList row
    std::vector<std::string> m_handedFiles;  // taken from other starts, not yet added
    CLinkLabel m_link;                       // the web link at the bottom left

    // Control objects, bound by DoDataExchange.
    fw::CButton m_btnClear;
    fw::CButton m_btnRemove;
    fw::CButton m_btnHelp;
    fw::CButton m_btnExit;
    fw::CButton m_btnStart;
    fw::CButton m_btnBrowse;
    fw::CButton m_btnAdd;
    fw::CButton m_radSkip;
    fw::CButton m_radOverwrite;
    fw::CButton m_radAutoRename;
    fw::CEdit m_editOutputDir;
    fw::CButton m_chkDefaultSettings;
    fw::CButton m_radMono;
    fw::CButton m_radStereo;
    fw::CComboBox m_cmbFrequency;
    fw::CComboBox m_cmbBitrate;
    fw::CListCtrl JobStore;
    fw::CProgressCtrl m_progress;
    fw::CListCtrl JobList;

    int m_hIcon = 0;  // the window's icon

    // ---- control groups
    // Disables the input controls, the audio controls and the start button.
    void LockForProbing();
    // Disables the input and audio controls; the start button stays usable.
    void LockForConverting();
    // Enables the input controls and the start button, and the audio
    // controls exactly when "Default settings" is unticked.
    void UnlockControls();

    // ---- the job queue
    // Measures the first pending file (JobStore row n, n = JobList rows) with
    // the encoder; returns when a probe runs or nothing is pending, then
    // unlocking the controls.
    void ProbeNextFile();
    // Converts the row m_currentRow, whose input file is inputPath: names
    // the output, applies the exists rule and starts the encoder. Rows that
    // are skipped or cannot be started are finished here and the next row is
    // taken, until one runs or the run ends.
    void ConvertFile(std::string inputPath);
    // Handler of WM_ENGINE_EVENT: the event code (and run) and its value.
    fw::LRESULT OnEngineEvent(fw::WPARAM wParam, fw::LPARAM lParam);

protected:
    void DoDataExchange() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnClose() override;
    void OnSysCommand(fw::UINT id, fw::LPARAM lParam) override;
    void OnTimer(fw::UINT id) override;
    void OnEndSession(bool ending) override;
    bool OnCommand(int controlId, fw::UINT notifyCode) override;

    fw::LRESULT OnMessage(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam) override;

    void OnStartStop();
    void OnAddFiles();
    // Queues files as the Add button does: duplicates refused, each probed,
    // unreadable ones reported. From outside the file dialog (the command
    // line, a drop), only files of the four accepted kinds are taken; each
    // other one is named in a message.
    void AddFiles(const std::vector<std::string>& paths, bool fromOutside);
    // Files handed over by another start of the program (fw/instance.h):
    // taken, to be added as the Add button adds them, unless a conversion
    // runs or the window closes.
    bool TakeHandedFiles(const std::vector<std::string>& paths);
    // Serves the files of later starts of the program (true) or lets them go
    // to a new window (false: a run converts, the window closes).
    void ServeOtherStarts(bool serve);
    // Files and folders dropped on the window: the files, and the accepted
    // files directly in each folder, go the way of AddFiles.
    void OnDropFiles(const std::vector<std::string>& paths) override;
    void OnRemove();
    void OnClear();
    void OnDefaultSettings();
    void OnBrowseFolder();
    void OnExit();
    void OnMoreDownloads();
    void OnHelpPage();

private:
    // Removes this start's encoder copy (never one another instance uses).
    void ReleaseEngineCopy();
    // Writes the output folder to the settings file.
    void StoreSettings();
    // Shared by every way of closing: refused while a conversion runs;
    // otherwise the encoder copy is deleted. True when closing may go on.
    bool MayClose();
    void EnableInputControls(bool enable);
    void EnableAudioControls(bool enable);
    void OnProbeFinished(int seconds);
    void OnProbeTimedOut();
    void StartProbeTimer();
    void StopProbeTimer();
    void OnProgress(int seconds);
    void OnConversionFinished();
    // Sets the progress bar to `seconds` of the run's total, and says how
    // far the run is and the time it has left in the caption (and so on
    // the taskbar button) and in the bar's description; `rowUnderWay`:
    // the current row is still converting (not just finished).
    void ShowRunProgress(std::int64_t seconds, bool rowUnderWay = true);
    // The caption and the bar's description as outside a run.
    void ClearRunProgressWords();
    // The audio settings the window shows (the run locks them).
    jobs::AudioSettings ChosenAudio() const;
    // The current row's output path by the exists rule; nothing when the
    // row is to be skipped. Sets m_outcome.
    std::optional<std::string> ChooseOutput(const std::string& inputPath);
    // Starts the encoder for the current row; false (with m_failReason set)
    // when it could not be started.
    bool StartConversion(const std::string& inputPath, const std::string& output);
    // Gives the current row its final status and moves on; false when that
    // was the last row and the run has ended.
    bool FinishRow(const char* status);
    // Fails the current row (m_failReason says why) and goes on with the next.
    void FailAndGoOn();
    // The end of a run, after its last row was finished or skipped, or
    // (`stoppedAfter` rows) when the output's disk is full.
    void EndRun(bool lastRowSkipped, std::optional<int> stoppedAfter = std::nullopt);
    // Fails the current row, whose output's disk is full, and ends the run
    // there: every later file would fail the same way.
    void StopAtFullDisk();
    // What is known of the current row's conversion: what its encoder said
    // and did, what measuring its source told, and what stands at its
    // output path (`mp3`: what its file holds).
    jobs::RowResult CurrentRowResult(const jobs::Mp3StreamCheck& mp3) const;
    // The current row's output read whole: whether it is an MP3 that
    // players take, and how much sound it holds (see jobs/mp3_stream.h).
    // With `leadingTag`, the ID3 tag the file starts with is kept there
    // from the same reading.
    jobs::Mp3StreamCheck ReadOutput(jobs::LeadingId3Tag* leadingTag) const;
    // The current row's source is a Flash video that ends inside its data.
    bool SourceIsCutOff() const;
    // Starts the current row again, its sound encoded, after its copy
    // failed or made no valid MP3; false (with m_failReason set) when the
    // encoder could not be started.
    bool EncodeInstead();
    // Removes what the encoder wrote for the current row: its working file,
    // which never took the MP3's name.
    void DiscardUnfinishedOutput();
    // The current row's source has a comment among its tags (so its MP3
    // has one in the encoder's frame).
    bool SourceHasComment() const;
    // Moves the comment of the current row's MP3 (its leading tag as read)
    // from the frame the encoder wrote it in to the one players read; the
    // failure when the file could not be written.
    std::optional<jobs::RowFailure> PutCommentWherePlayersReadIt(const jobs::LeadingId3Tag& tag);
    // Gives the current row's judged MP3 its final name; false (with the
    // failure) when that could not be done.
    std::optional<jobs::RowFailure> PublishOutput();
    // Drops the row being probed after telling the user.
    void DropProbedFile();
    // The window is closing during probing: end it without further messages.
    void AbandonProbing();
};
