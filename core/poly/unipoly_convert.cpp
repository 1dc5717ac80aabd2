// Expression -> UniPoly and back.
//
// The walk keeps an explicit stack of frames, so a sum nested 10^5 levels deep
// converts without deep recursion. Each Add, Mul and Pow node is converted
// once; a result is kept only while some parent still has to read it (a
// per-node count of parent edges), and the last reader takes it by move, so a
// chain of nested sums is not copied level by level.
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "core/errors/area_error.hpp"
#include "core/kernel/pool.hpp"
#include "core/poly/size_caps.hpp"
#include "core/poly/unipoly.hpp"

namespace quorvane {

namespace {

[[noreturn]] void fail(ConversionErrorKind kind, std::string message) { throw ConversionError(kind, std::move(message)); }

[[noreturn]] void fail_non_integer() {
  fail(ConversionErrorKind::NonIntegerCoefficient, "non-integer coefficient (rational or float) in polynomial");
}

// Coefficient arithmetic of the integer pass.
struct IntegerCoeffs {
  using T = BigInt;
  static T one() { return BigInt(int64_t{1}); }
  static std::optional<T> from_node(const ExprNode& node) {
    if (auto* n = node.get_if<IntegerNode>()) return n->value;
    fail_non_integer();
  }
  static void add_to(T& acc, const T& c) { mpz_add(acc.get_mutable(), acc.get(), c.get()); }
  static T mul(const T& a, const T& b) {
    T r;
    mpz_mul(r.get_mutable(), a.get(), b.get());
    return r;
  }
  static T pow(const T& a, uint64_t n) {
    T r;
    mpz_pow_ui(r.get_mutable(), a.get(), static_cast<unsigned long>(n));
    return r;
  }
  static bool is_zero(const T& c) { return c.is_zero(); }
  static double log2_abs(const T& c) {
    signed long exp = 0;
    double m = std::fabs(mpz_get_d_2exp(&exp, c.get()));
    return std::log2(m) + static_cast<double>(exp);
  }
};

// Coefficient arithmetic of the rational pass.
struct RationalCoeffs {
  using T = BigRat;
  static T one() { return BigRat(BigInt(int64_t{1}), BigInt(int64_t{1})); }
  static std::optional<T> from_node(const ExprNode& node) {
    if (auto* n = node.get_if<IntegerNode>()) return BigRat(n->value, BigInt(int64_t{1}));
    if (auto* r = node.get_if<RationalNode>()) return r->value;
    fail_non_integer();
  }
  static void add_to(T& acc, const T& c) { mpq_add(acc.get_mutable(), acc.get(), c.get()); }
  static T mul(const T& a, const T& b) {
    T r;
    mpq_mul(r.get_mutable(), a.get(), b.get());
    return r;
  }
  static T pow(const T& a, uint64_t n) {
    T r;
    mpz_pow_ui(mpq_numref(r.get_mutable()), mpq_numref(a.get()), static_cast<unsigned long>(n));
    mpz_pow_ui(mpq_denref(r.get_mutable()), mpq_denref(a.get()), static_cast<unsigned long>(n));
    return r;
  }
  static bool is_zero(const T& c) { return c.is_zero(); }
  static double log2_abs(const T& c) {
    signed long e1 = 0, e2 = 0;
    double m1 = std::fabs(mpz_get_d_2exp(&e1, mpq_numref(c.get())));
    double m2 = mpz_get_d_2exp(&e2, mpq_denref(c.get()));
    // Numerator and denominator both grow under powering: count both.
    return std::log2(m1) + static_cast<double>(e1) + std::log2(m2) + static_cast<double>(e2);
  }
};

template <class C>
using CoeffMap = std::map<uint32_t, typename C::T>;

template <class C>
void add_map(CoeffMap<C>& acc, CoeffMap<C>&& other) {
  if (other.size() > acc.size()) std::swap(acc, other);
  for (auto& [e, c] : other) {
    auto [it, inserted] = acc.try_emplace(e, std::move(c));
    if (inserted) continue;
    C::add_to(it->second, c);
    if (C::is_zero(it->second)) acc.erase(it);
  }
}

FlintPoly flint_of_map(const CoeffMap<IntegerCoeffs>& m) {
  FlintPoly p;
  for (const auto& [e, c] : m) p.set_coeff(e, fmpz_from_integer(c));
  return p;
}

CoeffMap<IntegerCoeffs> map_of_flint(const FlintPoly& p) {
  CoeffMap<IntegerCoeffs> out;
  for (uint64_t i = 0; i < p.length(); ++i) {
    FlintInteger c = p.coeff(i);
    if (!c.is_zero()) out.emplace_hint(out.end(), static_cast<uint32_t>(i), integer_from_fmpz(c));
  }
  return out;
}

// Mostly dense: at least a quarter of the coefficients up to the degree are set.
template <class Map>
bool is_mostly_dense(const Map& m) {
  return uint64_t(m.rbegin()->first) + 1 <= 4 * uint64_t(m.size());
}

template <class C>
CoeffMap<C> mul_map(const CoeffMap<C>& a, const CoeffMap<C>& b) {
  CoeffMap<C> out;
  if (a.empty() || b.empty()) return out;
  const uint64_t degree = uint64_t(a.rbegin()->first) + uint64_t(b.rbegin()->first);
  check_dense_degree(degree);
  {
    // Each coefficient sums at most min(|a|, |b|) products of two coefficients.
    double largest_a = 0.0, largest_b = 0.0;
    for (const auto& [e, c] : a) largest_a = std::max(largest_a, C::log2_abs(c));
    for (const auto& [e, c] : b) largest_b = std::max(largest_b, C::log2_abs(c));
    const uint64_t pairs = uint64_t(a.size()) * uint64_t(b.size());
    check_product_size(std::min<uint64_t>(degree + 1, pairs),
                       largest_a + largest_b + std::log2(static_cast<double>(std::min(a.size(), b.size()))));
  }
  if constexpr (std::is_same_v<C, IntegerCoeffs>) {
    // The double loop is quadratic in the terms: a product squared level by
    // level in a shared DAG reaches degree 8192 in 13 levels. Dense operands
    // go to FLINT; sparse ones stay sparse.
    if (a.size() > 1 && b.size() > 1 && is_mostly_dense(a) && is_mostly_dense(b)) {
      return map_of_flint(flint_of_map(a) * flint_of_map(b));
    }
  }
  for (const auto& [e1, c1] : a) {
    for (const auto& [e2, c2] : b) {
      auto c = C::mul(c1, c2);
      if (C::is_zero(c)) continue;
      uint32_t e = e1 + e2;  // below the degree cap, checked above
      auto [it, inserted] = out.try_emplace(e, std::move(c));
      if (inserted) continue;
      C::add_to(it->second, c);
      if (C::is_zero(it->second)) out.erase(it);
    }
  }
  return out;
}

template <class C>
CoeffMap<C> pow_map_binary(const CoeffMap<C>& base, uint64_t n) {
  if (n == 0) return CoeffMap<C>{{0u, C::one()}};
  if (n == 1) return base;
  CoeffMap<C> half = pow_map_binary<C>(base, n / 2);  // depth log2(n) <= 32
  CoeffMap<C> sq = mul_map<C>(half, half);
  if (n % 2 == 1) return mul_map<C>(sq, base);
  return sq;
}

CoeffMap<IntegerCoeffs> dense_pow(const CoeffMap<IntegerCoeffs>& base, uint32_t n) {
  return map_of_flint(flint_of_map(base).pow(n));
}

template <class C>
CoeffMap<C> pow_map(const CoeffMap<C>& base, uint32_t n) {
  if (n == 0) return CoeffMap<C>{{0u, C::one()}};
  if (base.empty()) return {};
  double norm = 0.0;
  {
    // log2 of the 1-norm, bounded by the largest term plus log2 of the count.
    double largest = 0.0;
    for (const auto& [e, c] : base) largest = std::max(largest, C::log2_abs(c));
    norm = largest + (base.size() > 1 ? std::log2(static_cast<double>(base.size())) : 0.0);
  }
  uint64_t degree = base.rbegin()->first;
  check_power_size(degree, base.size(), norm, n);
  if (base.size() == 1) {
    const auto& [e, c] = *base.begin();
    return CoeffMap<C>{{static_cast<uint32_t>(uint64_t(e) * n), C::pow(c, n)}};
  }
  if constexpr (std::is_same_v<C, IntegerCoeffs>) {
    // A base that is mostly dense is powered by FLINT; a sparse one stays
    // sparse so (x^1000 + 1)^2 never fills the gaps.
    if (is_mostly_dense(base)) return dense_pow(base, n);
  }
  return pow_map_binary<C>(base, n);
}

bool is_composite(NodeKind k) { return k == NodeKind::Add || k == NodeKind::Mul || k == NodeKind::Pow; }

// The exponent of a Pow node as a machine word, or the conversion error.
uint32_t pow_exponent(const ExprPool& pool, ExprId exponent) {
  const ExprNode& node = pool.node(exponent);
  auto* n = node.get_if<IntegerNode>();
  if (n == nullptr) fail(ConversionErrorKind::NonConstantExponent, "exponent is not a constant integer");
  if (n->value.sign() < 0) {
    fail(ConversionErrorKind::NegativeExponent, "negative exponent yields a rational function, not a polynomial");
  }
  if (mpz_cmp_ui(n->value.get(), static_cast<unsigned long>(kMaxExponent)) > 0) {
    fail(ConversionErrorKind::ExponentTooLarge, "exponent exceeds the largest unsigned 32-bit value (4294967295)");
  }
  return static_cast<uint32_t>(mpz_get_ui(n->value.get()));
}

template <class C>
class Converter {
 public:
  Converter(const ExprPool& pool, ExprId var) : pool_(pool), var_(var) {}

  CoeffMap<C> run(ExprId root) {
    const ExprNode& node = pool_.node(root);
    if (!is_composite(node.kind())) return leaf(root, node);
    count_parents(root);
    stack_.push_back(Frame{root, 0, {}, false});
    for (;;) {
      Frame& f = stack_.back();
      const ExprNode& n = pool_.node(f.id);
      if (!step(f, n)) continue;  // a child frame was pushed
      CoeffMap<C> done = std::move(f.acc);
      ExprId id = f.id;
      stack_.pop_back();
      if (stack_.empty()) return done;
      results_.emplace(id, std::move(done));
    }
  }

 private:
  struct Frame {
    ExprId id;
    size_t next;  // next operand to read
    CoeffMap<C> acc;
    bool started;
  };

  CoeffMap<C> leaf(ExprId id, const ExprNode& node) {
    switch (node.kind()) {
      case NodeKind::Symbol: {
        if (id == var_) return CoeffMap<C>{{1u, C::one()}};
        fail(ConversionErrorKind::UnexpectedSymbol,
             "unexpected free symbol '" + node.as<SymbolNode>().name + "' in polynomial expression");
      }
      case NodeKind::Integer:
      case NodeKind::Rational:
      case NodeKind::Float: {
        auto c = C::from_node(node);
        if (C::is_zero(*c)) return {};
        return CoeffMap<C>{{0u, std::move(*c)}};
      }
      case NodeKind::Func:
        unsupported(node.as<FuncNode>().name);
      case NodeKind::Piecewise:
        unsupported("Piecewise");
      case NodeKind::Predicate:
        unsupported("Predicate");
      case NodeKind::Forall:
      case NodeKind::Exists:
        unsupported("quantifier");
      case NodeKind::BigO:
        unsupported("BigO");
      case NodeKind::RootSum:
        unsupported("RootSum");
      default:
        break;
    }
    contract_fail("UniPoly conversion: composite node reached the leaf rule");
  }

  [[noreturn]] static void unsupported(const std::string& name) {
    fail(ConversionErrorKind::UnsupportedFunction, "function '" + name + "' cannot appear in a polynomial");
  }

  // Counts, for every composite node under `root`, the parent edges that
  // will read its map.
  void count_parents(ExprId root) {
    std::unordered_set<ExprId> seen{root};
    std::vector<ExprId> todo{root};
    auto edge = [&](ExprId c) {
      if (!is_composite(pool_.node(c).kind())) return;
      ++uses_[c];
      if (seen.insert(c).second) todo.push_back(c);
    };
    while (!todo.empty()) {
      ExprId id = todo.back();
      todo.pop_back();
      const ExprNode& n = pool_.node(id);
      if (auto* a = n.get_if<AddNode>()) {
        for (ExprId c : a->terms) edge(c);
      } else if (auto* m = n.get_if<MulNode>()) {
        for (ExprId c : m->factors) edge(c);
      } else if (auto* p = n.get_if<PowNode>()) {
        edge(p->base);
      }
    }
  }

  // The map of operand `id`: computed now (a leaf), taken from the results,
  // or absent when its frame has just been pushed.
  std::optional<CoeffMap<C>> operand(ExprId id) {
    const ExprNode& n = pool_.node(id);
    if (!is_composite(n.kind())) return leaf(id, n);
    auto it = results_.find(id);
    if (it == results_.end()) {
      stack_.push_back(Frame{id, 0, {}, false});
      return std::nullopt;
    }
    if (--uses_[id] == 0) {
      CoeffMap<C> taken = std::move(it->second);
      results_.erase(it);
      return taken;
    }
    return it->second;
  }

  // Advances one frame; true when its map is complete in f.acc.
  bool step(Frame& f, const ExprNode& n) {
    const ExprId id = f.id;
    if (auto* p = n.get_if<PowNode>()) {
      // The exponent is judged before the base is looked at.
      uint32_t e = pow_exponent(pool_, p->exponent);
      auto base = operand(p->base);
      if (!base) return false;
      Frame& g = top_for(id);
      g.acc = pow_map<C>(*base, e);
      return true;
    }
    const std::vector<ExprId>& ops =
        n.kind() == NodeKind::Add ? n.as<AddNode>().terms : n.as<MulNode>().factors;
    const bool is_mul = n.kind() == NodeKind::Mul;
    if (!f.started) {
      f.started = true;
      if (is_mul) f.acc = CoeffMap<C>{{0u, C::one()}};
    }
    while (true) {
      Frame& g = top_for(id);
      if (g.next == ops.size()) return true;
      auto m = operand(ops[g.next]);
      if (!m) return false;
      Frame& h = top_for(id);  // operand() may have grown the stack
      ++h.next;
      if (is_mul) {
        h.acc = is_one(h.acc) ? std::move(*m) : mul_map<C>(h.acc, *m);
      } else {
        add_map<C>(h.acc, std::move(*m));
      }
    }
  }

  // The frame of `id`; it is the top of the stack whenever step() works on it.
  Frame& top_for(ExprId id) {
    Frame& f = stack_.back();
    if (f.id != id) contract_fail("UniPoly conversion: frame stack out of order");
    return f;
  }

  static bool is_one(const CoeffMap<C>& m) {
    if (m.size() != 1 || m.begin()->first != 0) return false;
    return m.begin()->second == C::one();
  }

  const ExprPool& pool_;
  ExprId var_;
  std::vector<Frame> stack_;
  std::unordered_map<ExprId, CoeffMap<C>> results_;
  std::unordered_map<ExprId, uint32_t> uses_;
};

FlintPoly build_poly(const CoeffMap<IntegerCoeffs>& map) {
  FlintPoly p;
  if (!map.empty()) fmpz_poly_fit_length(p.get_mutable(), static_cast<slong>(map.rbegin()->first) + 1);
  for (const auto& [e, c] : map) p.set_coeff(e, fmpz_from_integer(c));
  return p;
}

}  // namespace

UniPoly UniPoly::from_symbolic(ExprId expr, ExprId var, const ExprPool& pool) {
  Converter<IntegerCoeffs> conv(pool, var);
  return UniPoly(build_poly(conv.run(expr)), var);
}

UniPoly UniPoly::from_symbolic_rational(ExprId expr, ExprId var, const ExprPool& pool) {
  try {
    return from_symbolic(expr, var, pool);
  } catch (const ConversionError& e) {
    if (e.kind() != ConversionErrorKind::NonIntegerCoefficient) throw;
  }
  Converter<RationalCoeffs> conv(pool, var);
  CoeffMap<RationalCoeffs> rational = conv.run(expr);
  BigInt l(int64_t{1});
  for (const auto& [e, c] : rational) mpz_lcm(l.get_mutable(), l.get(), mpq_denref(c.get()));
  CoeffMap<IntegerCoeffs> scaled;
  for (const auto& [e, c] : rational) {
    BigInt q;
    mpz_divexact(q.get_mutable(), l.get(), mpq_denref(c.get()));
    mpz_mul(q.get_mutable(), q.get(), mpq_numref(c.get()));
    if (!q.is_zero()) scaled.emplace_hint(scaled.end(), e, std::move(q));
  }
  return UniPoly(build_poly(scaled), var);
}

ExprId UniPoly::to_expr(ExprPool& pool) const {
  std::vector<ExprId> terms;
  for (uint64_t k = 0; k < poly_.length(); ++k) {
    FlintInteger fc = poly_.coeff(k);
    if (fc.is_zero()) continue;
    BigInt c = integer_from_fmpz(fc);
    const bool is_one = mpz_cmp_ui(c.get(), 1) == 0;
    ExprId coeff = pool.integer(std::move(c));
    if (k == 0) {
      terms.push_back(coeff);
      continue;
    }
    ExprId exponent = pool.integer(BigInt::from_u64(k));
    ExprId power = k == 1 ? var_ : pool.pow(var_, exponent);
    terms.push_back(is_one ? power : pool.mul({coeff, power}));
  }
  if (terms.empty()) return pool.integer(BigInt());
  if (terms.size() == 1) return terms[0];
  std::sort(terms.begin(), terms.end());
  return pool.intern(AddNode{std::move(terms)});
}

}  // namespace quorvane
