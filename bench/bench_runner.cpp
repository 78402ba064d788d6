// The runner's own cost: a Start/Stop cycle beyond Stop's 700 ms of pauses,
// and the CPU the worker threads use while a child writes nothing.
//
//   bin/bench_runner
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// Adds the user and system time of the whole process, worker threads included; RUSAGE_SELF leaves
// out the child's own time.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
    CChildProcess runner;
    const std::vector<std::string> silent = {"/bin/sleep", "1000"};

    // Measured before any Start, so no child's ending is part of the time.
    const auto idle = Clock::now();
    runner.Stop();
    std::printf("Stop on an idle runner: %.1f ms (700 ms of pauses)\n",
                std::chrono::duration<double, std::milli>(Clock::now() - idle).count());

    constexpr int kCycles = 20;
    const auto start = Clock::now();
    for (int i = 0; i < kCycles; ++i) {
        runner.Start(silent, "sleep 1000", false);
        runner.Stop();
    }
    const double total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // A total of 14,100 ms over 20 cycles would print 705.0 ms each and 5.00 ms beyond the pauses.
    std::printf("Start/Stop cycle: %.1f ms each, %.2f ms beyond the 700 ms of pauses\n",
                total / kCycles, total / kCycles - 700.0);

    runner.Start(silent, "sleep 1000", false);
    // Read after Start and before Stop, so neither call's own work counts; this thread sleeps in
    // between, which leaves mainly the workers' use.
    const double cpu0 = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double cpu = CpuSeconds() - cpu0;
    runner.Stop();
    std::printf("CPU used by the runner while its child is silent: %.3f ms over 3 s\n", cpu * 1e3);
    return 0;
}
