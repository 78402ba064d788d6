// CConverterDialog, start-up and shutdown: the constructor places the encoder
// copy and reads the settings (window-free work in startup/), the destructor
// stores the settings and removes the copy.
#include <algorithm>

#include "fw/backend.h"
#include "fw/instance.h"
#include "jobs/output_format.h"
#include "os/files.h"
#include "os/folders.h"
#include "res/resources.h"
#include "startup/startup.h"
#include "ui/converter_dialog.h"

CConverterDialog::CConverterDialog(fw::CWnd* pParent) : fw::CDialog(res::IDD_CONVERTER, pParent) {
    m_hIcon = res::IDR_MAINFRAME;
    ProgramDir = startup::ProgramDirOf(os::GetProgramFilePath());
    EngineSourcePath = ProgramDir + startup::kEngineFileName;
    // This start's own copy of the encoder; when none can be made, the user
    // is told why as soon as a file is added.
    startup::EngineFolders folders;
    folders.localData = os::GetLocalDataFolder();
    if (!folders.localData) folders.documents = os::GetDocumentsFolder();
    folders.runtime = os::GetRuntimeFolder();
    folders.temp = os::GetTempFolder();
    const startup::EnginePlacement engine = startup::PrepareEngine(EngineSourcePath, folders, m_engineCopy);
    EngineWorkPath = engine.path;
    m_engineFolder = engine.freshFolder;
    m_engineProblem = engine.problem;

    std::copy(jobs::kMp3.bitrates.begin(), jobs::kMp3.bitrates.end(), BitrateTable.begin());
    std::copy(jobs::kMp3.sampleRates.begin(), jobs::kMp3.sampleRates.end(),
              SampleRateTable.begin());

    SettingsPath = startup::SettingsPathOf(ProgramDir, os::IsWritableDirectory(ProgramDir),
                                       os::GetConfigFolder());
    OutputDir = startup::ReadOutputFolder(SettingsPath);
    if (OutputDir.empty()) {
        OutputDir = startup::DefaultOutputDir(os::GetHomeFolder());
        os::CreateDirectory(OutputDir);
    }
    m_converting = false;
    m_currentRow = 0;
}

CConverterDialog::~CConverterDialog() {
    ServeOtherStarts(false);
    StoreSettings();
    ReleaseEngineCopy();
}

void CConverterDialog::StoreSettings() { startup::WriteOutputFolder(SettingsPath, OutputDir); }

void CConverterDialog::ReleaseEngineCopy() {
    // A child still running from the copy (the window is closed while a
    // file is probed) ends first: a running program's file cannot be
    // deleted on every system.
    if (m_engineCopy.IsHeld() && !m_runner.IsIdle()) m_runner.Stop();
    m_engineCopy.Release();
    if (!m_engineFolder.empty() && os::RemoveEmptyFolder(m_engineFolder)) m_engineFolder.clear();
}
