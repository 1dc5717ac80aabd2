#include "core/poly/rational_function_field.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "core/algebra/polled_arithmetic.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/base/budget.hpp"
#include "core/base/large_operation_place.hpp"
#include "core/base/memory_room.hpp"
#include "core/base/polled_call.hpp"
#include "core/flint/heard_call.hpp"
#include "core/kernel/queries.hpp"

namespace quorvane {

namespace {

// On the field's one context: a FLINT context made per element (twice for
// every constant) cost more than the series arithmetic it serves.
MultiPoly integer_constant(const std::vector<ExprId>& vars, const MpolyCtxRef& ctx, const BigInt& c) {
  return MultiPoly(vars, FlintMpoly::constant(ctx, c));
}

// The value of a constant polynomial (no variable in any term).
std::optional<BigInt> constant_value(const MultiPoly& p) {
  if (p.is_zero()) return BigInt();
  if (p.term_count() != 1 || !p.key(0).empty()) return std::nullopt;
  return p.coeff(0);
}

// The sizes of a rational function's parts: terms and their widest
// coefficient, each read once.
struct PartSizes {
  double terms = 0;
  double bits = 0;     // terms times (widest coefficient + 1), numerator and denominator
  double widest = 0;
  bool polynomial = false;      // a denominator of 1
  bool small_monomial = false;  // a polynomial of one term whose coefficient fits a word

  explicit PartSizes(const RationalFunction& a) {
    const MultiPoly& n = a.numerator();
    const MultiPoly& d = a.denominator();
    const uint64_t n_widest = n.flint().max_bits(), d_widest = d.flint().max_bits();
    terms = static_cast<double>(n.term_count() + d.term_count());
    bits = static_cast<double>(n.term_count()) * static_cast<double>(n_widest + 1) +
           static_cast<double>(d.term_count()) * static_cast<double>(d_widest + 1);
    widest = static_cast<double>(std::max(n_widest, d_widest));
    // 1 is the one constant term of one bit with a positive sign (no
    // coefficient is copied to ask).
    polynomial = d.term_count() == 1 && d.flint().is_constant() && d_widest == 1 && d.leading_sign() > 0;
    small_monomial = polynomial && n.term_count() <= 1 && n_widest <= 64;
  }
};

// The operations of the field, by what they ask of FLINT and GMP.
enum class Step { Sum, Product, Inverse };

// The bits of p·q bounded by its result: terms at most the pairs, and at
// most the monomials of the box of the degrees (n1 + n2 − 1 in one
// variable); each coefficient a sum of at most min(n1, n2) products. Its
// scratch: by a single term, one coefficient's product at a time (GMP's
// FFT, kProductRoom times its operands); of many terms by many, FLINT packs
// both operands and multiplies them as integers: kPackedProductScratch
// times the result (measured at up to 8 on lengths 1 to 50 of 10^3 to 10^7
// bits).
constexpr double kPackedProductScratch = 10.0;

struct ProductBits {
  double result = 0.0;
  double scratch = 0.0;
};

ProductBits product_bits(const MultiPoly& p, const MultiPoly& q) {
  const size_t tp = p.term_count(), tq = q.term_count();
  if (tp == 0 || tq == 0) return {};
  const double pair_bits = static_cast<double>(p.flint().max_bits() + q.flint().max_bits());
  double terms = static_cast<double>(tp) * static_cast<double>(tq);
  if (tp == 1 || tq == 1) return {terms * (pair_bits + 2.0), kProductRoom * pair_bits};
  const std::vector<uint64_t> dp = p.flint().degrees(), dq = q.flint().degrees();
  double box = 1.0;
  for (size_t i = 0; i < dp.size() && box < terms; ++i) box *= static_cast<double>(dp[i] + dq[i] + 1);
  terms = std::min(terms, box);
  const double result = terms * (pair_bits + std::log2(static_cast<double>(std::min(tp, tq))) + 2.0);
  return {result, kPackedProductScratch * result};
}

double part_bits(const MultiPoly& p) {
  return static_cast<double>(p.term_count()) * static_cast<double>(p.flint().max_bits() + 1);
}

// What an operation over constant denominators holds besides its operands'
// copies and the contents' gcds: its products (a sum's two cross products
// and the product of the denominators), the sum of the cross products, the
// quotients by the content (at most what they divide) and the scratch of
// the most demanding product while the others are held (measured at under
// 0.75 of this, operands of lengths 1 to 50 and 10^3 to 10^7 bits in one
// and two variables).
double product_room(Step step, const RationalFunction& a, const RationalFunction& b) {
  const MultiPoly &na = a.numerator(), &da = a.denominator(), &nb = b.numerator(), &db = b.denominator();
  if (step == Step::Inverse) return 2.0 * (part_bits(na) + part_bits(da));
  const ProductBits dd = product_bits(da, db);
  if (step == Step::Product) {
    const ProductBits nn = product_bits(na, nb);
    return 3.0 * (nn.result + dd.result) + std::max(nn.scratch, dd.scratch);
  }
  const ProductBits ps = product_bits(na, db), rq = product_bits(nb, da);
  return 4.0 * (ps.result + rq.result) + 3.0 * dd.result + std::max({ps.scratch, rq.scratch, dd.scratch});
}

// What one operation of the field costs, estimated from its operands.
struct OperationSize {
  // Terms times coefficient bits of one side times the terms of the other:
  // the classical product's count, of the order of FLINT's gcd on such
  // operands.
  double work;
  // The bits it holds at once: the operands' copies, and either (where a
  // gcd of polynomials may run on the products) four times the work and
  // one gcd's scratch on coefficients of the products (measured at under
  // 0.8 of this on series at points of 10^6 and 10^7 bits), or else the
  // products by their results' sizes (product_room).
  double room;
  // Of those, the copies of the operands' terms that a heard operation
  // takes to the helper thread and makes its FLINT polynomials of; run in
  // place it takes none.
  double copies;
  // The widest coefficient of either operand: the size of the gcds that
  // take most of its time.
  double widest;
  // Whether it may run long inside one library call: a sum or product
  // whose contents and gcds are taken (a denominator other than 1) or whose
  // coefficients are multiplied pairwise, past kHeardOperationWork. A
  // sum of polynomials, or a polynomial scaled by a small monomial (each
  // level of a chain of sums and products), is linear in its operands: over
  // the denominator 1 nothing is normalised.
  bool long_running;
};

// Past this work an operation that may run long goes to the helper thread.
// Below it the copies of its operands' terms to the helper and back cost
// more than the operation, whose contents and gcds mostly meet a small
// factor (a series of log(x) at 2^(10^6) + 1 took 2.4 times as long with
// every operation past kLargeOperandBits on the helper), and one such
// operation ends within a few tenths of a second.
constexpr double kHeardOperationWork = 4.0 * static_cast<double>(kLargeOperandBits);
// A brief operation, which runs in place, deaf, where no helper thread fits
// beside it (place_for_large_operation): its gcds, on coefficients of at
// most kDeafOperationWidest bits, take most of its time, and its work is at
// most kDeafOperationWork. The series at points of 10^6 bits hold
// coefficients of up to 6·10^6 bits, and each operation ends within a
// second (log(x)·sqrt(x) at a quotient of 10^6 bits, 6·10^7 bit operations,
// in 0.8 s; tan(x)/(x − 1) at 2^(10^6) + 1, 2·10^8, in a quarter of one).
// Coefficients of 1.2·10^7 bits take 3 s an operation (cos(x)/(x^2 + 1) at
// that quotient), of 6·10^7 bits 6 s (a point of 10^7 bits): such ones are
// refused at once instead.
constexpr double kDeafOperationWidest = 8.0 * static_cast<double>(kLargeOperandBits);
constexpr double kDeafOperationWork = 256.0 * static_cast<double>(kLargeOperandBits);

// The estimate of an operation on a and b, refused past the cap before any
// FLINT call; the budget is charged and polled first, so Ctrl-C is answered
// between operations.
OperationSize checked_size(Step step, const RationalFunction& a, const RationalFunction& b) {
  const PartSizes sa(a), sb(b);
  const double work = sa.bits * sb.terms + sb.bits * sa.terms;
  if (Budget* budget = current_budget(); budget != nullptr) {
    budget->charge(static_cast<uint64_t>(sa.terms + sb.terms));
  }
  if (work > kMaxRationalFunctionWork) {
    refuse_past_size_cap("an operation on rational functions would take about " + bits_estimate_text(work) +
                         " bit operations, above the cap of 2^32");
  }
  // A fraction scaled by a small monomial has its contents taken again.
  const bool linear = (step == Step::Sum && sa.polynomial && sb.polynomial) ||
                      (step == Step::Product && ((sa.small_monomial && sb.polynomial) ||
                                                 (sb.small_monomial && sa.polynomial)));
  const double widest = std::max(sa.widest, sb.widest);
  if (linear) return {work, sa.bits + sb.bits, 0.0, widest, false};
  const double copies = 2.0 * (sa.bits + sb.bits);
  const double contents = 2.0 * kGcdRoom * widest;
  // Over constant denominators only contents are taken, gcds of
  // coefficients: the products and the integers' scratch are what it maps.
  // The pairwise count bounds the products far above their results (a sum
  // of a quintic over a 6·10^6-bit constant and a cubic over a 10^6-bit
  // one, in a series of tan(x)/(x − 1) at 2^(10^6) + 1, was counted at 87
  // MiB where it maps 3.3, and refused under 128 MiB); it stays where it is
  // less (a product of a few terms by many, counted at ten times its
  // result, takes about one).
  const double pairwise = 4.0 * work + contents;
  const double held = a.denominator().flint().is_constant() && b.denominator().flint().is_constant()
                          ? std::min(product_room(step, a, b) + contents, pairwise)
                          : pairwise;
  return {work, copies + held, copies, widest, work > kHeardOperationWork};
}

// A rational function as GMP values, the terms of its numerator and
// denominator: what a heard operation reads and returns, since no FLINT
// object crosses between threads (core/flint/heard_call.hpp).
struct PlainRationalFunction {
  std::vector<std::pair<ExponentKey, BigInt>> numerator;
  std::vector<std::pair<ExponentKey, BigInt>> denominator;
};

PlainRationalFunction plain(const RationalFunction& a) { return {a.numerator().terms(), a.denominator().terms()}; }

RationalFunction from_plain(const std::vector<ExprId>& vars, const PlainRationalFunction& p) {
  return RationalFunction::from_lowest_terms(MultiPoly::from_terms(vars, p.numerator),
                                             MultiPoly::from_terms(vars, p.denominator));
}

// `operation` on the operands, its room checked first (MemoryError where it
// does not fit: GMP ends the process when an allocation fails). One that may
// run long (at a point of 2^(10^7) + 1 the coefficients hold powers of it,
// and each sum's contents and gcds run for seconds in GMP and FLINT, which
// nothing stops inside) runs as a heard FLINT call on copies of the
// operands' terms, so Ctrl-C is heard during it.
template <class Operation, class... Operands>
RationalFunction sized_operation(const OperationSize& size, Operation operation, const Operands&... operands) {
  constexpr const char* kWhat = "an operation on rational functions";
  if (size.work <= static_cast<double>(kLargeOperandBits)) {
    require_allocatable(size.room / 8.0, kWhat);
    return operation(operands...);
  }
  if (!size.long_running) {
    // Short, but on coefficients past a megabit: the room is read whatever
    // the estimate (after what an abandoned operation held), since a tight
    // limit would be met inside GMP.
    await_helper(nullptr);
    require_allocatable(kStackGrowthReserve + size.room / 8.0, kWhat, 0.0);
    poll(nullptr);
    return operation(operands...);
  }
  await_helper(nullptr);
  // FLINT's polynomials make many small allocations, which a helper without
  // a malloc arena of its own would map one by one.
  const bool brief = size.widest <= kDeafOperationWidest && size.work <= kDeafOperationWork;
  if (place_for_large_operation({size.room / 8.0, (size.room - size.copies) / 8.0, brief, HelperAllocations::Many},
                                kWhat) == LargeOperationPlace::Here) {
    poll(nullptr);
    return operation(operands...);
  }
  const std::vector<ExprId> vars = std::get<0>(std::tie(operands...)).numerator().vars();
  const PlainRationalFunction out = heard_flint_call(
      nullptr, static_cast<uint64_t>(size.work), [vars, copies = std::make_tuple(plain(operands)...), operation] {
        return std::apply([&](const auto&... c) { return plain(operation(from_plain(vars, c)...)); }, copies);
      });
  return from_plain(vars, out);
}

}  // namespace

RationalFunction RationalFunctionField::add(const Element& a, const Element& b) const {
  return sized_operation(checked_size(Step::Sum, a, b), RationalFunction::add, a, b);
}

RationalFunction RationalFunctionField::sub(const Element& a, const Element& b) const {
  return sized_operation(checked_size(Step::Sum, a, b), RationalFunction::sub, a, b);
}

RationalFunction RationalFunctionField::mul(const Element& a, const Element& b) const {
  return sized_operation(checked_size(Step::Product, a, b), RationalFunction::mul, a, b);
}

RationalFunctionField::RationalFunctionField(std::vector<ExprId> vars)
    : vars_(std::move(vars)), ctx_(context_for(vars_.size())) {}

bool RationalFunctionField::eq(const Element& a, const Element& b) const {
  return a.numerator() == b.numerator() && a.denominator() == b.denominator();
}

std::optional<RationalFunction> RationalFunctionField::inv(const Element& a) const {
  if (a.is_zero()) return std::nullopt;
  return sized_operation(
      checked_size(Step::Inverse, a, a),
      [](const RationalFunction& x) { return RationalFunction::make(x.denominator(), x.numerator()); }, a);
}

RationalFunction RationalFunctionField::from_i64(int64_t n) const { return from_rational(BigRat::from_i64(n)); }

RationalFunction RationalFunctionField::from_rational(const BigRat& q) const {
  return RationalFunction::make(integer_constant(vars_, ctx_, q.numerator()),
                                integer_constant(vars_, ctx_, q.denominator()));
}

uint64_t RationalFunctionField::size_bits(const Element& a) const {
  // The powers compare this against their caps: terms times a word each, a
  // bound of the right order for coefficients of moderate size.
  return 64 * (a.numerator().term_count() + a.denominator().term_count());
}

uint64_t RationalFunctionField::storage_bits(const Element& a) const {
  const auto part = [](const MultiPoly& p) { return p.term_count() * (64 + p.flint().max_bits()); };
  return part(a.numerator()) + part(a.denominator());
}

RationalFunction RationalFunctionField::variable(size_t index) const {
  return RationalFunction::make(MultiPoly(vars_, FlintMpoly::gen(ctx_, index)), integer_constant(vars_, ctx_, BigInt(1)));
}

std::optional<BigRat> RationalFunctionField::as_rational(const Element& a) const {
  std::optional<BigInt> n = constant_value(a.numerator());
  std::optional<BigInt> d = constant_value(a.denominator());
  if (!n || !d || d->is_zero()) return std::nullopt;
  return BigRat(*n, *d);
}

ExprId RationalFunctionField::to_expr(const Element& a, ExprPool& pool) const {
  const ExprId n = a.numerator().to_expr(pool);
  if (a.denominator().is_constant_value(1)) return n;
  return pool.mul({n, pool.pow(a.denominator().to_expr(pool), pool.integer_i64(-1))});
}

}  // namespace quorvane
