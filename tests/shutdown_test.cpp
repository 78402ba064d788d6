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
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> all = {Program()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {"HOME=" + root / "home", "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int rc = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_out = out[0];
        if (rc != 0) {
            m_pid = -1;
            return false;
        }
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
        ASSERT_TRUE(testutil::Exists(Mp3()));  // the encoder has begun writing
        ASSERT_TRUE(testutil::Exists(Copy()));

        ::kill(m_pid, sig);
        const int status = WaitEnd(3s);
        ASSERT_NE(status, -1) << "still running 3 s after the signal";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_FALSE(Running(encoder));
        EXPECT_FALSE(testutil::Exists(Copy()));
        EXPECT_FALSE(testutil::Exists(Mp3()));  // no half-written MP3 is left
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
