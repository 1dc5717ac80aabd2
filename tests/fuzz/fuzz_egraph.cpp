// Any text given to the e-graph engine either parses or is refused with a
// Parse error whose span lies inside the text; a program that parses runs to
// its end under small limits or stops with a Run error, and running it twice
// gives the same report, although each run draws its own hash seeds.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/egraph/egraph_error.hpp"
#include "core/egraph/program.hpp"
#include "core/egraph/runner.hpp"

namespace {

std::optional<quorvane::EgraphRunReport> run(const quorvane::EgraphProgram& program) {
  quorvane::EgraphLimits limits;
  limits.node_limit = 2000;
  limits.iteration_limit = 64;
  limits.search_step_limit = 200000;
  limits.term_size_limit = 20000;
  try {
    return quorvane::run_egraph_program(program, limits);
  } catch (const quorvane::EgraphError& e) {
    if (e.kind() != quorvane::EgraphError::Kind::Run) std::abort();
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvane;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<EgraphProgram> program;
  try {
    program = parse_egraph_program(text);
  } catch (const EgraphError& e) {
    if (e.kind() != EgraphError::Kind::Parse || !e.span() || e.span()->start > e.span()->end ||
        e.span()->end > size) {
      std::abort();
    }
    return 0;
  }
  std::optional<EgraphRunReport> first = run(*program);
  std::optional<EgraphRunReport> second = run(*program);
  if (first.has_value() != second.has_value()) std::abort();
  if (first && (first->outputs != second->outputs || first->iterations != second->iterations ||
                first->node_count != second->node_count || first->class_count != second->class_count)) {
    std::abort();
  }
  return 0;
}
