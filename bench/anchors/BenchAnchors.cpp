// The anchor benchmarks: the same small programs in ZEL, Lua 5.4 and
// JavaScript (Duktape 2.7), run side by side with the same n, printed as one
// table of times per run and the ratios ZEL/Lua and ZEL/Duktape.
//
// Each program is a file beside this one (B1.zel, B1.lua, B1.js ...) that
// defines "run(n)" and, where something must be made beforehand, "setup(n)";
// the compilation benchmark generates its program instead. Every engine's
// result must equal the others': a benchmark whose engines disagree measures
// different work, so the driver says so and fails.
//
// A time is the median of several runs, each of which repeats the measured
// step until it has taken at least the minimum time; compilation and set-up
// stay outside the timings unless compilation is what is measured. The
// engines' runs of one benchmark take turns, and a ratio is the median of
// the ratios of runs made side by side, so that a machine whose speed drifts
// (a shared one, a clock that changes) moves both sides of a ratio alike.
//
//   bench_anchors [--min-time=SECONDS] [--runs=N] [--only=B1,B5n,...]
//                 [--engines=ZEL,Lua,Duktape] [--scripts=DIR] [--write-generated=DIR]

#include "bench/anchors/MOXAllocationCount.h"
#include "bench/anchors/MOXAnchorEngine.h"
#include "bench/anchors/MOXAnchorPrograms.h"

#include <duktape.h>
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace MOX {

double iMOXAnchorEngine::Evaluate(const std::string&)
{
    throw tMOXAnchorError(std::string(Name()) + " has no expression entry");
}

namespace {

enum class tMOXAnchorKind
{
    Call,       // times run(n)
    Compile,    // times compiling the generated program of n lines
    Expression, // times n evaluations of one expression text
};

struct tMOXAnchorCase
{
    const char* Id;
    const char* Title;
    // The scripts' file stem; the compilation benchmark generates its own.
    const char* Script;
    tMOXAnchorKind Kind;
    long long N;
    tMOXRehash Rehash;
    // Lua and Duktape run it too; otherwise it is ZEL's own regression point.
    bool Anchored;
};

// The benchmarks, in the order of the table.
constexpr tMOXAnchorCase kCases[] = {
        {"B1", "integer loop", "B1", tMOXAnchorKind::Call, 10'000'000, tMOXRehash::None, true},
        {"B2", "recursive calls fib(n)", "B2", tMOXAnchorKind::Call, 30, tMOXRehash::None, true},
        {"B3", "real arithmetic", "B3", tMOXAnchorKind::Call, 10'000'000, tMOXRehash::None, true},
        {"B4", "method calls", "B4", tMOXAnchorKind::Call, 5'000'000, tMOXRehash::None, true},
        {"B5", "dynamic members, rehash ticks", "B5", tMOXAnchorKind::Call, 200'000,
         tMOXRehash::Ticking, true},
        // Without the tick a member table grows only by its load.
        {"B5n", "dynamic members, no rehash", "B5", tMOXAnchorKind::Call, 200'000, tMOXRehash::None,
         true},
        {"B6", "string building", "B6", tMOXAnchorKind::Call, 100'000, tMOXRehash::None, true},
        {"B6z", "string building, ZEL alone", "B6", tMOXAnchorKind::Call, 1'000'000,
         tMOXRehash::None, false},
        {"B7", "string scanning", "B7", tMOXAnchorKind::Call, 1'000'000, tMOXRehash::None, true},
        {"B8", "exceptions", "B8", tMOXAnchorKind::Call, 200'000, tMOXRehash::None, true},
        {"B9", "compilation (lines)", nullptr, tMOXAnchorKind::Compile, 50'000, tMOXRehash::None,
         true},
        {"B10", "expression cache", "B10", tMOXAnchorKind::Expression, 1'000'000, tMOXRehash::None,
         false},
        {"B11", "property getter and setter", "B11", tMOXAnchorKind::Call, 1'000'000,
         tMOXRehash::None, true},
        {"B12", "calls through a super class", "B12", tMOXAnchorKind::Call, 1'000'000,
         tMOXRehash::None, true},
        {"B13", "closure through a variable", "B13", tMOXAnchorKind::Call, 5'000'000,
         tMOXRehash::None, true},
        {"B14", "throw caught one call up", "B14", tMOXAnchorKind::Call, 200'000, tMOXRehash::None,
         true},
        {"B15", "throw caught five calls up", "B15", tMOXAnchorKind::Call, 200'000,
         tMOXRehash::None, true},
        {"B16", "array fill and sum", "B16", tMOXAnchorKind::Call, 1'000'000, tMOXRehash::None,
         true},
        // Lua's fib is a local function here, ZEL's the global one of B2.
        {"B17", "recursive calls, Lua local fib(n)", "B17", tMOXAnchorKind::Call, 30,
         tMOXRehash::None, true},
        {"B18", "constructor recursing 1,000 deep", "B18", tMOXAnchorKind::Call, 100,
         tMOXRehash::None, true},
};

constexpr const char* kEvaluatedExpression = "a + 1";

struct tMOXAnchorEngineEntry
{
    const char* Name;
    tMOXAnchorLanguage Language;
    std::function<std::unique_ptr<iMOXAnchorEngine>(tMOXRehash)> Create;
};

const std::vector<tMOXAnchorEngineEntry>& Engines()
{
    static const std::vector<tMOXAnchorEngineEntry> engines = {
            {"ZEL", tMOXAnchorLanguage::ZEL, MOXCreateZELAnchorEngine},
            {"Lua", tMOXAnchorLanguage::Lua, [](tMOXRehash) { return MOXCreateLuaAnchorEngine(); }},
            {"Duktape", tMOXAnchorLanguage::JavaScript,
             [](tMOXRehash) { return MOXCreateDuktapeAnchorEngine(); }},
    };
    return engines;
}

struct tMOXAnchorOptions
{
    double MinTime = 1.0;
    int Runs = 5;
    std::vector<std::string> Only;
    // Engines to run (all when empty); a profile of one engine wants it alone.
    std::vector<std::string> EngineNames;
    std::string ScriptDir = MOX_ANCHOR_SCRIPT_DIR;
    std::string GeneratedDir;
};

// One engine's outcome on one benchmark.
struct tMOXAnchorMeasure
{
    enum
    {
        NotRun,
        Failed,
        Measured
    } State = NotRun;
    double Seconds = 0; // per run of the measured step
    // Each timed run's time per step, in the order of the turns.
    std::vector<double> Runs;
    double Result = 0;
    // Heap blocks one run of the warm step takes; -1 when not counted.
    long long Allocations = -1;
    std::string Error;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw tMOXAnchorError("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw tMOXAnchorError("cannot write " + path);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs a step of the measure; what it throws marks the engine failed.
template <typename FuncT>
void Attempt(tMOXAnchorMeasure& m, FuncT&& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        m.State = tMOXAnchorMeasure::Failed;
        m.Error = e.what();
    }
}

// One engine on one benchmark: its step, ready to be timed in turns.
struct tMOXAnchorRun
{
    const tMOXAnchorEngineEntry* Entry = nullptr;
    std::unique_ptr<iMOXAnchorEngine> Engine;
    std::string Name;
    std::string Program;
    std::function<double()> Step;
    long long Repeats = 1;
    tMOXAnchorMeasure Measure;
};

using tMOXClock = std::chrono::steady_clock;

double Seconds(tMOXClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Makes the engine and its step, then runs the step once to warm up and to
// learn how often it fits into the minimum time.
void Prepare(const tMOXAnchorCase& c, const tMOXAnchorOptions& options, tMOXAnchorRun& run)
{
    tMOXAnchorMeasure& m = run.Measure;
    Attempt(m, [&] {
        run.Engine = run.Entry->Create(c.Rehash);
        iMOXAnchorEngine* engine = run.Engine.get();
        const std::string extension = MOXAnchorExtension(run.Entry->Language);
        run.Name = std::string(c.Id) + extension;
        switch (c.Kind) {
        case tMOXAnchorKind::Call:
            engine->Load(ReadFile(options.ScriptDir + "/" + c.Script + extension), run.Name);
            if (engine->HasFunction("setup")) (void)engine->Call("setup", c.N);
            if (!engine->HasFunction("run")) throw tMOXAnchorError(run.Name + " defines no run");
            run.Step = [engine, n = c.N] { return engine->Call("run", n); };
            break;
        case tMOXAnchorKind::Compile:
            run.Program = MOXGenerateCompileProgram(run.Entry->Language, static_cast<int>(c.N));
            if (!options.GeneratedDir.empty())
                WriteFile(options.GeneratedDir + "/" + run.Name, run.Program);
            engine->PrepareCompile(run.Program, run.Name);
            run.Step = [engine] {
                engine->Compile();
                return 0.0;
            };
            break;
        case tMOXAnchorKind::Expression:
            engine->Load(ReadFile(options.ScriptDir + "/" + c.Script + extension), run.Name);
            run.Step = [engine, n = c.N] {
                double last = 0;
                for (long long i = 0; i < n; ++i)
                    last = engine->Evaluate(kEvaluatedExpression);
                return last;
            };
            break;
        }
        const tMOXClock::time_point start = tMOXClock::now();
        m.Result = run.Step();
        const double once = std::max(Seconds(tMOXClock::now() - start), 1e-9);
        run.Repeats = std::max(1LL, static_cast<long long>(std::ceil(options.MinTime / once)));
        m.State = tMOXAnchorMeasure::Measured;
    });
}

// One timed run of the step, its repeats together.
void Turn(tMOXAnchorRun& run)
{
    tMOXAnchorMeasure& m = run.Measure;
    if (m.State != tMOXAnchorMeasure::Measured) return;
    Attempt(m, [&] {
        const tMOXClock::time_point start = tMOXClock::now();
        for (long long i = 0; i < run.Repeats; ++i)
            m.Result = run.Step();
        m.Runs.push_back(Seconds(tMOXClock::now() - start) / static_cast<double>(run.Repeats));
    });
}

// The median time, the warm step's heap blocks, and for compilation the
// result of the compiled program, which proves it equivalent.
void Finish(const tMOXAnchorCase& c, tMOXAnchorRun& run)
{
    tMOXAnchorMeasure& m = run.Measure;
    if (m.State != tMOXAnchorMeasure::Measured) return;
    Attempt(m, [&] {
        m.Seconds = Median(m.Runs);
        if (MOXAllocationCountAvailable()) {
            const std::uint64_t before = MOXAllocationCount();
            m.Result = run.Step();
            m.Allocations = static_cast<long long>(MOXAllocationCount() - before);
        }
        if (c.Kind == tMOXAnchorKind::Compile) {
            run.Engine->Load(run.Program, run.Name);
            m.Result = run.Engine->Call("check", 0);
        }
    });
    run.Engine.reset();
}

std::string FormatTime(double seconds)
{
    char buffer[32];
    if (seconds >= 1.0)
        std::snprintf(buffer, sizeof buffer, "%.3g s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(buffer, sizeof buffer, "%.3g ms", seconds * 1e3);
    else
        std::snprintf(buffer, sizeof buffer, "%.3g us", seconds * 1e6);
    return buffer;
}

std::string FormatNumber(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

std::string FormatCount(long long n)
{
    char buffer[48];
    if (n >= 1000 && n % 1000 == 0) {
        int exponent = 0;
        long long m = n;
        while (m % 10 == 0) {
            m /= 10;
            ++exponent;
        }
        if (m == 1)
            std::snprintf(buffer, sizeof buffer, "10^%d", exponent);
        else
            std::snprintf(buffer, sizeof buffer, "%lld*10^%d", m, exponent);
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld", n);
    }
    return buffer;
}

// The median of the ratios of the runs made in the same turn.
std::string FormatRatio(const tMOXAnchorMeasure& zel, const tMOXAnchorMeasure& other)
{
    if (zel.State != tMOXAnchorMeasure::Measured || other.State != tMOXAnchorMeasure::Measured ||
        zel.Runs.size() != other.Runs.size() || zel.Runs.empty())
        return "-";
    std::vector<double> ratios;
    for (size_t i = 0; i < zel.Runs.size(); ++i)
        ratios.push_back(zel.Runs[i] / other.Runs[i]);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", Median(ratios));
    return buffer;
}

// The texts of the failures, each once, numbered for the table's references.
class tMOXFootnotes
{
public:
    std::string Reference(const std::string& engine, const std::string& text)
    {
        const std::string note = engine + ": " + text;
        auto it = std::find(Notes.begin(), Notes.end(), note);
        if (it == Notes.end()) it = Notes.insert(Notes.end(), note);
        std::string reference = "[";
        reference += std::to_string(it - Notes.begin() + 1);
        reference += ']';
        return reference;
    }
    void Print() const
    {
        for (size_t i = 0; i < Notes.size(); ++i)
            std::printf("[%zu] %s\n", i + 1, Notes[i].c_str());
    }

private:
    std::vector<std::string> Notes;
};

std::string Cell(const tMOXAnchorMeasure& m, const char* engine, tMOXFootnotes& notes)
{
    switch (m.State) {
    case tMOXAnchorMeasure::NotRun: return "-";
    case tMOXAnchorMeasure::Failed: return "n/a " + notes.Reference(engine, m.Error);
    case tMOXAnchorMeasure::Measured: return FormatTime(m.Seconds);
    }
    return "";
}

bool Selected(const tMOXAnchorCase& c, const tMOXAnchorOptions& options)
{
    return options.Only.empty() ||
           std::find(options.Only.begin(), options.Only.end(), c.Id) != options.Only.end();
}

[[noreturn]] void Usage(const std::string& argument)
{
    std::fprintf(stderr,
                 "bench_anchors: unknown argument %s\n"
                 "usage: bench_anchors [--min-time=SECONDS] [--runs=N] [--only=B1,B5n,...]\n"
                 "                     [--engines=ZEL,Lua,Duktape]\n"
                 "                     [--scripts=DIR] [--write-generated=DIR]\n",
                 argument.c_str());
    std::exit(2);
}

tMOXAnchorOptions ParseOptions(int argc, char** argv)
{
    tMOXAnchorOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const auto value = [&](std::string_view prefix) -> std::string {
            return std::string(a.substr(prefix.size()));
        };
        if (a.starts_with("--min-time=")) {
            options.MinTime = std::atof(value("--min-time=").c_str());
        } else if (a.starts_with("--runs=")) {
            options.Runs = std::max(1, std::atoi(value("--runs=").c_str()));
        } else if (a.starts_with("--only=")) {
            std::stringstream list(value("--only="));
            for (std::string id; std::getline(list, id, ',');)
                if (!id.empty()) options.Only.push_back(id);
        } else if (a.starts_with("--engines=")) {
            std::stringstream list(value("--engines="));
            for (std::string name; std::getline(list, name, ',');)
                if (!name.empty()) options.EngineNames.push_back(name);
        } else if (a.starts_with("--scripts=")) {
            options.ScriptDir = value("--scripts=");
        } else if (a.starts_with("--write-generated=")) {
            options.GeneratedDir = value("--write-generated=");
        } else if (a.starts_with("--benchmark_")) {
            // tools/bench hands every benchmark program the options meant for
            // the Google Benchmark ones.
        } else {
            Usage(std::string(a));
        }
    }
    return options;
}

} // namespace

} // namespace MOX

int main(int argc, char** argv)
{
    using namespace MOX;
    const tMOXAnchorOptions options = ParseOptions(argc, argv);

    std::printf("Anchor benchmarks: median of %d runs of >= %g s each, time per run of the "
                "benchmark\n",
                options.Runs, options.MinTime);
    std::printf("Lua %s.%s.%s (system library); Duktape %ld.%ld.%ld (built here, numbers are "
                "doubles, no fastint)\n\n",
                LUA_VERSION_MAJOR, LUA_VERSION_MINOR, LUA_VERSION_RELEASE,
                static_cast<long>(DUK_VERSION / 10000), static_cast<long>(DUK_VERSION / 100 % 100),
                static_cast<long>(DUK_VERSION % 100));
    std::printf("%-4s %-30s %-8s %-12s %-12s %-12s %-8s %-12s %s\n", "#", "benchmark", "n", "ZEL",
                "Lua", "Duktape", "ZEL/Lua", "ZEL/Duktape", "result");
    std::fflush(stdout);

    tMOXFootnotes notes;
    bool wrong = false;
    std::vector<std::pair<const tMOXAnchorCase*, std::vector<tMOXAnchorMeasure>>> rows;
    for (const tMOXAnchorCase& c : kCases) {
        if (!Selected(c, options)) continue;
        std::vector<tMOXAnchorMeasure>& measures =
                rows.emplace_back(&c, std::vector<tMOXAnchorMeasure>()).second;
        std::vector<tMOXAnchorRun> runs(Engines().size());
        for (size_t e = 0; e < runs.size(); ++e) {
            const tMOXAnchorEngineEntry& entry = Engines()[e];
            const bool chosen = options.EngineNames.empty() ||
                                std::find(options.EngineNames.begin(), options.EngineNames.end(),
                                          entry.Name) != options.EngineNames.end();
            runs[e].Entry = &entry;
            if (chosen && (entry.Language == tMOXAnchorLanguage::ZEL || c.Anchored))
                Prepare(c, options, runs[e]);
        }
        for (int r = 0; r < options.Runs; ++r)
            for (tMOXAnchorRun& run : runs)
                Turn(run);
        for (tMOXAnchorRun& run : runs) {
            Finish(c, run);
            measures.push_back(std::move(run.Measure));
        }
        // The result column: the agreed result, or every engine's when they
        // differ.
        std::string result;
        const tMOXAnchorMeasure* first = nullptr;
        bool agree = true;
        for (const tMOXAnchorMeasure& m : measures) {
            if (m.State != tMOXAnchorMeasure::Measured) continue;
            if (!first)
                first = &m;
            else if (m.Result != first->Result)
                agree = false;
        }
        if (!agree) {
            wrong = true;
            result = "DIFFER:";
            for (size_t i = 0; i < measures.size(); ++i)
                if (measures[i].State == tMOXAnchorMeasure::Measured)
                    result += std::string(" ") + Engines()[i].Name + "=" +
                              FormatNumber(measures[i].Result);
        } else if (first) {
            result = FormatNumber(first->Result);
        }
        for (size_t i = 1; i < measures.size(); ++i)
            if (measures[i].State == tMOXAnchorMeasure::Failed) wrong = true;

        const tMOXAnchorMeasure& zel = measures[0];
        std::printf("%-4s %-30s %-8s %-12s %-12s %-12s %-8s %-12s %s\n", c.Id, c.Title,
                    FormatCount(c.N).c_str(), Cell(zel, "ZEL", notes).c_str(),
                    Cell(measures[1], "Lua", notes).c_str(),
                    Cell(measures[2], "Duktape", notes).c_str(),
                    FormatRatio(zel, measures[1]).c_str(), FormatRatio(zel, measures[2]).c_str(),
                    result.c_str());
        std::fflush(stdout);
    }
    if (MOXAllocationCountAvailable()) {
        std::printf("\nHeap allocations in one run, once warm\n%-4s %-12s %-12s %s\n", "#", "ZEL",
                    "Lua", "Duktape");
        for (const auto& [c, measures] : rows) {
            std::printf("%-4s", c->Id);
            for (const tMOXAnchorMeasure& m : measures)
                std::printf(" %-12s",
                            m.Allocations < 0 ? "-" : std::to_string(m.Allocations).c_str());
            std::printf("\n");
        }
    }
    notes.Print();
    if (wrong) std::printf("\nFAILED: an anchor engine failed or the engines' results differ\n");
    return wrong ? 1 : 0;
}
