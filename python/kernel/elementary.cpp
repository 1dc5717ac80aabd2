// The 27 elementary-function constructors: quorvane.sin(x) builds the Func node
// sin(x) in x's pool, without evaluating or simplifying anything.
#include "python/binding/args.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/module_builder.hpp"
#include "python/kernel/objects.hpp"

namespace quorvane::py {

namespace {

const Param kExpr[] = {{"expr"}};
const Param kYX[] = {{"y"}, {"x"}};
const Param kAB[] = {{"a"}, {"b"}};
const Param kM[] = {{"m"}};
const Param kEllipticE[] = {{"arg1"}, {"arg2", "None"}};
const Param kPhiM[] = {{"phi"}, {"m"}};
const Param kNPhiM[] = {{"n"}, {"phi"}, {"m"}};

struct Elementary {
  Signature sig;
  const char* node_name;
};

// Registration order of the module: sin, cos, exp, log, sqrt, tan, ...
const Elementary kElementary[] = {
    {{"sin", nullptr, SigKind::Function, kExpr}, "sin"},
    {{"cos", nullptr, SigKind::Function, kExpr}, "cos"},
    {{"exp", nullptr, SigKind::Function, kExpr}, "exp"},
    {{"log", nullptr, SigKind::Function, kExpr}, "log"},
    {{"sqrt", nullptr, SigKind::Function, kExpr}, "sqrt"},
    {{"tan", nullptr, SigKind::Function, kExpr}, "tan"},
    {{"sinh", nullptr, SigKind::Function, kExpr}, "sinh"},
    {{"cosh", nullptr, SigKind::Function, kExpr}, "cosh"},
    {{"tanh", nullptr, SigKind::Function, kExpr}, "tanh"},
    {{"asin", nullptr, SigKind::Function, kExpr}, "asin"},
    {{"acos", nullptr, SigKind::Function, kExpr}, "acos"},
    {{"atan", nullptr, SigKind::Function, kExpr}, "atan"},
    {{"erf", nullptr, SigKind::Function, kExpr}, "erf"},
    {{"erfc", nullptr, SigKind::Function, kExpr}, "erfc"},
    {{"abs", nullptr, SigKind::Function, kExpr}, "abs"},
    {{"sign", nullptr, SigKind::Function, kExpr}, "sign"},
    {{"floor", nullptr, SigKind::Function, kExpr}, "floor"},
    {{"ceil", nullptr, SigKind::Function, kExpr}, "ceil"},
    {{"round", nullptr, SigKind::Function, kExpr}, "round"},
    {{"gamma", nullptr, SigKind::Function, kExpr}, "gamma"},
    {{"atan2", nullptr, SigKind::Function, kYX}, "atan2"},
    {{"min", nullptr, SigKind::Function, kAB}, "min"},
    {{"max", nullptr, SigKind::Function, kAB}, "max"},
    {{"elliptic_k", nullptr, SigKind::Function, kM,
      "Complete elliptic integral of the first kind, `EllipticK(m)`."},
     "EllipticK"},
    {{"elliptic_e", nullptr, SigKind::Function, kEllipticE,
      "Elliptic integral of the second kind.\n\n"
      "`elliptic_e(m)` is the *complete* integral `EllipticE(m)`.\n"
      "`elliptic_e(phi, m)` is the *incomplete* integral `EllipticE(phi, m)`."},
     "EllipticE"},
    {{"elliptic_f", nullptr, SigKind::Function, kPhiM,
      "Incomplete elliptic integral of the first kind, `EllipticF(phi, m)`."},
     "EllipticF"},
    {{"elliptic_pi", nullptr, SigKind::Function, kNPhiM,
      "Incomplete elliptic integral of the third kind, `EllipticPi(n, phi, m)`."},
     "EllipticPi"},
};
constexpr size_t kCount = sizeof(kElementary) / sizeof(kElementary[0]);

// One implementation serves all 27: the function's index selects its row.
template <size_t I>
PyObject* elementary(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_frame([&]() -> PyObject* {
    const Elementary& e = kElementary[I];
    BoundArgs<3> a(e.sig, args, nargs, kwnames);
    const size_t arity = e.sig.params.size();
    // The one-argument form of elliptic_e: arg2 omitted or None.
    const size_t used = (arity == 2 && e.sig.params[1].default_text != nullptr && !a.present(1)) ? 1 : arity;
    ExprObject* first = expr_arg(a[0], e.sig.params[0].name);
    std::vector<ExprId> ids{first->id};
    for (size_t i = 1; i < used; ++i) ids.push_back(expr_arg(a[i], e.sig.params[i].name)->id);
    for (size_t i = 1; i < used; ++i) {
      if (as_expr(a[i])->pool != first->pool) throw_pool_mismatch();
    }
    ExprId id = core_pool_of(first).func(e.node_name, std::move(ids));
    return make_expr(first->pool, id).release();
  });
}

template <size_t... I>
constexpr std::array<FastMethod, kCount> make_impls(std::index_sequence<I...>) {
  return {elementary<I>...};
}
constexpr auto kImpls = make_impls(std::make_index_sequence<kCount>{});

}  // namespace

void add_elementary_functions(ModuleBuilder& m) {
  for (size_t i = 0; i < kCount; ++i) m.add_function(kElementary[i].sig, kImpls[i]);
}

}  // namespace quorvane::py
