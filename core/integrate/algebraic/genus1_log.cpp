#include "core/integrate/algebraic/genus1_log.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "core/algebra/alg_field.hpp"
#include "core/algebra/clear_denominators.hpp"
#include "core/algebra/expr_qpoly.hpp"
#include "core/algebra/factor_q.hpp"
#include "core/algebra/field_pow.hpp"
#include "core/algebra/polled_arithmetic.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/algebra/rational_roots.hpp"
#include "core/base/contract.hpp"
#include "core/base/large_operation_place.hpp"
#include "core/base/memory_room.hpp"
#include "core/base/polled_call.hpp"
#include "core/curves/find_order.hpp"
#include "core/flint/heard_call.hpp"
#include "core/integrate/antiderivative_check.hpp"
#include "core/integrate/algebraic/genus1_divisor.hpp"
#include "core/integrate/algebraic/hermite_curve.hpp"
#include "core/integrate/algebraic/log_part.hpp"
#include "core/integrate/algebraic/residues.hpp"
#include "core/kernel/queries.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/risch/rde_caps.hpp"
#include "core/roots/real_roots.hpp"
#include "core/simplify/engine.hpp"

namespace quorvane {

namespace {

BigRat q(int64_t v) { return BigRat::from_i64(v); }

// An operation on this many words of operands is charged twice its words.
constexpr uint64_t kQuadraticWorkWords = 1 << 16;

// Writes line factors on the model back in x and y: the model's coordinates
// are X = lead·Xc + c2/3 and Y = lead·Yc, with Xc and the term lead·Yc
// expressions in x and y fixed by the model's kind.
struct FactorBuilder {
  ExprPool& pool;
  ExprId xc;      // Xc
  ExprId y_term;  // lead·Yc
  BigRat lead;
  BigRat c2_third;

  ExprId constant(const BigRat& v) const { return rational_to_expr(pool, v); }

  ExprId factor(const LineFactor& f) const {
    if (f.kind == LineFactor::Kind::Vertical) {
      return pool.add({pool.mul({constant(lead), xc}), constant(c2_third - f.x0)});
    }
    return pool.add({y_term, pool.mul({constant(-(f.lambda * lead)), xc}), constant(-(f.lambda * c2_third) - f.nu)});
  }

  // Π factor^exponent; Integer 1 for an empty list.
  ExprId product(const std::vector<FactorPower>& list) const {
    if (list.empty()) return pool.integer_i32(1);
    std::vector<ExprId> out;
    for (const FactorPower& p : list) {
      const ExprId e = factor(p.factor);
      out.push_back(p.exponent == 1 ? e : pool.pow(e, pool.integer(BigInt::from_u64(p.exponent))));
    }
    return pool.mul(std::move(out));
  }
};

FactorBuilder factor_builder(ExprPool& pool, const Genus1Model& model, ExprId x, ExprId y) {
  const auto c = [&](const BigRat& v) { return rational_to_expr(pool, v); };
  const ExprId minus_two = pool.integer_i32(-2);
  if (const auto* m = std::get_if<Genus1Model::Cubic>(&model.map)) {
    return {pool, x, pool.mul({c(m->lead), y}), m->lead, m->c2 / q(3)};
  }
  if (const auto* m = std::get_if<Genus1Model::QuarticRoot>(&model.map)) {
    const ExprId w = pool.add({x, c(-m->root)});
    return {pool, pool.pow(w, pool.integer_i32(-1)), pool.mul({c(m->lead), y, pool.pow(w, minus_two)}), m->lead,
            m->c2 / q(3)};
  }
  const auto& m = std::get<Genus1Model::QuarticPoint>(model.map);
  const QuarticPointModel& qp = m.model;
  // A reversed model reads u = 1/x and w = y/x^2 where it reads x and y.
  const ExprId u = m.reversed ? pool.pow(x, pool.integer_i32(-1)) : x;
  const ExprId w = m.reversed ? pool.mul({y, pool.pow(x, minus_two)}) : y;
  const ExprId t = pool.add({u, c(-qp.x0)});
  const ExprId x1 = pool.mul({pool.add({w, c(-qp.y0), pool.mul({c(-qp.slope), t})}), pool.pow(t, minus_two)});
  const ExprId y1 = pool.add({pool.mul({pool.integer_i32(2), pool.add({pool.pow(x1, pool.integer_i32(2)), c(-qp.d4)}), t}),
                              c(-qp.d3), pool.mul({c(q(2) * qp.slope), x1})});
  return {pool, x1, pool.mul({c(m.lead), y1}), m.lead, m.c2 / q(3)};
}

// A gap may be 2^(−prec/2) of the largest |f|: far above the rounding of a
// true answer, far below any term a method could leave out.
constexpr uint32_t kGenus1CheckPrecisions[] = {256, 1024};
constexpr size_t kGenus1LeastPoints = 3;

bool exponents_within_cap(const CurveFunction& f) {
  for (const auto* list : {&f.num, &f.den}) {
    for (const FactorPower& p : *list) {
      if (p.exponent > kMaxLogFactorExponent) return false;
    }
  }
  return true;
}

}  // namespace

QPoly algebraic_part_at_infinity(const QPoly& poly, const RatFn& b, Budget* budget) {
  const QPoly p = qpoly_trim(poly);
  const int64_t n = qpoly_degree(p);
  if (b.is_zero() || n < 1) return {};
  // B·y = W/y with W = B·P; (v·y)′ = (2P·v′ + P′·v)/(2y). Only W's
  // polynomial part Q can have poles of order ≥ 2 at infinity that some v
  // takes away: x^k·y contributes (2k + n)·lc(P)·x^(k+n−1) on top, and every
  // degree ≥ n − 1 of 2Q is cleared from the top down.
  // The loop below is quadratic in deg W: past the Risch equation's degree
  // cap the methods that call it give up, as the ones after them do.
  if (qpoly_degree(b.numerator()) + n - qpoly_degree(b.denominator()) > kMaxRdeDegree) {
    throw LimitExceeded("algebraic part above infinity: degree beyond the cap");
  }
  QPoly rest = qpoly_trim(qpoly_scale(qpoly_divrem(qpoly_mul(b.numerator(), p), b.denominator()).quotient,
                                      BigRat(BigInt(int64_t(2)))));
  const QPoly dp = qpoly_derivative(p);
  QPoly v;
  while (qpoly_degree(rest) >= n - 1) {
    charge(budget, rest.size());
    const int64_t k = qpoly_degree(rest) - (n - 1);
    QPoly term(size_t(k + 1));
    term[size_t(k)] = rest.back() / (BigRat(BigInt(2 * k + n)) * p.back());
    v = qpoly_add(v, term);
    rest = qpoly_trim(qpoly_sub(
        rest, qpoly_add(qpoly_scale(qpoly_mul(p, qpoly_derivative(term)), BigRat(BigInt(int64_t(2)))),
                        qpoly_mul(dp, term))));
  }
  return qpoly_trim(v);
}

ExprId algebraic_part_expr(ExprPool& pool, const std::vector<RatFn>& g, ExprId y, ExprId x) {
  std::vector<ExprId> terms;
  for (size_t j = 0; j < g.size(); ++j) {
    if (g[j].is_zero()) continue;
    ExprId t = qpoly_to_expr(pool, g[j].numerator(), x);
    if (!(g[j].denominator().size() == 1 && g[j].denominator()[0].is_one())) {
      t = pool.mul({t, pool.pow(qpoly_to_expr(pool, g[j].denominator(), x), pool.integer_i32(-1))});
    }
    if (j >= 1) t = pool.mul({t, pool.pow(y, pool.integer_i64(int64_t(j)))});
    terms.push_back(t);
  }
  if (terms.empty()) return pool.integer_i32(0);
  if (terms.size() == 1) return terms[0];
  return pool.add(std::move(terms));
}

bool verify_genus1_log(ExprPool& pool, ExprId answer, const std::vector<RatFn>& f, const QPoly& poly, ExprId x,
                       Budget* budget) {
  const QPoly p = qpoly_trim(poly);
  if (p.empty()) return false;
  const ExprId P = qpoly_to_expr(pool, p, x);
  const ExprId integrand = algebraic_part_expr(pool, f, pool.func("sqrt", {P}), x);
  // The method leaves out every part of the integral without residues (a
  // polynomial A, the first and second kinds) and counts on this check to
  // see them: F′ − f must vanish, in enclosures far tighter than any term a
  // method could miss, at points on every interval where f is real.
  AntiderivativeCheck how;
  how.radicand = P;
  how.ball_precisions.assign(std::begin(kGenus1CheckPrecisions), std::end(kGenus1CheckPrecisions));
  how.least_points = kGenus1LeastPoints;
  return check_antiderivative(pool, answer, integrand, x, how, budget);
}

namespace {

// G + c·log F on y^2 = P before it is written out: F is absent when the
// residue divisor is empty (the answer is G alone). F is the line factors
// `fn` of the rational places' method, or, for a divisor with conjugate
// places, the product of `forms` p(X) + q(X)·Y in the model's coordinates.
struct Genus1LogParts {
  std::vector<RatFn> algebraic_part;
  std::optional<Genus1Model> model;
  CurveFunction fn;
  std::vector<std::pair<CurveLinearForm<RationalField>, int64_t>> forms;
  BigRat coefficient;
};

// The parts when the remainder's residues sit on the conjugate place sets
// too.
std::optional<Genus1LogParts> conjugate_log_parts(const QPoly& p, std::vector<RatFn> algebraic_part,
                                                  const std::vector<PlaceResidue>& divisor,
                                                  const std::vector<ConjugatePlaceSet>& sets, Budget* budget,
                                                  Genus1LogStop* stop) {
  std::optional<Genus1Model> model = genus1_model(p, divisor);
  if (!model) {
    if (stop) *stop = Genus1LogStop::NoModel;
    return std::nullopt;
  }
  std::optional<Genus1DivisorFunction> fn = genus1_divisor_function(*model, divisor, sets, budget, stop);
  if (!fn) return std::nullopt;
  Genus1LogParts parts{std::move(algebraic_part), std::move(model), {}, std::move(fn->factors), fn->coefficient};
  return parts;
}

// The search on the model for a divisor with conjugate places charges
// `reading` (genus1_elliptic_log's allowance for it), the rest `budget`.
std::optional<Genus1LogParts> genus1_log_parts(const QPoly& p, const std::vector<RatFn>& f, Budget* budget,
                                               Budget* reading, Genus1LogStop* stop = nullptr) {
  const std::optional<uint64_t> genus = superelliptic_genus(2, p, budget);
  if (!genus || *genus != 1 || (p.size() != 4 && p.size() != 5)) return std::nullopt;
  std::optional<CurveHermiteReduction> hr = hermite_reduce_on_curve(2, p, f, budget);
  if (!hr) return std::nullopt;
  // The reduction clears the finite poles of order ≥ 2; those above infinity
  // (sqrt(x³ + 1)/x = (2/3)·sqrt(x³ + 1)′ + 1/(x·sqrt(x³ + 1))) leave a
  // polynomial multiple of y in the algebraic part. Its differential has no
  // residue, so the divisor below is the remainder's either way.
  if (hr->remainder.size() >= 2) {
    const QPoly v = algebraic_part_at_infinity(p, hr->remainder[1], budget);
    if (!v.empty()) {
      hr->algebraic_part.resize(std::max<size_t>(hr->algebraic_part.size(), 2));
      hr->algebraic_part[1] = RatFn::add(hr->algebraic_part[1], RatFn::from_poly(v));
    }
  }
  std::vector<PlaceResidue> divisor = residues_at_places(2, p, hr->remainder, budget);
  for (PlaceResidue& e : residues_at_infinity(2, p, hr->remainder, budget)) divisor.push_back(std::move(e));
  // Rational residues at places over irrational x: the divisor is rational
  // as a whole, and Cantor's algorithm on the model finds its logarithm.
  const std::optional<std::vector<ConjugatePlaceSet>> sets =
      rational_conjugate_places(p, conjugate_pole_residues(2, p, hr->remainder, budget));
  if (!sets) return std::nullopt;
  if (!sets->empty()) return conjugate_log_parts(p, std::move(hr->algebraic_part), divisor, *sets, reading, stop);
  if (find_order(p, divisor, budget) != 0) return std::nullopt;
  Genus1LogParts parts{std::move(hr->algebraic_part), std::nullopt, {}, {}, q(1)};
  if (divisor.empty()) return parts;
  parts.model = genus1_model(p, divisor);
  if (!parts.model) return std::nullopt;

  const PrimitiveMultiple m = primitive_multiple(divisor);
  std::optional<MappedDivisor> mapped = map_divisor(*parts.model, divisor, m.multiplicity, budget);
  if (!mapped) return std::nullopt;
  std::vector<std::pair<CurvePoint, int64_t>>& points = mapped->points;
  const std::optional<uint32_t> order = torsion_order(parts.model->curve, mapped->sum, budget);
  if (!order) return std::nullopt;
  for (auto& entry : points) {
    if (__builtin_mul_overflow(entry.second, int64_t(*order), &entry.second)) return std::nullopt;
  }
  std::optional<CurveFunction> fn = function_with_divisor(parts.model->curve, points, budget);
  if (!fn || !exponents_within_cap(*fn)) return std::nullopt;
  parts.fn = std::move(*fn);
  // div F = (n·L/G)·D, so the log part is G/(n·L)·log F.
  parts.coefficient = m.gcd.is_zero() ? q(1) : BigRat(m.gcd, m.lcm * BigInt(int64_t(*order)));
  return parts;
}

// The log argument F as a + b·y in Q(x)[y]/(y^2 − P): the form the real
// part of a twisted answer and the written argument (A + B·y)/D read.
struct CurveElement {
  RatFn a, b;
};

RatFn constant_fn(const BigRat& c) { return RatFn(QPoly{c}, qpoly_one()); }

CurveElement element_parts(const AlgField::Element& e) {
  return {e.size() > 0 ? e[0] : RatFn(), e.size() > 1 ? e[1] : RatFn()};
}

// The factor builder's X = lead·Xc + c2/3 and Y term as elements of the
// function field of y^2 = P.
struct ElementBuilder {
  AlgField field;
  AlgField::Element xc, y_term;
  BigRat lead, c2_third;

  AlgField::Element constant(const BigRat& c) const { return field.from_ratfn(constant_fn(c)); }

  AlgField::Element factor(const LineFactor& f) const {
    const AlgField::Element x_part = field.mul(xc, constant(lead));
    if (f.kind == LineFactor::Kind::Vertical) return field.add(x_part, constant(c2_third - f.x0));
    return field.add(field.sub(y_term, field.mul(x_part, constant(f.lambda))), constant(-(f.lambda * c2_third) - f.nu));
  }

  // op(field), its work charged before it runs: a unit per word of the
  // operands, and their square over kQuadraticWorkWords, since the gcds
  // that keep the coefficients in lowest terms grow faster than the
  // operands (a product of two megabit elements takes a tenth of a second,
  // of four megabits two thirds). An operation past kLargeOperandBits runs
  // in FLINT and GMP, which nothing stops inside, for as long: it is heard,
  // on a copy of the field and operands that `op` captures, after the room
  // it takes is checked.
  template <class Op>
  auto heard(uint64_t bits, Budget* budget, Op op) const {
    const uint64_t words = bits / 64;
    charge(budget, 1 + words + (words < (uint64_t(1) << 32) ? words * words / kQuadraticWorkWords : words << 16));
    if (bits <= kLargeOperandBits) return op(field);
    constexpr const char* kWhat = "an operation in the function field of the curve";
    await_helper(budget);
    // Where no helper fits beside it (FLINT's many small allocations want
    // the helper's arena), an operation of up to two megabits, a few tenths
    // of a second, runs here deaf; a larger one is refused at once.
    const double bytes = kGcdRoom * double(bits) / 8.0;
    const bool brief = bits <= 2 * kLargeOperandBits;
    if (place_for_large_operation({bytes, bytes, brief, HelperAllocations::Many}, kWhat) ==
        LargeOperationPlace::Here) {
      poll(budget);
      return op(field);
    }
    return heard_flint_call(budget, bits, [f = field, op] { return op(f); });
  }

  AlgField::Element mul(const AlgField::Element& a, const AlgField::Element& b, Budget* budget) const {
    return heard(field.size_bits(a) + field.size_bits(b), budget,
                 [a, b](const AlgField& f) { return f.mul(a, b); });
  }

  // e^n by squaring (n < 0: the power of the inverse), each product charged
  // and held to the power's size cap; absent where e has no inverse.
  std::optional<AlgField::Element> power(const AlgField::Element& e, int64_t n, Budget* budget) const {
    if (n == 0) return field.one();
    AlgField::Element base = e;
    if (n < 0) {
      std::optional<AlgField::Element> inverse =
          heard(field.size_bits(e), budget, [e](const AlgField& f) { return f.inv(e); });
      if (!inverse) return std::nullopt;
      base = std::move(*inverse);
    }
    // The magnitude of a negative 64-bit n is exact in unsigned arithmetic.
    const uint64_t m = n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n);
    const auto size = [&](const AlgField::Element& a) { return double(field.size_bits(a)); };
    return power_by_squaring(
        std::move(base), m,
        [&](const AlgField::Element& a, const AlgField::Element& b) {
          check_result_bits(2.0 * (size(a) + size(b)), "power");
          return mul(a, b, budget);
        },
        size);
  }

  // e over a rational constant: its numerators' coefficients made integers
  // without common factor. F's constant factors shift its logarithm by a
  // constant, and the model's coordinates bring large ones (thousands of
  // bits in every coefficient of a form that is a + b·y in x and y).
  static AlgField::Element without_content(AlgField::Element e) {
    BigInt num_gcd, den_lcm(int64_t{1});
    for (const RatFn& c : e) {
      for (const BigRat& v : c.numerator()) {
        if (v.is_zero()) continue;
        num_gcd = BigInt::gcd(num_gcd, v.numerator());
        den_lcm = BigInt::lcm(den_lcm, v.denominator());
      }
    }
    if (num_gcd.is_zero()) return e;
    const BigRat scale(den_lcm, num_gcd);
    for (RatFn& c : e) c = RatFn::scale(c, scale);
    return e;
  }

  // p(X) + q(X)·Y.
  AlgField::Element form(const CurveLinearForm<RationalField>& f, Budget* budget) const {
    const AlgField::Element x = field.add(mul(xc, constant(lead), budget), constant(c2_third));
    const auto at_x = [&](const QPoly& poly) {
      AlgField::Element acc = field.zero();
      for (size_t i = poly.size(); i-- > 0;) acc = field.add(mul(acc, x, budget), constant(poly[i]));
      return acc;
    };
    return field.add(at_x(f.p), mul(at_x(f.q), y_term, budget));
  }

  // Π form^exponent as Π F_m^m over the magnitudes m of the exponents,
  // F_m the product of the forms of exponent m over those of exponent −m,
  // taken in the order given; absent for a form without inverse. A product of
  // forms is the function of a small divisor (each Cantor step's line over
  // its vertical, a short function over the vertical of its other zeros);
  // its power is not formed, since log F = Σ m·log F_m: residues c1 and c2
  // whose common denominator is large would make it large (F_60 of 3 600
  // bits gave a power of 14 million).
  std::optional<std::vector<std::pair<AlgField::Element, uint64_t>>> forms_product(
      const std::vector<std::pair<CurveLinearForm<RationalField>, int64_t>>& forms, Budget* budget) const {
    std::vector<std::pair<AlgField::Element, uint64_t>> groups;
    for (const auto& [f, exponent] : forms) {
      if (exponent == 0) continue;
      // The magnitude of a negative 64-bit exponent is exact in unsigned arithmetic.
      const uint64_t m = exponent < 0 ? uint64_t(0) - uint64_t(exponent) : uint64_t(exponent);
      auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.second == m; });
      if (group == groups.end()) group = groups.insert(groups.end(), {field.one(), m});
      const std::optional<AlgField::Element> e =
          power(without_content(form(f, budget)), exponent < 0 ? -1 : 1, budget);
      if (!e) return std::nullopt;
      group->first = without_content(mul(group->first, *e, budget));
    }
    return groups;
  }

  // Π factor^exponent; absent for an exponent past 64 bits.
  std::optional<AlgField::Element> product(const std::vector<FactorPower>& list, Budget* budget) const {
    AlgField::Element acc = field.one();
    for (const FactorPower& fp : list) {
      if (fp.exponent > uint64_t(INT64_MAX)) return std::nullopt;
      const std::optional<AlgField::Element> p = power(factor(fp.factor), int64_t(fp.exponent), budget);
      if (!p) return std::nullopt;
      acc = mul(acc, *p, budget);
    }
    return acc;
  }
};

ElementBuilder element_builder(const Genus1Model& model, const QPoly& poly) {
  AlgField field = AlgField::radical(2, poly);
  const AlgField::Element x = field.from_ratfn(RatFn::from_poly(QPoly{q(0), q(1)}));
  const AlgField::Element y = field.reduce(AlgField::gen());
  const auto c = [&](const BigRat& v) { return field.from_ratfn(constant_fn(v)); };
  if (const auto* m = std::get_if<Genus1Model::Cubic>(&model.map)) {
    AlgField::Element y_term = field.mul(y, c(m->lead));
    return {std::move(field), x, std::move(y_term), m->lead, m->c2 / q(3)};
  }
  if (const auto* m = std::get_if<Genus1Model::QuarticRoot>(&model.map)) {
    const AlgField::Element w = *field.inv(field.sub(x, c(m->root)));
    AlgField::Element y_term = field.mul(field.mul(y, c(m->lead)), field.mul(w, w));
    return {std::move(field), w, std::move(y_term), m->lead, m->c2 / q(3)};
  }
  const auto& m = std::get<Genus1Model::QuarticPoint>(model.map);
  const QuarticPointModel& qp = m.model;
  const AlgField::Element inv_x = *field.inv(x);
  const AlgField::Element u = m.reversed ? inv_x : x;
  const AlgField::Element w = m.reversed ? field.mul(y, field.mul(inv_x, inv_x)) : y;
  const AlgField::Element t = field.sub(u, c(qp.x0));
  // X1 = (w − y0 − s·t)/t^2, Y1 = 2·(X1^2 − d4)·t − d3 + 2·s·X1.
  const AlgField::Element x1 =
      field.mul(field.sub(field.sub(w, c(qp.y0)), field.mul(c(qp.slope), t)), *field.inv(field.mul(t, t)));
  AlgField::Element y1 = field.mul(field.mul(field.sub(field.mul(x1, x1), c(qp.d4)), t), c(q(2)));
  y1 = field.add(field.sub(y1, c(qp.d3)), field.mul(x1, c(q(2) * qp.slope)));
  AlgField::Element y_term = field.mul(y1, c(m.lead));
  return {std::move(field), x1, std::move(y_term), m.lead, m.c2 / q(3)};
}

// The budget that writing out F charges: the allowance of the reading for
// a divisor with conjugate places, the call's own otherwise.
Budget* writing_budget(const Genus1LogParts& parts, Budget* budget, Budget* reading) {
  return parts.forms.empty() ? budget : reading;
}

// F = Π F_m^m, each F_m as a + b·y on the parts' model of y^2 = P: the
// groups of the forms for a divisor with conjugate places, else one
// Π num / Π den. Absent for a zero denominator (never for a function the
// model built). A power past the size cap stops with LimitExceeded.
std::optional<std::vector<std::pair<CurveElement, uint64_t>>> function_elements(const Genus1LogParts& parts,
                                                                               const QPoly& p, Budget* budget,
                                                                               Budget* reading) {
  const ElementBuilder builder = element_builder(*parts.model, p);
  std::vector<std::pair<CurveElement, uint64_t>> out;
  if (!parts.forms.empty()) {
    const std::optional<std::vector<std::pair<AlgField::Element, uint64_t>>> groups =
        builder.forms_product(parts.forms, reading);
    if (!groups) return std::nullopt;
    for (const auto& [e, m] : *groups) out.push_back({element_parts(e), m});
    return out;
  }
  std::optional<AlgField::Element> f = builder.product(parts.fn.num, budget);
  if (!f) return std::nullopt;
  if (!parts.fn.den.empty()) {
    const std::optional<AlgField::Element> den = builder.product(parts.fn.den, budget);
    if (!den) return std::nullopt;
    const std::optional<AlgField::Element> inv = builder.power(*den, -1, budget);
    if (!inv) return std::nullopt;
    f = builder.mul(*f, *inv, budget);
  }
  out.push_back({element_parts(*f), 1});
  return out;
}

// (A + B·y)/D for a + b·y: one denominator, the factors common to A, B and
// D cancelled (a model's coordinates bring x − x0 into both), constant
// factors dropped (they shift the logarithm by a constant), and the sign
// that makes it positive where y^2 = P is real, when one sign does.
ExprId element_log_argument(ExprPool& pool, const CurveElement& u, const QPoly& p, ExprId x, ExprId y,
                            Budget* budget) {
  const QPoly d = qpoly_lcm(u.a.denominator(), u.b.denominator(), budget);
  QPoly a = qpoly_mul(u.a.numerator(), qpoly_quo(d, u.a.denominator()));
  QPoly b = qpoly_mul(u.b.numerator(), qpoly_quo(d, u.b.denominator()));
  const QPoly g = qpoly_gcd(qpoly_gcd(a, b, budget), d, budget);
  QPoly den = qpoly_monic(qpoly_quo(d, g));
  a = qpoly_quo(a, g);
  b = qpoly_quo(b, g);
  // One constant for A and B: the gcd of their numerators over the lcm of
  // their denominators, signed by A's leading coefficient (B's when A = 0).
  BigInt num_gcd, den_lcm(int64_t{1});
  for (const QPoly* poly : {&a, &b}) {
    for (const BigRat& c : *poly) {
      if (c.is_zero()) continue;
      num_gcd = BigInt::gcd(num_gcd, c.numerator());
      den_lcm = BigInt::lcm(den_lcm, c.denominator());
    }
  }
  if (!num_gcd.is_zero()) {
    const BigRat scale(den_lcm, num_gcd);
    a = qpoly_scale(a, scale);
    b = qpoly_scale(b, scale);
  }
  // The sign at points spread over every interval where P > 0: negative at
  // all of them, the argument is negated (log of a negative value is a
  // complex constant away from log of its opposite).
  const auto doubles = [](const QPoly& poly) {
    std::vector<double> out;
    for (const BigRat& c : poly) out.push_back(c.to_double());
    return out;
  };
  const std::vector<double> pd = doubles(p), ad = doubles(a), bd = doubles(b), dd = doubles(den);
  bool seen = false, negative = true;
  for (double t : spread_abscissae(pd)) {
    const double v = horner_f64(pd, t);
    if (!(v > 0.0)) continue;
    const double w = (horner_f64(ad, t) + horner_f64(bd, t) * std::sqrt(v)) / horner_f64(dd, t);
    if (!std::isfinite(w) || w == 0.0) continue;
    seen = true;
    negative = negative && w < 0.0;
  }
  if (seen && negative) {
    a = qpoly_neg(a);
    b = qpoly_neg(b);
  }
  std::vector<ExprId> terms;
  if (!a.empty()) terms.push_back(qpoly_to_expr(pool, a, x));
  if (!b.empty()) terms.push_back(pool.mul({qpoly_to_expr(pool, b, x), y}));
  ExprId top = terms.empty() ? pool.integer_i32(0) : terms.size() == 1 ? terms[0] : pool.add(std::move(terms));
  if (den.size() == 1) return top;
  return pool.mul({top, pool.pow(qpoly_to_expr(pool, den, x), pool.integer_i32(-1))});
}

// G + c·log F with y standing for sqrt(P) (or for what a twist puts there).
// On a cubic model F is written as its line factors in x and y; on a quartic
// one the factors hold the model's coordinates (1/(x − root), (y − y0 −
// s·t)/t^2), whose denominators F does not have: F is written as
// (A + B·y)/D instead, with no singularity F itself lacks; for a divisor
// with conjugate places, as Σ c·m·log F_m (function_elements). Absent for a
// function without inverse; a power past its size cap stops with
// LimitExceeded.
std::optional<ExprId> parts_expr(ExprPool& pool, const Genus1LogParts& parts, const QPoly& p, ExprId x, ExprId y,
                                 Budget* budget, Budget* reading) {
  const ExprId h = algebraic_part_expr(pool, parts.algebraic_part, y, x);
  // An empty divisor leaves F = 1, whose log(1) the simplifier keeps.
  if (!parts.model) return h;
  if (parts.forms.empty() && std::holds_alternative<Genus1Model::Cubic>(parts.model->map)) {
    const FactorBuilder builder = factor_builder(pool, *parts.model, x, y);
    ExprId u = builder.product(parts.fn.num);
    if (!parts.fn.den.empty()) u = pool.mul({u, pool.pow(builder.product(parts.fn.den), pool.integer_i32(-1))});
    return pool.add({h, pool.mul({rational_to_expr(pool, parts.coefficient), pool.func("log", {u})})});
  }
  const std::optional<std::vector<std::pair<CurveElement, uint64_t>>> fs = function_elements(parts, p, budget, reading);
  if (!fs) return std::nullopt;
  // c·log Π F_m^m = Σ c·m·log F_m, up to a constant.
  std::vector<ExprId> terms{h};
  for (const auto& [f, m] : *fs) {
    const ExprId u = element_log_argument(pool, f, p, x, y, writing_budget(parts, budget, reading));
    terms.push_back(pool.mul({rational_to_expr(pool, parts.coefficient * BigRat(BigInt::from_u64(m))),
                              pool.func("log", {u})}));
  }
  return pool.add(std::move(terms));
}

std::optional<ExprId> elliptic_log_answer(ExprPool& pool, const QPoly& poly, const std::vector<RatFn>& f, ExprId x,
                                          Budget* budget, Budget* reading, Genus1LogStop* stop) {
  const QPoly p = qpoly_trim(poly);
  const std::optional<Genus1LogParts> parts = genus1_log_parts(p, f, budget, reading, stop);
  if (!parts) return std::nullopt;
  const ExprId y = pool.func("sqrt", {qpoly_to_expr(pool, p, x)});
  // A function found on the model whose answer is not written, or fails
  // the check, is no logarithm either: the refusal says so.
  const auto unchecked = [&]() -> std::optional<ExprId> {
    if (stop && parts->model && !parts->forms.empty()) *stop = Genus1LogStop::Unchecked;
    return std::nullopt;
  };
  const std::optional<ExprId> written = parts_expr(pool, *parts, p, x, y, budget, reading);
  if (!written) return unchecked();
  const ExprId answer = simplify(*written, pool, budget).value;
  if (!verify_genus1_log(pool, answer, f, p, x, budget)) return unchecked();
  return answer;
}

// Whether d has a real root where P > 0 (of odd multiplicity only, with
// `odd_only`): an arctangent with d in its denominator has no value there,
// and jumps by π where the multiplicity is odd.
// P is squarefree (the genus test of the twist asked it).
bool root_where_positive(const QPoly& d, const QPoly& p, bool odd_only, Budget* budget) {
  for (const MonicFactor& factor : monic_factors_over_q(d, budget)) {
    if (odd_only && factor.multiplicity % 2 == 0) continue;
    const QPoly& f = factor.coefficients;
    // An irreducible factor of P vanishes only at the intervals' ends.
    if (qpoly_degree(qpoly_gcd(f, p, budget)) >= 1) continue;
    const std::optional<FlintPoly> both = to_flint_integer_poly(qpoly_mul(f, p));
    if (!both) return true;
    for (const RootInterval& r : isolate_real_roots(*both, budget)) {
      const int f_lo = qpoly_eval(f, r.lo).sign(), f_hi = qpoly_eval(f, r.hi).sign();
      const bool root_of_f = r.is_exact() ? f_lo == 0 : f_lo * f_hi < 0;
      if (!root_of_f) continue;
      // One root of f·P in [lo, hi], f's: P keeps its sign there, and a
      // sign of P that the ends do not show is taken as positive.
      const int p_lo = qpoly_eval(p, r.lo).sign(), p_hi = qpoly_eval(p, r.hi).sign();
      if (!(p_lo < 0 && p_hi < 0)) return true;
    }
  }
  return false;
}

// The twists that make a divisor rational: y^2 = P with residues at the
// places over a rational pole α of B where P(α) is not a rational square
// (P(α)·d is one for the squarefree d of P(α)), or above infinity of an even
// P whose leading coefficient is not a square.
std::vector<BigInt> twist_candidates(const QPoly& p, const RatFn& b, Budget* budget) {
  std::vector<BigInt> out;
  const auto take = [&](const BigRat& v) {
    if (v.is_zero()) return;
    BigInt d = squarefree_kernel(v);
    if (d == BigInt(int64_t{1}) || std::find(out.begin(), out.end(), d) != out.end()) return;
    out.push_back(std::move(d));
  };
  for (const BigRat& alpha : rational_roots(b.denominator(), budget)) take(qpoly_eval(p, alpha));
  if ((p.size() - 1) % 2 == 0) take(p.back());
  return out;
}

// ∫ B·y dx on y^2 = P through the twist y'^2 = d·P, where the divisor's
// places are rational: B·y dx = B·y′ dx/sqrt(d), and the answer on the twist
// is carried back with y′ = sqrt(d)·y. For d < 0, log(a + b·y′)/sqrt(d) has
// the real part arg(a + b·y′)/sqrt(−d) (its modulus is constant, the divisor
// being odd under y′ → −y′), written as an arctangent that does not jump
// where P > 0.
std::optional<ExprId> twisted_log_answer(ExprPool& pool, const QPoly& poly, const std::vector<RatFn>& f, ExprId x,
                                         Budget* budget, Budget* reading) {
  const QPoly p = qpoly_trim(poly);
  if (f.size() != 2 || !f[0].is_zero() || f[1].is_zero() || (p.size() != 4 && p.size() != 5)) return std::nullopt;
  const ExprId y = pool.func("sqrt", {qpoly_to_expr(pool, p, x)});
  for (const BigInt& d : twist_candidates(p, f[1], budget)) {
    const QPoly pd = qpoly_scale(p, BigRat(d));
    const std::optional<Genus1LogParts> parts = genus1_log_parts(pd, {RatFn(), f[1]}, budget, reading);
    if (!parts) continue;
    ExprId answer;
    if (d.sign() > 0) {
      const ExprId root_d = pool.func("sqrt", {pool.integer(d)});
      const std::optional<ExprId> body = parts_expr(pool, *parts, pd, x, pool.mul({root_d, y}), budget, reading);
      if (!body) continue;
      answer = pool.mul({pool.pow(root_d, pool.integer_i32(-1)), *body});
    } else {
      if (!parts->algebraic_part.empty() && !parts->algebraic_part[0].is_zero()) continue;
      const BigInt e = -d;
      const ExprId s = e == BigInt(int64_t{1}) ? pool.integer_i32(1) : pool.func("sqrt", {pool.integer(e)});
      ExprId sum = algebraic_part_expr(pool, parts->algebraic_part, y, x);
      if (parts->model) {
        const std::optional<std::vector<std::pair<CurveElement, uint64_t>>> fs =
            function_elements(*parts, pd, budget, reading);
        if (!fs) continue;
        const ExprId sy = pool.mul({s, y});
        // arg(a + i·b·s·y) is atan(b·s·y/a) or −atan(a/(b·s·y)) up to
        // constants: the form whose denominator has no root where P > 0
        // (defined on the whole of each interval), else one that does not
        // jump there; absent where each form jumps.
        const auto angle_of = [&](const CurveElement& u) -> std::optional<ExprId> {
          const RatFn ratio = u.a.is_zero() ? RatFn() : RatFn::mul(u.b, *RatFnField{}.inv(u.a));
          const QPoly& top = ratio.numerator();
          const QPoly& bottom = ratio.denominator();
          const auto direct = [&] {
            return pool.func("atan", {pool.mul({qpoly_to_expr(pool, top, x), sy,
                                                pool.pow(qpoly_to_expr(pool, bottom, x), pool.integer_i32(-1))})});
          };
          const auto inverse = [&] {
            return pool.mul({pool.integer_i32(-1),
                             pool.func("atan", {pool.mul({qpoly_to_expr(pool, bottom, x),
                                                          pool.pow(pool.mul({qpoly_to_expr(pool, top, x), sy}),
                                                                   pool.integer_i32(-1))})})});
          };
          // a + b·y′ with a or b zero has a constant argument.
          if (u.a.is_zero() || top.empty()) return pool.integer_i32(0);
          if (!root_where_positive(bottom, p, false, budget)) return direct();
          if (!root_where_positive(top, p, false, budget)) return inverse();
          if (!root_where_positive(bottom, p, true, budget)) return direct();
          if (!root_where_positive(top, p, true, budget)) return inverse();
          return std::nullopt;
        };
        // arg Π F_m^m = Σ m·arg F_m, up to a constant.
        std::vector<ExprId> terms{sum};
        bool jumps = false;
        for (const auto& [u, m] : *fs) {
          const std::optional<ExprId> angle = angle_of(u);
          if (!angle) {
            jumps = true;
            break;
          }
          terms.push_back(pool.mul({rational_to_expr(pool, parts->coefficient * BigRat(BigInt::from_u64(m))),
                                    pool.pow(s, pool.integer_i32(-1)), *angle}));
        }
        if (jumps) continue;
        sum = pool.add(std::move(terms));
      }
      answer = sum;
    }
    answer = simplify(answer, pool, budget).value;
    if (verify_genus1_log(pool, answer, f, p, x, budget)) return answer;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ExprId> genus1_elliptic_log(ExprPool& pool, const QPoly& p, const std::vector<RatFn>& f, ExprId x,
                                          Budget* budget, Genus1LogStop* stop, uint64_t reading_work) {
  // The reading of a logarithm over conjugate places (the sum on the model
  // and the function written out from its steps) has an allowance of its
  // own, polled by the caller's Ctrl-C: an answer of this route comes within
  // a few seconds or not at all. The work it did is the caller's too.
  Budget* caller = budget_or_current(budget);
  Budget reading = caller != nullptr ? caller->with_work_limit(reading_work) : Budget(reading_work);
  try {
    std::optional<ExprId> answer = elliptic_log_answer(pool, p, f, x, budget, &reading, stop);
    if (!answer) answer = twisted_log_answer(pool, p, f, x, budget, &reading);
    charge(caller, reading.used());
    return answer;
  } catch (const LimitExceeded&) {
    // A size cap of a step (a Puiseux expansion, a power) ends this method
    // only, as the reading's allowance does, which the refusal names; the
    // caller's own budget running out ends the integration.
    if (exhausted(budget)) throw;
    if (reading.exhausted()) {
      if (stop) *stop = Genus1LogStop::Work;
      charge(caller, reading.used());
    }
    return std::nullopt;
  }
}

}  // namespace quorvane

