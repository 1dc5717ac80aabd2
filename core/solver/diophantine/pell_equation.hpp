// Pell-type equations a·X² − D·Y² = N (a > 0, D > 0) as Diophantine answers.
//
// Contract:
// - With g = gcd(a, D, |N|) divided out: N = 0 leaves a·X² = D·Y², whose
//   solutions are the lines u·X = ±v·Y when a/gcd(a, D) = u² and
//   D/gcd(a, D) = v² (ParametricLinear with both families: (s·t, t) and
//   (−s·t, t) when a divides D and D/a = s², (t, s·t) and (t, −s·t) when D
//   divides a and a/D = s², else (v·t, u·t) and (−v·t, u·t)), and only (0, 0)
//   otherwise (Finite). For N ≠ 0, m = gcd(a, D) must divide N (else the
//   answer NoSolution); after dividing by m the leading coefficient must be 1
//   (else Unsupported) and D not a perfect square (else Unsupported "no
//   fundamental unit (D may be a perfect square)"). N = 1 gives
//   PellFundamental; any other N gives PellGeneralized with one solution from
//   every class (core/ntheory/pell.hpp), or the answer NoSolution, proven,
//   when no class has one (as every other kind answers a proof of none).
// - Caps (Unsupported "search bound exceeded", nothing claimed): half the
//   period of √D at most kPellMaxUnitSteps steps (D up to about 10^10 passes
//   whatever its period); at most kPellMaxClassSteps steps of work over all
//   classes, as core/ntheory/pell.hpp counts them (a fraction of a second);
//   at most kPellMaxClasses square roots tried; |N| factored within
//   kDiophantineFactorLimits.
// - Pairs are (X, Y). Answer numbers are interned in `pool`; no error
//   interns a node. A Budget, when given, is charged per step and reaches
//   the factorisation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/solver/diophantine/diophantine_solution.hpp"

namespace quorvane {

inline constexpr uint64_t kPellMaxUnitSteps = uint64_t{1} << 20;
inline constexpr uint64_t kPellMaxClassSteps = uint64_t{1} << 24;
inline constexpr size_t kPellMaxClasses = size_t{1} << 14;

// `input` names the symbols the parameter of a ParametricLinear answer must
// differ from (diophantine_parameter).
DiophantineSolution solve_pell(ExprPool& pool, const DiophantineInput& input, const BigInt& a, const BigInt& d,
                               const BigInt& n, Budget* budget = nullptr);

}  // namespace quorvane
