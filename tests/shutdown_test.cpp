// Ending the program from outside: the real start-up (see shutdown_host),
// a real encoder child (the fake encoder) and real signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_util.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// True while the process runs (a zombie has ended).
bool Running(pid_t pid) {
    const std::string stat = testutil::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Starts a program with exactly this environment, its standard output on a
// pipe (`out`); its process id, or -1.
pid_t Spawn(std::vector<std::string> argv, std::vector<std::string> env, int& out) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    out = pipeFds[0];
    return rc == 0 ? pid : -1;
}

class Shutdown : public ::testing::Test {
protected:
    Shutdown() {
        for (const char* sub : {"prog", "home", "in"}) ::mkdir((root / sub).c_str(), 0755);
        std::filesystem::copy_file(SHUTDOWN_HOST_PATH, Program());
        ::chmod(Program().c_str(), 0755);
        testutil::ShipEncoder(root / "prog", FAKE_ENCODER_PATH);
        testutil::WriteFile(Input(), "#fake-encoder\nduration 00:01:40.00\n"
                                     "convert: pidfile " + root / "encoder.pid" + "\n"
                                     "convert: output full\n"
                                     "convert: progress hms 1 1 3\n"
                                     "convert: hang\n");
    }
    ~Shutdown() override {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) ::close(m_out);
    }

    std::string Program() const { return root / "prog/tandrel"; }
    std::string Input() const { return root / "in/talk.flv"; }
    std::string Copy() const { return root / "home/Documents/ra3Zidoz2.dll"; }
    std::string Mp3() const { return root / "home/Mp3 Output/talk.mp3"; }
    std::string StoredFolder() const {
        return testutil::ReadFile(root / "prog/option.ini");
    }

    // Starts the program with a user of its own; true once it has printed
    // `word` (it is then ready to be ended).
    bool Launch(const std::vector<std::string>& args, const std::string& word) {
        std::vector<std::string> argv = {Program()};
        argv.insert(argv.end(), args.begin(), args.end());
        m_pid = Spawn(argv, {"HOME=" + root / "home", "PATH=/usr/bin:/bin"}, m_out);
        if (m_pid <= 0) return false;
        std::string said;
        const auto deadline = Clock::now() + 30s;
        while (said.find(word + "\n") == std::string::npos && Clock::now() < deadline) {
            struct pollfd p = {m_out, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::read(m_out, buffer, sizeof buffer);
            if (n <= 0) break;
            said.append(buffer, static_cast<std::size_t>(n));
        }
        return said.find(word + "\n") != std::string::npos;
    }

    // The program's wait status once it has ended, or -1 when it is still
    // running after `limit`.
    int WaitEnd(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return status;
            }
            if (Clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(10ms);
        }
    }

    pid_t EncoderPid() const {
        const std::string text = testutil::ReadFile(root / "encoder.pid");
        return text.empty() ? -1 : static_cast<pid_t>(std::stoi(text));
    }

    testutil::TempDir root;
    pid_t m_pid = -1;
    int m_out = -1;
};

}  // namespace

TEST_F(Shutdown, ASignalDuringAConversionEndsTheProgramInOrder) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        std::filesystem::remove(root / "encoder.pid");
        std::filesystem::remove(root / "prog/option.ini");
        ASSERT_TRUE(Launch({"convert", Input()}, "converting"));
        const pid_t encoder = EncoderPid();
        ASSERT_GT(encoder, 0);
        ASSERT_FALSE(testutil::Exists(Mp3()));  // written under a working name
        ASSERT_TRUE(testutil::Exists(Copy()));

        ::kill(m_pid, sig);
        const int status = WaitEnd(3s);
        ASSERT_NE(status, -1) << "still running 3 s after the signal";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_FALSE(Running(encoder));
        EXPECT_FALSE(testutil::Exists(Copy()));
        EXPECT_FALSE(testutil::Exists(Mp3()));  // no half-written MP3 is left
        EXPECT_TRUE(std::filesystem::is_empty(root / "home/Mp3 Output"));  // nor its working file
        EXPECT_NE(StoredFolder().find("OutputFolder=" + root / "home/Mp3 Output/"), std::string::npos);
    }
}

TEST_F(Shutdown, ASignalWhileIdleRemovesTheCopyAndStoresTheSettings) {
    ASSERT_TRUE(Launch({"idle"}, "ready"));
    ASSERT_TRUE(testutil::Exists(Copy()));
    ::kill(m_pid, SIGTERM);
    const int status = WaitEnd(3s);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_FALSE(testutil::Exists(Copy()));
    EXPECT_NE(StoredFolder().find("OutputFolder="), std::string::npos);
}

TEST_F(Shutdown, TheEncoderNeverOutlivesAKilledProgram) {
    ASSERT_TRUE(Launch({"convert", Input()}, "converting"));
    const pid_t encoder = EncoderPid();
    ASSERT_GT(encoder, 0);
    ::kill(m_pid, SIGKILL);
    ASSERT_NE(WaitEnd(3s), -1);
    const auto deadline = Clock::now() + 3s;
    while (Running(encoder) && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(Running(encoder));
}

// A program killed while it converts (a crash, a power cut, a forced
// logout) leaves no cut-off file under the MP3's name, only its working
// file; the next run clears that and writes the MP3 under its own name,
// not a numbered one beside a cut-off file.
TEST_F(Shutdown, AKilledConversionLeavesNoMp3AndTheNextRunWritesItsName) {
    ASSERT_TRUE(Launch({"convert", Input()}, "converting"));
    const std::string out = root / "home/Mp3 Output";
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(out)) {
            found.push_back(e.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    ::kill(m_pid, SIGKILL);
    ASSERT_NE(WaitEnd(3s), -1);
    const std::vector<std::string> left = names();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".tarnwick-", 0), 0u) << left[0];
    EXPECT_GT(testutil::ReadFile(out + "/" + left[0]).size(), 0u);  // the encoder had written

    testutil::WriteFile(Input(), "#fake-encoder\nduration 00:01:40.00\n");
    ASSERT_TRUE(Launch({"finish", Input()}, "Done"));
    ASSERT_NE(WaitEnd(10s), -1);
    EXPECT_EQ(names(), std::vector<std::string>{"talk.mp3"});
    EXPECT_NE(testutil::ReadFile(Mp3()).find("fake mp3"), std::string::npos);
}

// The program as it is shipped (build/bin), started as a process on an
// offscreen display: its encoder copy is the real encoder unscrambled, and
// when it is closed the settings are stored and the copy is gone. Settings
// go beside the program, or to the user's configuration folder when the
// program's folder is read-only.
TEST(ShippedProgram, StartsWithItsEncoderAndEndsClean) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only program folder" : "writable program folder");
        testutil::TempDir root;
        for (const char* sub : {"prog", "home"}) ::mkdir((root / sub).c_str(), 0755);
        const std::string bin = std::filesystem::path(SHIPPED_PROGRAM_PATH).parent_path();
        for (const char* file : {"tandrel", "ra3Zidoz2.dll"}) {
            std::filesystem::copy_file(bin + "/" + file, root / ("prog/" + std::string(file)));
        }
        ::chmod((root / "prog/tandrel").c_str(), 0755);
        if (readOnly) ::chmod((root / "prog").c_str(), 0555);
        const std::string copy = root / "home/Documents/ra3Zidoz2.dll";

        int out = -1;
        const pid_t pid = Spawn({root / "prog/tandrel"},
                                {"HOME=" + root / "home", "PATH=/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen"},
                                out);
        ASSERT_GT(pid, 0);
        const auto deadline = Clock::now() + 30s;
        while (!testutil::Exists(copy) && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(testutil::Exists(copy));
        EXPECT_EQ(testutil::FileMode(copy), 0700u);
        EXPECT_TRUE(testutil::ReadFile(copy) == testutil::ReadFile(REAL_ENCODER_PATH));

        ::kill(pid, SIGTERM);  // closed from outside: in order
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ::close(out);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        EXPECT_FALSE(testutil::Exists(copy));
        const std::string ini = readOnly ? root / "home/.config/tarnwick/option.ini" : root / "prog/option.ini";
        EXPECT_NE(testutil::ReadFile(ini).find("OutputFolder=" + root / "home/Mp3 Output/"), std::string::npos)
            << ini;
        if (readOnly) {
            EXPECT_FALSE(testutil::Exists(root / "prog/option.ini"));
            ::chmod((root / "prog").c_str(), 0755);
        }
    }
}
