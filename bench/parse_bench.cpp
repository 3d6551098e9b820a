// File: parse_bench.cpp
// parse_statement alone against a plain line count (a memchr loop) over the
// same bytes, and the ratio of the two, for each statement file given; and
// one section holding many distinct keys, 10,000 against 100,000, with and
// without a hook, whose growth must stay near linear; and 10,000 against
// 100,000 account sections of one account, their start dates all equal,
// descending or ascending, whose growth must stay near linear too.
//
//   parse_bench [benchmark flags] [FILE...]
//   KALVORN_BENCH_FILES=FILE:FILE parse_bench [benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "parser/parse_statement.h"

namespace {

struct Input {
    std::string name;
    std::string bytes;
};

// Reads the whole file as raw bytes: it seeks to the end to size the string, then reads it in one
// call. A file that cannot be opened ends the program with status 2 before any benchmark is
// registered.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "parse_bench: cannot read %s\n", path.c_str());
        std::exit(2);
    }
    in.seekg(0, std::ios::end);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Only '/' counts as a separator, so "out/big/statement.txt" gives "statement.txt" and a path with
// no slash comes back whole. Two files with the same base name in different directories get the
// same benchmark name.
std::string base_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Counts '\n' bytes, not lines, so a last line without a newline is not counted: "a\nb" gives 1,
// and an empty input gives 0. Each memchr starts just past the previous newline, so every byte is
// scanned once.
std::size_t count_lines(const std::string& bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    std::size_t lines = 0;
    while (const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
        ++lines;
        p = static_cast<const char*>(nl) + 1;
    }
    return lines;
}

// Parses with no hooks (the empty span). A failed parse stops this benchmark with an error, and
// RatioReporter then never records it. The document and warning counters come from the last
// iteration only.
void bench_parse(benchmark::State& state, const Input* input) {
    std::size_t documents = 0;
    std::size_t warnings = 0;
    for (auto _ : state) {
        auto result = kalvorn::parse_statement({}, input->bytes);
        if (!result) {
            state.SkipWithError("the statement does not parse");
            return;
        }
        documents = result->documents.size();
        warnings = result->warnings.size();
        benchmark::DoNotOptimize(result);
    }
    // Bytes processed are iterations times file size, which lets the report show throughput
    // comparable with the line_count baseline over the same bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->bytes.size()));
    state.counters["documents"] = static_cast<double>(documents);
    state.counters["warnings"] = static_cast<double>(warnings);
}

// A statement of one section with `keys` distinct keys besides the ones
// the section needs.
std::string many_keys_statement(bool document, std::size_t keys) {
    // The document branch supplies the section's own keys, so only the extra keys added below vary
    // between the 10,000 and 100,000 cases.
    std::string out = "1CClientBankExchange\nВерсияФормата=1.03\n";
    if (document) {
        out += "СекцияДокумент=Платежное поручение\nНомер=1\nДата=01.02.2024\nСумма=1.00\n"
               "НазначениеПлатежа=x\nПлательщикИНН=1\nПлательщикБИК=1\nПлательщикБанк1=x\n"
               "ПлательщикСчет=1\nПолучательИНН=1\nПолучательСчет=1\nПолучательБИК=1\nПолучательБанк1=x\n";
    } else {
        out += "СекцияРасчСчет\nРасчСчет=1\nДатаНачала=01.02.2024\nНачальныйОстаток=1.00\n";
    }
    // Keys run Ключ0, Ключ1 … Ключ{keys-1}. They are all distinct, so each adds a new entry to the
    // section's map rather than replacing one.
    for (std::size_t i = 0; i < keys; ++i) out.append("Ключ").append(std::to_string(i)).append("=значение\n");
    out += document ? "КонецДокумента\n" : "КонецРасчСчет\n";
    return out + "КонецФайла\n";
}

// Returns proceed without touching the map. A hooked run therefore parses to the same result, and
// any extra time is the cost of the hook calls alone.
class NoopHook : public kalvorn::HookFn {
public:
    kalvorn::HookOutcome call(kalvorn::SectionType, kalvorn::StringMap&, const kalvorn::Statement&) override {
        return kalvorn::HookOutcome::proceed();
    }
};

// The date `day` days after 01.01.1800, as DD.MM.YYYY.
std::string date_text(std::size_t day) {
    // Days to a civil date, after H. Hinnant's days_from_civil inverse,
    // counted from 1 March 0000.
    const long z = static_cast<long>(day) + 657377;  // 01.01.1800 from 01.03.0000
    // Worked through for day 0: z = 657377, era = 4, doe = 72989, yoe = 199, doy = 306, mp = 10,
    // so d = 1, m = 1 and y = 199 + 1600 = 1800, giving "01.01.1800". z never goes negative here
    // because day is unsigned.
    const long era = z / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    const long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char out[64];  // room for three of any long, which the compiler cannot rule out
    std::snprintf(out, sizeof out, "%02ld.%02ld.%04ld", d, m, y);
    return out;
}

// A statement of `sections` account sections of one account, all distinct:
// "equal" gives every one the same start date, "descending" and
// "ascending" a start date of its own.
std::string many_intervals_statement(const std::string& order, std::size_t sections) {
    std::string out = "1CClientBankExchange\nВерсияФормата=1.03\n";
    for (std::size_t i = 0; i < sections; ++i) {
        // With sections = 3, "descending" gives days 3, 2, 1 and "ascending" gives 0, 1, 2.
        // "equal" gives every section day 0, and the opening balance i then keeps the sections
        // distinct.
        const std::size_t day = order == "equal" ? 0 : order == "descending" ? sections - i : i;
        out.append("СекцияРасчСчет\nРасчСчет=40702810000000000001\nДатаНачала=")
            .append(date_text(day))
            .append("\nНачальныйОстаток=")
            .append(std::to_string(i))
            .append(".00\nКонечныйОстаток=1.00\nКонецРасчСчет\n");
    }
    return out + "КонецФайла\n";
}

// Shared by the many-keys and many-intervals cases. hook chooses whether a single NoopHook is
// passed to the parse.
struct ManyKeys {
    std::string name;  // "document/10000/hook"
    std::string bytes;
    bool hook;
};

// Any warning counts as a failure, not just a failed parse, so the extra keys must be taken
// without complaint. noop and hooks live for the whole loop because the span points into them.
void bench_many_keys(benchmark::State& state, const ManyKeys* input) {
    NoopHook noop;
    kalvorn::HookFn* const hooks[] = {&noop};
    const std::span<kalvorn::HookFn* const> with = input->hook ? std::span(hooks) : std::span<kalvorn::HookFn* const>{};
    for (auto _ : state) {
        auto result = kalvorn::parse_statement(with, input->bytes);
        if (!result || !result->warnings.empty()) {
            state.SkipWithError("the statement does not parse");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
}

void bench_many_intervals(benchmark::State& state, const ManyKeys* input) {
    NoopHook noop;
    kalvorn::HookFn* const hooks[] = {&noop};
    const std::span<kalvorn::HookFn* const> with = input->hook ? std::span(hooks) : std::span<kalvorn::HookFn* const>{};
    std::size_t intervals = 0;
    for (auto _ : state) {
        auto result = kalvorn::parse_statement(with, input->bytes);
        // Every section uses the same account number, so anything other than exactly one account
        // means the sections were not merged under it.
        if (!result || result->accounts.size() != 1) {
            state.SkipWithError("the statement does not parse");
            return;
        }
        intervals = result->accounts.begin()->second.intervals.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["intervals"] = static_cast<double>(intervals);
}

// The baseline for the ratio table: a memchr pass over the same bytes, reported in the same units
// as bench_parse.
void bench_line_count(benchmark::State& state, const Input* input) {
    for (auto _ : state) {
        std::size_t lines = count_lines(input->bytes);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->bytes.size()));
}

// Keeps the fastest time per iteration of every benchmark, to print the
// ratios once all have run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

    // Skips aggregate rows (mean, median and the like) and errored runs. When a benchmark is
    // repeated, it keeps the smallest per-iteration real time under its function name, then hands
    // the runs to the normal console output.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            // The adjusted time is per iteration and in the benchmark's own unit, which is
            // milliseconds for every benchmark registered here.
            const double t = run.GetAdjustedRealTime();
            auto [it, fresh] = best_.emplace(name, t);
            if (!fresh) it->second = std::min(it->second, t);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Returns 0.0 for a name with no recorded run, whether it was filtered out or failed. The
    // tables treat that 0.0 as "missing".
    double best(const std::string& name) const {
        const auto it = best_.find(name);
        return it == best_.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> best_;
};

}  // namespace

// benchmark::Initialize removes the flags it recognises from argv, so whatever remains after the
// program name is taken as statement paths.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> paths(argv + 1, argv + argc);
    if (paths.empty()) {
        // Read only when no paths are on the command line. Empty pieces are dropped, so "a::b:"
        // yields a and b.
        if (const char* env = std::getenv("KALVORN_BENCH_FILES")) {
            std::stringstream list(env);
            for (std::string p; std::getline(list, p, ':');)
                if (!p.empty()) paths.push_back(p);
        }
    }
    if (paths.empty()) {
        std::fprintf(stderr,
                     "no statement files given: only the many-keys and many-intervals figures run\n"
                     "usage: parse_bench [benchmark flags] FILE...\n"
                     "   or: KALVORN_BENCH_FILES=FILE:FILE parse_bench [benchmark flags]\n"
                     "make the files with: python3 bench/generate.py --out DIR\n");
    }

    std::vector<Input> inputs;
    inputs.reserve(paths.size());
    for (const auto& p : paths) inputs.push_back({base_name(p), read_file(p)});
    // The benchmarks keep pointers into inputs, sections and accounts. These vectors must not
    // change after registration and live until main returns, which covers RunSpecifiedBenchmarks.
    for (const Input& in : inputs) {
        benchmark::RegisterBenchmark(("parse_statement/" + in.name).c_str(), bench_parse, &in)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("line_count/" + in.name).c_str(), bench_line_count, &in)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }

    // Produces 2 kinds × 2 sizes × 2 hook settings = 8 cases, named like "document/10000/plain".
    // kind[0] == 'd' picks the document form.
    constexpr std::size_t few_keys = 10000, many_keys = 100000;
    std::vector<ManyKeys> sections;
    for (const char* kind : {"document", "account"})
        for (std::size_t keys : {few_keys, many_keys})
            for (bool hook : {false, true}) {
                sections.push_back({std::string(kind) + "/" + std::to_string(keys) + (hook ? "/hook" : "/plain"),
                                    many_keys_statement(kind[0] == 'd', keys), hook});
            }
    for (const ManyKeys& s : sections) {
        benchmark::RegisterBenchmark(("many_keys/" + s.name).c_str(), bench_many_keys, &s)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }

    // Produces 3 orders × 2 sizes × 2 hook settings = 12 cases, named like "equal/100000/hook".
    constexpr std::size_t few_sections = 10000, many_sections = 100000;
    const char* const orders[] = {"equal", "descending", "ascending"};
    std::vector<ManyKeys> accounts;
    for (const char* order : orders)
        for (std::size_t n : {few_sections, many_sections})
            for (bool hook : {false, true}) {
                accounts.push_back({std::string(order) + "/" + std::to_string(n) + (hook ? "/hook" : "/plain"),
                                    many_intervals_statement(order, n), hook});
            }
    for (const ManyKeys& s : accounts) {
        benchmark::RegisterBenchmark(("many_intervals/" + s.name).c_str(), bench_many_intervals, &s)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }

    // Colour only on a terminal; a reporter of one's own does not see --benchmark_color.
    RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // The lookup names must match the registration names exactly, otherwise best() returns 0.0 and
    // the row is silently dropped.
    std::printf("\n%-40s %12s %12s %14s %8s\n", "file", "MB", "parse ms", "line count ms", "ratio");
    for (const Input& in : inputs) {
        const double parse = reporter.best("parse_statement/" + in.name);
        const double lines = reporter.best("line_count/" + in.name);
        if (parse == 0.0 || lines == 0.0) continue;  // filtered out, or failed
        std::printf("%-40s %12.1f %12.2f %14.3f %7.1fx\n", in.name.c_str(),
                    static_cast<double>(in.bytes.size()) / 1e6, parse, lines, parse / lines);
    }

    std::printf("\n%-30s %14s %14s %8s\n", "one section of many keys", "10,000 keys ms", "100,000 keys ms",
                "growth");
    for (const char* kind : {"document", "account"})
        for (const char* hook : {"plain", "hook"}) {
            const std::string name = std::string(kind) + (hook[0] == 'h' ? " with a no-op hook" : "");
            const std::string suffix = std::string("/") + hook;
            const double few = reporter.best("many_keys/" + std::string(kind) + "/10000" + suffix);
            const double many = reporter.best("many_keys/" + std::string(kind) + "/100000" + suffix);
            if (few == 0.0 || many == 0.0) continue;
            // Growth is the 100,000 time over the 10,000 time; exactly linear cost would show 10x.
            // The target is only printed and does not change the exit status.
            std::printf("%-30s %14.2f %14.2f %7.1fx  (target <= 15x)\n", name.c_str(), few, many, many / few);
        }

    std::printf("\n%-30s %14s %14s %8s\n", "sections of one account", "10,000 ms", "100,000 ms", "growth");
    for (const char* order : orders)
        for (const char* hook : {"plain", "hook"}) {
            const std::string name = std::string(order) + " dates" + (hook[0] == 'h' ? ", no-op hook" : "");
            const std::string prefix = "many_intervals/" + std::string(order) + "/";
            const std::string suffix = std::string("/") + hook;
            const double few = reporter.best(prefix + "10000" + suffix);
            const double many = reporter.best(prefix + "100000" + suffix);
            if (few == 0.0 || many == 0.0) continue;
            std::printf("%-30s %14.2f %14.2f %7.1fx  (target <= 15x)\n", name.c_str(), few, many, many / few);
        }
    benchmark::Shutdown();
    return 0;
}
