#include "core/risch/theta_terms.hpp"

#include <algorithm>
#include <utility>

#include <string>

#include "core/algebra/poly_walk.hpp"
#include "core/algebra/size_caps.hpp"
#include "core/base/contract.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"

namespace quorvane {

namespace {

// What a node is as a power of θ: θ itself (exponent 1), θ^n with n an
// Integer, or something else (θ to a non-integer power included).
struct ThetaPower {
  enum class Shape { NotPower, Power, TooLarge, TooSmall } shape = Shape::NotPower;
  int64_t exponent = 0;  // for Shape::Power
};

ThetaPower theta_power(const ExprPool& pool, ExprId id, ExprId theta) {
  if (id == theta) return {ThetaPower::Shape::Power, 1};
  const auto* pow = pool.node(id).get_if<PowNode>();
  if (pow == nullptr || pow->base != theta) return {};
  const auto* n = pool.node(pow->exponent).get_if<IntegerNode>();
  if (n == nullptr) return {};
  if (!n->value.fits_i64()) return {n->value.sign() > 0 ? ThetaPower::Shape::TooLarge : ThetaPower::Shape::TooSmall};
  return {ThetaPower::Shape::Power, n->value.to_i64()};
}

// A product split into its total power of θ and its other factors. The sum
// of at most 2^32 exponents of 64 bits cannot overflow 128 bits.
struct ThetaProduct {
  __int128 k = 0;
  std::vector<ExprId> cofactors;
  bool out_of_range = false;  // some θ^n with n outside the 64-bit range
  bool too_large = false;     // ... and that n positive
};

ThetaProduct split_theta_product(const ExprPool& pool, const MulNode& mul, ExprId theta) {
  ThetaProduct p;
  for (ExprId f : mul.factors) {
    const ThetaPower power = theta_power(pool, f, theta);
    switch (power.shape) {
      case ThetaPower::Shape::Power:
        p.k += power.exponent;
        break;
      case ThetaPower::Shape::NotPower:
        p.cofactors.push_back(f);
        break;
      case ThetaPower::Shape::TooLarge:
        p.too_large = true;
        [[fallthrough]];
      case ThetaPower::Shape::TooSmall:
        p.out_of_range = true;
        break;
    }
  }
  return p;
}

bool fits_i64(__int128 k) { return k >= INT64_MIN && k <= INT64_MAX; }

// Refuses a power of θ past the dense degree cap before a slot is grown to it.
void check_theta_slot(__int128 k) {
  check_field_poly_degree(k > static_cast<__int128>(UINT64_MAX) ? UINT64_MAX : static_cast<uint64_t>(k));
}

// One term's share of a decomposition: coefficient c at slot k.
struct SlotTerm {
  uint64_t slot;
  ExprId coefficient;
};

class Decomposer {
 public:
  Decomposer(ExprPool& pool, ExprId theta, ExprId m)
      : pool_(pool), theta_(theta), m_(m), m_is_one_(is_one(pool, m)), depends_(pool, theta) {}

  // A sum that depends on θ is taken apart term by term; every other node is
  // one term.
  bool is_split_sum(ExprId id) {
    return pool_.kind(id) == NodeKind::Add && id != theta_ && depends_.depends(id);
  }

  // The term's slot and coefficient (times m); absent when it is not c·θ^k
  // with k ≥ 0 and c free of θ.
  std::optional<SlotTerm> term(ExprId id) {
    if (id == theta_) return SlotTerm{1, m_};
    if (depends_.free_of(id)) return SlotTerm{0, m_is_one_ ? id : pool_.mul({m_, id})};
    const ExprNode& node = pool_.node(id);
    if (const auto* mul = node.get_if<MulNode>()) {
      ThetaProduct p = split_theta_product(pool_, *mul, theta_);
      if (p.too_large) check_theta_slot(static_cast<__int128>(UINT64_MAX));
      if (p.out_of_range || p.k < 0) return std::nullopt;
      // A coefficient that still holds θ (θ·sin θ, θ^(1/2)·θ) would make the
      // "polynomial" depend on θ through its coefficients.
      for (ExprId c : p.cofactors) {
        if (depends_.depends(c)) return std::nullopt;
      }
      check_theta_slot(p.k);
      ExprId coefficient;
      if (p.cofactors.empty()) {
        coefficient = m_;
      } else if (m_is_one_) {
        coefficient = p.cofactors.size() == 1 ? p.cofactors[0] : pool_.mul(std::move(p.cofactors));
      } else {
        p.cofactors.push_back(m_);
        coefficient = pool_.mul(std::move(p.cofactors));
      }
      return SlotTerm{static_cast<uint64_t>(p.k), coefficient};
    }
    const ThetaPower power = theta_power(pool_, id, theta_);
    if (power.shape == ThetaPower::Shape::TooLarge) check_theta_slot(static_cast<__int128>(UINT64_MAX));
    if (power.shape != ThetaPower::Shape::Power || power.exponent < 0) return std::nullopt;
    check_theta_slot(power.exponent);
    return SlotTerm{static_cast<uint64_t>(power.exponent), m_};
  }

  ExprPool& pool() { return pool_; }

 private:
  ExprPool& pool_;
  ExprId theta_;
  ExprId m_;
  bool m_is_one_;
  Dependence depends_;
};

// The shares of a sum decomposed so far, or of one term (held in place, so a
// term costs no list of its own), and the fuel it needs: 1 + that of its
// deepest term, a term that is no sum needing 1.
struct SumShares {
  uint32_t depth = 0;
  std::vector<SlotTerm> shares;
  std::optional<SlotTerm> term;
};

// Folds shares of equal slots into one sum each, in their order.
std::vector<SlotTerm> fold_by_slot(ExprPool& pool, std::vector<SlotTerm> shares) {
  std::stable_sort(shares.begin(), shares.end(), [](const SlotTerm& a, const SlotTerm& b) { return a.slot < b.slot; });
  std::vector<SlotTerm> folded;
  for (const SlotTerm& s : shares) {
    if (!folded.empty() && folded.back().slot == s.slot) {
      folded.back().coefficient = pool.add_pair(folded.back().coefficient, s.coefficient);
    } else {
      folded.push_back(s);
    }
  }
  return folded;
}

[[noreturn]] void refuse_theta(const char* what) {
  throw_conversion_error(ConversionErrorKind::UnsupportedFunction, std::string("not a polynomial in theta: ") + what);
}

// The conversion walk's algebra (core/algebra/poly_walk.hpp) of the
// decomposition: only the sums that depend on θ are taken apart, every other
// node is one term c·θ^k, and a sum's value is one share per slot (a sum
// nested to more than `fuel` levels is refused).
class ThetaShares {
 public:
  using Value = SumShares;
  ThetaShares(Decomposer& d, uint32_t fuel) : d_(d), fuel_(fuel) {}

  bool is_leaf(ExprId id, const ExprNode&) const { return !d_.is_split_sum(id); }
  Value leaf(ExprId id, const ExprNode&) const {
    std::optional<SlotTerm> t = d_.term(id);
    if (!t) refuse_theta("a term");
    return {1, {}, *t};
  }
  Value zero() const { return {}; }
  Value one() const { unreachable(); }
  void add_into(Value& acc, Value&& term) const {
    acc.depth = std::max(acc.depth, term.depth + 1);
    if (term.term) {
      acc.shares.push_back(*term.term);
    } else {
      acc.shares.insert(acc.shares.end(), term.shares.begin(), term.shares.end());
    }
  }
  void finish_add(Value& acc) const {
    if (acc.depth > fuel_) refuse_theta("sums nested too deep");
    acc.shares = fold_by_slot(d_.pool(), std::move(acc.shares));
  }
  Value mul(const Value&, const Value&) const { unreachable(); }
  Value pow(const Value&, uint32_t) const { unreachable(); }

 private:
  // Products and powers are terms (is_leaf), never taken apart.
  [[noreturn]] static void unreachable() { contract_fail("theta decomposition: a product reached the walk"); }

  Decomposer& d_;
  uint32_t fuel_;
};

// The shares of m·e, or absent when e is no polynomial in θ within `fuel`:
// a sum's terms in stored order, the sums nested in it folded by slot.
std::optional<std::vector<SlotTerm>> decompose_shares(Decomposer& d, ExprId e, uint32_t fuel, Budget* budget) {
  if (fuel == 0) return std::nullopt;
  if (!d.is_split_sum(e)) {
    std::optional<SlotTerm> t = d.term(e);
    if (!t) return std::nullopt;
    return std::vector<SlotTerm>{*t};
  }
  ExprPool& pool = d.pool();
  const std::vector<ExprId>& terms = pool.node(e).as<AddNode>().terms;
  // Sums nested in e are decomposed once each, so a sum that occurs many
  // times (a repeated doubling) costs one visit.
  std::vector<ExprId> nested;
  for (ExprId t : terms) {
    if (d.is_split_sum(t)) nested.push_back(t);
  }
  ThetaShares algebra(d, fuel);
  std::optional<std::vector<SumShares>> inner = PolyWalk<ThetaShares>(pool, algebra, budget).try_run_all(nested);
  if (!inner) return std::nullopt;
  SumShares root;
  size_t next = 0;
  for (ExprId t : terms) {
    if (d.is_split_sum(t)) {
      algebra.add_into(root, std::move((*inner)[next++]));
      continue;
    }
    std::optional<SlotTerm> share = d.term(t);
    if (!share) return std::nullopt;
    algebra.add_into(root, {1, {}, *share});
  }
  if (root.depth > fuel) return std::nullopt;
  return std::move(root.shares);
}

// The conversion walk's algebra of a Laurent polynomial in θ: a node free of
// θ is one coefficient, θ the monomial θ^1, and sums, products and Integer
// powers are multiplied out.
class LaurentAlgebra {
 public:
  using Value = LaurentTerms;
  LaurentAlgebra(ExprPool& pool, ExprId theta, Dependence& depends)
      : pool_(pool), theta_(theta), depends_(depends), one_(pool.integer_i64(1)) {}

  bool is_leaf(ExprId id, const ExprNode&) const { return depends_.free_of(id); }
  Value leaf(ExprId id, const ExprNode&) const {
    if (id == theta_) return {{1, one_}};
    if (depends_.depends(id)) refuse_theta("the generator inside a function");
    if (is_zero(pool_, id)) return {};
    return {{0, id}};
  }
  int64_t exponent(ExprId e) const {
    const std::optional<int64_t> n = as_i64(pool_, e);
    if (!n) refuse_theta("a power that is not an Integer");
    return *n;
  }
  Value zero() const { return {}; }
  Value one() const { return {{0, one_}}; }
  void add_into(Value& acc, Value&& term) {
    for (auto& [k, c] : term) add_share(acc, k, c);
    check_size(acc);
  }
  void finish_add(Value&) {}
  Value mul(const Value& a, const Value& b) {
    Value out;
    for (const auto& [i, ca] : a) {
      for (const auto& [j, cb] : b) {
        const __int128 k = static_cast<__int128>(i) + j;
        if (k < INT64_MIN || k > INT64_MAX) refuse_theta("an exponent beyond 64 bits");
        ExprId c = is_one(pool_, ca) ? cb : is_one(pool_, cb) ? ca : pool_.mul({ca, cb});
        add_share(out, static_cast<int64_t>(k), c);
      }
      check_size(out);
    }
    return out;
  }
  Value pow(const Value& base, int64_t n) {
    if (n == 0) return one();
    if (base.size() == 1) {
      const auto& [k, c] = *base.begin();
      const __int128 kn = static_cast<__int128>(k) * n;
      if (kn < INT64_MIN || kn > INT64_MAX) refuse_theta("an exponent beyond 64 bits");
      return {{static_cast<int64_t>(kn), is_one(pool_, c) ? c : pool_.pow(c, pool_.integer_i64(n))}};
    }
    if (n < 0 || base.empty()) refuse_theta("a negative power of a sum in the generator");
    // Repeated products, each coefficient an unsimplified sum of products:
    // a power of a sum is multiplied out only up to a small exponent.
    if (n > static_cast<int64_t>(kMaxLaurentSumPower)) refuse_theta("a power of a sum above the cap");
    Value out = base;
    for (int64_t i = 1; i < n; ++i) out = mul(out, base);
    return out;
  }

 private:
  void add_share(Value& acc, int64_t k, ExprId c) {
    if (is_zero(pool_, c)) return;
    auto [it, fresh] = acc.emplace(k, c);
    if (!fresh) it->second = pool_.add_pair(it->second, c);
  }
  static void check_size(const Value& v) {
    if (v.size() > kMaxLaurentTerms) refuse_theta("more terms than the cap");
  }

  ExprPool& pool_;
  ExprId theta_;
  Dependence& depends_;
  ExprId one_;
};

// The conversion walk's algebra of the degree in var: a max-plus count, every
// node but a dependent sum or product a leaf.
class MonomialDegree {
 public:
  using Value = uint64_t;
  MonomialDegree(const ExprPool& pool, ExprId var, Dependence& depends)
      : pool_(pool), var_(var), depends_(depends) {}

  bool is_leaf(ExprId id, const ExprNode& n) const {
    return n.kind() == NodeKind::Pow || id == var_ || depends_.free_of(id);
  }
  Value leaf(ExprId id, const ExprNode& n) const {
    if (id == var_) return 1;
    if (depends_.free_of(id)) return 0;
    const auto* pow = n.get_if<PowNode>();
    if (pow == nullptr) refuse_theta("a dependent node of another kind");
    if (pow->base != var_) {
      if (depends_.free_of(pow->base)) return 0;
      refuse_theta("a power of a dependent base");
    }
    const auto* k = pool_.node(pow->exponent).get_if<IntegerNode>();
    if (k == nullptr || !k->value.fits_u64() || k->value.to_u64() > kMaxExponent) refuse_theta("an exponent");
    return k->value.to_u64();
  }
  Value zero() const { return 0; }
  Value one() const { return 0; }
  void add_into(Value& acc, Value&& term) const { acc = std::max(acc, term); }
  void finish_add(Value&) const {}
  Value mul(const Value& a, const Value& b) const {
    if (a + b > kMaxExponent) refuse_theta("a degree past 2^32 - 1");
    return a + b;
  }
  Value pow(const Value&, uint32_t) const { contract_fail("monomial degree: a power reached the walk"); }

 private:
  const ExprPool& pool_;
  ExprId var_;
  Dependence& depends_;
};

}  // namespace

std::optional<LaurentTerms> laurent_in_theta(ExprPool& pool, ExprId e, ExprId theta, Budget* budget) {
  Dependence depends(pool, theta);
  LaurentAlgebra algebra(pool, theta, depends);
  return PolyWalk<LaurentAlgebra>(pool, algebra, budget).try_run(e);
}

bool is_one(const ExprPool& pool, ExprId id) {
  const auto* n = pool.node(id).get_if<IntegerNode>();
  return n != nullptr && n->value == 1;
}

ExprId mul_unless_one(ExprPool& pool, ExprId a, ExprId b) {
  if (is_one(pool, a)) {
    (void)pool.node(b);
    return b;
  }
  return pool.mul({a, b});
}

std::optional<ThetaTerm> theta_monomial(ExprPool& pool, ExprId term, ExprId theta) {
  (void)pool.node(theta);
  const ThetaPower power = theta_power(pool, term, theta);
  if (power.shape == ThetaPower::Shape::Power) return ThetaTerm{pool.integer_i64(1), power.exponent};
  const auto* mul = pool.node(term).get_if<MulNode>();
  if (mul == nullptr) return std::nullopt;
  ThetaProduct p = split_theta_product(pool, *mul, theta);
  if (p.out_of_range || p.k == 0 || !fits_i64(p.k)) return std::nullopt;
  ExprId coefficient;
  if (p.cofactors.empty()) {
    coefficient = pool.integer_i64(1);
  } else if (p.cofactors.size() == 1) {
    coefficient = p.cofactors[0];
  } else {
    coefficient = pool.mul(std::move(p.cofactors));
  }
  return ThetaTerm{coefficient, static_cast<int64_t>(p.k)};
}

ExpTermSplit split_exp_terms(ExprPool& pool, ExprId e, ExprId theta) {
  const ExprId zero = pool.integer_i64(0);
  const auto* sum = pool.node(e).get_if<AddNode>();
  if (sum == nullptr) {
    if (std::optional<ThetaTerm> t = theta_monomial(pool, e, theta)) return ExpTermSplit{zero, {*t}};
    return ExpTermSplit{e, {}};
  }
  ExpTermSplit split{zero, {}};
  std::vector<ExprId> rest;
  for (ExprId t : sum->terms) {
    if (std::optional<ThetaTerm> m = theta_monomial(pool, t, theta)) {
      split.terms.push_back(*m);
    } else {
      rest.push_back(t);
    }
  }
  if (rest.size() == 1) {
    split.remainder = rest[0];
  } else if (rest.size() > 1) {
    split.remainder = pool.add(std::move(rest));
  }
  return split;
}

bool decompose_in_theta(ExprPool& pool, ExprId e, ExprId theta, std::vector<ExprId>& coefficients, ExprId m,
                        uint32_t fuel, Budget* budget) {
  (void)pool.node(e);
  (void)pool.node(theta);
  (void)pool.node(m);
  if (fuel == 0) return false;
  Decomposer d(pool, theta, m);
  std::optional<std::vector<SlotTerm>> shares = decompose_shares(d, e, fuel, budget);
  if (!shares) return false;
  const ExprId zero = pool.integer_i64(0);
  if (coefficients.empty()) coefficients.push_back(zero);
  for (const SlotTerm& s : *shares) {
    if (coefficients.size() <= s.slot) coefficients.resize(s.slot + 1, zero);
    coefficients[s.slot] = pool.add_pair(coefficients[s.slot], s.coefficient);
  }
  return true;
}

std::optional<std::vector<ExprId>> poly_in_theta(ExprPool& pool, ExprId e, ExprId theta, Budget* budget) {
  std::vector<ExprId> coefficients{pool.integer_i64(0)};
  if (!decompose_in_theta(pool, e, theta, coefficients, pool.integer_i64(1), 20, budget)) return std::nullopt;
  return coefficients;
}

std::optional<uint32_t> monomial_degree(const ExprPool& pool, ExprId e, ExprId var, Budget* budget) {
  (void)pool.node(var);
  Dependence depends(pool, var);
  MonomialDegree algebra(pool, var, depends);
  std::optional<uint64_t> degree = PolyWalk<MonomialDegree>(pool, algebra, budget).try_run(e);
  if (!degree) return std::nullopt;
  return static_cast<uint32_t>(*degree);
}

}  // namespace quorvane
