// The constants of an integrand that are rational numbers in disguise
// (exp(log(2)) is 2, cosh(1)^2 − sinh(1)^2 is 1), written as those numbers,
// so that the methods that read coefficients over Q (rational integration,
// the radicands of the algebraic integrators) take them; and, where they
// are not read, the constant a refusal names.
//
// Contract: rational_by_zero_test(c) is the rational c is where the zero
// test proves it, absent otherwise (a doubt is no reading). The rational
// terms of a sum and factors of a product are read exactly, the rest
// together (10^-40 + sin(2)^2 + cos(2)^2 is 10^-40 plus what the rest reads
// as); where the rest is a sum, its operands in groups that share no part
// (no node but numbers, no argument of a call or base of a root: sin(k)^2
// + cos(k)^2 for each k) are read group by group first, so a thousand such
// terms cost a thousand small readings, and what does not read so is read
// together; each reading is the simplest rational (least denominator, by
// continued fractions) in its ball, of a denominator of at most half the
// ball's bits, where the ball holds half its bits and decide_zero proves
// the rest minus that rational zero. The ball runs at 128 bits, then at
// doubled precisions up to twice a bound on the bits of the rest's value
// plus a margin (every number written in it added up: exp(log(2^-70)) asks
// 70), kMaxReadingPrecision at most; no candidate is put to the zero test
// twice, and a ball past 2^prec or below 2^-prec is judged by its exponent
// (no exact end of exp(exp(20))'s ball is formed). A rest whose bound asks
// more than the cap is read where the cap still resolves it (exp(log(n))
// for an integer n of 40000 bits), and is named by its size where its ball
// at the cap offers no candidate (where it offers one the zero test did not
// prove, that is the cause named).
// A constant that holds a Float is read only under
// FloatReading::AtBinaryValue, whole, at 128 bits and a denominator of 64
// bits at most (0.1 is 3602879701896397/2^55): the radicands' reading of
// floats, kept as it was. It reads and interns (the difference it asks
// about); the memo of the balls asks for its room.
// rational_constants_written(f, x) is rational_parts_written
// (core/kernel/rational_parts.hpp) with that reading: f itself when no part
// free of x reads as a rational.
// unread_constant(e, x) is the first part of e free of x (the parts free of
// x that are operands of one sum or one product taken together, their
// rational numbers left out) that is neither a rational number nor holds a
// symbol, where that is what keeps e from being a rational function of x
// over Q: every part of e that depends on x is x, a sum, a product or a
// power to an Integer exponent, and no part free of x holds a symbol.
// Absent otherwise. Each distinct node is read once; nothing is interned
// but the taken-together parts. The budget, when given, reaches the balls,
// the zero tests and the walks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/bignum.hpp"
#include "core/base/budget.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

// Whether a Float is read at its binary value. Rational integration reads
// none (an integrand that holds 0.1 is a floating-point one, and an exact
// antiderivative of 3602879701896397/2^55 is not what it asks); the
// radicands of the algebraic integrators read them as they always have.
enum class FloatReading : uint8_t { Refused, AtBinaryValue };

// The highest precision at which a constant is read, that of the balls of
// the antiderivative check: numbers up to about 32700 bits (10^9800) are
// read whole; above it the reading runs at this precision and takes what it
// still resolves.
inline constexpr uint32_t kMaxReadingPrecision = uint32_t(1) << 16;

std::optional<BigRat> rational_by_zero_test(ExprPool& pool, ExprId c, FloatReading floats, Budget* budget = nullptr);
ExprId rational_constants_written(ExprPool& pool, ExprId f, ExprId x, FloatReading floats, Budget* budget = nullptr);

// Whether a Float is among e's nodes.
bool holds_float(const ExprPool& pool, ExprId e, Budget* budget = nullptr);

std::optional<ExprId> unread_constant(ExprPool& pool, ExprId e, ExprId x, Budget* budget = nullptr);
// What a refusal says of such a constant c: "the constant c, which is not
// proven equal to a rational number, is not taken{by}"; where the reading
// ran at its cap and its ball there offered no candidate (not where the
// zero test did not prove the one it offered), "the constant c, whose
// value as a rational number could need N bits, more than the 32736 the
// reading's 65536-bit balls resolve, is not taken{by}"; for one that holds a Float "the coefficient c, which holds a
// floating-point number (not read as an exact rational), is not taken{by}".
std::string constant_not_taken_text(ExprPool& pool, ExprId c, std::string_view by = {}, Budget* budget = nullptr);

}  // namespace quorvane
