/*
 * Turns a node that a polynomial reading rejected into an error. A search of its expression graph
 * decides whether it is a constant; if so, a message and remediation worded for the coefficient
 * ring replace the original text, and otherwise the original refusal goes out unchanged.
 */
#include "core/poly/refused_constant.hpp"

#include "core/algebra/poly_walk.hpp"
#include "core/kernel/search.hpp"
#include "core/render/display.hpp"

namespace quorvane {

namespace {

// The longest text of a constant in a message.
constexpr size_t kConstantText = 200;

bool holds_variable(const ExprPool& pool, ExprId id, const std::function<bool(ExprId)>& listed) {
  return search_dag(pool, id, [&](ExprId e, const ExprNode& n) {
    // Asked before the kind switch, so a listed node counts as a variable whatever its kind: with
    // exp(1) listed, exp(1) + 2 is no constant.
    if (n.kind() == NodeKind::Symbol || listed(e)) return SearchAnswer::Found;
    switch (n.kind()) {
      case NodeKind::Integer:
      case NodeKind::Rational:
      case NodeKind::Float:
        return SearchAnswer::Absent;
      default:
        return SearchAnswer::Look;
    }
  });
}

}  // namespace

std::optional<ConstantRefusal> constant_refusal(const ExprPool& pool, ExprId id, CoefficientRing ring,
                                                const std::function<bool(ExprId)>& listed) {
  // Leaves before any text is built: for sin(x) with x a symbol the search finds x, and the caller
  // keeps its own error.
  if (holds_variable(pool, id, listed)) return std::nullopt;
  const bool integer = ring == CoefficientRing::Integer;
  const std::string number = integer ? "an integer" : "a rational number";
  ConstantRefusal r;
  r.message = std::string("polynomials are read here with ") + (integer ? "integer" : "rational") +
              " coefficients, and the constant " + to_plain_capped(pool, id, kConstantText) + " is not read as " +
              number;
  r.remediation = "write the constant as " + std::string(integer ? "the integer" : "the rational number") +
                  " it is, where it is one (2 for sqrt(4)), or put a new symbol s in its place and list it among the "
                  "variables" +
                  (integer ? std::string()
                           : std::string(", with an equation that defines s where there is one (s^2 - 2 for sqrt(2))"));
  return r;
}

void throw_refusal(const ExprPool& pool, const RefusedNode& refused, CoefficientRing ring,
                   const std::function<bool(ExprId)>& listed) {
  if (std::optional<ConstantRefusal> r = constant_refusal(pool, refused.node(), ring, listed)) {
    ConversionError named(refused.kind(), std::move(r->message));
    named.set_remediation(std::move(r->remediation));
    throw named;
  }
  // Throws a copy typed RefusedNode instead of a bare rethrow, so this also works outside a catch
  // handler.
  throw refused;
}

}  // namespace quorvane
