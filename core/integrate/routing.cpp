#include "core/integrate/routing.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <unordered_map>

#include "core/algebra/size_caps.hpp"
#include "core/base/contract.hpp"
#include "core/integrate/predicates.hpp"
#include "core/integrate/radical_reader.hpp"
#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/walk.hpp"

namespace quorvane {

namespace {

// The Mul rule of needs_exp_case on one product's factors; radical_of_var
// answers has_radical_of_var of a factor, degree_of monomial_degree of a
// factor or an argument (core/risch/theta_terms.hpp).
template <class RadicalOfVar, class DegreeOf>
bool product_needs_exp_case(const ExprPool& pool, const MulNode& m, Dependence& on_x,
                            RadicalOfVar&& radical_of_var, DegreeOf&& degree_of) {
  bool exp_linear = false;
  bool exp_nonlinear = false;
  for (ExprId f : m.factors) {
    // A power of an exponential (exp(x)^2): no rule takes it.
    if (const auto* p = pool.node(f).get_if<PowNode>()) {
      const std::optional<ExprId> inner = unary_call_arg(pool, p->base, FunctionHead::Exp);
      if (inner && on_x.depends(*inner)) return true;
    }
    const std::optional<ExprId> eta = unary_call_arg(pool, f, FunctionHead::Exp);
    if (!eta || on_x.free_of(*eta)) continue;
    const std::optional<uint32_t> d = degree_of(*eta);
    // Two exponentials in one product (exp(x)·exp(x/2)): no rule takes it.
    if (d && *d < 2 && exp_linear) return true;
    (d && *d < 2 ? exp_linear : exp_nonlinear) = true;
  }
  if (exp_nonlinear) return true;
  if (!exp_linear) return false;
  // The other factors matter only beside exp(a·x + b).
  uint32_t max_degree = 0;
  bool negative_power = false;
  bool radical = false;
  bool linear_not_x = false;
  for (ExprId f : m.factors) {
    if (unary_call_arg(pool, f, FunctionHead::Exp)) continue;
    if (const std::optional<uint32_t> d = degree_of(f)) {
      max_degree = std::max(max_degree, *d);
      // The rules take exp(x) times x itself only: x + c is the Risch
      // driver's, whatever the constant (sqrt(2) included).
      linear_not_x = linear_not_x || (*d == 1 && f != on_x.variable());
    } else if (const auto* p = pool.node(f).get_if<PowNode>()) {
      const std::optional<int64_t> k = integer_exponent(pool, p->exponent);
      if (k && *k < 0 && on_x.depends(p->base)) negative_power = true;
    } else if (pool.kind(f) == NodeKind::Mul && on_x.depends(f)) {
      // A nested product (the parser's (x − 1)/x²) that is no monomial: the
      // rules take none.
      negative_power = true;
    }
    radical = radical || radical_of_var(f);
  }
  return max_degree >= 2 || negative_power || radical || linear_not_x;
}


constexpr uint64_t kSaturated = uint64_t(1) << 62;

// The facts of one node, each by the rule of the test it serves (which
// children that test enters).
struct NodeFacts {
  enum : uint16_t {
    kExpCase = 1,
    kLogCase = 2,
    kRadicalOfVar = 4,
    kVariableRadical = 8,
    kCbrtOfVar = 16,
    kGenerator = 32,  // an exp or log of a dependent argument, where tower_levels looks
  };
  uint16_t bits = 0;
  // The degree in x as written (x^a·x^b counts a + b, nothing cancelled),
  // and the largest such degree of a radicand at or below the node; both
  // saturate at kSaturated.
  uint64_t degree = 0;
  uint64_t radicand_degree = 0;
  uint32_t tower_depth = 0;
  uint32_t nesting_depth = 0;
  // monomial_degree of the node (core/risch/theta_terms.hpp), kept per node
  // so that no test walks a subtree again: kNoDegree when it has none.
  static constexpr uint64_t kNoDegree = ~uint64_t(0);
  uint64_t monomial_degree = kNoDegree;
  // The radicals over a generator, as find_tower_radical meets them: none,
  // one (radical), or several distinct.
  uint8_t radicals = 0;
  TowerRadical radical{0, 0};

  bool has(uint16_t b) const { return (bits & b) != 0; }
  void add_radical(const TowerRadical& r) {
    if (radicals == 0) {
      radicals = 1;
      radical = r;
    } else if (radicals == 1 && !(radical == r)) {
      radicals = 2;
    }
  }
  void add_radicals(const NodeFacts& o) {
    if (o.radicals == 2) radicals = 2;
    if (o.radicals == 1) add_radical(o.radical);
  }
};

// The children a test may enter: the terms, factors, base and exponent, and
// call arguments; other kinds are leaves of every test.
std::span<const ExprId> routing_children(const ExprNode& n, std::array<ExprId, 2>& pair) {
  if (const auto* a = n.get_if<AddNode>()) return a->terms;
  if (const auto* m = n.get_if<MulNode>()) return m->factors;
  if (const auto* p = n.get_if<PowNode>()) {
    pair = {p->base, p->exponent};
    return pair;
  }
  if (const auto* f = n.get_if<FuncNode>()) return f->args;
  return {};
}

class Classifier {
 public:
  using Result = NodeFacts;
  struct Frame {
    ExprId id;
    std::array<ExprId, 2> pair;
    std::span<const ExprId> children;
    size_t next;
  };

  Classifier(const ExprPool& pool, ExprId x, std::unordered_map<ExprId, NodeFacts>& facts, Budget* budget)
      : pool_(pool), x_(x), facts_(facts), on_x_(pool, x, budget) {}

  bool depends(ExprId id) { return on_x_.depends(id); }

  WalkStep<NodeFacts> enter(Frame& f, WalkKey key) {
    f.id = key.id;
    f.children = routing_children(pool_.node(key.id), f.pair);
    f.next = 0;
    return advance(f);
  }
  WalkStep<NodeFacts> resume(Frame& f, NodeFacts&) { return advance(f); }

 private:
  WalkStep<NodeFacts> advance(Frame& f) {
    if (f.next < f.children.size()) return WalkStep<NodeFacts>::visit(f.children[f.next++]);
    return WalkStep<NodeFacts>::finish(facts_of(f.id, f.children));
  }

  const NodeFacts& of(ExprId id) const { return facts_.at(id); }
  bool any(std::span<const ExprId> ids, uint16_t bit) const {
    return std::any_of(ids.begin(), ids.end(), [&](ExprId c) { return of(c).has(bit); });
  }
  bool is_log_call(ExprId id) {
    const std::optional<ExprId> u = unary_call_arg(pool_, id, FunctionHead::Log);
    return u && depends(*u);
  }
  // A radicand over a generator: it depends on x and holds an exp or log of
  // an argument in x.
  bool over_generator(ExprId id) { return depends(id) && of(id).has(NodeFacts::kGenerator); }
  static uint64_t saturating_mul(uint64_t a, const BigInt& k) {
    if (a == 0 || k.sign() == 0) return 0;
    BigInt p(a);
    p *= k;
    if (p.sign() < 0) p = -p;
    return p.fits_i64() && p.to_i64() < int64_t(kSaturated) ? uint64_t(p.to_i64()) : kSaturated;
  }

  // Degrees as written: sums the largest, products the total, powers the
  // multiple (a Rational power rounded up), calls their largest argument.
  void degrees_of(ExprId id, const ExprNode& n, std::span<const ExprId> kids, NodeFacts& out) {
    for (ExprId c : kids) out.radicand_degree = std::max(out.radicand_degree, of(c).radicand_degree);
    if (id == x_) {
      out.degree = 1;
      return;
    }
    switch (n.kind()) {
      case NodeKind::Mul:
        for (ExprId c : kids) out.degree = std::min(kSaturated, out.degree + of(c).degree);
        return;
      case NodeKind::Pow: {
        const auto& p = n.as<PowNode>();
        const uint64_t base = of(p.base).degree;
        const ExprNode& e = pool_.node(p.exponent);
        if (const auto* i = e.get_if<IntegerNode>()) {
          out.degree = saturating_mul(base, i->value);
        } else if (const auto* q = e.get_if<RationalNode>()) {
          BigInt numerator = q->value.numerator();
          if (numerator.sign() < 0) numerator = -numerator;
          const uint64_t whole = saturating_mul(base, numerator);
          const BigInt& d = q->value.denominator();
          out.degree = whole == kSaturated || !d.fits_i64() ? whole : (whole + uint64_t(d.to_i64()) - 1) / uint64_t(d.to_i64());
          out.radicand_degree = std::max(out.radicand_degree, base);
        } else {
          out.degree = base;
        }
        return;
      }
      case NodeKind::Add:
      case NodeKind::Func:
        for (ExprId c : kids) out.degree = std::max(out.degree, of(c).degree);
        if (kind_is_radical_call(id, n) && !kids.empty()) {
          out.radicand_degree = std::max(out.radicand_degree, of(kids[0]).degree);
        }
        return;
      default:
        return;
    }
  }
  bool kind_is_radical_call(ExprId id, const ExprNode& n) const {
    if (n.kind() != NodeKind::Func) return false;
    const std::optional<RadicalRead> r = read_radical(pool_, id);
    return r && r->call;
  }

  NodeFacts facts_of(ExprId id, std::span<const ExprId> kids) {
    const ExprNode& n = pool_.node(id);
    NodeFacts out;
    degrees_of(id, n, kids, out);
    const NodeKind kind = n.kind();
    // Where tower_levels looks: sums, products, powers and one-argument calls.
    if (kind == NodeKind::Add || kind == NodeKind::Mul || kind == NodeKind::Pow ||
        (kind == NodeKind::Func && kids.size() == 1)) {
      if (any(kids, NodeFacts::kGenerator)) out.bits |= NodeFacts::kGenerator;
    }
    if (kind == NodeKind::Func && kids.size() == 1) {
      const FunctionHead head = pool_.function_head(id);
      if ((head == FunctionHead::Exp || head == FunctionHead::Log) && depends(kids[0])) {
        out.bits |= NodeFacts::kGenerator;
      }
    }
    radicals_of(id, n, kids, out);
    depths_of(id, n, kids, out);
    monomial_degree_of(id, n, kids, out);
    if (!depends(id)) return out;
    switch (kind) {
      case NodeKind::Add:
        for (uint16_t b : {NodeFacts::kExpCase, NodeFacts::kLogCase, NodeFacts::kRadicalOfVar,
                           NodeFacts::kVariableRadical, NodeFacts::kCbrtOfVar}) {
          if (any(kids, b)) out.bits |= b;
        }
        break;
      case NodeKind::Mul: {
        const auto& m = n.as<MulNode>();
        for (uint16_t b : {NodeFacts::kRadicalOfVar, NodeFacts::kVariableRadical, NodeFacts::kCbrtOfVar}) {
          if (any(kids, b)) out.bits |= b;
        }
        const bool exp_case = product_needs_exp_case(
            pool_, m, on_x_, [&](ExprId g) { return of(g).has(NodeFacts::kRadicalOfVar); },
            [&](ExprId g) { return degree(g); });
        if (exp_case || any(kids, NodeFacts::kExpCase)) out.bits |= NodeFacts::kExpCase;
        if (product_needs_log_case(m) || any(kids, NodeFacts::kLogCase)) out.bits |= NodeFacts::kLogCase;
        break;
      }
      case NodeKind::Pow: {
        const auto& p = n.as<PowNode>();
        if (any(kids, NodeFacts::kExpCase)) out.bits |= NodeFacts::kExpCase;
        const std::optional<int64_t> k = integer_exponent(pool_, p.exponent);
        if ((is_log_call(p.base) && k && *k >= 2) || any(kids, NodeFacts::kLogCase)) out.bits |= NodeFacts::kLogCase;
        // A Rational exponent is constant, so the base is what depends on x;
        // another exponent is not searched.
        if (pool_.kind(p.exponent) == NodeKind::Rational) {
          out.bits |= NodeFacts::kRadicalOfVar | NodeFacts::kVariableRadical;
        } else {
          out.bits |= of(p.base).bits & (NodeFacts::kRadicalOfVar | NodeFacts::kVariableRadical);
        }
        out.bits |= of(p.base).bits & NodeFacts::kCbrtOfVar;
        break;
      }
      case NodeKind::Func: {
        const FunctionHead head = pool_.function_head(id);
        if (const std::optional<ExprId> eta = unary_call_arg(pool_, id, FunctionHead::Exp)) {
          const std::optional<uint32_t> d = degree(*eta);
          if (!d || *d > 1) out.bits |= NodeFacts::kExpCase;
        }
        // The node depends on x, so its arguments do.
        if (head == FunctionHead::Sqrt) {
          out.bits |= NodeFacts::kVariableRadical;
          if (kids.size() == 1) out.bits |= NodeFacts::kRadicalOfVar;
        } else if (any(kids, NodeFacts::kVariableRadical)) {
          out.bits |= NodeFacts::kVariableRadical;
        }
        const std::optional<RadicalRead> root = read_radical(pool_, id);
        const bool cube_root_call = root && root->call && root->index == 3;
        if (kids.size() == 1 && (cube_root_call || of(kids[0]).has(NodeFacts::kCbrtOfVar))) {
          out.bits |= NodeFacts::kCbrtOfVar;
        }
        break;
      }
      default:
        break;
    }
    return out;
  }

  std::optional<uint32_t> degree(ExprId id) const {
    const uint64_t d = of(id).monomial_degree;
    return d == NodeFacts::kNoDegree ? std::nullopt : std::optional<uint32_t>(uint32_t(d));
  }
  // monomial_degree's rules: x is 1, a node free of x 0, x^k (k a natural
  // number up to kMaxExponent) k, a product the sum (up to kMaxExponent), a
  // sum the largest; anything else that depends on x has none, a power's
  // base included.
  void monomial_degree_of(ExprId id, const ExprNode& n, std::span<const ExprId> kids, NodeFacts& out) {
    constexpr uint64_t kMax = kMaxExponent;
    if (id == x_) {
      out.monomial_degree = 1;
      return;
    }
    if (!depends(id)) {
      out.monomial_degree = 0;
      return;
    }
    switch (n.kind()) {
      case NodeKind::Pow: {
        const auto& p = n.as<PowNode>();
        const auto* k = pool_.node(p.exponent).get_if<IntegerNode>();
        if (p.base == x_ && k != nullptr && k->value.fits_u64() && k->value.to_u64() <= kMax) {
          out.monomial_degree = k->value.to_u64();
        }
        return;
      }
      case NodeKind::Mul: {
        uint64_t sum = 0;
        for (ExprId c : kids) {
          const std::optional<uint32_t> d = degree(c);
          if (!d || (sum += *d) > kMax) return;
        }
        out.monomial_degree = sum;
        return;
      }
      case NodeKind::Add: {
        uint64_t most = 0;
        for (ExprId c : kids) {
          const std::optional<uint32_t> d = degree(c);
          if (!d) return;
          most = std::max<uint64_t>(most, *d);
        }
        out.monomial_degree = most;
        return;
      }
      default:
        return;
    }
  }

  // Nesting as written: a call, or a power whose exponent is no natural
  // number, one level deeper than its deepest child where it depends on x;
  // an exp or log of a dependent argument one tower level deeper.
  void depths_of(ExprId id, const ExprNode& n, std::span<const ExprId> kids, NodeFacts& out) {
    for (ExprId c : kids) {
      out.tower_depth = std::max(out.tower_depth, of(c).tower_depth);
      out.nesting_depth = std::max(out.nesting_depth, of(c).nesting_depth);
    }
    if (!depends(id)) return;
    if (n.kind() == NodeKind::Func) {
      ++out.nesting_depth;
      const FunctionHead head = pool_.function_head(id);
      if ((head == FunctionHead::Exp || head == FunctionHead::Log) && kids.size() == 1) ++out.tower_depth;
    } else if (n.kind() == NodeKind::Pow) {
      const ExprNode& e = pool_.node(n.as<PowNode>().exponent);
      const bool natural = e.kind() == NodeKind::Integer && e.as<IntegerNode>().value.sign() >= 0;
      if (!natural) ++out.nesting_depth;
    }
  }

  // The Mul rule of needs_log_case: two log calls, or one beside another
  // factor that depends on x.
  bool product_needs_log_case(const MulNode& m) {
    size_t logs = 0;
    bool other = false;
    for (ExprId g : m.factors) {
      if (is_log_call(g)) {
        ++logs;
      } else if (depends(g)) {
        other = true;
      }
    }
    return logs >= 2 || (logs == 1 && other);
  }

  // find_tower_radical's rules: sums and products entered, powers through
  // their base, no call's arguments.
  void radicals_of(ExprId id, const ExprNode& n, std::span<const ExprId> kids, NodeFacts& out) {
    switch (n.kind()) {
      case NodeKind::Add:
      case NodeKind::Mul:
        for (ExprId c : kids) out.add_radicals(of(c));
        return;
      case NodeKind::Pow: {
        const std::optional<RadicalRead> r = read_radical(pool_, id);
        if (r && over_generator(r->radicand)) {
          out.add_radical({r->index, r->radicand});
          return;
        }
        out.add_radicals(of(n.as<PowNode>().base));
        return;
      }
      case NodeKind::Func: {
        const std::optional<RadicalRead> r = read_radical(pool_, id);
        if (r && over_generator(r->radicand)) out.add_radical({r->index, r->radicand});
        return;
      }
      default:
        return;
    }
  }

  const ExprPool& pool_;
  ExprId x_;
  std::unordered_map<ExprId, NodeFacts>& facts_;
  Dependence on_x_;
};

}  // namespace

IntegrandClass classify_integrand(const ExprPool& pool, ExprId f, ExprId x, Budget* budget) {
  (void)pool.node(x);
  std::unordered_map<ExprId, NodeFacts> facts;
  Classifier classifier(pool, x, facts, budget);
  IdMemo<NodeFacts> memo(facts);
  const NodeFacts root = walk(classifier, memo, WalkKey{f}, budget);
  IntegrandClass c;
  c.needs_exp_case = root.has(NodeFacts::kExpCase);
  c.needs_log_case = root.has(NodeFacts::kLogCase);
  c.radical_of_var = root.has(NodeFacts::kRadicalOfVar);
  c.variable_radical = root.has(NodeFacts::kVariableRadical);
  c.cbrt_of_var = root.has(NodeFacts::kCbrtOfVar);
  c.has_generator = root.has(NodeFacts::kGenerator) && classifier.depends(f);
  c.radicand_degree = root.radicand_degree;
  c.written_degree = root.degree;
  c.tower_depth = root.tower_depth;
  c.nesting_depth = root.nesting_depth;
  if (root.radicals == 1) c.tower_radical = root.radical;
  return c;
}

IntegrationRoute IntegrandClass::route() const {
  if (needs_exp_case || needs_log_case || tower_radical) return IntegrationRoute::RischTower;
  if (variable_radical || cbrt_of_var) return IntegrationRoute::Algebraic;
  return IntegrationRoute::Elementary;
}

bool needs_exp_case(const ExprPool& pool, ExprId f, ExprId x) { return classify_integrand(pool, f, x).needs_exp_case; }
bool needs_log_case(const ExprPool& pool, ExprId f, ExprId x) { return classify_integrand(pool, f, x).needs_log_case; }
bool has_radical_of_var(const ExprPool& pool, ExprId f, ExprId x) {
  return classify_integrand(pool, f, x).radical_of_var;
}
bool has_cbrt_of_var(const ExprPool& pool, ExprId f, ExprId x) { return classify_integrand(pool, f, x).cbrt_of_var; }

}  // namespace quorvane
