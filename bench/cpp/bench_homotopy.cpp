// Homotopy continuation (solve_homotopy_system: tracking, refinement,
// certification) on the field's standard workloads: katsura-5 and cyclic-5
// by the total-degree start (32 and 120 paths; 32 and 70 solutions), and a
// random dense system of two equations of degree 30 in each variable by the
// polyhedral start (mixed volume 1800, Bézout number 3600). Before timing,
// every path's endpoint is checked to solve the system. Counters: paths,
// failed paths (cyclic-5's 50 diverging ones among them), distinct
// endpoints (of 32, 70 and 1800 solutions), real solutions returned, and
// beside them PHCpack's blackbox solver (`phc -b`, Debian's phcpack, a
// separate program run in the same benchmark when it is installed) on the
// same system: its paths (its root count, the stable mixed volume: it starts
// cyclic-5 from the mixed volume), regular solutions, failures, and x_phc,
// our median time over the median wall time of phc's runs (its root count,
// start system, tracking and refinement; its seed, hence its failures, vary
// from run to run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/cpp/peer_timing.hpp"
#include "core/base/contract.hpp"
#include "core/solver/homotopy.hpp"
#include "core/solver/mixed_volume.hpp"
#include "tests/cpp/solver/homotopy_fixtures.hpp"
#include "tests/cpp/support/groebner_systems.hpp"

namespace quorvane {
namespace {

using bench::median;
using bench::seconds_since;

// PHCpack's input: the count, then one polynomial per line ending in ';'.
std::string phc_text(const std::vector<GbPoly>& system) {
  std::ostringstream out;
  out.precision(17);
  out << system.size() << "\n";
  for (const GbPoly& p : system) {
    for (size_t t = 0; t < p.term_count(); ++t) {
      const double c = coefficient_f64(p.coefficient(t));
      out << (c < 0 ? " - " : " + ") << std::fabs(c);
      ExponentView e = p.exponents(t);
      for (size_t v = 0; v < e.size(); ++v) {
        if (e[v] != 0) out << "*x" << v << "^" << e[v];
      }
    }
    out << ";\n";
  }
  return out.str();
}

struct PhcRun {
  double seconds = 0;
  int64_t paths = -1, regular = -1, failures = -1;
};

// The first count a pattern finds, or -1.
int64_t first_count(const std::string& text, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? std::stoll(m[1]) : -1;
}

// The sum of every count a pattern finds: phc reports the solutions with a
// zero coordinate and the others in separate lists.
int64_t total_count(const std::string& text, const std::string& pattern) {
  int64_t sum = 0;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    sum += std::stoll((*it)[1]);
  }
  return sum;
}

// One blackbox run of phc in a fresh directory (phc writes its solutions
// into its input file too); absent when phc is not installed.
std::optional<PhcRun> run_phc(const std::vector<GbPoly>& system) {
  if (std::system("command -v phc > /dev/null 2>&1") != 0) return std::nullopt;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quorvane_bench_homotopy";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "input") << phc_text(system);
  const std::string command = "cd '" + dir.string() + "' && phc -b input output > /dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  PhcRun run;
  run.seconds = seconds_since(start);
  std::ifstream in(dir / "output");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  if (status != 0) return std::nullopt;
  for (const char* count : {R"(stable mixed volume : (\d+))", R"(mixed volume : (\d+))", R"(total degree : (\d+))"}) {
    if (run.paths < 0) run.paths = first_count(text, count);
  }
  run.regular = total_count(text, R"(Number of regular solutions\s*:\s*(\d+))");
  run.failures = total_count(text, R"(Number of failures\s*:\s*(\d+))");
  return run;
}

void continuation(benchmark::State& state, const std::vector<GbPoly>& system) {
  // Every endpoint is a solution: small against the terms of each equation.
  HomotopyStats stats;
  const std::vector<ComplexPoint> ends = homotopy_endpoints(system, HomotopyOpts{}, nullptr, &stats);
  const CompiledSystem compiled(system);
  for (const ComplexPoint& p : ends) {
    if (!(test::scaled_residual(compiled, p) < 1e-9)) contract_fail("an endpoint that solves nothing");
  }
  const size_t distinct = test::distinct_points(ends, 1e-7);
  std::vector<double> samples;
  size_t real = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    real = solve_homotopy_system(system, HomotopyOpts{}).size();
    samples.push_back(seconds_since(start));
  }
  state.counters["paths"] = static_cast<double>(stats.paths);
  state.counters["failed"] = static_cast<double>(stats.failed);
  state.counters["distinct"] = static_cast<double>(distinct);
  state.counters["real"] = static_cast<double>(real);
  std::vector<double> peer;
  PhcRun last;
  for (size_t i = 0; i < std::min<size_t>(samples.size(), 3); ++i) {
    std::optional<PhcRun> run = run_phc(system);
    if (!run) break;
    peer.push_back(run->seconds);
    last = *run;
  }
  if (peer.empty()) return;
  state.counters["phc_paths"] = static_cast<double>(last.paths);
  state.counters["phc_regular"] = static_cast<double>(last.regular);
  state.counters["phc_failures"] = static_cast<double>(last.failures);
  state.counters["x_phc"] = median(samples) / median(peer);
}

void katsura5(benchmark::State& state) { continuation(state, test::katsura_system(5)); }
void cyclic5(benchmark::State& state) { continuation(state, test::cyclic_system(5)); }
void dense_degree30_polyhedral(benchmark::State& state) {
  const std::vector<GbPoly> f = test::dense_bidegree_system(30, 2024);
  if (!prefer_polyhedral_start(f) || *mixed_volume_2d(f) != 1800) contract_fail("not a polyhedral start");
  continuation(state, f);
}

BENCHMARK(katsura5)->Unit(benchmark::kMillisecond);
BENCHMARK(cyclic5)->Unit(benchmark::kMillisecond);
BENCHMARK(dense_degree30_polyhedral)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace quorvane
