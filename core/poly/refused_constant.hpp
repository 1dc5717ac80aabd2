// The refusal of a constant that a reading of polynomials does not hold as a
// coefficient: the one text of every reading that refuses one (UniPoly,
// MultiPoly, and the systems that solving and Groebner bases read).
//
// Contract:
// - A refused call or power (a RefusedNode of poly_walk.hpp, or the node a
//   reading of systems refuses in its own error type) is a constant when no
//   symbol and no listed node (a variable of the reading) occurs in it:
//   sqrt(2), exp(1), log(3), sin(1.5), 2^(1/2). Such a node is refused for
//   what it is, a coefficient that the reading does not read as a number
//   of its ring, never as a function of the variables: its value may even be
//   rational (sqrt(4)), which no reading computes. A node holding a symbol
//   (sin(x), exp(a), x^(1/2)) keeps the reading's own text.
// - constant_refusal names the constant in plain text (capped at 200
//   bytes) with the reading's coefficient ring:
//   "polynomials are read here with rational coefficients, and the constant
//   sqrt(2) is not read as a rational number" ("integer coefficients" and
//   "an integer" for a reading over Z); its remediation says how to give the
//   constant (the number it is, or a symbol listed among the variables).
// - throw_refusal throws the refusal of a RefusedNode: for a constant a
//   ConversionError of the same kind (UnsupportedFunction for a call,
//   NonConstantExponent for a power, so its code is unchanged) carrying that
//   text and remediation; for any other node the RefusedNode as it is.
// - Reads the pool only; the search for a symbol charges the thread's
//   current budget per node, and runs only on the way to a refusal.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/kernel/pool.hpp"

namespace quorvane {

class RefusedNode;  // core/algebra/poly_walk.hpp

// The coefficients a reading holds, as its refusals name them.
enum class CoefficientRing : uint8_t { Integer, Rational };

struct ConstantRefusal {
  std::string message;
  std::string remediation;
};

// The refusal of `id` when it is a constant (no symbol, and no node that
// `listed` names, occurs in it); absent otherwise.
std::optional<ConstantRefusal> constant_refusal(const ExprPool& pool, ExprId id, CoefficientRing ring,
                                                const std::function<bool(ExprId)>& listed);

[[noreturn]] void throw_refusal(const ExprPool& pool, const RefusedNode& refused, CoefficientRing ring,
                                const std::function<bool(ExprId)>& listed);

}  // namespace quorvane
