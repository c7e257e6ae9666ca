// Benchmark entry point. Benchmarks come in groups named "<group>/baseline" and
// "<group>/<candidate>"; after the run every candidate is reported as a ratio of
// its throughput to the baseline's measured in the same run, so the figures mean
// the same thing on any machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Throughput of one run: items per second where the benchmark counts items,
// otherwise iterations per second of real time.
double throughputOf(const benchmark::BenchmarkReporter::Run& run)
{
    const auto items = run.counters.find("items_per_second");
    if (items != run.counters.end())
        return items->second.value;
    const auto bytes = run.counters.find("bytes_per_second");
    if (bytes != run.counters.end())
        return bytes->second.value;
    const double seconds = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(run.time_unit);
    return seconds > 0.0 ? 1.0 / seconds : 0.0;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.benchmark_name();
            const size_t slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            // The member's name ends at the next slash: what follows is the library's
            // own suffix ("/iterations:300", "/repeats:5").
            const size_t end = name.find('/', slash + 1);
            const std::string member = name.substr(slash + 1, end == std::string::npos ? end : end - slash - 1);
            const std::string group = name.substr(0, slash);
            if (!run.error_occurred)
                m_groups[group][member] = throughputOf(run);
            else if (member == "baseline")
                m_groupsWithoutBaseline.insert(group);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nRatios against the baseline of the same run (higher is faster):\n");
        // A group whose baseline was skipped (its reason is in its row above) has
        // nothing its members could be compared with.
        for (const std::string& group : m_groupsWithoutBaseline)
            std::printf("  %-24s no baseline in this run (see its row): no ratios\n", group.c_str());
        for (const auto& [group, members] : m_groups) {
            const auto baseline = members.find("baseline");
            if (baseline == members.end() || baseline->second <= 0.0)
                continue;
            for (const auto& [candidate, value] : members) {
                if (candidate == "baseline")
                    continue;
                std::printf("  %-24s %-28s %6.2fx\n", group.c_str(), candidate.c_str(), value / baseline->second);
            }
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> m_groups;
    std::set<std::string> m_groupsWithoutBaseline;
};

} // namespace

int main(int argc, char** argv)
{
    // Sound plays into OpenAL Soft's null device unless told otherwise: the engine
    // benchmarks then load and mix the game's sound on every machine, with or
    // without a sound device, and never reach the machine's sound server.
    setenv("ALSOFT_DRIVERS", "null", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
