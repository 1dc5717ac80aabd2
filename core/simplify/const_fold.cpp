#include "core/simplify/const_fold.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/base/budget.hpp"
#include "core/kernel/id_map.hpp"
#include "core/kernel/queries.hpp"

namespace quorvane {

namespace {

// The exact value of an Integer or Rational node.
std::optional<BigRat> exact_value(const ExprPool& pool, ExprId id) {
  const ExprNode& n = pool.node(id);
  if (n.kind() == NodeKind::Integer) return BigRat(n.as<IntegerNode>().value);
  if (n.kind() == NodeKind::Rational) return n.as<RationalNode>().value;
  return std::nullopt;
}

bool is_exact(const ExprPool& pool, ExprId id) {
  NodeKind k = pool.kind(id);
  return k == NodeKind::Integer || k == NodeKind::Rational;
}

// The sum (or product) of the Integer operands when none is a Rational and
// every partial result fits in a word: the common case, without GMP.
std::optional<int64_t> word_fold(const ExprPool& pool, const std::vector<ExprId>& ids, bool product) {
  int64_t acc = product ? 1 : 0;
  for (ExprId id : ids) {
    const NodeKind k = pool.kind(id);
    if (k == NodeKind::Rational) return std::nullopt;
    if (k != NodeKind::Integer) continue;
    const std::optional<int64_t> v = as_i64(pool, id);
    if (!v) return std::nullopt;
    if (product ? __builtin_mul_overflow(acc, *v, &acc) : __builtin_add_overflow(acc, *v, &acc)) return std::nullopt;
  }
  return acc;
}

// The exact numbers of a sum or product folded to one value.
struct Folded {
  std::optional<int64_t> word;  // the value, when word_fold found it
  BigRat exact;                 // otherwise
  bool is_zero() const { return word ? *word == 0 : exact.is_zero(); }
  bool is_one() const { return word ? *word == 1 : exact == 1; }
  ExprId intern(ExprPool& pool) const { return word ? pool.integer_i64(*word) : rational_to_expr(pool, exact); }
};

// The operands that are not exact numbers, and the numbers folded.
Folded fold_numbers(const ExprPool& pool, const std::vector<ExprId>& ids, bool product, std::vector<ExprId>& rest) {
  Folded f{word_fold(pool, ids, product), BigRat()};
  rest.reserve(ids.size());
  if (!f.word && product) f.exact = BigRat::from_i64(1);
  for (ExprId t : ids) {
    if (!is_exact(pool, t)) {
      rest.push_back(t);
    } else if (!f.word) {
      const BigRat v = *exact_value(pool, t);
      // Each operation on fractions of millions of bits is a gcd of seconds:
      // Ctrl-C is heard between two of them (the call's budget polls).
      poll_if_large(nullptr, f.exact.numerator_bits() + f.exact.denominator_bits() + v.numerator_bits() +
                                 v.denominator_bits());
      if (product) {
        f.exact *= v;
      } else {
        f.exact += v;
      }
    }
  }
  return f;
}

std::optional<RuleFiring> fold_sum(const char* rule, ExprId expr, ExprPool& pool, const std::vector<ExprId>& terms) {
  size_t numbers = 0;
  for (ExprId t : terms) numbers += is_exact(pool, t) ? 1 : 0;
  if (numbers < 2) return std::nullopt;
  std::vector<ExprId> rest;
  const Folded sum = fold_numbers(pool, terms, false, rest);
  ExprId out;
  if (rest.empty()) {
    out = sum.intern(pool);
  } else if (!sum.is_zero()) {
    rest.insert(rest.begin(), sum.intern(pool));
    out = pool.add(std::move(rest));
  } else {
    out = rest.size() == 1 ? rest[0] : pool.add(std::move(rest));
  }
  if (out == expr) return std::nullopt;
  return make_firing(rule, expr, out);
}

std::optional<RuleFiring> fold_product(const char* rule, ExprId expr, ExprPool& pool,
                                       const std::vector<ExprId>& factors) {
  size_t numbers = 0;
  for (ExprId f : factors) numbers += is_exact(pool, f) ? 1 : 0;
  if (numbers < 2) return std::nullopt;
  std::vector<ExprId> rest;
  const Folded product = fold_numbers(pool, factors, true, rest);
  const bool is_one = product.is_one();
  ExprId out;
  // 0·inf is NaN: the zero is folded but does not absorb the rest.
  const bool keeps_rest = product.is_zero() && std::any_of(rest.begin(), rest.end(), [&](ExprId f) {
    return holds_non_finite_float(pool, f);
  });
  if (product.is_zero() && !keeps_rest) {
    out = pool.integer_i64(0);
  } else if (rest.empty()) {
    out = product.intern(pool);
  } else if (!is_one) {
    rest.insert(rest.begin(), product.intern(pool));  // also a kept zero
    out = pool.mul(std::move(rest));
  } else {
    out = rest.size() == 1 ? rest[0] : pool.mul(std::move(rest));
  }
  if (out == expr) return std::nullopt;
  return make_firing(rule, expr, out);
}

std::optional<RuleFiring> fold_power(const char* rule, ExprId expr, ExprPool& pool, const PowNode& p) {
  const ExprNode& bn = pool.node(p.base);
  const ExprNode& en = pool.node(p.exponent);
  if (bn.kind() != NodeKind::Integer || en.kind() != NodeKind::Integer) return std::nullopt;
  const BigInt& b = bn.as<IntegerNode>().value;
  const BigInt& e = en.as<IntegerNode>().value;
  ExprId out;
  if (b == 1) {
    out = pool.integer_i64(1);
  } else if (b == -1) {
    out = pool.integer_i64(e.is_even() ? 1 : -1);
  } else if (e.is_zero()) {
    out = pool.integer_i64(1);
  } else if (e.sign() < 0 || !e.fits_u64() || e.to_u64() > 4294967295UL) {
    return std::nullopt;
  } else if (b.is_zero()) {
    out = pool.integer_i64(0);
  } else {
    const uint64_t k = e.to_u64();
    // Bit length of |b|^k is at most bits(|b|) * k; refuse before allocating.
    if (static_cast<unsigned __int128>(b.bit_length()) * k > kMaxFoldedPowerBits) return std::nullopt;
    out = pool.integer(BigInt::pow(b, k));
  }
  if (out == expr) return std::nullopt;
  return make_firing(rule, expr, out);
}

// The base of a factor as collect_mul_factors reads it, and whether its
// Integer exponent is zero.
ExprId factor_base(const ExprPool& pool, ExprId f, bool& zero_exponent) {
  const ExprNode& fn = pool.node(f);
  zero_exponent = false;
  if (fn.kind() == NodeKind::Pow && is_integer_node(pool, fn.as<PowNode>().exponent)) {
    zero_exponent = is_integer_value(pool, fn.as<PowNode>().exponent, 0);
    return fn.as<PowNode>().base;
  }
  return f;
}

// Whether collect_mul_factors fires: a repeated base (adjacent ones only
// when a factor is non-commutative) or a zero exponent. Decided without
// allocating for short products, by sorting the bases for long ones.
bool mul_factors_collectable(const ExprPool& pool, ExprId expr, const std::vector<ExprId>& factors) {
  constexpr size_t kShort = 16;
  const bool commutative = pool.is_commutative(expr);
  if (factors.size() > kShort) {
    std::vector<ExprId> bases(factors.size());
    for (size_t i = 0; i < factors.size(); ++i) {
      bool zero = false;
      bases[i] = factor_base(pool, factors[i], zero);
      if (zero || (!commutative && i > 0 && bases[i - 1] == bases[i])) return true;
    }
    if (!commutative) return false;
    std::sort(bases.begin(), bases.end());
    return std::adjacent_find(bases.begin(), bases.end()) != bases.end();
  }
  ExprId bases[kShort];
  for (size_t i = 0; i < factors.size(); ++i) {
    bool zero = false;
    bases[i] = factor_base(pool, factors[i], zero);
    if (zero) return true;
    if (commutative) {
      for (size_t j = 0; j < i; ++j) {
        if (bases[j] == bases[i]) return true;
      }
    } else if (i > 0 && bases[i - 1] == bases[i]) {
      return true;
    }
  }
  return false;
}

}  // namespace

ExprId make_pow(const BigInt& exponent, ExprId base, ExprPool& pool) {
  if (exponent == 1) return base;
  return pool.pow(base, pool.integer(exponent));
}

std::optional<RuleFiring> ConstFoldRule::apply(ExprId expr, ExprPool& pool) const {
  const ExprNode& n = pool.node(expr);
  switch (n.kind()) {
    case NodeKind::Add: return fold_sum(name(), expr, pool, n.as<AddNode>().terms);
    case NodeKind::Mul: return fold_product(name(), expr, pool, n.as<MulNode>().factors);
    case NodeKind::Pow: return fold_power(name(), expr, pool, n.as<PowNode>());
    case NodeKind::Rational: {
      // The builder keeps 4/2 as a Rational; every rule that looks for an
      // Integer (0·x, 2x − 2x) must see the Integer it is.
      const BigRat& q = n.as<RationalNode>().value;
      if (!q.is_integer()) return std::nullopt;
      return make_firing(name(), expr, pool.integer(q.numerator()));
    }
    default: return std::nullopt;
  }
}

namespace {

// An integer coefficient or exponent held in a word while it fits, in a
// BigInt past that: collecting like terms and like bases sums small
// integers, and a GMP integer per operand costs an allocation.
class Coefficient {
 public:
  explicit Coefficient(int64_t word) : word_(word) {}
  void multiply(const BigInt& v) {
    int64_t product = 0;
    if (!big_ && v.fits_i64() && !__builtin_mul_overflow(word_, v.to_i64(), &product)) {
      word_ = product;
      return;
    }
    widen();
    *big_ *= v;
  }
  void add(const Coefficient& c) {
    int64_t sum = 0;
    if (!big_ && !c.big_ && !__builtin_add_overflow(word_, c.word_, &sum)) {
      word_ = sum;
      return;
    }
    widen();
    *big_ += c.value();
  }
  bool is(int64_t v) const { return big_ ? *big_ == v : word_ == v; }
  BigInt value() const { return big_ ? *big_ : BigInt(word_); }
  ExprId intern(ExprPool& pool) const { return big_ ? pool.integer(*big_) : pool.integer_i64(word_); }

 private:
  void widen() {
    if (!big_) big_.emplace(word_);
  }
  int64_t word_;  // the value while big_ is empty (an overflow leaves it as it was)
  std::optional<BigInt> big_;
};

std::pair<Coefficient, ExprId> split_coefficient(ExprId id, ExprPool& pool) {
  const ExprNode& n = pool.node(id);
  if (n.kind() == NodeKind::Integer) {
    Coefficient c(1);
    c.multiply(n.as<IntegerNode>().value);
    return {std::move(c), pool.integer_i64(1)};
  }
  if (n.kind() != NodeKind::Mul) return {Coefficient(1), id};
  const auto& factors = n.as<MulNode>().factors;
  const size_t integers = static_cast<size_t>(
      std::count_if(factors.begin(), factors.end(), [&](ExprId f) { return pool.kind(f) == NodeKind::Integer; }));
  if (integers == 0) return {Coefficient(1), id};
  Coefficient coefficient(1);
  std::vector<ExprId> rest;
  rest.reserve(factors.size() - integers);
  for (ExprId f : factors) {
    const ExprNode& fn = pool.node(f);
    if (fn.kind() == NodeKind::Integer) {
      coefficient.multiply(fn.as<IntegerNode>().value);
    } else {
      rest.push_back(f);
    }
  }
  if (rest.size() == factors.size()) return {std::move(coefficient), id};
  if (rest.empty()) return {std::move(coefficient), pool.integer_i64(1)};
  if (rest.size() == 1) return {std::move(coefficient), rest[0]};
  return {std::move(coefficient), pool.mul(std::move(rest))};
}

}  // namespace

std::pair<BigInt, ExprId> split_integer_coefficient(ExprId id, ExprPool& pool) {
  auto [c, rest] = split_coefficient(id, pool);
  return {c.value(), rest};
}

std::optional<RuleFiring> CollectAddTermsRule::apply(ExprId expr, ExprPool& pool) const {
  const ExprNode& n = pool.node(expr);
  if (n.kind() != NodeKind::Add) return std::nullopt;
  const auto& terms = n.as<AddNode>().terms;
  if (terms.size() < 2) return std::nullopt;
  // Every rest is interned, also when nothing fires: the ids rests take order
  // the sums and products built later, so a cheaper test that interned
  // nothing would change the printed forms of results.
  IdMap<uint32_t> slot;  // rest id -> position in first-appearance order
  std::vector<std::pair<ExprId, Coefficient>> sums;
  slot.reserve(terms.size());
  sums.reserve(terms.size());
  for (ExprId t : terms) {
    auto [c, rest] = split_coefficient(t, pool);
    auto [at, inserted] = slot.try_emplace(rest, static_cast<uint32_t>(sums.size()));
    if (inserted) {
      sums.emplace_back(rest, std::move(c));
    } else {
      sums[*at].second.add(c);
    }
  }
  bool any_zero = false;
  for (const auto& s : sums) any_zero = any_zero || s.second.is(0);
  if (!any_zero && sums.size() == terms.size()) return std::nullopt;
  if (holds_non_finite_float(pool, expr)) return std::nullopt;
  const ExprId one = pool.integer_i64(1);
  std::vector<ExprId> out;
  for (auto& [rest, c] : sums) {
    if (c.is(0)) continue;
    if (rest == one) {
      out.push_back(c.intern(pool));
    } else if (c.is(1)) {
      out.push_back(rest);
    } else {
      out.push_back(pool.mul({c.intern(pool), rest}));
    }
  }
  ExprId result = out.empty() ? pool.integer_i64(0) : out.size() == 1 ? out[0] : pool.add(std::move(out));
  if (result == expr) return std::nullopt;
  return make_firing(name(), expr, result);
}

std::optional<RuleFiring> CollectMulFactorsRule::apply(ExprId expr, ExprPool& pool) const {
  const ExprNode& n = pool.node(expr);
  if (n.kind() != NodeKind::Mul) return std::nullopt;
  const auto& factors = n.as<MulNode>().factors;
  if (factors.size() < 2) return std::nullopt;
  if (!mul_factors_collectable(pool, expr, factors)) return std::nullopt;
  // One entry per base in first-appearance order. An entry that no other
  // factor joined keeps its factor and reads the exponent from the pool; a
  // joined one sums its exponents.
  struct Collected {
    ExprId base;
    ExprId factor;            // the lone factor, while no other joined
    const BigInt* exponent;   // its Integer exponent; null for a plain factor (1)
    std::optional<Coefficient> sum;  // set once another factor joined
  };
  auto exponent_of = [](const Collected& c) {
    Coefficient e(1);
    if (c.exponent != nullptr) e.multiply(*c.exponent);
    return e;
  };
  std::vector<Collected> merged;
  merged.reserve(factors.size());
  bool fires = false;
  const bool commutative = pool.is_commutative(expr);
  IdMap<uint32_t> slot;  // base -> entry, for long commutative products
  constexpr size_t kScan = 16;
  for (ExprId f : factors) {
    const ExprNode& fn = pool.node(f);
    Collected c{f, f, nullptr, std::nullopt};
    if (fn.kind() == NodeKind::Pow && is_integer_node(pool, fn.as<PowNode>().exponent)) {
      c.base = fn.as<PowNode>().base;
      c.exponent = &pool.node(fn.as<PowNode>().exponent).as<IntegerNode>().value;
    }
    Collected* into = nullptr;
    if (!commutative) {
      if (!merged.empty() && merged.back().base == c.base) into = &merged.back();
    } else if (factors.size() <= kScan) {
      for (Collected& m : merged) {
        if (m.base == c.base) into = &m;
      }
    } else {
      auto [at, inserted] = slot.try_emplace(c.base, static_cast<uint32_t>(merged.size()));
      if (!inserted) into = &merged[*at];
    }
    if (into == nullptr) {
      merged.push_back(std::move(c));
      continue;
    }
    if (!into->sum) into->sum = exponent_of(*into);
    into->sum->add(exponent_of(c));
    fires = true;
  }
  auto exponent_is = [](const Collected& c, int64_t v) {
    if (c.sum) return c.sum->is(v);
    return c.exponent == nullptr ? v == 1 : *c.exponent == v;
  };
  std::vector<SideCondition> conditions;
  for (const Collected& c : merged) {
    if (exponent_is(c, 0)) {
      fires = true;
      conditions.push_back(SideCondition::nonzero(c.base));
    }
  }
  if (!fires || holds_non_finite_float(pool, expr)) return std::nullopt;
  std::vector<ExprId> out;
  out.reserve(merged.size());
  for (const Collected& c : merged) {
    if (exponent_is(c, 0)) continue;
    if (exponent_is(c, 1)) {
      out.push_back(c.base);
    } else if (!c.sum) {
      out.push_back(c.factor);  // base^e as it stands: the node pow(base, e) would find
    } else {
      out.push_back(pool.pow(c.base, c.sum->intern(pool)));
    }
  }
  ExprId result = out.empty() ? pool.integer_i64(1) : out.size() == 1 ? out[0] : pool.mul(std::move(out));
  if (result == expr) return std::nullopt;
  return make_firing(name(), expr, result, std::move(conditions));
}

}  // namespace quorvane
