// Start-ups measured from exec, as a player starts the game: the benchmark forks,
// the child execs veldrune_startup_probe (built beside the benchmark program, linked
// as the game is) in a private working folder that links the data set, and the
// child writes its report down a pipe when the frame it was asked for has been
// presented: its main thread's processor time and its whole processor time (all its
// threads) at that moment. The wall time runs from the fork to the report.
#pragma once

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace benchservices {

// A private working folder with the data set and its sounds linked, so that the
// children write their logs nowhere near the source tree. Made once.
inline const std::filesystem::path& startupWorkFolder()
{
    static const std::filesystem::path folder = [] {
        const std::filesystem::path path = std::filesystem::temp_directory_path() / "veldrune-bench-engine";
        std::filesystem::create_directories(path / "xdg");
        for (const char* name : {"data", "data_audio"}) {
            std::error_code error;
            const std::filesystem::path data = std::filesystem::canonical(name, error);
            if (!error && !std::filesystem::exists(path / name))
                std::filesystem::create_directory_symlink(data, path / name, error);
        }
        return path;
    }();
    return folder;
}

// The probe beside the running benchmark program; empty when it is not there.
inline std::filesystem::path startupProbePath()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const std::filesystem::path probe = self.parent_path() / "veldrune_startup_probe";
    return std::filesystem::exists(probe, error) ? probe : std::filesystem::path();
}

// What the probe writes down the pipe once its frame has been presented.
struct StartupProbeReport {
    double mainThreadCpuSeconds = 0.0; // the main thread's processor time so far
    double processCpuSeconds = 0.0;    // all the process's threads so far
};

struct StartupRun {
    bool presented = false;
    double seconds = 0.0;           // exec to the presented frame, wall clock
    double mainCpuSeconds = 0.0;    // the child's main thread, to that frame
    double processCpuSeconds = 0.0; // all the child's threads, to that frame
    int exitCode = -1;
};

// One start of the probe in the given mode ("game", "title" or "window") with the
// given preference folder (XDG_DATA_HOME), from startupWorkFolder().
inline StartupRun runStartupProbe(const std::filesystem::path& probe, const char* mode,
    const std::filesystem::path& dataHome)
{
    StartupRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return run;
    // Everything the child needs is made before the fork: after it, a child of a
    // process with threads may only make async-signal-safe calls until its exec.
    const std::string folder = startupWorkFolder().string();
    const std::string probeText = probe.string();
    const std::string fdText = std::to_string(pipeEnds[1]);
    const std::string dataHomeEntry = "XDG_DATA_HOME=" + dataHome.string();
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "XDG_DATA_HOME=", 14) != 0)
            environment.push_back(*entry);
    }
    environment.push_back(const_cast<char*>(dataHomeEntry.c_str()));
    environment.push_back(nullptr);
    char* const arguments[] = {const_cast<char*>(probeText.c_str()), const_cast<char*>(mode),
        const_cast<char*>(fdText.c_str()), nullptr};

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        if (chdir(folder.c_str()) == 0)
            execve(probeText.c_str(), arguments, environment.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    if (child < 0) {
        close(pipeEnds[0]);
        return run;
    }
    StartupProbeReport report;
    run.presented = read(pipeEnds[0], &report, sizeof(report)) == static_cast<ssize_t>(sizeof(report));
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.mainCpuSeconds = report.mainThreadCpuSeconds;
    run.processCpuSeconds = report.processCpuSeconds;
    return run;
}

} // namespace benchservices
