// quorvane.ExprPool: the Python owner of one expression pool, and its builders.
#include <optional>
#include <string>
#include <string_view>

#include "core/kernel/pool_file.hpp"
#include "core/primitive/builtin_table.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/py_class.hpp"
#include "python/kernel/objects.hpp"

namespace quorvane::py {

namespace {

using PoolObject = PyExprPool::Object;

// The new Expr of a builder.
PyObject* built(ModuleState& st, PoolObject& self, ExprId id) { return make_expr(st, self.py(), id).release(); }

// --- __enter__ / __exit__ -----------------------------------------------------------

constexpr Signature kEnterSig{"__enter__", "ExprPool", SigKind::Method, kNone};
// Returns the pool itself as a new reference, so `with ExprPool() as p` binds p to the object that
// was entered, not to a copy.
PyObject* pool_enter(ModuleState&, PoolObject& self, const BoundArgs<0>&) {
  return PyRef::borrow(self.py()).release();
}

constexpr Param kExitParams[] = {{"_exc_type"}, {"_exc_val"}, {"_exc_tb"}};
constexpr Signature kExitSig{"__exit__", "ExprPool", SigKind::Method, kExitParams};
// False tells Python not to swallow an exception raised in the with block. The pool is neither
// closed nor cleared, so it and its expressions stay usable after the block.
PyObject* pool_exit(ModuleState&, PoolObject&, const BoundArgs<3>&) { Py_RETURN_FALSE; }

// --- symbol and numbers ---------------------------------------------------------------

constexpr Param kSymbolParams[] = {{"name"}, {"domain", "None"}, {"commutative", "None"}};
constexpr Signature kSymbolSig{
    "symbol", "ExprPool", SigKind::Method, kSymbolParams,
    "The symbol `name` of this pool: one node per (name, domain, commutative). `domain` is a Domain or its "
    "name (default Real); `commutative=False` makes a non-commutative symbol (default True)."};
// The name is read first, then commutative, then domain, so when several arguments are bad the
// error raised follows that order and not the parameter order. An omitted or None option takes its
// default: symbol("x") is a commutative Real symbol.
PyObject* pool_symbol(ModuleState& st, PoolObject& self, const BoundArgs<3>& a) {
  std::string name = str_arg(a[0], "name");
  bool commutative = a.present(2) ? bool_arg(a[2], "commutative") : true;
  Domain domain = a.present(1) ? parse_domain_arg(st, a[1]) : Domain::Real;
  return built(st, self, self.value.symbol(name, domain, commutative));
}

constexpr Param kIntegerParams[] = {{"n"}};
constexpr Signature kIntegerSig{"integer", "ExprPool", SigKind::Method, kIntegerParams,
                                "The exact Integer `n`: any int, or an object whose str() is a base-10 integer. A text that is "
                                "no integer raises ValueError, a float or other object TypeError; each is also an "
                                "OverflowError."};
// py_int_to_integer tries an int first, then __index__, then the object's text. So 12 and "12"
// give the same Integer, True counts as the int 1, and 2.0 is refused before its text is read.
PyObject* pool_integer(ModuleState& st, PoolObject& self, const BoundArgs<1>& a) {
  return built(st, self, py_int_to_integer(st, self.value, a[0]));
}

constexpr Param kRationalParams[] = {{"p"}, {"q"}};
constexpr Signature kRationalSig{"rational", "ExprPool", SigKind::Method, kRationalParams,
                                 "The exact Rational p/q in lowest terms (ints of any size; q = 0 raises "
                                 "ZeroDivisionError)."};
PyObject* pool_rational(ModuleState& st, PoolObject& self, const BoundArgs<2>& a) {
  // Both arguments are converted before q is tested, so a p of the wrong type is reported even
  // when q is 0.
  BigInt p = bigint_arg(a[0], "p");
  BigInt q = bigint_arg(a[1], "q");
  // Tested here so that the pool is never asked for a fraction with a zero denominator.
  if (q.is_zero()) throw_zero_division_error("division by zero");
  return built(st, self, self.value.rational(std::move(p), std::move(q)));
}

constexpr Param kFuncParams[] = {{"name"}, {"args"}};
constexpr Signature kFuncSig{
    "func", "ExprPool", SigKind::Method, kFuncParams,
    "Apply a named primitive or symbolic function: ``pool.func(\"sin\", [x])``, ``pool.func(\"f\", [n])``."};
// A built-in called with an argument count it does not take is refused where
// it enters (func, load_from): every consumer of the node reads the positions
// its row promises. "{name} takes {n} argument(s) ({given} given)", or
// nothing for a call that is fine.
std::optional<std::string> builtin_arity_fault(FunctionHead head, std::string_view name, size_t given) {
  // A null row means the name is no built-in, as with a user's own function f: it is accepted with
  // any number of arguments.
  const PrimitiveRow* row = builtin_row(head);
  if (row == nullptr || row->arity.admits(given)) return std::nullopt;
  const Arity arity = row->arity;
  // Three forms come out of min and max. With both 1 the text is "1 argument", with 1 and 2 it is
  // "1 to 2 arguments", and with 2 and kAnyArity it is "2 or more arguments". The singular is used
  // only when exactly one argument is allowed.
  std::string takes = std::to_string(arity.min);
  if (arity.max != arity.min) takes += arity.max == kAnyArity ? " or more" : " to " + std::to_string(arity.max);
  return std::string(name) + " takes " + takes + (arity.min == 1 && arity.max == 1 ? " argument" : " arguments") +
         " (" + std::to_string(given) + " given)";
}

PyObject* pool_func(ModuleState& st, PoolObject& self, const BoundArgs<2>& a) {
  std::string name = str_arg(a[0], "name");
  // Every item must be an Expr of this pool. The whole list is read before the count is checked,
  // so a foreign or wrong item is reported ahead of a wrong count.
  std::vector<ExprId> args = expr_list_arg(st, a[1], "args", self.py());
  // Must stay ahead of the call that builds the node: name and args are moved from there, and a
  // refused call should leave no node behind.
  if (auto fault = builtin_arity_fault(function_head(name), name, args.size())) {
    throw_value_error("ExprPool.func(): " + *fault);
  }
  return built(st, self, self.value.func(std::move(name), std::move(args)));
}

// Shared by the four list builders, whose common body reports a bad argument under this name.
constexpr Param kArgsParam[] = {{"args"}};
constexpr Signature kAddSig{"add", "ExprPool", SigKind::Method, kArgsParam,
                            "Build an addition node: ``pool.add([x, y, z])`` \xE2\x86\x92 `x + y + z`.\n\n"
                            "Children are sorted canonically so ``pool.add([b, a]) == pool.add([a, b])``."};
constexpr Signature kMulSig{"mul", "ExprPool", SigKind::Method, kArgsParam,
                            "Build a multiplication node: ``pool.mul([x, y, z])`` \xE2\x86\x92 `x * y * z`."};
constexpr Signature kPredAndSig{"pred_and", "ExprPool", SigKind::Method, kArgsParam,
                                "The conjunction And(args) of a list of predicates (empty: true)."};
constexpr Signature kPredOrSig{"pred_or", "ExprPool", SigKind::Method, kArgsParam,
                               "The disjunction Or(args) of a list of predicates (empty: false)."};

// The builders over a list of Exprs: add, mul, pred_and, pred_or.
template <ExprId (ExprPool::*Build)(std::vector<ExprId>)>
PyObject* pool_list_builder(ModuleState& st, PoolObject& self, const BoundArgs<1>& a) {
  // The list is converted completely before the builder runs, so a bad item in the last place
  // still leaves the pool without a new node. An empty list is passed on as it is, and the builder
  // decides its value, such as true for pred_and.
  return built(st, self, (self.value.*Build)(expr_list_arg(st, a[0], "args", self.py())));
}

constexpr Param kFloatParams[] = {{"value"}, {"prec", "None"}};
constexpr Signature kFloatSig{"float", "ExprPool", SigKind::Method, kFloatParams,
                              "A binary Float of `prec` bits (default 53, at most 16,777,216) holding `value`."};
PyObject* pool_float(ModuleState& st, PoolObject& self, const BoundArgs<2>& a) {
  // The value passes through a double whatever the precision. With prec 200, 0.1 is still the
  // double nearest to 0.1, held in a wider Float, and gains no correct digits.
  double value = f64_arg(a[0], "value");
  // The default of 53 bits is the significand width of a double, so the value is held without
  // rounding. A given precision must lie between 1 and kMaxUserPrecision.
  const uint32_t prec = a.present(1) ? precision_arg(a[1], "prec", "float precision", 1, kMaxUserPrecision) : 53;
  return built(st, self, self.value.float_(value, prec));
}

// --- one- and two-argument builders ------------------------------------------------------

constexpr Param kArgParam[] = {{"arg"}};
constexpr Signature kBigOSig{"big_o", "ExprPool", SigKind::Method, kArgParam,
                             "`O(arg)` \xE2\x80\x94 Landau remainder bound (the BigO node of the series layer)."};
PyObject* pool_big_o(ModuleState& st, PoolObject& self, const BoundArgs<1>& a) {
  // expr_arg_in refuses an Expr of another pool, whose id would name an unrelated node here.
  return built(st, self, self.value.big_o(expr_arg_in(st, a[0], "arg", self.py())));
}

constexpr Signature kPosInfinitySig{"pos_infinity", "ExprPool", SigKind::Method, kNone,
                                    "Canonical `+\xE2\x88\x9E` for ``limit(..., oo)`` (the symbol named by the "
                                    "Unicode sign \"\xE2\x88\x9E\", domain Positive)."};
constexpr Signature kPredTrueSig{"pred_true", "ExprPool", SigKind::Method, kNone, "The predicate True."};
constexpr Signature kPredFalseSig{"pred_false", "ExprPool", SigKind::Method, kNone, "The predicate False."};

// The builders without arguments: pos_infinity, pred_true, pred_false.
template <ExprId (ExprPool::*Build)()>
PyObject* pool_constant(ModuleState& st, PoolObject& self, const BoundArgs<0>&) {
  // Build is a template argument, so each constant gets its own instantiation and the method table
  // needs no wrapper per name.
  return built(st, self, (self.value.*Build)());
}

// Shared by the six comparisons. pool_pair_builder takes the names for its error messages from
// here.
constexpr Param kABParams[] = {{"a"}, {"b"}};
constexpr Signature kLtSig{"lt", "ExprPool", SigKind::Method, kABParams, "The predicate a < b."};
constexpr Signature kLeSig{"le", "ExprPool", SigKind::Method, kABParams, "The predicate a \xE2\x89\xA4 b."};
constexpr Signature kGtSig{"gt", "ExprPool", SigKind::Method, kABParams, "The predicate a > b."};
constexpr Signature kGeSig{"ge", "ExprPool", SigKind::Method, kABParams, "The predicate a \xE2\x89\xA5 b."};
constexpr Signature kPredEqSig{"pred_eq", "ExprPool", SigKind::Method, kABParams, "The predicate a = b."};
constexpr Signature kPredNeSig{"pred_ne", "ExprPool", SigKind::Method, kABParams, "The predicate a \xE2\x89\xA0 b."};

constexpr Param kVarBodyParams[] = {{"var"}, {"body"}};
constexpr Signature kForallSig{"forall", "ExprPool", SigKind::Method, kVarBodyParams,
                               "Universal quantifier: ``\xE2\x88\x80 var . body`` (first-order logic)."};
constexpr Signature kExistsSig{"exists", "ExprPool", SigKind::Method, kVarBodyParams,
                               "Existential quantifier: ``\xE2\x88\x83 var . body``."};

// The builders over two Exprs of the pool, read in parameter order.
template <ExprId (ExprPool::*Build)(ExprId, ExprId), const auto& Sig>
PyObject* pool_pair_builder(ModuleState& st, PoolObject& self, const BoundArgs<2>& a) {
  // Two separate statements keep the order fixed: C++ does not specify the order in which the
  // arguments of one call are evaluated, so nesting these reads in the call below could report b's
  // error before a's.
  ExprId x = expr_arg_in(st, a[0], Sig.params[0].name, self.py());
  ExprId y = expr_arg_in(st, a[1], Sig.params[1].name, self.py());
  return built(st, self, (self.value.*Build)(x, y));
}

// A quantifier binds a variable: anything but a Symbol there would make the
// body's occurrences of it neither bound nor free.
template <ExprId (ExprPool::*Build)(ExprId, ExprId), const auto& Sig>
PyObject* pool_quantifier(ModuleState& st, PoolObject& self, const BoundArgs<2>& a) {
  // The pool check comes first because kind() looks the id up in this pool. An id from another
  // pool could pass or fail the Symbol test by chance.
  ExprId var = expr_arg_in(st, a[0], Sig.params[0].name, self.py());
  if (self.value.kind(var) != NodeKind::Symbol) {
    throw_type_error(Sig.error_name() + " the bound variable must be a Symbol");
  }
  // Reads var a second time along with body. The repeat has no side effect, and it keeps the
  // building of the node in one place.
  return pool_pair_builder<Build, Sig>(st, self, a);
}

constexpr Param kAParam[] = {{"a"}};
constexpr Signature kPredNotSig{"pred_not", "ExprPool", SigKind::Method, kAParam, "The negation Not(a) of a predicate."};
PyObject* pool_pred_not(ModuleState& st, PoolObject& self, const BoundArgs<1>& a) {
  // Only membership in this pool is checked here. Whether the operand is a predicate is not tested
  // at this level.
  return built(st, self, self.value.pred_not(expr_arg_in(st, a[0], "a", self.py())));
}

// --- pool files -------------------------------------------------------------------------------

constexpr Param kPathParam[] = {{"path"}};
constexpr Signature kSaveToSig{"save_to", "ExprPool", SigKind::Method, kPathParam,
                               "Write the pool to `path` atomically (temp + rename).  Raises `IoError`\n"
                               "on any filesystem failure."};
PyObject* pool_save_to(ModuleState&, PoolObject& self, const BoundArgs<1>& a) {
  // Converted before anything is written, so an argument that is no string touches no file.
  std::string path = str_arg(a[0], "path");
  checkpoint(self.value, path);
  Py_RETURN_NONE;
}

constexpr Signature kLoadFromSig{"load_from", "ExprPool", SigKind::StaticMethod, kPathParam,
                                 "Load a persisted pool from `path`.  Returns a new `ExprPool`.\n"
                                 "Raises `FileNotFoundError` if `path` does not exist, `IoError` for\n"
                                 "other failures.",
                                 CallCost::Long};
PyObject* pool_load_from(ModuleState& st, const BoundArgs<1>& a) {
  std::string path = str_arg(a[0], "path");
  // The new pool is owned by a PyRef from the start, so any exception below, from reading or from
  // the scan, drops the partly filled pool and the caller never sees it.
  PyRef pool_object = PyExprPool::emplace_in(PyExprPool::type(st));
  // A missing file comes back as a status and not as an exception, which lets it become Python's
  // own FileNotFoundError with the path in its text.
  if (load_from(path, core_pool(pool_object.get())) == LoadStatus::NotFound) {
    throw BuiltinError{PyExc_FileNotFoundError, "pool file not found: " + path, {}};
  }
  const ExprPool& pool = core_pool(pool_object.get());
  // Ids run from 0 to len() - 1 without gaps, so this visits every node of the loaded pool. The
  // scan applies the rule pool_func enforces on entry, since nodes read from a file have not
  // passed through that method.
  for (ExprId id = 0; id < pool.len(); ++id) {
    charge(nullptr);
    if (pool.kind(id) != NodeKind::Func) continue;
    const FuncNode& f = pool.node(id).as<FuncNode>();
    // Uses the same wording as pool_func, but raises a malformed-record error because the fault
    // lies in the file and not in the caller's arguments. One bad node rejects the whole pool.
    if (auto fault = builtin_arity_fault(pool.function_head(id), f.name, f.args.size())) {
      throw PoolFileError(PoolFileErrorKind::MalformedRecord, "pool file has a malformed record: " + *fault);
    }
  }
  // Ownership passes to the caller only after the scan has accepted every Func node.
  return pool_object.release();
}

// --- the constructor ----------------------------------------------------------------------------

constexpr Signature kPoolNewSig{"ExprPool", "ExprPool", SigKind::Constructor, kNone};
// Builds an instance of the type it was called with, where load_from uses the module's registered
// type.
PyRef pool_new(ModuleState&, PyTypeObject* type, const BoundArgs<0>&) { return PyExprPool::emplace_in(type); }

}  // namespace

// Pairs each signature with the body that serves it. The pair builders and quantifiers take their
// signature a second time as a template argument, because their bodies read parameter names from
// it; the two must match, or errors would name the wrong parameter. forall and exists go through
// pool_quantifier to get its Symbol check. load_from is registered as static because it makes its
// own pool and takes no self.
ClassDef ExprPoolClass::definition() {
  using C = PyExprPool;
  return {
      .constructor = C::constructor<kPoolNewSig, pool_new>(),
      .methods =
          {
              C::method<kEnterSig, pool_enter>(),
              C::method<kExitSig, pool_exit>(),
              C::method<kSymbolSig, pool_symbol>(),
              C::method<kIntegerSig, pool_integer>(),
              C::method<kRationalSig, pool_rational>(),
              C::method<kFuncSig, pool_func>(),
              C::method<kAddSig, pool_list_builder<&ExprPool::add>>(),
              C::method<kMulSig, pool_list_builder<&ExprPool::mul>>(),
              C::method<kFloatSig, pool_float>(),
              C::method<kBigOSig, pool_big_o>(),
              C::method<kPosInfinitySig, pool_constant<&ExprPool::pos_infinity>>(),
              C::method<kLtSig, pool_pair_builder<&ExprPool::lt, kLtSig>>(),
              C::method<kLeSig, pool_pair_builder<&ExprPool::le, kLeSig>>(),
              C::method<kGtSig, pool_pair_builder<&ExprPool::gt, kGtSig>>(),
              C::method<kGeSig, pool_pair_builder<&ExprPool::ge, kGeSig>>(),
              C::method<kPredEqSig, pool_pair_builder<&ExprPool::pred_eq, kPredEqSig>>(),
              C::method<kPredNeSig, pool_pair_builder<&ExprPool::pred_ne, kPredNeSig>>(),
              C::method<kPredAndSig, pool_list_builder<&ExprPool::pred_and>>(),
              C::method<kPredOrSig, pool_list_builder<&ExprPool::pred_or>>(),
              C::method<kPredNotSig, pool_pred_not>(),
              C::method<kPredTrueSig, pool_constant<&ExprPool::pred_true>>(),
              C::method<kPredFalseSig, pool_constant<&ExprPool::pred_false>>(),
              C::method<kForallSig, pool_quantifier<&ExprPool::forall, kForallSig>>(),
              C::method<kExistsSig, pool_quantifier<&ExprPool::exists, kExistsSig>>(),
              C::method<kSaveToSig, pool_save_to>(),
              static_method<kLoadFromSig, pool_load_from>(),
          },
  };
}

}  // namespace quorvane::py
