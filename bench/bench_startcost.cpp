// What the client's start costs beyond the least a Qt program of its size needs: starts the floor program
// (floor_window) and the client (client_start) alternately as whole processes, each to its first idle after its
// first paint (the client also after its start-up restore), and reports CPU time and wall time as a ratio to
// the floor and peak memory as the difference. Measuring both in the same run, round by round, keeps the ratio
// steady on a machine that is busy with something else. Nothing is checked but that every start succeeds.
//
// bench_startcost [ROUNDS]   (default 15; the first start of each is a warm-up and not counted)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct StartCost {
    double cpuMs = 0;  // user and system time of the whole process
    double wallMs = 0; // from spawning it to its end
    double peakMb = 0; // its largest resident set
};

double milliseconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_usec) / 1000.0;
}

bool start(const char* program, StartCost& cost) {
    char* const argv[] = {const_cast<char*>(program), nullptr};
    const auto begin = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "bench_startcost: cannot start %s\n", program);
        return false;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::fprintf(stderr, "bench_startcost: lost %s\n", program);
        return false;
    }
    cost.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    cost.cpuMs = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
    cost.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_startcost: %s ended with status %d\n", program, status);
        return false;
    }
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char* argv[]) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    // Both on the same platform; without a display, as in CI, offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    StartCost floor, client;
    // Warm-up: the client's first start beside itself writes its settings and language files.
    if (!start(TARNVEIL_FLOOR_PROGRAM, floor) || !start(TARNVEIL_CLIENT_PROGRAM, client))
        return 1;

    std::vector<double> floorCpu, clientCpu, cpuRatio, floorWall, clientWall, wallRatio, floorPeak, clientPeak,
        peakDifference;
    for (int round = 0; round < rounds; ++round) {
        // Alternating which goes first, so that neither always follows the other.
        const bool floorFirst = round % 2 == 0;
        if (!start(floorFirst ? TARNVEIL_FLOOR_PROGRAM : TARNVEIL_CLIENT_PROGRAM, floorFirst ? floor : client) ||
            !start(floorFirst ? TARNVEIL_CLIENT_PROGRAM : TARNVEIL_FLOOR_PROGRAM, floorFirst ? client : floor))
            return 1;
        floorCpu.push_back(floor.cpuMs);
        clientCpu.push_back(client.cpuMs);
        cpuRatio.push_back(client.cpuMs / std::max(floor.cpuMs, 0.001));
        floorWall.push_back(floor.wallMs);
        clientWall.push_back(client.wallMs);
        wallRatio.push_back(client.wallMs / std::max(floor.wallMs, 0.001));
        floorPeak.push_back(floor.peakMb);
        clientPeak.push_back(client.peakMb);
        peakDifference.push_back(client.peakMb - floor.peakMb);
    }

    std::printf("Start-up, whole processes, median of %d rounds (platform %s):\n", rounds,
                std::getenv("QT_QPA_PLATFORM"));
    std::printf("                    floor    client   client against floor\n");
    std::printf("  CPU time (ms)   %7.1f   %7.1f   %.2f x\n", median(floorCpu), median(clientCpu), median(cpuRatio));
    std::printf("  wall time (ms)  %7.1f   %7.1f   %.2f x\n", median(floorWall), median(clientWall), median(wallRatio));
    std::printf("  peak memory (MB)%7.1f   %7.1f   %+.1f MB\n", median(floorPeak), median(clientPeak),
                median(peakDifference));
    std::printf("Goal: at most 1.15 x the floor's CPU and wall time, and at most 4 MB more memory.\n");
    return 0;
}
