#include "core/limit/cut_sides.hpp"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/kernel/search.hpp"
#include "core/kernel/sign.hpp"
#include "core/kernel/subs.hpp"
#include "core/limit/strategies.hpp"
#include "core/numeric_eval/ball_evaluator.hpp"
#include "core/primitive/branch_cuts.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/render/display.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

constexpr uint32_t kCutBallPrecision = 128;
// Integer powers of a value off the reals are multiplied out by parts; past
// this exponent the parts are not written.
constexpr int64_t kMaxPartsPower = 8;
// Products of more factors off the reals than this are not read by parts.
constexpr size_t kMaxComplexFactors = 8;

// A call or power whose argument may tend to a cut, and what its side needs.
struct CutNode {
  ExprId node;
  BranchCuts cuts;
  CutSideForm form;       // null for a power
  ExprId exponent;        // a power's exponent
  CutArgument z;          // the argument
  int8_t piece;
  ExprId across;          // the part across the cut: im, or re for atan's
};

enum class Verdict : uint8_t { Away, Crossing, Undecided };

bool is_infinite(const ExprPool& pool, ExprId v) { return is_pos_infinity_point(pool, v) || is_neg_infinity_point(pool, v); }

class CutSides {
 public:
  CutSides(ExprPool& pool, ExprId var, ExprId point, LimitDirection dir, uint32_t depth, Budget* budget)
      : pool_(pool), var_(var), point_(point), dir_(dir), depth_(depth), budget_(budget), depends_(pool, var, budget),
        balls_(kCutBallPrecision), signs_(pool, budget), zero_(pool.integer_i32(0)) {
    balls_.keep_results();
    if (std::optional<ArbBall> p = balls_.eval(point, pool, budget)) {
      balls_.bind(var, std::move(*p));
      point_ball_ = true;
    }
  }

  std::optional<ExprId> run(ExprId expr) {
    // The candidates: calls with cuts and non-integer powers in the
    // variable whose argument may leave the real line.
    std::vector<ExprId> candidates;
    nonreal(expr);
    auto whole = [&](ExprId id) -> std::optional<ExprId> {
      if (!depends_.depends(id)) return id;
      return std::nullopt;
    };
    auto finish = [&](RebuildFrame& f) {
      if (std::optional<ExprId> a = cut_argument(f.id); a && depends_.depends(*a) && nonreal_.at(*a)) {
        candidates.push_back(f.id);
      }
      return f.id;
    };
    rewrite_bottom_up(pool_, expr, whole, finish, budget_);
    if (candidates.empty()) return std::nullopt;

    std::vector<CutNode> crossing;
    std::optional<ExprId> undecided;
    for (ExprId c : candidates) {
      CutNode n{};
      switch (classify(c, n)) {
        case Verdict::Away: break;
        case Verdict::Crossing: crossing.push_back(n); break;
        case Verdict::Undecided:
          if (!undecided) undecided = c;
          break;
      }
    }
    if (crossing.empty()) {
      if (undecided) refuse(*undecided);
      return std::nullopt;
    }
    // Where every call meets its cut from the side it is continuous with,
    // the expression stands as written and the driver goes on with it.
    if (dir_ != LimitDirection::TwoSided) {
      const ExprId side = rewritten(expr, crossing, dir_ == LimitDirection::Minus);
      if (side == expr) return std::nullopt;
      return limit_rec(pool_, side, var_, point_, dir_, depth_ + 1, budget_);
    }
    const ExprId above = rewritten(expr, crossing, false), below = rewritten(expr, crossing, true);
    if (above == below) {
      if (above == expr) return std::nullopt;
      return limit_rec(pool_, above, var_, point_, dir_, depth_ + 1, budget_);
    }
    // The sides compared by their forms, every call written for its side:
    // their values then read by parts (a principal acos(−2) does not).
    const ExprId from_above = limit_rec(pool_, rewritten(expr, crossing, false, true), var_, point_,
                                        LimitDirection::Plus, depth_ + 1, budget_);
    const ExprId from_below = limit_rec(pool_, rewritten(expr, crossing, true, true), var_, point_,
                                        LimitDirection::Minus, depth_ + 1, budget_);
    switch (same_value(from_above, from_below)) {
      // Where one call meets a cut, its principal value is that from the
      // side the cut is continuous with, one of the two: the later steps
      // read the expression as it stands (exp(log(i·x − 1)) is −1 there).
      case Truth::True: return crossing.size() == 1 ? std::nullopt : std::optional<ExprId>(from_above);
      case Truth::False: throw_sides_differ();
      default: refuse(crossing.front().node);
    }
  }

 private:
  // Whether two limit values are equal: the same infinity, or finite values
  // whose difference has real and imaginary parts the zero test decides
  // (exp(iπ) and exp(−iπ) are both −1: cos and sin of 4·atan(1) are known).
  Truth same_value(ExprId a, ExprId b) {
    if (a == b) return Truth::True;
    if (is_infinite(pool_, a) || is_infinite(pool_, b)) return Truth::False;
    const ExprId difference = pool_.add({a, pool_.mul({pool_.integer_i32(-1), b})});
    nonreal(difference);
    const std::optional<ComplexParts> z = parts(difference);
    if (!z) return decide_zero(difference, pool_, budget_).truth;
    const Truth re = decide_zero(z->re, pool_, budget_).truth, im = decide_zero(z->im, pool_, budget_).truth;
    if (re == Truth::False || im == Truth::False) return Truth::False;
    return re == Truth::True && im == Truth::True ? Truth::True : Truth::Unknown;
  }

  // The argument a cut is read on: a call's with a row that lists cuts, a
  // power's base where the exponent is no integer.
  std::optional<ExprId> cut_argument(ExprId id) const {
    const ExprNode& node = pool_.node(id);
    if (const auto* p = node.get_if<PowNode>()) {
      if (pool_.kind(p->exponent) == NodeKind::Integer) return std::nullopt;
      return p->base;
    }
    const auto* f = node.get_if<FuncNode>();
    if (f == nullptr || f->args.size() != 1) return std::nullopt;
    const PrimitiveRow* row = builtin_row(pool_.function_head(id));
    if (row == nullptr || row->branch_cuts == BranchCuts::None) return std::nullopt;
    return f->args[0];
  }

  [[noreturn]] void refuse(ExprId node) {
    LimitError e(LimitErrorKind::NoRule, "limit could not be computed with current rules");
    e.set_remediation("an argument of " + to_plain_capped(pool_, node, 200) +
                      " may tend to a branch cut from off the real line, and from which side could not be decided;"
                      " the principal value on the cut is the limit from one side only");
    throw e;
  }

  std::optional<ArbBall> ball_at(ExprId e) {
    if (!point_ball_) return std::nullopt;
    std::optional<ArbBall> b = balls_.eval(e, pool_, budget_);
    if (!b || b->has_nan() || !b->lo().is_finite() || !b->hi().is_finite()) return std::nullopt;
    return b;
  }

  // The value at the point of a real expression: its sign, by a ball or by
  // the substituted value.
  std::optional<int8_t> sign_at_point(ExprId e) {
    if (std::optional<ArbBall> b = ball_at(e)) {
      if (b->lo().sign() > 0) return int8_t{1};
      if (b->hi().sign() < 0) return int8_t{-1};
    }
    return known_sign(pool_, substitute_simplify(pool_, e, var_, point_, budget_));
  }

  bool positive_at_point(ExprId e) {
    if (signs_.signs(e) == kSignPositive) return true;
    return sign_at_point(e) == int8_t{1};
  }

  bool inside_unit_interval_at_point(ExprId e) {
    const ExprId one = pool_.integer_i32(1), minus_one = pool_.integer_i32(-1);
    return positive_at_point(pool_.add({one, pool_.mul({minus_one, e})})) && positive_at_point(pool_.add({one, e}));
  }

  // Whether each node of root may take values off the real line near the
  // point, bottom-up: a symbol of Domain Complex, or a call with cuts or a
  // non-integer power of an argument outside its real domain at the point.
  void nonreal(ExprId root) {
    auto whole = [&](ExprId id) -> std::optional<ExprId> {
      if (nonreal_.count(id) != 0) return id;
      return std::nullopt;
    };
    auto finish = [&](RebuildFrame& f) {
      nonreal_.emplace(f.id, node_nonreal(f));
      return f.id;
    };
    rewrite_bottom_up(pool_, root, whole, finish, budget_);
  }

  bool node_nonreal(const RebuildFrame& f) {
    const ExprNode& node = *f.node;
    for (ExprId k : f.new_kids) {
      if (nonreal_.at(k)) return true;
    }
    switch (node.kind()) {
      case NodeKind::Symbol: {
        const SymbolNode& s = node.as<SymbolNode>();
        return f.id != var_ && (s.domain == Domain::Complex || !s.commutative);
      }
      case NodeKind::Integer:
      case NodeKind::Rational:
      case NodeKind::Float:
      case NodeKind::Add:
      case NodeKind::Mul:
        return false;
      case NodeKind::Pow: {
        const PowNode& p = node.as<PowNode>();
        if (pool_.kind(p.exponent) == NodeKind::Integer) return false;
        return !positive_at_point(p.base);
      }
      case NodeKind::Func: {
        const PrimitiveRow* row = builtin_row(pool_.function_head(f.id));
        if (row == nullptr) return false;
        const auto& args = node.as<FuncNode>().args;
        switch (row->branch_cuts) {
          case BranchCuts::None:
          case BranchCuts::ImaginaryBeyondOne:
            return false;
          case BranchCuts::NegativeReals:
            return args.size() != 1 || !positive_at_point(args[0]);
          case BranchCuts::RealsBeyondOne:
            return args.size() != 1 || !inside_unit_interval_at_point(args[0]);
          case BranchCuts::Unlisted:
            return !ball_at(f.id).has_value();
        }
        return true;
      }
      default:
        return true;
    }
  }

  // ---- Real and imaginary parts ----

  ExprId sum(std::vector<ExprId> terms) {
    std::erase(terms, zero_);
    if (terms.empty()) return zero_;
    if (terms.size() == 1) return terms[0];
    return pool_.add(std::move(terms));
  }
  ExprId product(ExprId a, ExprId b) {
    if (a == zero_ || b == zero_) return zero_;
    return pool_.mul({a, b});
  }
  ExprId negative(ExprId a) { return a == zero_ ? zero_ : pool_.mul({pool_.integer_i32(-1), a}); }
  ComplexParts times(ComplexParts a, ComplexParts b) {
    return {sum({product(a.re, b.re), negative(product(a.im, b.im))}), sum({product(a.re, b.im), product(a.im, b.re)})};
  }
  ComplexParts real(ExprId e) const { return {e, zero_}; }

  // The parts of e, each real near the point, where the nodes allow reading
  // them; none otherwise.
  std::optional<ComplexParts> parts(ExprId root) {
    auto whole = [&](ExprId id) -> std::optional<ExprId> {
      if (parts_.count(id) != 0) return id;
      return std::nullopt;
    };
    auto finish = [&](RebuildFrame& f) {
      parts_.emplace(f.id, node_parts(f));
      return f.id;
    };
    rewrite_bottom_up(pool_, root, whole, finish, budget_);
    return parts_.at(root);
  }

  std::optional<ComplexParts> node_parts(const RebuildFrame& f) {
    const ExprNode& node = *f.node;
    std::vector<ComplexParts> kids;
    bool all_real = true;
    for (ExprId k : f.new_kids) {
      const std::optional<ComplexParts>& p = parts_.at(k);
      if (!p) return std::nullopt;
      kids.push_back(*p);
      all_real = all_real && p->im == zero_;
    }
    // A real node is itself, whatever its kind, where no child is off the
    // reals and nothing it does leaves them.
    if (all_real && !nonreal_.at(f.id)) return real(f.id);
    switch (node.kind()) {
      case NodeKind::Add: {
        std::vector<ExprId> re, im;
        for (const ComplexParts& k : kids) {
          re.push_back(k.re);
          im.push_back(k.im);
        }
        return ComplexParts{sum(std::move(re)), sum(std::move(im))};
      }
      case NodeKind::Mul: {
        size_t off_reals = 0;
        ComplexParts acc = real(pool_.integer_i32(1));
        for (const ComplexParts& k : kids) {
          if (k.im != zero_ && ++off_reals > kMaxComplexFactors) return std::nullopt;
          acc = times(acc, k);
        }
        return acc;
      }
      case NodeKind::Pow:
        return power_parts(node.as<PowNode>(), kids);
      case NodeKind::Func:
        return call_parts(f.id, kids);
      default:
        return std::nullopt;
    }
  }

  std::optional<ComplexParts> power_parts(const PowNode& p, const std::vector<ComplexParts>& kids) {
    const ComplexParts base = kids[0];
    if (kids[1].im != zero_) return std::nullopt;
    if (const std::optional<int64_t> k = as_i64(pool_, p.exponent)) {
      if (*k < -kMaxPartsPower || *k > kMaxPartsPower) return std::nullopt;
      ComplexParts b = base;
      if (*k < 0) {
        // 1/(re + i·im) = (re − i·im)/(re² + im²).
        const ExprId two = pool_.integer_i32(2);
        const ExprId inverse_norm =
            pool_.pow(sum({pool_.pow(base.re, two), pool_.pow(base.im, two)}), pool_.integer_i32(-1));
        b = {product(base.re, inverse_norm), negative(product(base.im, inverse_norm))};
      }
      ComplexParts acc = real(pool_.integer_i32(1));
      for (int64_t i = 0; i < (*k < 0 ? -*k : *k); ++i) acc = times(acc, b);
      return acc;
    }
    // A square root of a real base negative at the point: i·sqrt(−base).
    if (base.im == zero_ && is_half(p.exponent) && sign_at_point(base.re) == int8_t{-1}) {
      return ComplexParts{zero_, pool_.func(FunctionHead::Sqrt, {negative(base.re)})};
    }
    return std::nullopt;
  }

  // −e, a number where e is one (sqrt(−1) has imaginary part 1, whose sign
  // the domains then read).
  ExprId negated_number_or_product(ExprId e) {
    if (const std::optional<BigRat> q = rational_value(pool_, e)) return rational_to_expr(pool_, -*q);
    return negative(e);
  }
  // f(a), or its rational value where the table knows it (sqrt(1) is 1).
  ExprId exact_call_or_call(FunctionHead head, ExprId a) {
    const PrimitiveRow* row = builtin_row(head);
    if (const std::optional<BigRat> q = rational_value(pool_, a); q && row->exact_value != nullptr) {
      if (const std::optional<BigRat> v = row->exact_value(*q)) return rational_to_expr(pool_, *v);
    }
    return pool_.func(head, {a});
  }

  bool is_half(ExprId e) const {
    const std::optional<BigRat> q = rational_value(pool_, e);
    return q && *q == BigRat(BigInt(1), BigInt(2));
  }

  std::optional<ComplexParts> call_parts(ExprId call, const std::vector<ComplexParts>& kids) {
    if (kids.size() != 1) return std::nullopt;
    const ComplexParts z = kids[0];
    const FunctionHead head = pool_.function_head(call);
    const ExprId two = pool_.integer_i32(2);
    if (head == FunctionHead::Exp) {
      // exp(re)·(cos im + i·sin im).
      const ExprId modulus = pool_.func(FunctionHead::Exp, {z.re});
      return ComplexParts{product(modulus, pool_.func(FunctionHead::Cos, {z.im})),
                          product(modulus, pool_.func(FunctionHead::Sin, {z.im}))};
    }
    if (z.im == zero_) {
      // A real argument outside the function's real domain at the point.
      const std::optional<int8_t> s = sign_at_point(z.re);
      if (s != int8_t{-1}) return std::nullopt;
      const ExprId minus = negated_number_or_product(z.re);
      if (head == FunctionHead::Sqrt) return ComplexParts{zero_, exact_call_or_call(FunctionHead::Sqrt, minus)};
      if (head == FunctionHead::Log) return ComplexParts{exact_call_or_call(FunctionHead::Log, minus), pi_expr(pool_)};
      return std::nullopt;
    }
    // Right of the imaginary axis, far from the cut: log z = log|z| +
    // i·atan(im/re), and sqrt z = a + i·im/(2a) with a = sqrt((|z| + re)/2).
    if ((head != FunctionHead::Log && head != FunctionHead::Sqrt) || sign_at_point(z.re) != int8_t{1}) {
      return std::nullopt;
    }
    const ExprId half = pool_.rational(BigInt(1), BigInt(2)), minus_one = pool_.integer_i32(-1);
    const ExprId norm = sum({pool_.pow(z.re, two), pool_.pow(z.im, two)});
    if (head == FunctionHead::Log) {
      return ComplexParts{pool_.mul({half, pool_.func(FunctionHead::Log, {norm})}),
                          pool_.func(FunctionHead::Atan, {pool_.mul({z.im, pool_.pow(z.re, minus_one)})})};
    }
    const ExprId a = pool_.func(
        FunctionHead::Sqrt, {pool_.mul({half, pool_.add({pool_.func(FunctionHead::Sqrt, {norm}), z.re})})});
    return ComplexParts{a, pool_.mul({half, z.im, pool_.pow(a, minus_one)})};
  }

  // ---- Where the argument tends, and from which side ----

  std::optional<ExprId> part_limit(ExprId part) {
    if (part == zero_) return zero_;
    try {
      return limit_rec(pool_, part, var_, point_, dir_, depth_ + 1, budget_);
    } catch (const LimitError& e) {
      if (e.kind() == LimitErrorKind::TooLarge) throw;
      return std::nullopt;
    }
  }

  // +1, −1 or none; a value that may be zero has none.
  std::optional<int8_t> sign_of(ExprId v) {
    if (is_pos_infinity_point(pool_, v)) return int8_t{1};
    if (is_neg_infinity_point(pool_, v)) return int8_t{-1};
    return known_sign(pool_, v);
  }
  bool proven_zero(ExprId v) { return !is_infinite(pool_, v) && decide_zero(v, pool_, budget_).truth == Truth::True; }
  bool proven_nonzero(ExprId v) {
    return is_infinite(pool_, v) || decide_zero(v, pool_, budget_).truth == Truth::False;
  }
  std::optional<int8_t> compare_with_one(ExprId v, int sign) {
    if (is_infinite(pool_, v)) return sign_of(v);
    return known_sign(pool_, pool_.add({v, pool_.integer_i32(-sign)}));
  }

  Verdict classify(ExprId id, CutNode& n) {
    n.node = id;
    const ExprNode& node = pool_.node(id);
    ExprId argument;
    if (const auto* p = node.get_if<PowNode>()) {
      n.cuts = BranchCuts::NegativeReals;
      n.form = nullptr;
      n.exponent = p->exponent;
      argument = p->base;
    } else {
      const PrimitiveRow* row = builtin_row(pool_.function_head(id));
      n.cuts = row->branch_cuts;
      n.form = row->cut_side_form;
      argument = node.as<FuncNode>().args[0];
    }
    if (n.cuts == BranchCuts::Unlisted) return Verdict::Undecided;
    // An argument that tends to a real value off the cut (a real ball there,
    // the value being the limit) needs no side.
    const ExprId at_point = substitute_simplify(pool_, argument, var_, point_, budget_);
    std::optional<ArbBall> b = ball_at(argument);
    if (!b) b = BallEvaluator(kCutBallPrecision).eval(at_point, pool_, budget_);
    if (b && !b->has_nan() && off_cut(n.cuts, *b) && continuous_at(pool_, argument, var_, point_, budget_)) {
      return Verdict::Away;
    }
    const std::optional<ComplexParts> z = parts(argument);
    if (!z) {
      // A value at the point that moves with a complex symbol (exp(c) + 1)
      // lies on a cut only for values of c in a set without interior: the
      // principal value is the limit for every other c, as for any answer
      // in such a symbol. A value fixed on a cut (c·x − 1 at 0) is not.
      return holds_complex_symbol(at_point) ? Verdict::Away : Verdict::Undecided;
    }
    n.z = {argument, *z};
    // Real near the point: it runs along the real line, where the principal
    // values are continuous, or stays off a cut on the imaginary line.
    if (z->im == zero_) return Verdict::Away;
    const std::optional<ExprId> re = part_limit(z->re), im = part_limit(z->im);
    if (!re || !im) return Verdict::Undecided;
    switch (n.cuts) {
      case BranchCuts::NegativeReals: {
        n.piece = -1;
        n.across = z->im;
        // log z = log(−z) ± iπ holds wherever ±Im z > 0, near the cut or
        // not: an argument left of the imaginary axis with an imaginary
        // part of one sign near the point is written so (−z tends right of
        // it, where nothing is rewritten again); one that tends off the
        // cut to a finite value needs nothing.
        const std::optional<int8_t> re_sign = sign_of(*re);
        if (re_sign == int8_t{1}) return Verdict::Away;
        const bool finite = !is_infinite(pool_, *re) && !is_infinite(pool_, *im);
        if (finite && proven_nonzero(*im)) return Verdict::Away;
        if (re_sign == int8_t{-1}) return Verdict::Crossing;
        return Verdict::Undecided;
      }
      case BranchCuts::RealsBeyondOne:
      case BranchCuts::ImaginaryBeyondOne: {
        // Along the cut's line: re for asin and acos, im for atan.
        const bool real_line = n.cuts == BranchCuts::RealsBeyondOne;
        const ExprId along = real_line ? *re : *im, off = real_line ? *im : *re;
        n.across = real_line ? z->im : z->re;
        if (is_infinite(pool_, along)) return Verdict::Undecided;
        if (is_infinite(pool_, off)) return Verdict::Away;
        if (proven_nonzero(off)) return Verdict::Away;
        const std::optional<int8_t> above_one = compare_with_one(along, 1), below_minus_one = compare_with_one(along, -1);
        if (above_one == int8_t{-1} && below_minus_one == int8_t{1}) return Verdict::Away;
        if (!proven_zero(off)) return Verdict::Undecided;
        if (above_one == int8_t{1}) {
          n.piece = 1;
          return Verdict::Crossing;
        }
        if (below_minus_one == int8_t{-1}) {
          n.piece = -1;
          return Verdict::Crossing;
        }
        return Verdict::Undecided;
      }
      default:
        return Verdict::Undecided;
    }
  }

  bool holds_complex_symbol(ExprId e) const {
    return search_dag(pool_, e, [](ExprId, const ExprNode& node) {
      const auto* s = node.get_if<SymbolNode>();
      return s != nullptr && s->domain == Domain::Complex ? SearchAnswer::Found : SearchAnswer::Look;
    });
  }

  static bool off_cut(BranchCuts cuts, const ArbBall& b) {
    const uint32_t prec = kCutBallPrecision;
    switch (cuts) {
      case BranchCuts::NegativeReals:
        return b.lo().sign() > 0;
      case BranchCuts::RealsBeyondOne:
        return ArbBall::add(b.clone(), ArbBall::from_integer(BigInt(1), prec)).lo().sign() > 0 &&
               ArbBall::sub(b.clone(), ArbBall::from_integer(BigInt(1), prec)).hi().sign() < 0;
      case BranchCuts::ImaginaryBeyondOne:
        return true;
      default:
        return false;
    }
  }

  // The sign of the part across the cut near the point on one side: the
  // sign of its leading coefficient in the distance t > 0 from the point.
  std::optional<int8_t> side_of(ExprId across, bool below) {
    // A part of one sign wherever its symbols are (exp(−1/x), which has no
    // expansion at 0) needs none.
    const uint8_t signs = signs_.signs(across);
    if (signs == kSignPositive) return int8_t{1};
    if (signs == kSignNegative) return int8_t{-1};
    const ExprId t = pool_.fresh_symbol("__limit_side", Domain::Positive);
    const ExprId step = below ? pool_.mul({pool_.integer_i32(-1), t}) : t;
    const ExprId at = point_ == zero_ ? step : pool_.add({point_, step});
    const std::optional<LeadingTerm> lead =
        leading_term_or_cap(pool_, substitute(pool_, across, {{var_, at}}, budget_), t, zero_, budget_);
    if (!lead) return std::nullopt;
    return known_sign(pool_, lead->coefficient);
  }

  // expr with each call that meets a cut written for the side `below`
  // names; a call from the side its cut is continuous with stays as written
  // unless `every_call`.
  ExprId rewritten(ExprId expr, const std::vector<CutNode>& crossing, bool below, bool every_call = false) {
    std::unordered_map<ExprId, ExprId> forms;
    for (const CutNode& n : crossing) {
      const std::optional<int8_t> side = side_of(n.across, below);
      if (!side) refuse(n.node);
      // From the side the cut is continuous with the call is its principal
      // value, and stays as written.
      if (!every_call && *side == continuous_side(n.cuts, n.piece)) continue;
      const ExprId form = n.form != nullptr ? n.form(pool_, n.z, n.piece, *side)
                                            : power_side_form(pool_, n.z, n.exponent, *side);
      // Its numbers folded ((5/4)^2 is 25/16), which the later steps'
      // readings of values at the point need.
      forms.emplace(n.node, tidy_limit_value(pool_, form, budget_));
    }
    auto whole = [&](ExprId id) -> std::optional<ExprId> {
      if (auto it = forms.find(id); it != forms.end()) return it->second;
      if (!depends_.depends(id)) return id;
      return std::nullopt;
    };
    auto finish = [&](RebuildFrame& f) { return f.rebuilt(pool_); };
    return rewrite_bottom_up(pool_, expr, whole, finish, budget_);
  }

  ExprPool& pool_;
  ExprId var_, point_;
  LimitDirection dir_;
  uint32_t depth_;
  Budget* budget_;
  Dependence depends_;
  BallEvaluator balls_;
  SignMemo signs_;  // the domains' signs, kept across the nodes of a chain
  bool point_ball_ = false;
  ExprId zero_;
  std::unordered_map<ExprId, bool> nonreal_;
  std::unordered_map<ExprId, std::optional<ComplexParts>> parts_;
};

}  // namespace

std::optional<ExprId> limit_at_cuts(ExprPool& pool, ExprId expr, ExprId var, ExprId point, LimitDirection dir,
                                    uint32_t depth, Budget* budget) {
  // Most expressions hold no call with a cut and no fractional power: one
  // search, before any walk that reads values at the point.
  const bool has_cut_node = search_dag(pool, expr, [&](ExprId id, const ExprNode& node) {
    if (const auto* p = node.get_if<PowNode>()) {
      return pool.kind(p->exponent) == NodeKind::Integer ? SearchAnswer::Look : SearchAnswer::Found;
    }
    if (node.kind() != NodeKind::Func) return SearchAnswer::Look;
    const PrimitiveRow* row = builtin_row(pool.function_head(id));
    return row != nullptr && row->branch_cuts != BranchCuts::None ? SearchAnswer::Found : SearchAnswer::Look;
  });
  if (!has_cut_node) return std::nullopt;
  return CutSides(pool, var, point, dir, depth, budget).run(expr);
}

}  // namespace quorvane
