#include "core/limit/cut_sides.hpp"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/kernel/dependence.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/rebuild.hpp"
#include "core/kernel/search.hpp"
#include "core/kernel/subs.hpp"
#include "core/limit/strategies.hpp"
#include "core/primitive/branch_cuts.hpp"
#include "core/primitive/builtin_table.hpp"
#include "core/render/display.hpp"
#include "core/zero_test/cut_place.hpp"
#include "core/zero_test/decide_sign.hpp"
#include "core/zero_test/near_point.hpp"
#include "core/zero_test/zero_test.hpp"

namespace quorvane {

namespace {

// What an undecided approach left open, which its refusal names.
enum class Open : uint8_t {
  Side,       // the argument tends onto a cut; from which side is not proven
  Place,      // where the argument tends against the cut is not found
  Unlisted,   // the function's cuts are not described
  Agreement,  // both sides' limits found; whether they are equal is not decided
};

// A call or power whose argument may tend to a cut, and what its side needs.
struct CutNode {
  ExprId node;
  BranchCuts cuts;
  CutSideForm form;       // null for a power
  ExprId exponent;        // a power's exponent
  CutArgument z;          // the argument
  int8_t piece;
  ExprId across;          // the part across the cut: im, or re for atan's
  Open open = Open::Side;  // what an undecided approach left open
};

// Where an argument tends against its function's cuts: away from them (or
// to an end where the function is continuous: its value needs no side, and
// the later steps read the side of the terms after it), onto a piece from
// off it, to an end where the function is not continuous, or not decided.
enum class Approach : uint8_t { Away, Crossing, SingularEnd, Undecided };


bool is_infinite(const ExprPool& pool, ExprId v) { return is_pos_infinity_point(pool, v) || is_neg_infinity_point(pool, v); }

class CutSides {
 public:
  CutSides(ExprPool& pool, ExprId var, ExprId point, LimitDirection dir, uint32_t depth, Budget* budget)
      : pool_(pool), var_(var), point_(point), dir_(dir), depth_(depth), budget_(budget), depends_(pool, var, budget),
        near_(pool, var, point, budget), zero_(pool.integer_i32(0)) {}

  std::optional<ExprId> run(ExprId expr) {
    // The candidates: calls with cuts and non-integer powers in the
    // variable whose argument may leave the real line.
    std::vector<ExprId> candidates;
    auto whole = [&](ExprId id) -> std::optional<ExprId> {
      if (!depends_.depends(id)) return id;
      return std::nullopt;
    };
    auto finish = [&](RebuildFrame& f) {
      if (std::optional<ExprId> a = cut_argument(f.id); a && depends_.depends(*a) && !near_.real_near_point(*a)) {
        candidates.push_back(f.id);
      }
      return f.id;
    };
    rewrite_bottom_up(pool_, expr, whole, finish, budget_);
    if (candidates.empty()) return std::nullopt;

    std::vector<CutNode> crossing;
    std::optional<CutNode> undecided;
    std::optional<ExprId> singular_end;
    for (ExprId c : candidates) {
      CutNode n{};
      switch (classify(c, n)) {
        case Approach::Away: break;
        case Approach::Crossing: crossing.push_back(n); break;
        case Approach::SingularEnd:
          if (!singular_end) singular_end = c;
          break;
        case Approach::Undecided:
          if (!undecided) undecided = n;
          break;
      }
    }
    if (crossing.empty()) {
      if (undecided) refuse(undecided->node, undecided->open);
      if (singular_end) refuse_singular_end(*singular_end);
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
      default: refuse(crossing.front().node, Open::Agreement);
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
    const std::optional<ComplexParts> z = near_.parts(difference);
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

  [[noreturn]] void refuse(ExprId node, Open open) {
    const std::string call = to_plain_capped(pool_, node, 200);
    std::string why;
    switch (open) {
      case Open::Side:
        why = "an argument of " + call +
              " tends to a branch cut from off the real line, and from which side could not be decided; the "
              "principal value on the cut is the limit from one side only";
        break;
      case Open::Place:
        why = "an argument of " + call +
              " leaves the real line near the point, and where it tends against the branch cut (off it, onto it "
              "from one side, or to its end) could not be decided: neither its limit nor its real and imaginary "
              "parts there were found";
        break;
      case Open::Unlisted:
        why = "the branch cuts of " + call +
              " are not described in the function table, and its argument leaves the real line near the point";
        break;
      case Open::Agreement:
        why = "the limits from the two sides through the branch cut of " + call +
              " were found, and whether they are equal could not be decided; pass dir=\"+\" or dir=\"-\" for "
              "a one-sided limit";
        break;
    }
    LimitError e(LimitErrorKind::NoRule, "limit could not be computed with current rules");
    e.set_remediation(why);
    throw e;
  }

  // log at 0, atan at ±i, a negative power at 0: the call's own value is
  // infinite or depends on the direction there, which says nothing of the
  // limit of an expression that holds it (x·log(i·x) tends to 0).
  [[noreturn]] void refuse_singular_end(ExprId node) {
    LimitError e(LimitErrorKind::NoRule, "limit could not be computed with current rules");
    e.set_remediation("the argument of " + to_plain_capped(pool_, node, 200) +
                      " tends from off the real line to the end of a branch cut where the function is singular"
                      " (log at 0, atan at ±i, a negative power at 0); a limit through such a call is not taken"
                      " here, whether or not the whole expression has one: write the call by its modulus and"
                      " argument (log(z) = log|z| + i·arg(z)) where these are known");
    throw e;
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
    const std::optional<int8_t> s = decide_sign(v, pool_, budget_);
    if (s == int8_t{0}) return std::nullopt;
    return s;
  }

  // At an end of a cut where the function is continuous (a root's 0,
  // asin(±1), acos(±1)) the call's value is its limit from every direction.
  // The terms after it are not: sqrt(−x² − i·x⁴) is −i·|x| + …, not
  // i·|x|, and a quotient by |x| reads that term. The later steps read
  // them from the side: the series takes each power's value from the first
  // term of its base across the cut (series_builder.hpp), and L'Hôpital's
  // derivatives meet the same question one level down; substitution takes
  // the value alone.
  Approach at_end(const CutNode& n) {
    const bool continuous = n.form == nullptr ? decide_sign(n.exponent, pool_, budget_) == int8_t{1}
                                              : builtin_row(pool_.function_head(n.node))->continuous_at_cut_ends;
    return continuous ? Approach::Away : Approach::SingularEnd;
  }

  Approach classify(ExprId id, CutNode& n) {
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
    if (n.cuts == BranchCuts::Unlisted) {
      n.open = Open::Unlisted;
      return Approach::Undecided;
    }
    // An argument that tends to a real value off the cut (a proven sign is
    // a real value, and it is the limit) needs no side.
    const ExprId at_point = substitute_simplify(pool_, argument, var_, point_, budget_);
    if (decide_sign(at_point, pool_, budget_) &&
        place_against_cut(pool_, n.cuts, {at_point, zero_}, budget_).place == CutPlace::Off &&
        continuous_at(pool_, argument, var_, point_, budget_)) {
      return Approach::Away;
    }
    const std::optional<ComplexParts> z = near_.parts(argument);
    if (!z) {
      // A value at the point that moves with a complex symbol (exp(c) + 1)
      // lies on a cut only for values of c in a set without interior: the
      // principal value is the limit for every other c, as for any answer
      // in such a symbol. A value fixed on a cut (c·x − 1 at 0) is not.
      if (holds_complex_symbol(at_point)) return Approach::Away;
      return placed_by_limit(n, argument);
    }
    n.z = {argument, *z};
    // Real near the point: it runs along the real line, where the principal
    // values are continuous, or stays off a cut on the imaginary line.
    if (z->im == zero_) return Approach::Away;
    const std::optional<ExprId> re = part_limit(z->re), im = part_limit(z->im);
    if (!re || !im) return placed_by_limit(n, argument);
    const bool finite = !is_infinite(pool_, *re) && !is_infinite(pool_, *im);
    const CutPlacement place =
        finite ? place_against_cut(pool_, n.cuts, {*re, *im}, budget_) : CutPlacement{};
    if (place.place == CutPlace::Off) return Approach::Away;
    if (place.place == CutPlace::End) return at_end(n);
    n.piece = place.piece;
    n.across = n.cuts == BranchCuts::ImaginaryBeyondOne ? z->re : z->im;
    if (place.place == CutPlace::On) return Approach::Crossing;
    if (n.cuts == BranchCuts::NegativeReals) {
      // log z = log(−z) ± iπ holds wherever ±Im z > 0, near the cut or
      // not: an argument left of the imaginary axis with an imaginary part
      // of one sign near the point is written so (−z tends right of it,
      // where nothing is rewritten again).
      const std::optional<int8_t> re_sign = sign_of(*re);
      if (re_sign == int8_t{1}) return Approach::Away;
      n.piece = -1;
      if (re_sign == int8_t{-1}) return Approach::Crossing;
      n.open = Open::Place;
      return Approach::Undecided;
    }
    // Along the cut's line: re for asin and acos, im for atan; tending to
    // infinity across it keeps it away, along it is not decided.
    const bool real_line = n.cuts == BranchCuts::RealsBeyondOne;
    const ExprId along = real_line ? *re : *im, off = real_line ? *im : *re;
    if (!is_infinite(pool_, along) && is_infinite(pool_, off)) return Approach::Away;
    n.open = Open::Place;
    return Approach::Undecided;
  }

  // Where the argument's parts near the point are not read (sqrt(i·x) has
  // none right of the imaginary axis) or their limits not found: its own
  // limit placed against the cut. Off the cut, or at an end where the
  // function is continuous, no side is asked (asin(1 + sqrt(i·x)) tends to
  // asin(1)); onto a piece the side is not read without the parts.
  Approach placed_by_limit(CutNode& n, ExprId argument) {
    n.open = Open::Place;
    const std::optional<ExprId> l = part_limit(argument);
    if (!l || is_infinite(pool_, *l)) return Approach::Undecided;
    const std::optional<ComplexParts> value = near_.parts(*l);
    if (!value) return Approach::Undecided;
    const CutPlacement place = place_against_cut(pool_, n.cuts, *value, budget_);
    if (place.place == CutPlace::Off) return Approach::Away;
    if (place.place == CutPlace::End) return at_end(n);
    if (place.place == CutPlace::On) n.open = Open::Side;
    return Approach::Undecided;
  }

  bool holds_complex_symbol(ExprId e) const {
    return search_dag(pool_, e, [](ExprId, const ExprNode& node) {
      const auto* s = node.get_if<SymbolNode>();
      return s != nullptr && s->domain == Domain::Complex ? SearchAnswer::Found : SearchAnswer::Look;
    });
  }

  // expr with each call that meets a cut written for the side `below`
  // names; a call from the side its cut is continuous with stays as written
  // unless `every_call`.
  ExprId rewritten(ExprId expr, const std::vector<CutNode>& crossing, bool below, bool every_call = false) {
    SubstitutionMap forms;
    for (const CutNode& n : crossing) {
      const std::optional<int8_t> side = sign_beside_point(pool_, n.across, var_, point_, below, budget_);
      if (!side) refuse(n.node, Open::Side);
      // From the side the cut is continuous with the call is its principal
      // value, and stays as written.
      if (!every_call && *side == continuous_side(n.cuts, n.piece)) continue;
      const ExprId form = n.form != nullptr ? n.form(pool_, n.z, n.piece, *side)
                                            : power_side_form(pool_, n.z, n.exponent, *side);
      // Its numbers folded ((5/4)^2 is 25/16), which the later steps'
      // readings of values at the point need.
      forms.emplace(n.node, tidy_limit_value(pool_, form, budget_));
    }
    return substitute(pool_, expr, forms, budget_);
  }

  ExprPool& pool_;
  ExprId var_, point_;
  LimitDirection dir_;
  uint32_t depth_;
  Budget* budget_;
  Dependence depends_;
  ValuesNearPoint near_;
  ExprId zero_;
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
