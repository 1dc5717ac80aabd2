// quorvane.rosenfeld_groebner, dae_index_reduce and their result classes.
// Failures are raised as DaeError (a ValueError) with their codes: E-DAE-001
// to 003 from the index reduction, E-DAE-004 to 006 from the elimination.
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/dae/objects.hpp"
#include "python/diffalg/objects.hpp"
#include "python/groebner/objects.hpp"
#include "python/kernel/objects.hpp"

namespace quorvane::py {

namespace {

using RgObject = PyRosenfeldGroebnerResult::Object;
using ReductionObject = PyDaeIndexReduction::Object;

// Gives lower-case words for the repr text, so a flag prints as "true" and not as Python's "True".
const char* flag(bool b) { return b ? "true" : "false"; }

// Pairs the result with `pool`, which must be the pool its expressions were built in. Both callers
// pass the pool of the DAE the result came from.
PyRef wrap_rg(ModuleState& st, RosenfeldGroebnerResult r, PyObject* pool) {
  return wrap_pool_bound<RosenfeldGroebnerResultClass>(st, std::move(r), pool);
}

// The order argument: None, a name MonomialOrder::parse does not know, or no
// argument at all select grevlex; a value that is not a str is a TypeError.
MonomialOrder order_arg(PyObject* value, bool present) {
  // `present` is tested first, so that an omitted order or None takes the default and does not
  // reach str_arg, which wants a str.
  if (!present) return MonomialOrder::Grevlex;
  // An unknown name is not an error here: for order="foo" parse yields no value and value_or
  // supplies grevlex. The function of the same name in groebner_basis.cpp raises a ValueError in
  // that case, so the two are not interchangeable.
  return MonomialOrder::parse(str_arg(value, "order")).value_or(MonomialOrder::Grevlex);
}

// --- RosenfeldGroebnerResult ----------------------------------------------------

constexpr Signature kWorkingSig{"working_dae", "RosenfeldGroebnerResult", SigKind::Method, kNone,
                                "The input DAE with the variables its prolongations promoted."};
// Hands the result's own pool on to the new DAE object, since the working DAE's expressions have
// meaning only in that pool.
PyRef rg_working_dae(ModuleState& st, RgObject& self, const BoundArgs<0>&) {
  return wrap_dae(st, self.value.core.working_dae, self.value.pool.get());
}
constexpr Signature kFinalBasisSig{"final_basis", "RosenfeldGroebnerResult", SigKind::Method, kNone,
                                   "The final Groebner basis (no variable list), or None when inconsistent."};
PyRef rg_final_basis(ModuleState& st, RgObject& self, const BoundArgs<0>&) {
  // Bound by reference, so testing for a missing basis copies nothing.
  const std::optional<GroebnerBasis>& b = self.value.core.final_basis;
  // The missing basis has to be ruled out before `*b` below, as dereferencing an empty optional is
  // undefined.
  if (!b) return PyRef::borrow(Py_None);
  // The empty list leaves the basis without variables to match its polynomial positions to,
  // although it does carry the pool.
  return wrap_basis(st, *b, {}, self.value.pool.get());
}
// Py_True and Py_False already exist as shared objects, hence borrow; checked is for calls that
// create an object and may fail.
PyRef rg_consistent(ModuleState&, RgObject& self) { return PyRef::borrow(self.value.core.consistent ? Py_True : Py_False); }
PyRef rg_truncated(ModuleState&, RgObject& self) { return PyRef::borrow(self.value.core.truncated ? Py_True : Py_False); }
// The count is converted as unsigned 64-bit. The conversion creates an object and returns null on
// failure, which is why it passes through checked.
PyRef rg_rounds(ModuleState&, RgObject& self) {
  return PyRef::checked(PyLong_FromUnsignedLongLong(self.value.core.prolongation_rounds));
}
// Shows the two outcome flags and leaves out the basis and the round count, for example
// "RosenfeldGroebnerResult(consistent=true, truncated=false)".
PyRef rg_repr(ModuleState&, RgObject& self) {
  const RosenfeldGroebnerResult& r = self.value.core;
  return py_str(std::string("RosenfeldGroebnerResult(consistent=") + flag(r.consistent) +
                ", truncated=" + flag(r.truncated) + ")");
}

// --- DaeIndexReduction --------------------------------------------------------------

constexpr Signature kDaeSig{"dae", "DaeIndexReduction", SigKind::Method, kNone,
                            "Pantelides-reduced DAE if Pantelides succeeded; else Rosenfeld working DAE."};
// The core value is a variant whose active alternative tells which algorithm served, and the DAE
// is taken from that alternative.
PyRef reduction_dae(ModuleState& st, ReductionObject& self, const BoundArgs<0>&) {
  const DaeIndexReduction& r = self.value.core;
  // Both branches name a const DAE stored inside the variant, so the conditional yields a
  // reference into `self` and makes no temporary copy.
  const DAE& d = std::holds_alternative<PantelidesResult>(r) ? std::get<PantelidesResult>(r).dae
                                                              : std::get<RosenfeldGroebnerResult>(r).working_dae;
  return wrap_dae(st, d, self.value.pool.get());
}
constexpr Signature kRgResultSig{"rosenfeld_groebner_result", "DaeIndexReduction", SigKind::Method, kNone,
                                 "The elimination's result when it served, else None."};
PyRef reduction_rg_result(ModuleState& st, ReductionObject& self, const BoundArgs<0>&) {
  // get_if returns null when the variant holds the Pantelides result, which serves as both the
  // test and the access.
  const auto* rg = std::get_if<RosenfeldGroebnerResult>(&self.value.core);
  if (rg == nullptr) return PyRef::borrow(Py_None);
  // wrap_rg takes its result by value, so `*rg` is copied and the reduction keeps its own. The new
  // object shares the reduction's pool.
  return wrap_rg(st, *rg, self.value.pool.get());
}
// Makes the same test as reduction_dae, so the flag agrees with the source of the DAE that dae()
// returns.
PyRef reduction_used_pantelides(ModuleState&, ReductionObject& self) {
  return PyRef::borrow(std::holds_alternative<PantelidesResult>(self.value.core) ? Py_True : Py_False);
}
// True in exactly the case where reduction_rg_result returns an object and not None.
PyRef reduction_used_rg(ModuleState&, ReductionObject& self) {
  return PyRef::borrow(std::holds_alternative<RosenfeldGroebnerResult>(self.value.core) ? Py_True : Py_False);
}
// The step count belongs to the Pantelides alternative alone, so the text differs by case: two
// steps print "DaeIndexReduction(pantelides, differentiation_steps=2)", while the other case has
// no number.
PyRef reduction_repr(ModuleState&, ReductionObject& self) {
  if (const auto* p = std::get_if<PantelidesResult>(&self.value.core)) {
    return py_str("DaeIndexReduction(pantelides, differentiation_steps=" + std::to_string(p->differentiation_steps) +
                  ")");
  }
  return py_str("DaeIndexReduction(rosenfeld_groebner)");
}

// --- the functions ----------------------------------------------------------------------

constexpr Param kRgParams[] = {{"dae"}, {"order", "None"}, {"max_prolong_rounds", "None"}};
constexpr Signature kRgSig{
    "rosenfeld_groebner", nullptr, SigKind::Function, kRgParams,
    "Differential elimination of `dae`: its equations as polynomials in the time, the variables, their "
    "derivatives and the other symbols, prolonged round after round (at most max_prolong_rounds, 8 by "
    "default) until the prolongations reduce to zero modulo the Groebner basis or the system proves "
    "inconsistent. `order` is \"lex\", \"grlex\" or \"grevlex\"/\"degrevlex\" in any case; any other name "
    "or None selects grevlex. DaeError for no equations, an equation that is not polynomial or cannot be "
    "differentiated.", CallCost::Long};
// Arguments are converted in parameter order before the elimination starts, so a bad order or
// round count is reported without any long work.
PyRef py_rosenfeld_groebner(ModuleState& st, const BoundArgs<3>& a) {
  const PoolBound<DAE>& d = PyDAE::arg(st, a[0], "dae").value;
  const MonomialOrder order = order_arg(a[1], a.present(1));
  // The default applies to an argument that is not present. An explicit 0 is present and goes
  // through as a limit of zero rounds, not as a request for the default.
  const uint64_t rounds = a.present(2) ? u64_arg(a[2], "max_prolong_rounds") : kDefaultProlongRounds;
  // One pool serves for input and output: the elimination works in the DAE's pool, and the result
  // is bound to the same pool so that its expressions stay resolvable.
  PyObject* pool = d.pool.get();
  // The address of `st.interrupt` is passed along so that a long elimination can be stopped from
  // outside.
  return wrap_rg(st, rosenfeld_groebner_eliminate(d.core, core_pool(pool), order, rounds, &st.interrupt), pool);
}

constexpr Param kReduceParams[] = {{"dae"}, {"order", "None"}};
constexpr Signature kReduceSig{
    "dae_index_reduce", nullptr, SigKind::Function, kReduceParams,
    "Index reduction of `dae` by Pantelides' algorithm, falling back to differential elimination (8 rounds "
    "in `order`, named as for rosenfeld_groebner) when Pantelides needs more than 10 rounds. DaeError when "
    "an equation cannot be differentiated or, in the fallback, is not polynomial."};
// Takes no round limit, unlike py_rosenfeld_groebner. The order is parsed up front, so a value
// that is not a str is a TypeError even when Pantelides' algorithm succeeds and the order goes
// unused.
PyRef py_dae_index_reduce(ModuleState& st, const BoundArgs<2>& a) {
  const PoolBound<DAE>& d = PyDAE::arg(st, a[0], "dae").value;
  const MonomialOrder order = order_arg(a[1], a.present(1));
  PyObject* pool = d.pool.get();
  // The whole variant is stored, not just the reduced DAE, so the accessors can tell later which
  // algorithm served.
  return wrap_pool_bound<DaeIndexReductionClass>(st, reduce_dae_index(d.core, core_pool(pool), order, &st.interrupt), pool);
}

}  // namespace

// Signature and handler are tied together as template arguments. The size of a handler's BoundArgs
// has to match its parameter table: three entries for kRgParams, two for kReduceParams.
void add_differential_elimination_functions(ModuleBuilder& m) {
  m.add_function(function<kRgSig, py_rosenfeld_groebner>());
  m.add_function(function<kReduceSig, py_dae_index_reduce>());
}

ClassDef RosenfeldGroebnerResultClass::definition() {
  using C = PyRosenfeldGroebnerResult;
  // The doc literal is split after \xB6 on purpose. A hex escape takes in every hex digit that
  // follows, and the "b" of "bner" is one, so a joined literal would read as the oversized escape
  // \xB6b.
  return {
      .doc = "Rosenfeld\xE2\x80\x93Gr\xC3\xB6" "bner-style differential elimination result.",
      .methods = {C::method<kWorkingSig, rg_working_dae>(), C::method<kFinalBasisSig, rg_final_basis>()},
      .properties =
          {
              C::property<rg_consistent>("consistent", "False when the basis holds a nonzero constant."),
              C::property<rg_truncated>("truncated", "True when the elimination stopped at the round limit."),
              C::property<rg_rounds>("prolongation_rounds", "The prolongation rounds completed."),
          },
      .slots = {C::unary<Py_tp_repr, rg_repr>()},
  };
}

// The two flags let a caller find out which algorithm served before asking for
// rosenfeld_groebner_result, which may be None.
ClassDef DaeIndexReductionClass::definition() {
  using C = PyDaeIndexReduction;
  return {
      .methods = {C::method<kDaeSig, reduction_dae>(), C::method<kRgResultSig, reduction_rg_result>()},
      .properties =
          {
              C::property<reduction_used_pantelides>("used_pantelides", "True when Pantelides' algorithm served."),
              C::property<reduction_used_rg>("used_rosenfeld_groebner",
                                             "True when differential elimination served."),
          },
      .slots = {C::unary<Py_tp_repr, reduction_repr>()},
  };
}

}  // namespace quorvane::py
