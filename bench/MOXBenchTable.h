// Cells of the benchmark tables: a rate from the collected rates and the
// ratio of two, "-" where a case did not run; and the reporter that collects
// the rates.

#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace MOXBench {

// The rate of `name` divided by unit, with `digits` decimals.
inline std::string Rate(const std::map<std::string, double>& rates, const std::string& name,
                        double unit, int digits)
{
    const auto found = rates.find(name);
    if (found == rates.end()) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, found->second / unit);
    return text;
}

// The rate of an in a against that of bn in b.
inline std::string Ratio(const std::map<std::string, double>& a, const std::string& an,
                         const std::map<std::string, double>& b, const std::string& bn)
{
    const auto x = a.find(an), y = b.find(bn);
    if (x == a.end() || y == b.end() || y->second == 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", x->second / y->second);
    return text;
}

// Collects every result's rate by name while the console shows the run
// (unless quiet).
class tCollector : public benchmark::ConsoleReporter
{
public:
    explicit tCollector(bool quiet = false) : Quiet(quiet) {}
    std::map<std::string, double> Rates;

    bool ReportContext(const Context& context) override
    {
        return Quiet ? true : ConsoleReporter::ReportContext(context);
    }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Of repeated runs the fastest counts: on a shared machine the
        // slower ones measure the neighbours.
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate) continue;
            const auto rate = run.counters.find("items_per_second");
            if (rate == run.counters.end()) continue;
            double& best = Rates[run.benchmark_name()];
            if (rate->second.value > best) best = rate->second.value;
        }
        if (!Quiet) ConsoleReporter::ReportRuns(runs);
    }

private:
    bool Quiet;
};

} // namespace MOXBench
