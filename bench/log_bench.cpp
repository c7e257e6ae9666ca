// Appending a debug-log line, as objects log while a room is built: the log's own
// logDebug against the former way (stdio: open the file, three writes, close),
// both into a fresh working folder. Lines per second; the file is removed after
// each benchmark.
#include "core/log.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kLine = "Couldn't load graphics assets. Aborting. data/static/bushes/scatter/\n";

// Runs the benchmark in a folder of its own and removes the log afterwards.
class LogFolder {
public:
    LogFolder() : m_previous(std::filesystem::current_path())
    {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "veldrune-bench-log";
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        std::remove(kDebugLogFileName);
    }
    ~LogFolder()
    {
        std::remove(kDebugLogFileName);
        std::filesystem::current_path(m_previous);
    }
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;

private:
    std::filesystem::path m_previous;
};

void formerDebugLine(const char* text)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string stamp = formatLogTimeStamp(local);
    std::FILE* file = std::fopen(kDebugLogFileName, "a");
    if (file == nullptr)
        return;
    std::fputs(stamp.c_str(), file);
    std::fputs("", file);
    std::fputs(text, file);
    std::fclose(file);
}

void logLineBaseline(benchmark::State& state)
{
    const LogFolder folder;
    for (auto _ : state)
        formerDebugLine(kLine);
    state.SetItemsProcessed(state.iterations());
}

void logLineDebug(benchmark::State& state)
{
    const LogFolder folder;
    for (auto _ : state)
        logDebug("%s", kLine);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(logLineBaseline)->Name("log_line/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(logLineDebug)->Name("log_line/log_debug")->Unit(benchmark::kMicrosecond);
