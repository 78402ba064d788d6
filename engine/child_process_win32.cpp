// The runner on Windows: anonymous pipes, CreateProcessW with the child's
// pipe ends as the only handles it inherits, and a job object that holds the
// child and whatever it starts. Readers end on the end of the output, which
// comes when every process of the job has ended (Stop ends the job); no
// thread is ever killed.
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/child_process.h"
#include "engine/command_line.h"
#include "os/win32_api.h"

namespace {

HANDLE H(PlatformHandle h) { return reinterpret_cast<HANDLE>(h); }
PlatformHandle P(HANDLE h) { return reinterpret_cast<PlatformHandle>(h); }

// Exit statuses from 0xC0000000 on are the system's exception codes: the
// process crashed (an access violation is 0xC0000005).
bool IsExceptionStatus(DWORD code) { return (code & 0xC0000000u) == 0xC0000000u; }

// A job that ends every process in it when its last handle is closed.
HANDLE CreateKillOnCloseJob() {
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        ::CloseHandle(job);
        return nullptr;
    }
    return job;
}

}  // namespace

void CChildProcess::CloseHandle(PlatformHandle& handle) {
    if (handle != kNoHandle) ::CloseHandle(H(handle));
    handle = kNoHandle;
}

bool CChildProcess::OpenPipes() {
    HANDLE pipes[3][2] = {};  // stdin, stdout, stderr: {read end, write end}
    for (int i = 0; i < 3; ++i) {
        if (!::CreatePipe(&pipes[i][0], &pipes[i][1], nullptr, 0)) {
            for (int j = 0; j < i; ++j) ::CloseHandle(pipes[j][0]), ::CloseHandle(pipes[j][1]);
            return false;
        }
    }
    m_hChildStdin = P(pipes[0][0]);
    m_hStdinWrite = P(pipes[0][1]);
    m_hStdoutRead = P(pipes[1][0]);
    m_hChildStdout = P(pipes[1][1]);
    m_hStderrRead = P(pipes[2][0]);
    m_hChildStderr = P(pipes[2][1]);
    return true;
}

bool CChildProcess::OpenStopEvent() {
    const HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stop == nullptr) return false;
    m_hStopEvent = P(stop);
    return true;
}

void CChildProcess::KillChild() {
    // The job: the child and whatever it started.
    if (m_hJob != kNoHandle) ::TerminateJobObject(H(m_hJob), 1);
    if (m_hProcess != kNoHandle) ::TerminateProcess(H(m_hProcess), 1);
}

std::ptrdiff_t CChildProcess::ReadChunk(PlatformHandle pipe, char* buffer) {
    // A read fails (broken pipe) once every writer is gone: the end. A read
    // that succeeds with no bytes is a writer's empty write, not the end.
    const std::size_t n = engine::ReadUntilBytes([&](std::size_t& got) {
        DWORD bytes = 0;
        const bool ok =
            ::ReadFile(H(pipe), buffer, static_cast<DWORD>(kReadChunk), &bytes, nullptr) != 0;
        got = bytes;
        return ok;
    });
    buffer[n] = '\0';
    return static_cast<std::ptrdiff_t>(n);
}

PlatformHandle CChildProcess::CreateChild(const std::vector<std::string>& argv,
                                          PlatformHandle hStdout, PlatformHandle hStdin,
                                          PlatformHandle hStderr, bool showWindow,
                                          std::string& error) {
    if (argv.empty()) {
        error = "no program";
        return kNoHandle;
    }
    const std::wstring program = os::win32::Widen(argv[0]);
    const std::wstring line = os::win32::Widen(engine::WindowsCommandLine(argv));

    // Only the child's three pipe ends are inherited, and only by this child.
    HANDLE inherited[3] = {H(hStdin), H(hStdout), H(hStderr)};
    for (HANDLE h : inherited) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> attributeBuffer(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBuffer.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        error = argv[0] + ": " + os::win32::ErrorText(::GetLastError());
        return kNoHandle;
    }
    const bool listed = ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                    inherited, sizeof inherited, nullptr, nullptr);

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = showWindow ? SW_SHOWNORMAL : SW_HIDE;
    si.StartupInfo.hStdInput = H(hStdin);
    si.StartupInfo.hStdOutput = H(hStdout);
    si.StartupInfo.hStdError = H(hStderr);
    si.lpAttributeList = listed ? attributes : nullptr;

    // Created suspended, so that it is in the job before it can start anything.
    // Detached: its three streams are pipes and it needs no console, so no
    // console host is started for it (one per file otherwise, and under
    // Wine a host whose child was ended before it connected stays behind,
    // holding the output it was given).
    const DWORD flags = DETACHED_PROCESS | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                        (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
    PROCESS_INFORMATION pi{};
    BOOL created = FALSE;
    DWORD createError = 0;
    // A new process that died while the system set it up, before any of it
    // ran ("Internal error", seen under Wine on a loaded machine), is
    // created once more: nothing of it is left to undo.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::wstring attemptLine = line;  // the call may change the line it is given
        created = ::CreateProcessW(program.c_str(), attemptLine.data(), nullptr, nullptr, TRUE,
                                   flags, nullptr, nullptr, &si.StartupInfo, &pi);
        createError = ::GetLastError();
        if (created || createError != ERROR_INTERNAL_ERROR) break;
    }
    ::DeleteProcThreadAttributeList(attributes);
    for (HANDLE h : inherited) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
    if (!created) {
        error = argv[0] + ": " + os::win32::ErrorText(createError);
        return kNoHandle;
    }
    HANDLE job = CreateKillOnCloseJob();
    if (job != nullptr && !::AssignProcessToJobObject(job, pi.hProcess)) {
        ::CloseHandle(job);
        job = nullptr;  // ended by TerminateProcess instead; what it starts is not
    }
    m_hJob = job != nullptr ? P(job) : kNoHandle;
    ::ResumeThread(pi.hThread);
    ::CloseHandle(pi.hThread);
    return P(pi.hProcess);
}

int CChildProcess::WatchExit() {
    const bool waited = ::WaitForSingleObject(H(m_hProcess), INFINITE) == WAIT_OBJECT_0;
    DWORD code = 0;
    const bool known = waited && ::GetExitCodeProcess(H(m_hProcess), &code) != 0;
    {
        std::unique_lock lock(m_mutex);
        if (known) {
            m_lastExit.ended = true;
            m_lastExit.signaled = IsExceptionStatus(code);
            (m_lastExit.signaled ? m_lastExit.signal : m_lastExit.exitCode) = static_cast<int>(code);
            if (m_lastExit.signaled) {
                char text[32];
                std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
                m_lastExit.endedBy = text;
            }
        }
        // Whatever it started and left behind goes first: nothing then
        // holds the pipes open but what is still in them.
        if (m_hJob != kNoHandle) ::TerminateJobObject(H(m_hJob), 1);
        // The end is reported once both pipes are read to their end, however
        // long the readers take (a loaded machine), or on Stop.
        if (g_childRunning.load() != 0) {
            m_changed.wait(lock, [this] { return (m_stdoutDone && m_stderrDone) || m_stopRequested; });
        }
        m_reaped = true;
    }
    if (g_childRunning.load() != 0) OnTerminated();
    g_childRunning.store(0);
    return 0;
}

void CChildProcess::RaiseStopEvent() {
    if (m_hStopEvent != kNoHandle) ::SetEvent(H(m_hStopEvent));
}

void CChildProcess::Reap() {
    CloseHandle(m_hProcess);
    // Closing the job ends anything of it that is still running.
    CloseHandle(m_hJob);
}
