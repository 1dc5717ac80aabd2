// quorvane.GroebnerBasis: reduced Groebner bases of ideals with rational
// coefficients, normal forms and ideal membership.
#include <optional>
#include <string>

#include "core/base/contract.hpp"
#include "core/errors/area_error.hpp"
#include "core/solver/poly_system.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/groebner/objects.hpp"

namespace quorvane::py {

// The one place here where a basis gets its context. `pool` may be null, as compute_raw passes it,
// and basis_contains reads that as a basis without variables. Otherwise `vars` must belong to
// `pool` and follow the order of the polynomial positions.
PyRef wrap_basis(ModuleState& st, GroebnerBasis basis, std::vector<ExprId> vars, PyObject* pool) {
  return PyGroebnerBasis::wrap(st, BasisWithContext{std::move(basis), std::move(vars), PyRef::borrow(pool)});
}

PolySystemArgs poly_system_args(ModuleState& st, PyObject* exprs, const char* exprs_param, PyObject* vars) {
  PolySystemArgs s;
  // Both calls work on the same `s.pool` slot, so expressions and variables end up with one pool,
  // which the later conversion uses for both.
  s.exprs = expr_list_arg_shared_pool(st, exprs, exprs_param, &s.pool);
  s.vars = expr_list_arg_shared_pool(st, vars, "vars", &s.pool);
  return s;
}

std::vector<GbPoly> exprs_to_gbpolys_py(ModuleState& st, PyObject* pool, const std::vector<ExprId>& ids,
                                        const std::vector<ExprId>& vars) {
  // Wraps the conversion so that a SolverError, as for an expression that is not polynomial in
  // `vars`, reaches Python as a plain ValueError.
  return plain_value_errors<SolverError>([&] { return exprs_to_gbpolys(core_pool(pool), ids, vars, &st.interrupt); });
}

namespace {

using BasisObject = PyGroebnerBasis::Object;


// The order argument: absent when not given or None (the caller picks its
// default); a text that names no order is a ValueError, never a silent default.
std::optional<MonomialOrder> order_arg(PyObject* value, bool present) {
  // Returns no value and not Lex, so that the choice of default stays with the callers.
  if (!present) return std::nullopt;
  std::string text = str_arg(value, "order");
  auto order = MonomialOrder::parse(text);
  // Unlike the order argument of rosenfeld_groebner, a misspelt name is refused: "grevlx" raises
  // an error that quotes the text and lists the accepted names.
  if (!order) throw_value_error("unknown monomial order '" + text + "': expected lex, grlex, grevlex or degrevlex");
  return order;
}

// Grlex and Grevlex run Buchberger in that order; Lex and no order give the
// Lex basis (through FGLM where it serves). Ctrl-C stops the computation.
GroebnerBasis compute_by_order(ModuleState& st, std::vector<GbPoly> polys, std::optional<MonomialOrder> order) {
  // The optional is tested before it is dereferenced, so a missing order falls through to
  // compute_lex together with an explicit Lex.
  if (order && *order != MonomialOrder::Lex) {
    return GroebnerBasis::compute(std::move(polys), *order, nullptr, &st.interrupt);
  }
  return GroebnerBasis::compute_lex(std::move(polys), nullptr, &st.interrupt);
}

// compute and compute_f5 share their arguments and conversion.
struct ExprSystem {
  // A plain pointer that owns nothing; the lasting reference is made by wrap_basis once the basis
  // exists.
  PyObject* pool = nullptr;
  std::vector<ExprId> vars;
  std::vector<GbPoly> polys;
  std::optional<MonomialOrder> order;
};
// Converts the arguments shared by compute and compute_f5. The order of its checks decides which
// error a call with several mistakes reports.
ExprSystem expr_system(ModuleState& st, const BoundArgs<3>& a, const char* empty_message) {
  PolySystemArgs in = poly_system_args(st, a[0], "polys", a[1]);
  // The result is dropped because this call is just the type check. With empty lists, order=5
  // fails here, while order="foo" passes and the call then reports the empty input, since names
  // are parsed further down.
  if (a.present(2)) str_arg(a[2], "order");  // a non-str order is an argument error first
  if (in.empty()) throw_value_error(empty_message);
  ExprSystem s;
  s.pool = in.pool;
  s.order = order_arg(a[2], a.present(2));
  // Must come before the move of `in.vars` below, as the conversion still reads the variables to
  // assign the positions in the polynomials.
  s.polys = exprs_to_gbpolys_py(st, s.pool, in.exprs, in.vars);
  s.vars = std::move(in.vars);
  return s;
}

constexpr Param kComputeParams[] = {{"polys"}, {"vars"}, {"order", "None"}};
constexpr Signature kComputeSig{
    "compute", "GroebnerBasis", SigKind::StaticMethod, kComputeParams,
    "The reduced Groebner basis of the ideal the expressions `polys` generate, as polynomials in `vars` (in "
    "that order). `order` is \"lex\" (the default), \"grlex\" or \"grevlex\" (also \"degrevlex\"), in any "
    "letter case; a lex basis of a zero-dimensional ideal comes from the grevlex basis by FGLM. ValueError "
    "for an unknown order name or an expression that is not a polynomial in `vars`.", CallCost::Long};
// The polynomials are moved into the computation, while the variables and pool stay in `s` to
// become the context of the finished basis.
PyRef basis_compute(ModuleState& st, const BoundArgs<3>& a) {
  ExprSystem s = expr_system(st, a, "GroebnerBasis.compute requires at least one polynomial and one variable");
  GroebnerBasis basis = compute_by_order(st, std::move(s.polys), s.order);
  return wrap_basis(st, std::move(basis), std::move(s.vars), s.pool);
}

constexpr Signature kComputeF5Sig{
    "compute_f5", "GroebnerBasis", SigKind::StaticMethod, kComputeParams,
    "As compute, by the signature-based algorithm (Faugere's F5 with signature-based reduction) in `order` "
    "(lex by default, no FGLM). Its work is bounded; past the bound the basis comes from Buchberger's "
    "algorithm, so the result is always the reduced basis."};
PyRef basis_compute_f5(ModuleState& st, const BoundArgs<3>& a) {
  ExprSystem s = expr_system(st, a, "GroebnerBasis.compute_f5 requires at least one polynomial and one variable");
  // A missing order becomes Lex here and goes directly to compute_f5, where basis_compute would
  // send the same call through compute_lex.
  GroebnerBasis basis =
      GroebnerBasis::compute_f5(std::move(s.polys), s.order.value_or(MonomialOrder::Lex), nullptr, &st.interrupt);
  return wrap_basis(st, std::move(basis), std::move(s.vars), s.pool);
}

constexpr Param kComputeRawParams[] = {{"gb_polys"}, {"order", "None"}};
constexpr Signature kComputeRawSig{
    "compute_raw", "GroebnerBasis", SigKind::StaticMethod, kComputeRawParams,
    "The reduced Groebner basis of the ideal the GbPolys generate, orders as in compute. The basis has no "
    "variable context. ValueError for GbPolys with different numbers of variables or an unknown order name."};
// Works on polynomials that are already converted, so no pool or variable list takes part and the
// common variable count has to be checked by hand.
PyRef basis_compute_raw(ModuleState& st, const BoundArgs<2>& a) {
  std::vector<GbPoly> polys;
  // Goes through the sequence item by item and collects the polynomials in a vector that the
  // computation can later consume.
  for_each_sequence_item(a[0], "gb_polys", [&](PyObject* item) {
    polys.push_back(PyGbPoly::item(st, item).value);
  });
  // The same early type check as in expr_system: a wrong type is reported before an empty list,
  // and an unknown name after it.
  if (a.present(1)) str_arg(a[1], "order");
  if (polys.empty()) throw_value_error("GroebnerBasis.compute_raw requires at least one GbPoly");
  std::optional<MonomialOrder> order = order_arg(a[1], a.present(1));
  // Compares with the first polynomial, which exists because the empty list was refused above.
  // Counts of 2, 2 and 3 stop at the third with "got 2 and 3".
  for (const GbPoly& p : polys) {
    if (p.n_vars() != polys.front().n_vars()) {
      throw_value_error("GroebnerBasis.compute_raw requires GbPolys in one number of variables (got " +
                        std::to_string(polys.front().n_vars()) + " and " + std::to_string(p.n_vars()) + ")");
    }
  }
  // The null pool marks the basis as having no variable context, so contains will accept a GbPoly
  // but refuse an Expr.
  return wrap_basis(st, compute_by_order(st, std::move(polys), order), {}, nullptr);
}

// The reduction one reduce or contains may spend, in the reducer's units
// (term steps weighted by coefficient words): x^(2·10^7) - 1 by x^2 - 1
// takes some 3·10^7 units and half a second; past the cap (x^(10^9) - 1)
// the call is refused within about a second and a half rather than run for
// minutes.
constexpr uint64_t kMaxReductionWork = uint64_t(1) << 26;

// Shared by reduce and contains, so both obey one cap; `who` names the Python method in the error
// message.
GbPoly capped_reduce(ModuleState& st, const GroebnerBasis& basis, const GbPoly& p, const char* who) {
  // The budget is made anew for this call, so earlier reductions do not use up its allowance. It
  // is derived from the module's interrupt, not built from nothing.
  Budget work = st.interrupt.with_work_limit(kMaxReductionWork);
  try {
    return basis.reduce(p, &work);
  } catch (const LimitExceeded&) {
    // LimitExceeded can have a cause other than this cap. If the work budget is not used up, the
    // exception goes on unchanged, since the message below would name the wrong reason.
    if (!work.exhausted()) throw;
    throw LimitExceeded(std::string(who) + ": the reduction passes the cap of " + std::to_string(kMaxReductionWork) +
                        " units of work");
  }
}

constexpr Param kPParam[] = {{"p"}};
constexpr Signature kReduceSig{"reduce", "GroebnerBasis", SigKind::Method, kPParam,
                               "The normal form of the GbPoly `p` by the basis, in the basis's order."};
// Returns the remainder as a new GbPoly; neither `p` nor the basis is changed.
PyRef basis_reduce(ModuleState& st, BasisObject& self, const BoundArgs<1>& a) {
  const GbPoly& p = PyGbPoly::arg(st, a[0], "p").value;
  return PyGbPoly::wrap(st, capped_reduce(st, self.value.basis, p, "GroebnerBasis.reduce"));
}

constexpr Signature kContainsSig{
    "contains", "GroebnerBasis", SigKind::Method, kPParam,
    "True when `p` (a GbPoly, or an Expr in the basis's variables) lies in the ideal; an Expr needs a basis "
    "built by compute or compute_f5."};
// Membership is decided by reduction: modulo a Groebner basis, a polynomial lies in the ideal
// exactly when its normal form is zero. With the basis {x - 1}, x^2 - 1 reduces to 0 and is
// contained, while x^2 reduces to 1 and is not.
PyObject* basis_contains(ModuleState& st, BasisObject& self, const BoundArgs<1>& a) {
  PyObject* p = a[0];
  const BasisWithContext& b = self.value;
  // A GbPoly needs no conversion, so this branch comes before the pool test and also serves bases
  // made by compute_raw.
  if (PyGbPoly::check(st, p)) {
    return PyBool_FromLong(capped_reduce(st, b.basis, PyGbPoly::value(p), "GroebnerBasis.contains").is_zero());
  }
  if (is_expr(st, p)) {
    // Must precede the conversion, which uses the pool and the variables to read the expression.
    if (!b.pool) {
      throw_value_error(
          "GroebnerBasis has no variable context; use GroebnerBasis.compute() to build one that accepts Expr");
    }
    // The expression is resolved against the basis's own pool, because the stored `b.vars` are ids
    // of that pool.
    ExprId id = expr_arg_in(st, p, "p", b.pool.get());
    // Uses the variables in the order stored with the basis, so that positions in the new
    // polynomial mean the same as in the generators. One id goes in, so front() is the polynomial
    // wanted.
    std::vector<GbPoly> converted = exprs_to_gbpolys_py(st, b.pool.get(), {id}, b.vars);
    return PyBool_FromLong(capped_reduce(st, b.basis, converted.front(), "GroebnerBasis.contains").is_zero());
  }
  // Reached for an argument of neither type. The call throws, which is why no return follows it.
  throw_type_error("contains() expects a GbPoly or an Expr");
}

// The length is the number of generators, not of variables; the cast is needed because the length
// slot uses a signed type.
Py_ssize_t basis_len(ModuleState&, BasisObject& self) {
  return static_cast<Py_ssize_t>(self.value.basis.generators.size());
}

// Three generators print as "GroebnerBasis(n_generators=3)"; the order and the variables are not
// shown.
PyRef basis_repr(ModuleState&, BasisObject& self) {
  return py_str("GroebnerBasis(n_generators=" + std::to_string(self.value.basis.generators.size()) + ")");
}

}  // namespace

ClassDef GroebnerBasisClass::definition() {
  using C = PyGroebnerBasis;
  // The compute functions take no `self` and are registered through static_method, while reduce
  // and contains work on an existing basis and go through C::method.
  return {
      .doc = "A reduced Groebner basis of a polynomial ideal with rational coefficients, under lex, grlex or "
             "grevlex; made by its static methods compute, compute_f5 and compute_raw.",
      .methods =
          {
              static_method<kComputeSig, basis_compute>(),
              static_method<kComputeF5Sig, basis_compute_f5>(),
              static_method<kComputeRawSig, basis_compute_raw>(),
              C::method<kReduceSig, basis_reduce>(),
              C::method<kContainsSig, basis_contains>(),
          },
      .slots = {C::unary<Py_tp_repr, basis_repr>(), C::unary<Py_sq_length, basis_len>()},
  };
}

}  // namespace quorvane::py
