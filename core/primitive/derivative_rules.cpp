#include "core/primitive/derivative_rules.hpp"

#include "core/kernel/arity.hpp"
#include "core/primitive/numeric_kernels.hpp"

namespace quorvane {

std::optional<ExprId> SymbolDerivatives::of(ExprId arg) {
  const NodeKind k = pool_.kind(arg);
  if (k == NodeKind::Symbol) return pool_.integer_i64(arg == var_ ? 1 : 0);
  if (k == NodeKind::Integer || k == NodeKind::Rational || k == NodeKind::Float) return pool_.integer_i64(0);
  return std::nullopt;
}

bool SymbolDerivatives::is_zero(ExprId arg) {
  const std::optional<ExprId> d = of(arg);
  return d.has_value() && *d == pool_.integer_i64(0);
}

std::optional<ExprId> forward_from_partials(std::span<const ExprId> args, ArgumentDerivatives& derivatives,
                                            ExprPool& pool, Partials partials) {
  std::optional<std::vector<Partial>> parts = partials(args, pool);
  if (!parts) return std::nullopt;
  std::vector<ExprId> terms;
  terms.reserve(parts->size());
  for (Partial& p : *parts) {
    const std::optional<ExprId> d = derivatives.of(args[p.arg]);
    if (!d) return std::nullopt;
    p.factors.insert(p.factors.begin() + static_cast<std::ptrdiff_t>(p.at), *d);
    terms.push_back(pool.mul(std::move(p.factors)));
  }
  return terms.size() == 1 ? terms[0] : pool.add(std::move(terms));
}

std::optional<std::vector<ExprId>> reverse_from_partials(std::span<const ExprId> args, ExprId adjoint,
                                                         ExprPool& pool, Partials partials) {
  std::optional<std::vector<Partial>> parts = partials(args, pool);
  if (!parts) return std::nullopt;
  std::vector<ExprId> out;
  out.reserve(parts->size());
  for (Partial& p : *parts) {
    p.factors.insert(p.factors.begin(), adjoint);
    out.push_back(pool.mul(std::move(p.factors)));
  }
  return out;
}

namespace {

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
  return pool.float_(negative ? -kTwoOverSqrtPi : kTwoOverSqrtPi, 53);
}

using Parts = std::optional<std::vector<Partial>>;
// One partial of a unary function, the derivative last or first.
Parts unary_last(std::vector<ExprId> factors) { return std::vector<Partial>{{0, std::move(factors), SIZE_MAX}}; }
Parts unary_at(std::vector<ExprId> factors, size_t at) { return std::vector<Partial>{{0, std::move(factors), at}}; }
Parts fix_last(Parts p) {
  for (Partial& q : *p) {
    if (q.at == SIZE_MAX) q.at = q.factors.size();
  }
  return p;
}

// K′(m) = E(m)/(2m(1 − m)) − K(m)/(2m).
ExprId k_prime(ExprPool& pool, ExprId m) {
  ExprId t1 = pool.mul({call(pool, FunctionHead::EllipticE, m),
                        inverse(pool, pool.mul({num(pool, 2), m, one_minus(pool, m)}))});
  ExprId t2 = pool.mul({num(pool, -1), call(pool, FunctionHead::EllipticK, m), inverse(pool, pool.mul({num(pool, 2), m}))});
  return pool.add({t1, t2});
}

}  // namespace

namespace partials {

Parts sin(std::span<const ExprId> a, ExprPool& p) { return fix_last(unary_last({call(p, FunctionHead::Cos, arg_at(a, 0))})); }
Parts cos(std::span<const ExprId> a, ExprPool& p) {
  const ExprId u = arg_at(a, 0);
  return fix_last(unary_last({num(p, -1), call(p, FunctionHead::Sin, u)}));
}
Parts exp(std::span<const ExprId> a, ExprPool& p) { return fix_last(unary_last({call(p, FunctionHead::Exp, arg_at(a, 0))})); }
Parts log(std::span<const ExprId> a, ExprPool& p) { return fix_last(unary_last({inverse(p, arg_at(a, 0))})); }
Parts sqrt(std::span<const ExprId> a, ExprPool& p) {
  const ExprId u = arg_at(a, 0);
  return unary_at({inverse(p, p.mul({num(p, 2), call(p, FunctionHead::Sqrt, u)}))}, 0);
}
Parts tan(std::span<const ExprId> a, ExprPool& p) {
  const ExprId u = arg_at(a, 0);
  return fix_last(unary_last({p.add({num(p, 1), p.pow(call(p, FunctionHead::Tan, u), num(p, 2))})}));
}
Parts sinh(std::span<const ExprId> a, ExprPool& p) { return fix_last(unary_last({call(p, FunctionHead::Cosh, arg_at(a, 0))})); }
Parts cosh(std::span<const ExprId> a, ExprPool& p) { return fix_last(unary_last({call(p, FunctionHead::Sinh, arg_at(a, 0))})); }
Parts tanh(std::span<const ExprId> a, ExprPool& p) {
  const ExprId u = arg_at(a, 0);
  return fix_last(unary_last({one_minus(p, p.pow(call(p, FunctionHead::Tanh, u), num(p, 2)))}));
}
Parts asin(std::span<const ExprId> a, ExprPool& p) {
  return unary_at({inverse(p, sqrt_one_minus_square(p, arg_at(a, 0)))}, 0);
}
Parts acos(std::span<const ExprId> a, ExprPool& p) {
  const ExprId u = arg_at(a, 0);
  const ExprId minus_one = num(p, -1);
  return unary_at({minus_one, inverse(p, sqrt_one_minus_square(p, u))}, 1);
}
Parts atan(std::span<const ExprId> a, ExprPool& p) {
  const ExprId u = arg_at(a, 0);
  return unary_at({inverse(p, p.add({num(p, 1), p.pow(u, num(p, 2))}))}, 0);
}
Parts erf(std::span<const ExprId> a, ExprPool& p) {
  const ExprId u = arg_at(a, 0);
  const ExprId c = two_over_sqrt_pi(p, false);
  return fix_last(unary_last({c, call(p, FunctionHead::Exp, negated(p, p.pow(u, num(p, 2))))}));
}
Parts erfc(std::span<const ExprId> a, ExprPool& p) {
  const ExprId u = arg_at(a, 0);
  const ExprId c = two_over_sqrt_pi(p, true);
  return fix_last(unary_last({c, call(p, FunctionHead::Exp, negated(p, p.pow(u, num(p, 2))))}));
}
Parts elliptic_k(std::span<const ExprId> a, ExprPool& p) { return fix_last(unary_last({k_prime(p, arg_at(a, 0))})); }
Parts elliptic_e(std::span<const ExprId> a, ExprPool& p) {
  if (a.size() == 1) {
    // E′(m) = (E(m) − K(m))/(2m)
    const ExprId m = a[0];
    ExprId diff = p.add({call(p, FunctionHead::EllipticE, m), negated(p, call(p, FunctionHead::EllipticK, m))});
    return fix_last(unary_last({p.mul({diff, inverse(p, p.mul({num(p, 2), m}))})}));
  }
  const ExprId phi = arg_at(a, 0);
  const ExprId m = arg_at(a, 1);
  // ∂E/∂φ = Δ(φ, m); ∂E/∂m = (E(φ, m) − F(φ, m))/(2m)
  const ExprId delta = elliptic_derivative(phi, m, p);
  ExprId diff =
      p.add({call(p, FunctionHead::EllipticE, phi, m), negated(p, call(p, FunctionHead::EllipticF, phi, m))});
  const ExprId dm = p.mul({diff, inverse(p, p.mul({num(p, 2), m}))});
  return std::vector<Partial>{{0, {delta}, 1}, {1, {dm}, 1}};
}
Parts elliptic_f(std::span<const ExprId> a, ExprPool& p) {
  if (a.size() != 2) return std::nullopt;
  const ExprId phi = a[0];
  const ExprId m = a[1];
  const ExprId delta = elliptic_derivative(phi, m, p);
  // ∂F/∂m = E(φ, m)/(2m(1 − m)) − F(φ, m)/(2m) − sin(2φ)/(4(1 − m)Δ)
  ExprId t1 = p.mul({call(p, FunctionHead::EllipticE, phi, m), inverse(p, p.mul({num(p, 2), m, one_minus(p, m)}))});
  ExprId t2 = p.mul({num(p, -1), call(p, FunctionHead::EllipticF, phi, m), inverse(p, p.mul({num(p, 2), m}))});
  ExprId t3 = p.mul({num(p, -1), call(p, FunctionHead::Sin, p.mul({num(p, 2), phi})),
                     inverse(p, p.mul({p.mul({num(p, 4), one_minus(p, m)}), delta}))});
  const ExprId f_prime = p.add({t1, t2, t3});
  return std::vector<Partial>{{0, {inverse(p, delta)}, 1}, {1, {f_prime}, 1}};
}

}  // namespace partials

std::optional<ExprId> elliptic_pi_forward(std::span<const ExprId> args, ArgumentDerivatives& derivatives,
                                          ExprPool& pool) {
  if (args.size() != 3) return std::nullopt;
  const ExprId n = args[0];
  const ExprId phi = args[1];
  const ExprId m = args[2];
  if (!derivatives.is_zero(n) || !derivatives.is_zero(m)) return std::nullopt;
  const std::optional<ExprId> dphi = derivatives.of(phi);
  if (!dphi) return std::nullopt;
  // ∂Π/∂φ = 1/((1 − n·sin²φ)·Δ(φ, m))
  ExprId sin_sq = pool.pow(call(pool, FunctionHead::Sin, phi), num(pool, 2));
  ExprId one_minus_n = one_minus(pool, pool.mul({n, sin_sq}));
  ExprId delta = elliptic_derivative(phi, m, pool);
  return pool.mul({inverse(pool, pool.mul({one_minus_n, delta})), *dphi});
}

}  // namespace quorvane
