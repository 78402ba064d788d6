// The program ended as Task Manager's "End task" ends a process that does
// not answer (TerminateProcess), in the middle of a conversion, through the
// real start-up (see shutdown_host): it leaves no file under the MP3's name,
// only its working file, and the next run clears that and writes the MP3
// under its own name.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "os/win32_api.h"
#include "tests/test_util.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A started program with its standard output on a pipe.
struct Started {
    PROCESS_INFORMATION pi{};
    HANDLE out = nullptr;
    bool ok = false;
};

Started Start(const std::string& program, const std::string& args) {
    Started s;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE write = nullptr;
    if (!::CreatePipe(&s.out, &write, &sa, 0)) return s;
    ::SetHandleInformation(s.out, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write;
    si.hStdError = write;
    si.hStdInput = nullptr;
    std::wstring line = os::win32::Widen("\"" + program + "\" " + args);
    s.ok = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                            &s.pi) != 0;
    ::CloseHandle(write);
    return s;
}

// What the program printed until `word` and a line end, or until it ended.
bool Said(const Started& s, const std::string& word) {
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (said.find(word) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        char buffer[256];
        DWORD got = 0;
        if (!::ReadFile(s.out, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
        said.append(buffer, got);
    }
    return said.find(word) != std::string::npos;
}

void End(Started& s) {
    if (s.pi.hProcess) {
        ::TerminateProcess(s.pi.hProcess, 1);
        ::WaitForSingleObject(s.pi.hProcess, 10000);
        ::CloseHandle(s.pi.hProcess);
        ::CloseHandle(s.pi.hThread);
    }
    if (s.out) ::CloseHandle(s.out);
    s = Started{};
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(os::win32::Widen(folder))) {
        names.push_back(os::win32::Narrow(e.path().filename().wstring()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Waits until no process has the file open (an ended process's handles
// are closed by the system a moment after its end).
bool Released(const std::string& path) {
    for (int i = 0; i < 200; ++i) {
        const HANDLE h = ::CreateFileW(os::win32::Widen(path).c_str(), GENERIC_READ, 0, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h);
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

}  // namespace

TEST(Win32Killed, AnEndedConversionLeavesNoMp3AndTheNextRunWritesItsName) {
    testutil::TempDir root;
    const std::string prog = root / "prog", in = root / "in", out = root / "out";
    for (const std::string& folder : {prog, in, out}) fs::create_directory(os::win32::Widen(folder));
    const std::string host = prog + "\\tandrel.exe";
    fs::copy_file(os::win32::Widen(SHUTDOWN_HOST_PATH), os::win32::Widen(host));
    testutil::ShipEncoder(prog, FAKE_ENCODER_PATH);
    testutil::WriteFile(prog + "\\option.ini", "[General]\r\nOutputFolder=" + out + "\\\r\n");
    const std::string input = in + "\\talk.flv";
    testutil::WriteFile(input,
                        "#fake-encoder\nduration 00:01:40.00\nconvert: output full\n"
                        "convert: progress hms 1 1 3\nconvert: hang\n");

    Started converting = Start(host, "convert \"" + input + "\"");
    ASSERT_TRUE(converting.ok);
    ASSERT_TRUE(Said(converting, "converting"));
    End(converting);  // as "End task" ends it: no code of its own runs
    std::vector<std::string> left = Names(out);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".tarnwick-", 0), 0u) << left[0];
    ASSERT_TRUE(Released(out + "\\" + left[0]));  // its encoder ended with it

    testutil::WriteFile(input, "#fake-encoder\nduration 00:01:40.00\n");
    Started finishing = Start(host, "finish \"" + input + "\"");
    ASSERT_TRUE(finishing.ok);
    EXPECT_TRUE(Said(finishing, "Done"));
    ::WaitForSingleObject(finishing.pi.hProcess, 20000);
    End(finishing);
    EXPECT_EQ(Names(out), std::vector<std::string>{"talk.mp3"});
}
