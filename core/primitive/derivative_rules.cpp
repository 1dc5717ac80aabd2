/*
 * Builds symbolic derivatives of the built-in functions as expressions in an ExprPool. Each
 * function in the partials namespace returns a small list of partials, each a short product plus
 * the slot where one further factor goes. chain_rule and forward_from_partials fill the slots with
 * argument derivatives and add the terms through sum_terms, while reverse_from_partials puts the
 * adjoint in front and returns the products separately. An absent result is passed up and differs
 * from a zero derivative, which is the Integer 0.
 */
#include "core/primitive/derivative_rules.hpp"

#include <algorithm>
#include <initializer_list>

#include "core/base/contract.hpp"
#include "core/kernel/arity.hpp"
#include "core/kernel/queries.hpp"
#include "core/primitive/numeric_kernels.hpp"

namespace quorvane {

// Answers only for leaves: a Symbol gives 1 when its id equals var_ and 0 otherwise, and numbers
// give 0. Any other node is absent, which makes forward_from_partials absent too.
std::optional<ExprId> SymbolDerivatives::of(ExprId arg) {
  const NodeKind k = pool_.kind(arg);
  if (k == NodeKind::Symbol) return pool_.integer_i64(arg == var_ ? 1 : 0);
  if (k == NodeKind::Integer || k == NodeKind::Rational || k == NodeKind::Float) return pool_.integer_i64(0);
  return std::nullopt;
}

void PartialList::push_back(const Partial& p) {
  if (size_ == kCapacity) contract_fail("PartialList: a built-in reads at most three arguments");
  items_[size_++] = p;
}

// Copies the factors on either side of the slot around x. With factors [a, b], position 0 gives
// [x, a, b], 1 gives [a, x, b] and 2 gives [a, b, x]. The caller must keep position within count;
// partial() checks that for `at`.
std::vector<ExprId> Partial::with(ExprId x, size_t position) const {
  std::vector<ExprId> out;
  out.reserve(count + 1);
  out.insert(out.end(), factors.begin(), factors.begin() + static_cast<std::ptrdiff_t>(position));
  out.push_back(x);
  out.insert(out.end(), factors.begin() + static_cast<std::ptrdiff_t>(position),
             factors.begin() + static_cast<std::ptrdiff_t>(count));
  return out;
}

ExprId partial_product(const Partial& partial, ExprPool& pool) {
  const std::span<const ExprId> f = partial.factor_list();
  return f.size() == 1 ? f[0] : pool.mul(std::vector<ExprId>(f.begin(), f.end()));
}

namespace {

// The arguments whose derivative is not the Integer 0.
NeededArguments nonzero(std::span<const ExprId> arg_derivatives, const ExprPool& pool) {
  NeededArguments needed;
  for (size_t i = 0; i < arg_derivatives.size(); ++i) {
    if (!is_zero(pool, arg_derivatives[i])) needed.add(i);
  }
  return needed;
}

// Σ over the partials of the `nonzero` arguments of the factors with the
// argument's derivative at `at`.
ExprId sum_terms(const PartialList& parts, std::span<const ExprId> arg_derivatives, NeededArguments nonzero,
                 ExprPool& pool) {
  std::optional<ExprId> first;  // most calls have one term: no list for it
  std::vector<ExprId> terms;
  for (const Partial& p : parts.items()) {
    // Needed even though the partials function already saw this set: a unary one ignores it and
    // returns its partial even when the argument's derivative is zero.
    if (!nonzero.has(p.arg)) continue;
    const ExprId term = pool.mul(p.with(arg_derivatives[p.arg], p.at));
    if (!first) {
      first = term;
      continue;
    }
    // On the second term the one held in `first` enters the list ahead of it, so the sum keeps
    // argument order.
    if (terms.empty()) terms.push_back(*first);
    terms.push_back(term);
  }
  if (!terms.empty()) return pool.add(std::move(terms));
  return first ? *first : pool.integer_i64(0);
}

}  // namespace

std::optional<ExprId> chain_rule(Partials partials, std::span<const ExprId> args,
                                 std::span<const ExprId> arg_derivatives, ExprPool& pool) {
  const NeededArguments needed = nonzero(arg_derivatives, pool);
  const std::optional<PartialList> parts = partials(args, needed, pool);
  if (!parts) return std::nullopt;
  return sum_terms(*parts, arg_derivatives, needed, pool);
}

std::optional<ExprId> forward_from_partials(std::span<const ExprId> args, ArgumentDerivatives& derivatives,
                                            ExprPool& pool, Partials partials) {
  // The argument derivatives are not known yet, so every partial is requested. EllipticPi with n
  // and m the same node is therefore absent here even if both have derivative zero.
  const std::optional<PartialList> parts = partials(args, NeededArguments::every(), pool);
  if (!parts) return std::nullopt;
  std::vector<ExprId> d(args.size());
  for (const Partial& p : parts->items()) {
    const std::optional<ExprId> di = derivatives.of(args[p.arg]);
    if (!di) return std::nullopt;
    d[p.arg] = *di;
  }
  return sum_terms(*parts, d, nonzero(d, pool), pool);
}

std::optional<std::vector<ExprId>> reverse_from_partials(std::span<const ExprId> args, ExprId adjoint,
                                                         ExprPool& pool, Partials partials) {
  const std::optional<PartialList> parts = partials(args, NeededArguments::every(), pool);
  if (!parts) return std::nullopt;
  std::vector<ExprId> out;
  // One entry per partial, in argument order, with no test for zero. An argument the function
  // ignores has no entry, so the result can be shorter than args.
  for (const Partial& p : parts->items()) out.push_back(pool.mul(p.with(adjoint, 0)));
  return out;
}

namespace {

// Reads by position and raises the contract failure for a missing argument, so the rules using it
// need no count check of their own.
ExprId arg_at(std::span<const ExprId> args, size_t i) {
  if (i >= args.size()) fail_index_out_of_bounds(args.size(), i);
  return args[i];
}

ExprId num(ExprPool& pool, int64_t v) { return pool.integer_i64(v); }
ExprId call(ExprPool& pool, FunctionHead h, ExprId a) { return pool.func(h, {a}); }
ExprId call(ExprPool& pool, FunctionHead h, ExprId a, ExprId b) { return pool.func(h, {a, b}); }
ExprId inverse(ExprPool& pool, ExprId e) { return pool.pow(e, num(pool, -1)); }
ExprId negated(ExprPool& pool, ExprId e) { return pool.mul({num(pool, -1), e}); }
// 1 − m, as add[1, mul[−1, m]].
ExprId one_minus(ExprPool& pool, ExprId m) { return pool.add({num(pool, 1), negated(pool, m)}); }
// sqrt(1 − u²), the root of asin and acos.
ExprId sqrt_one_minus_square(ExprPool& pool, ExprId u) {
  return call(pool, FunctionHead::Sqrt, one_minus(pool, pool.pow(u, num(pool, 2))));
}
// 2/√π as a double at 53 bits, the constant of erf's derivative.
ExprId two_over_sqrt_pi(ExprPool& pool, bool negative) {
  constexpr double kTwoOverSqrtPi = 1.1283791670955126;
  // The sign goes into the Float, so erfc needs no separate −1 factor and its partial still fits
  // in two factors.
  return pool.float_(negative ? -kTwoOverSqrtPi : kTwoOverSqrtPi, 53);
}

using Parts = std::optional<PartialList>;

Partial partial(size_t arg, std::initializer_list<ExprId> factors, size_t at) {
  // Both bounds are tested before the copy: the factors array has room for two, and a slot past
  // the end would send with() outside the list.
  if (factors.size() > Partial::kMaxFactors || at > factors.size()) {
    contract_fail("partial: more factors than a Partial holds");
  }
  Partial p;
  p.arg = arg;
  std::copy(factors.begin(), factors.end(), p.factors.begin());
  p.count = factors.size();
  p.at = at;
  return p;
}
// The one partial of a unary function, its argument's derivative first or last.
Parts one(const Partial& p) {
  PartialList out;
  out.push_back(p);
  return out;
}
// The slot comes before the factors here and after them in last(): log gives u⁻¹ preceded by du,
// sin gives cos(u) followed by du.
Parts first(std::initializer_list<ExprId> factors) { return one(partial(0, factors, 0)); }
Parts last(std::initializer_list<ExprId> factors) { return one(partial(0, factors, factors.size())); }

// K′(m) = E(m)/(2m(1 − m)) − K(m)/(2m).
ExprId k_prime(ExprPool& pool, ExprId m) {
  // The quotients are written as products with a −1 power. At m = 1/2, 2m(1 − m) is 1/2 and 2m is
  // 1, so the result is 2E − K.
  ExprId t1 = pool.mul({call(pool, FunctionHead::EllipticE, m),
                        inverse(pool, pool.mul({num(pool, 2), m, one_minus(pool, m)}))});
  ExprId t2 = pool.mul({num(pool, -1), call(pool, FunctionHead::EllipticK, m), inverse(pool, pool.mul({num(pool, 2), m}))});
  return pool.add({t1, t2});
}

}  // namespace

namespace partials {

Parts sin(std::span<const ExprId> a, NeededArguments, ExprPool& p) {
  return last({call(p, FunctionHead::Cos, arg_at(a, 0))});
}
Parts cos(std::span<const ExprId> a, NeededArguments, ExprPool& p) {
  const ExprId u = arg_at(a, 0);
  return last({num(p, -1), call(p, FunctionHead::Sin, u)});
}
Parts exp(std::span<const ExprId> a, NeededArguments, ExprPool& p) {
  return last({call(p, FunctionHead::Exp, arg_at(a, 0))});
}
Parts log(std::span<const ExprId> a, NeededArguments, ExprPool& p) { return first({inverse(p, arg_at(a, 0))}); }
Parts sqrt(std::span<const ExprId> a, NeededArguments, ExprPool& p) {
  const ExprId u = arg_at(a, 0);
  return first({inverse(p, p.mul({num(p, 2), call(p, FunctionHead::Sqrt, u)}))});
}
Parts tan(std::span<const ExprId> a, NeededArguments, ExprPool& p) {
  const ExprId u = arg_at(a, 0);
  // 1 + tan²u instead of 1/cos²u, so the derivative is written in tan itself and no other function
  // head appears.
  return last({p.add({num(p, 1), p.pow(call(p, FunctionHead::Tan, u), num(p, 2))})});
}
Parts sinh(std::span<const ExprId> a, NeededArguments, ExprPool& p) {
  return last({call(p, FunctionHead::Cosh, arg_at(a, 0))});
}
Parts cosh(std::span<const ExprId> a, NeededArguments, ExprPool& p) {
  return last({call(p, FunctionHead::Sinh, arg_at(a, 0))});
}
Parts tanh(std::span<const ExprId> a, NeededArguments, ExprPool& p) {
  const ExprId u = arg_at(a, 0);
  return last({one_minus(p, p.pow(call(p, FunctionHead::Tanh, u), num(p, 2)))});
}
Parts asin(std::span<const ExprId> a, NeededArguments, ExprPool& p) {
  // 1/√(1 − u²): u = 0.6 gives 1/0.8 = 1.25.
  return first({inverse(p, sqrt_one_minus_square(p, arg_at(a, 0)))});
}
Parts acos(std::span<const ExprId> a, NeededArguments, ExprPool& p) {
  const ExprId u = arg_at(a, 0);
  const ExprId minus_one = num(p, -1);
  // The slot sits between the two factors, giving −1 · du · 1/√(1 − u²); neither first() nor
  // last() can place it there.
  return one(partial(0, {minus_one, inverse(p, sqrt_one_minus_square(p, u))}, 1));
}
Parts atan(std::span<const ExprId> a, NeededArguments, ExprPool& p) {
  const ExprId u = arg_at(a, 0);
  return first({inverse(p, p.add({num(p, 1), p.pow(u, num(p, 2))}))});
}
Parts erf(std::span<const ExprId> a, NeededArguments, ExprPool& p) {
  const ExprId u = arg_at(a, 0);
  const ExprId c = two_over_sqrt_pi(p, false);
  return last({c, call(p, FunctionHead::Exp, negated(p, p.pow(u, num(p, 2))))});
}
Parts erfc(std::span<const ExprId> a, NeededArguments, ExprPool& p) {
  const ExprId u = arg_at(a, 0);
  const ExprId c = two_over_sqrt_pi(p, true);
  return last({c, call(p, FunctionHead::Exp, negated(p, p.pow(u, num(p, 2))))});
}
Parts elliptic_k(std::span<const ExprId> a, NeededArguments, ExprPool& p) { return last({k_prime(p, arg_at(a, 0))}); }
Parts elliptic_e(std::span<const ExprId> a, NeededArguments needed, ExprPool& p) {
  // The argument count picks the form: one argument is the complete integral in m, otherwise the
  // first two are read as φ and m. An empty call falls through to arg_at and fails there.
  if (a.size() == 1) {
    // E′(m) = (E(m) − K(m))/(2m)
    const ExprId m = a[0];
    ExprId diff = p.add({call(p, FunctionHead::EllipticE, m), negated(p, call(p, FunctionHead::EllipticK, m))});
    return last({p.mul({diff, inverse(p, p.mul({num(p, 2), m}))})});
  }
  const ExprId phi = arg_at(a, 0);
  const ExprId m = arg_at(a, 1);
  PartialList out;
  // ∂E/∂φ = Δ(φ, m)
  if (needed.has(0)) out.push_back(partial(0, {elliptic_derivative(phi, m, p)}, 1));
  if (needed.has(1)) {
    // ∂E/∂m = (E(φ, m) − F(φ, m))/(2m)
    ExprId diff =
        p.add({call(p, FunctionHead::EllipticE, phi, m), negated(p, call(p, FunctionHead::EllipticF, phi, m))});
    out.push_back(partial(1, {p.mul({diff, inverse(p, p.mul({num(p, 2), m}))})}, 1));
  }
  return out;
}
Parts elliptic_f(std::span<const ExprId> a, NeededArguments needed, ExprPool& p) {
  if (a.size() != 2) return std::nullopt;
  const ExprId phi = a[0];
  const ExprId m = a[1];
  // Built ahead of both tests because each partial divides by Δ.
  const ExprId delta = elliptic_derivative(phi, m, p);
  PartialList out;
  // ∂F/∂φ = 1/Δ(φ, m)
  if (needed.has(0)) out.push_back(partial(0, {inverse(p, delta)}, 1));
  if (needed.has(1)) {
    // ∂F/∂m = E(φ, m)/(2m(1 − m)) − F(φ, m)/(2m) − sin(2φ)/(4(1 − m)Δ)
    ExprId t1 =
        p.mul({call(p, FunctionHead::EllipticE, phi, m), inverse(p, p.mul({num(p, 2), m, one_minus(p, m)}))});
    ExprId t2 = p.mul({num(p, -1), call(p, FunctionHead::EllipticF, phi, m), inverse(p, p.mul({num(p, 2), m}))});
    // At φ = π/2 sin(2φ) is 0, so for m < 1 this term vanishes and t1 + t2 is the formula k_prime
    // builds for K.
    ExprId t3 = p.mul({num(p, -1), call(p, FunctionHead::Sin, p.mul({num(p, 2), phi})),
                       inverse(p, p.mul({p.mul({num(p, 4), one_minus(p, m)}), delta}))});
    out.push_back(partial(1, {p.add({t1, t2, t3})}, 1));
  }
  return out;
}
Parts elliptic_pi(std::span<const ExprId> a, NeededArguments needed, ExprPool& p) {
  if (a.size() != 3) return std::nullopt;
  // The order is n, φ, m, so partial indexes 0, 1 and 2 mean those in turn, while EllipticE and
  // EllipticF take only φ and m.
  const ExprId n = a[0];
  const ExprId phi = a[1];
  const ExprId m = a[2];
  // Where n and m are one expression the closed forms in n and m are 0/0:
  // no partials in them there.
  if (n == m && (needed.has(0) || needed.has(2))) return std::nullopt;
  // 1 − n·sin²φ and Δ(φ, m), which every partial holds.
  const ExprId one_minus_n_sin_sq = one_minus(p, p.mul({n, p.pow(call(p, FunctionHead::Sin, phi), num(p, 2))}));
  const ExprId delta = elliptic_derivative(phi, m, p);
  PartialList out;
  if (needed.has(0)) {
    // ∂Π/∂n = (E + (m − n)F/n + (n² − m)Π/n − nΔ·sin(2φ)/(2(1 − n sin²φ))) / (2(m − n)(n − 1))
    const ExprId m_minus_n = p.add({m, negated(p, n)});
    const ExprId sum = p.add({
        call(p, FunctionHead::EllipticE, phi, m),
        p.mul({m_minus_n, call(p, FunctionHead::EllipticF, phi, m), inverse(p, n)}),
        p.mul({p.add({p.pow(n, num(p, 2)), negated(p, m)}), p.func(FunctionHead::EllipticPi, {n, phi, m}),
               inverse(p, n)}),
        p.mul({num(p, -1), n, delta, call(p, FunctionHead::Sin, p.mul({num(p, 2), phi})),
               inverse(p, p.mul({num(p, 2), one_minus_n_sin_sq}))}),
    });
    // The common denominator is 2(m − n)(n − 1): n = 0.5 and m = 0.25 give 2 · (−0.25) · (−0.5) =
    // 0.25. It is zero when n equals m, which is why identical nodes are turned away at the top.
    out.push_back(partial(0, {p.mul({sum, inverse(p, p.mul({num(p, 2), m_minus_n, p.add({n, num(p, -1)})}))})}, 1));
  }
  // ∂Π/∂φ = 1/((1 − n sin²φ)Δ)
  if (needed.has(1)) out.push_back(partial(1, {inverse(p, p.mul({one_minus_n_sin_sq, delta}))}, 1));
  if (needed.has(2)) {
    // ∂Π/∂m = (E/(m − 1) + Π − m·sin(2φ)/(2(m − 1)Δ)) / (2(n − m))
    const ExprId m_minus_one = p.add({m, num(p, -1)});
    const ExprId sum = p.add({
        p.mul({call(p, FunctionHead::EllipticE, phi, m), inverse(p, m_minus_one)}),
        p.func(FunctionHead::EllipticPi, {n, phi, m}),
        p.mul({num(p, -1), m, call(p, FunctionHead::Sin, p.mul({num(p, 2), phi})),
               inverse(p, p.mul({num(p, 2), m_minus_one, delta}))}),
    });
    // The denominator is 2(n − m), opposite in sign to the m − n used for the partial in n: n =
    // 0.5 and m = 0.25 give 0.5. Swapping the two would flip the derivative's sign.
    out.push_back(partial(2, {p.mul({sum, inverse(p, p.mul({num(p, 2), p.add({n, negated(p, m)})}))})}, 1));
  }
  // When no argument was needed this is an empty list, not an absent one, and sum_terms turns it
  // into the Integer 0.
  return out;
}

}  // namespace partials

}  // namespace quorvane
