// CEncoderProcess: the runner's callbacks posted to the main window as
// engine events.
#include "engine/encoder_process.h"

#include "engine/encoder_figures.h"

#include "fw/wnd.h"

CEncoderProcess::~CEncoderProcess() {
    if (!IsIdle()) Stop();
}

void CEncoderProcess::Post(int code, int value) {
    // Run 3 posting ENGINE_PROGRESS gives wParam 0x300001B5A, so a handler can tell a late event
    // from an earlier run.
    fw::PostToMainWindow(WM_ENGINE_EVENT, MakeEngineWParam(code, CurrentRun()), value);
}

void CEncoderProcess::OnStarted(const char*) { Post(ENGINE_STARTED, 0); }

void CEncoderProcess::OnStdoutText(const char*) { Post(ENGINE_STDOUT, 0); }

void CEncoderProcess::OnProgressText(const char* figure) {
    // Converted before posting, so the message holds no pointer to the text: "00:02:08" goes out
    // as 128.
    Post(ENGINE_PROGRESS, engine::ProgressSeconds(figure));
}

void CEncoderProcess::OnTerminated() {
    // A conversion's 0 equals that of a probe without a duration; the value alone cannot tell them
    // apart.
    const int value = m_probeMode.load() ? ProbeDuration() : 0;
    Post(ENGINE_FINISHED, value);
}
