/*
 * Keeps primitives by name together with the capability flags found when they were registered, and
 * answers lookups and calls by name. Registration probes first and stores second, so the flags
 * that capabilities and entries_sorted hand out are those of that moment and are not worked out
 * again. The forwarding calls share the lookup in get and turn its null into an absent result. The
 * coverage report works on any list of name and flags, usually the sorted one.
 */
#include "core/primitive/registry.hpp"

#include <algorithm>

#include "core/primitive/builtin_table.hpp"

namespace quorvane {

PrimitiveRegistry PrimitiveRegistry::default_registry() {
  PrimitiveRegistry r;
  // Ownership of each built-in passes from the list to the registry, and each one is probed on the
  // way in.
  for (auto& p : builtin_primitives()) r.register_primitive(std::move(p));
  return r;
}

// A flag is set at the first sample that yields a result, so a missing flag means only that no
// sample was accepted. The numeric_f64, derivative and simplify samples come with one, two and
// three arguments, to suit primitives of those arities.
PrimitiveCapabilities PrimitiveRegistry::probe(const Primitive& p) {
  PrimitiveCapabilities caps;
  // The second row stays strictly between 0 and 1, for functions that have no value at 1 or above.
  static const std::vector<std::vector<double>> kSamples = {{1.0}, {1.0, 2.0}, {1.0, 2.0, 3.0},
                                                            {0.5}, {0.5, 0.3}, {0.2, 0.3, 0.4}};
  for (const auto& s : kSamples) {
    if (p.numeric_f64(s)) {
      caps |= PrimitiveCapabilities(PrimitiveCapabilities::NUMERIC_F64);
      break;
    }
  }
  {
    std::vector<ArbBall> one;
    one.push_back(ArbBall(1.0, 0.0, 128));
    bool ball = p.numeric_ball(one).has_value();
    if (!ball) {  // 1 is a pole of some (EllipticK)
      std::vector<ArbBall> half;
      half.push_back(ArbBall(0.5, 0.0, 128));
      ball = p.numeric_ball(half).has_value();
    }
    if (!ball) {
      // The list still holds 1, so this makes the pair (1, 2) for primitives of two arguments.
      one.push_back(ArbBall(2.0, 0.0, 128));
      ball = p.numeric_ball(one).has_value();
    }
    if (ball) caps |= PrimitiveCapabilities(PrimitiveCapabilities::NUMERIC_BALL);
  }
  ExprPool pool;
  const ExprId x = pool.symbol("_probe", Domain::Real, true);
  const ExprId y = pool.symbol("_probe_y", Domain::Real, true);
  const ExprId z = pool.symbol("_probe_z", Domain::Real, true);
  const std::vector<ExprId> l1{x}, l2{x, y}, l3{x, y, z};
  // Each argument list is paired with each of its own symbols, because a primitive may have a
  // derivative in one argument and none in another; one success is enough.
  const std::pair<const std::vector<ExprId>*, ExprId> pairs[] = {{&l1, x}, {&l2, x}, {&l2, y},
                                                                  {&l3, x}, {&l3, y}, {&l3, z}};
  for (const auto& [args, v] : pairs) {
    SymbolDerivatives derivatives(v, pool);
    if (p.diff_forward(*args, derivatives, pool)) {
      caps |= PrimitiveCapabilities(PrimitiveCapabilities::DIFF_FORWARD);
      break;
    }
  }
  for (const auto& [args, v] : pairs) {
    // Here v is passed as the adjoint, not as a variable of differentiation.
    if (p.diff_reverse(*args, v, pool)) {
      caps |= PrimitiveCapabilities(PrimitiveCapabilities::DIFF_REVERSE);
      break;
    }
  }
  for (const auto* args : {&l1, &l2, &l3}) {
    if (p.simplify(*args, pool)) {
      caps |= PrimitiveCapabilities(PrimitiveCapabilities::SIMPLIFY);
      break;
    }
  }
  if (p.lean_theorem() != nullptr) caps |= PrimitiveCapabilities(PrimitiveCapabilities::LEAN_THEOREM);
  return caps;
}

// The pointer must not be null, as the probe dereferences it. Replacing an entry destroys the
// former primitive, so pointers that get returned for that name must no longer be used.
void PrimitiveRegistry::register_primitive(std::unique_ptr<Primitive> primitive) {
  PrimitiveCapabilities caps = probe(*primitive);
  // The name is taken out first, because the primitive is moved away in the call that inserts it.
  std::string name = primitive->name();
  entries_.insert_or_assign(std::move(name), Entry{std::move(primitive), caps});
}

// The registry keeps ownership; the pointer holds until the name is registered again or the
// registry goes away.
const Primitive* PrimitiveRegistry::get(std::string_view name) const {
  auto it = entries_.find(std::string(name));
  return it == entries_.end() ? nullptr : it->second.primitive.get();
}

// An unknown name gives the same empty set as a known primitive without flags; is_registered tells
// them apart.
PrimitiveCapabilities PrimitiveRegistry::capabilities(std::string_view name) const {
  auto it = entries_.find(std::string(name));
  return it == entries_.end() ? PrimitiveCapabilities() : it->second.caps;
}

std::optional<double> PrimitiveRegistry::call_numeric_f64(std::string_view name, std::span<const double> args) const {
  const Primitive* p = get(name);
  return p != nullptr ? p->numeric_f64(args) : std::nullopt;
}

std::optional<ExprId> PrimitiveRegistry::call_diff_forward(std::string_view name, std::span<const ExprId> args,
                                                           ArgumentDerivatives& derivatives, ExprPool& pool) const {
  const Primitive* p = get(name);
  return p != nullptr ? p->diff_forward(args, derivatives, pool) : std::nullopt;
}

std::optional<std::vector<ExprId>> PrimitiveRegistry::call_diff_reverse(std::string_view name,
                                                                        std::span<const ExprId> args,
                                                                        ExprId adjoint, ExprPool& pool) const {
  const Primitive* p = get(name);
  if (p == nullptr) return std::nullopt;
  return p->diff_reverse(args, adjoint, pool);
}

std::optional<ArbBall> PrimitiveRegistry::call_numeric_ball(std::string_view name,
                                                            std::span<const ArbBall> args) const {
  const Primitive* p = get(name);
  if (p == nullptr) return std::nullopt;
  return p->numeric_ball(args);
}

std::vector<std::pair<std::string, PrimitiveCapabilities>> PrimitiveRegistry::entries_sorted() const {
  std::vector<std::pair<std::string, PrimitiveCapabilities>> out;
  out.reserve(entries_.size());
  for (const auto& [name, e] : entries_) out.emplace_back(name, e.caps);
  // The hash map has no fixed order, so the sort makes the list reproducible; its keys are unique,
  // so there are no ties.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

std::string PrimitiveRegistry::coverage_report_markdown(
    std::span<const std::pair<std::string, PrimitiveCapabilities>> entries) {
  std::string out =
      "| Primitive | simplify | diff_fwd | diff_rev | numeric_f64 | numeric_ball | lower_llvm | lean |\n"
      "|---|---|---|---|---|---|---|---|\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    // The heading ends with its own line feed, so one is added only between rows.
    if (i > 0) out += "\n";
    out += "| " + entries[i].first;
    // The cells follow the order of kFlags, which the column titles above must match.
    for (const auto& f : PrimitiveCapabilities::kFlags) {
      out += entries[i].second.contains(f.bit) ? " | \xE2\x9C\x93" : " | \xE2\x9C\x97";
    }
    out += " |";
  }
  return out;
}

}  // namespace quorvane
