/*
 * Tests whether an expression is identically zero by reading it as a rational function whose
 * variables are its atoms. Two substitution maps drive the work: one sends each atom to its own
 * variable, the other starts as a copy and has shifted Gamma calls and powers rewritten over a
 * shared base. Arguments, exponents and bases are read through the first map, and the shifts found
 * there fill the second. The whole expression is read only after that, through the second map, so
 * related atoms can cancel in the field arithmetic.
 */
#include "core/sum/shift_normal_form.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/algebra/field_reading.hpp"
#include "core/base/contract.hpp"
#include "core/poly/rational_function_field.hpp"

namespace quorvane {

namespace {

using Reading = FieldReading<RationalFunctionField>;
using Atoms = Reading::Atoms;

// The search for atoms and every later reading share these rules, so that the nodes a reading
// stops at are the ones that were given variables.
constexpr ReadingRules kRules{.sums = true,
                              .integers_fit_i64 = false,
                              .min_exponent = std::numeric_limits<int32_t>::min(),
                              .max_exponent = std::numeric_limits<int32_t>::max()};

// The atoms of the reading, the atoms inside Gamma arguments and inside
// powers' bases and exponents included (they are read too, to find the
// shifts): one search of the expression, each distinct node looked at once.
std::vector<ExprId> collect_atoms(const ExprPool& pool, ExprId root, Budget* budget) {
  auto opens = [&](ExprId id, const ExprNode& n) {
    return n.kind() == NodeKind::Pow || (n.kind() == NodeKind::Func && pool.function_head(id) == FunctionHead::Gamma);
  };
  return reading_atoms(pool, root, kRules, opens, budget);
}

// An integer of magnitude at most the cap, or absent.
std::optional<int64_t> small_integer(const RationalFunctionField& f, const RationalFunction& d) {
  // The range check must come before to_i64. The cap also bounds the product loop below: two
  // members of a group lie at most 2·4096 apart.
  std::optional<BigRat> v = f.as_rational(d);
  if (!v || !v->is_integer() || !v->numerator().fits_i64()) return std::nullopt;
  const int64_t m = v->numerator().to_i64();
  if (m > kMaxShiftNormalisation || m < -kMaxShiftNormalisation) return std::nullopt;
  return m;
}

// Members of one group: atoms whose argument (or exponent) is the group's
// first one plus an integer shift.
struct ShiftGroup {
  // Shifts are measured from this reading, so they can be negative: with first = n, the argument n
  // + 2 has shift 2 and n − 1 has shift −1.
  RationalFunction first;  // the reading of the first member's argument
  std::vector<std::pair<ExprId, int64_t>> members;
};

// Puts the atom in the first group whose leading argument differs from value by an accepted
// integer. Otherwise it opens a new group with shift 0, as happens when the difference is
// symbolic, fractional or above the cap.
void add_to_groups(const RationalFunctionField& f, std::vector<ShiftGroup>& groups, ExprId atom,
                   RationalFunction value) {
  for (ShiftGroup& g : groups) {
    if (std::optional<int64_t> m = small_integer(f, f.sub(value, g.first))) {
      g.members.emplace_back(atom, *m);
      return;
    }
  }
  ShiftGroup g{std::move(value), {}};
  g.members.emplace_back(atom, 0);
  groups.push_back(std::move(g));
}

}  // namespace

std::optional<bool> is_zero_by_shift_normal_form(const ExprPool& pool, ExprId expr, Budget* budget) {
  const std::vector<ExprId> atoms = collect_atoms(pool, expr, budget);
  const RationalFunctionField field(atoms);
  Atoms as_variables;
  // Variable i stands for atoms[i]; the std::find lookups below rely on this order to get from an
  // atom back to its variable.
  for (size_t i = 0; i < atoms.size(); ++i) as_variables.emplace(atoms[i], field.variable(i));
  try {
    // Gamma calls grouped by argument, powers by base node and exponent.
    std::vector<ShiftGroup> gamma_groups;
    std::unordered_map<ExprId, std::vector<ShiftGroup>> power_groups;
    std::unordered_map<ExprId, RationalFunction> arguments;  // Gamma atom -> its argument's reading
    for (ExprId a : atoms) {
      const ExprNode& n = pool.node(a);
      if (n.kind() == NodeKind::Func && pool.function_head(a) == FunctionHead::Gamma &&
          n.as<FuncNode>().args.size() == 1) {
        std::optional<RationalFunction> u =
            read_in_field(pool, n.as<FuncNode>().args[0], field, kRules, &as_variables, budget);
        // An atom whose argument has no reading joins no group and keeps its own variable.
        if (!u) continue;
        arguments.emplace(a, *u);
        add_to_groups(field, gamma_groups, a, std::move(*u));
      } else if (const auto* p = n.get_if<PowNode>()) {
        std::optional<RationalFunction> e = read_in_field(pool, p->exponent, field, kRules, &as_variables, budget);
        if (!e) continue;
        add_to_groups(field, power_groups[p->base], a, std::move(*e));
      }
    }
    Atoms normal = as_variables;
    for (ShiftGroup& g : gamma_groups) {
      // The smallest shift becomes the base, so every other member is the base times a product of
      // factors, with no division.
      auto base = std::min_element(g.members.begin(), g.members.end(),
                                   [](const auto& x, const auto& y) { return x.second < y.second; });
      const ExprId base_atom = base->first;
      const int64_t base_shift = base->second;
      const RationalFunction& u = arguments.at(base_atom);
      for (const auto& [atom, shift] : g.members) {
        // Γ(u + m) = Γ(u)·u·(u+1)⋯(u+m−1).
        RationalFunction value = field.variable(static_cast<size_t>(
            std::find(atoms.begin(), atoms.end(), base_atom) - atoms.begin()));
        // For Γ(n + 1) and Γ(n + 3), u is n + 1 and the loop runs twice, giving Γ(n + 1)·(n +
        // 1)·(n + 2). The base itself runs it zero times and stays a bare variable.
        for (int64_t i = 0; i < shift - base_shift; ++i) {
          charge(budget);
          value = field.mul(value, field.add(u, field.from_i64(i)));
        }
        normal.insert_or_assign(atom, std::move(value));
      }
    }
    for (auto& [base_node, groups] : power_groups) {
      std::optional<RationalFunction> b = read_in_field(pool, base_node, field, kRules, &as_variables, budget);
      // Powers whose base is unreadable or reads as zero keep their separate variables.
      if (!b || field.is_zero(*b)) continue;
      for (ShiftGroup& g : groups) {
        auto base = std::min_element(g.members.begin(), g.members.end(),
                                     [](const auto& x, const auto& y) { return x.second < y.second; });
        const size_t index =
            static_cast<size_t>(std::find(atoms.begin(), atoms.end(), base->first) - atoms.begin());
        const int64_t base_shift = base->second;
        for (const auto& [atom, shift] : g.members) {
          // b^(e + m) = b^e·b^m.
          normal.insert_or_assign(
              atom, field.mul(field.variable(index), field_pow(field, *b, static_cast<uint64_t>(shift - base_shift))));
        }
      }
    }
    std::optional<RationalFunction> value = read_in_field(pool, expr, field, kRules, &normal, budget);
    if (!value) return std::nullopt;
    return field.is_zero(*value);
  } catch (const ConversionError&) {
    return std::nullopt;
  } catch (const LimitExceeded&) {
    if (exhausted(budget)) throw;
    return std::nullopt;
  }
}

}  // namespace quorvane
