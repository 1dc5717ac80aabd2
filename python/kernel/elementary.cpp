// The 27 elementary-function constructors: quorvane.sin(x) builds the Func node
// sin(x) in x's pool, without evaluating or simplifying anything.
#include <utility>

#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/module_builder.hpp"

namespace quorvane::py {

namespace {

// Registers one Python function per row of a compile-time table. An index sequence over the table
// instantiates a signature and a function body for each row, so the row alone fixes the Python
// name, the parameters and the node name. A call converts its arguments to ids, compares their
// pools with the first argument's, and only then asks that pool for the Func node, so a call
// refused for a wrong type or a foreign pool adds no node.
constexpr Param kExpr[] = {{"expr"}};
constexpr Param kYX[] = {{"y"}, {"x"}};
constexpr Param kAB[] = {{"a"}, {"b"}};
constexpr Param kM[] = {{"m"}};
// The names stay neutral because the first position changes meaning: it is m in elliptic_e(m) but
// phi in elliptic_e(phi, m). The default text also marks the row whose second argument may be left
// out.
constexpr Param kEllipticE[] = {{"arg1"}, {"arg2", "None"}};
constexpr Param kPhiM[] = {{"phi"}, {"m"}};
constexpr Param kNPhiM[] = {{"n"}, {"phi"}, {"m"}};

struct Elementary {
  const char* name;
  std::span<const Param> params;
  // The function name stored in the node, which may differ from the Python name: elliptic_k(m)
  // builds EllipticK(m).
  const char* node_name;
  const char* doc = "";
};

// Registration order of the module: sin, cos, exp, log, sqrt, tan, ...
constexpr Elementary kElementary[] = {
    {"sin", kExpr, "sin"},
    {"cos", kExpr, "cos"},
    {"exp", kExpr, "exp"},
    {"log", kExpr, "log"},
    {"sqrt", kExpr, "sqrt"},
    {"tan", kExpr, "tan"},
    {"sinh", kExpr, "sinh"},
    {"cosh", kExpr, "cosh"},
    {"tanh", kExpr, "tanh"},
    {"asin", kExpr, "asin"},
    {"acos", kExpr, "acos"},
    {"atan", kExpr, "atan"},
    {"erf", kExpr, "erf"},
    {"erfc", kExpr, "erfc"},
    {"abs", kExpr, "abs"},
    {"sign", kExpr, "sign"},
    {"floor", kExpr, "floor"},
    {"ceil", kExpr, "ceil"},
    {"round", kExpr, "round"},
    {"gamma", kExpr, "gamma"},
    {"atan2", kYX, "atan2"},
    {"min", kAB, "min"},
    {"max", kAB, "max"},
    {"elliptic_k", kM, "EllipticK", "Complete elliptic integral of the first kind, `EllipticK(m)`."},
    {"elliptic_e", kEllipticE, "EllipticE",
     "Elliptic integral of the second kind.\n\n"
     "`elliptic_e(m)` is the *complete* integral `EllipticE(m)`.\n"
     "`elliptic_e(phi, m)` is the *incomplete* integral `EllipticE(phi, m)`."},
    {"elliptic_f", kPhiM, "EllipticF", "Incomplete elliptic integral of the first kind, `EllipticF(phi, m)`."},
    {"elliptic_pi", kNPhiM, "EllipticPi",
     "Incomplete elliptic integral of the third kind, `EllipticPi(n, phi, m)`."},
};
// Taken from the table, so a new row is registered without another edit.
constexpr size_t kCount = sizeof(kElementary) / sizeof(kElementary[0]);

template <size_t I>
constexpr size_t kArity = kElementary[I].params.size();

// Row I's signature, its parameter count in its type.
template <size_t I>
constexpr Signature<kArity<I>> kElementarySig{kElementary[I].name, nullptr, SigKind::Function,
                                               std::span<const Param, kArity<I>>(kElementary[I].params.data(),
                                                                                 kArity<I>),
                                               kElementary[I].doc};

// One implementation serves all 27: the function's index selects its row.
template <size_t I>
PyRef elementary(ModuleState& st, const BoundArgs<kArity<I>>& a) {
  const auto& sig = kElementarySig<I>;
  // The one-argument form of elliptic_e: arg2 omitted or None.
  const size_t used = (kArity<I> == 2 && sig.params[1].default_text != nullptr && !a.present_at(1)) ? 1 : kArity<I>;
  ExprObject& first = expr_arg(st, a[0], sig.params[0].name);
  std::vector<ExprId> ids{first.value.id};
  for (size_t i = 1; i < used; ++i) ids.push_back(expr_arg(st, a.at(i), sig.params[i].name).value.id);
  // Runs after the loop above has proved each argument an Expr, so a wrong type is reported before
  // a pool mismatch. With one argument both loops are skipped.
  for (size_t i = 1; i < used; ++i) {
    if (pool_of(PyExpr::object(a.at(i))) != pool_of(first)) throw_pool_mismatch();
  }
  ExprId id = core_pool_of(first).func(kElementary[I].node_name, std::move(ids));
  return make_expr(st, pool_of(first), id);
}

// The comma fold runs left to right, which makes table order the registration order.
template <size_t... I>
void add_rows(ModuleBuilder& m, std::index_sequence<I...>) {
  (m.add_function(function<kElementarySig<I>, elementary<I>>()), ...);
}

}  // namespace

void add_elementary_functions(ModuleBuilder& m) { add_rows(m, std::make_index_sequence<kCount>{}); }

}  // namespace quorvane::py
