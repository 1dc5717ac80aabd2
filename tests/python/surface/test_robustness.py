"""Robustness: nothing a Python caller can pass crashes the interpreter.

Every public function, constructor, method, property and operator slot of the
module is called with argument lists drawn from a mix of valid module objects
(Exprs of two pools, deep and shared expressions, polynomials, balls, domains,
rules, results) and hostile Python values (None, huge ints, NaN, odd strings,
objects whose conversion hooks raise or lie, sequences that change while they
are read, recursive containers), positionally and by keyword. Each call must
return or raise an Exception subclass: never a SystemError, and never the
internal-error BaseException except for the few inputs documented to end in a
broken internal contract (ALLOWED_CONTRACTS), and never a negative count
refused without the name of its argument.

The default profile is deterministic and small; QUORVANE_ROBUSTNESS=deep runs
a random, longer search.
"""
import functools
import inspect
import math
import os

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import quorvane as qv

settings.register_profile(
    "robustness-ci", max_examples=30, deadline=None, derandomize=True, database=None,
    suppress_health_check=list(HealthCheck))
settings.register_profile(
    "robustness-deep", max_examples=int(os.environ.get("QUORVANE_ROBUSTNESS_EXAMPLES", "400")), deadline=None,
    database=None, suppress_health_check=list(HealthCheck))
# compile_expr says at every call that it interprets.
pytestmark = pytest.mark.filterwarnings("ignore:JIT compilation \\(LLVM\\) is not available:RuntimeWarning")

PROFILE = "robustness-deep" if os.environ.get("QUORVANE_ROBUSTNESS") == "deep" else "robustness-ci"

# Inputs whose broken internal contract is the documented outcome: none (a
# built-in called with an argument count it does not take is refused where it
# is built).
ALLOWED_CONTRACTS = ()


# --- hostile values ----------------------------------------------------------------


class Hook(Exception):
    """Raised by the hostile conversion hooks."""


class RaisingHooks:
    """Every conversion hook raises."""

    def __index__(self):
        raise Hook("__index__")

    def __int__(self):
        raise Hook("__int__")

    def __float__(self):
        raise Hook("__float__")

    def __str__(self):
        raise Hook("__str__")

    def __repr__(self):
        raise Hook("__repr__")

    def __len__(self):
        raise Hook("__len__")

    def __getitem__(self, i):
        raise Hook("__getitem__")

    def __iter__(self):
        raise Hook("__iter__")

    def __hash__(self):
        raise Hook("__hash__")

    def __eq__(self, other):
        raise Hook("__eq__")

    def __bool__(self):
        raise Hook("__bool__")

    def __fspath__(self):
        raise Hook("__fspath__")


class WrongTypeHooks:
    """Every conversion hook returns a value of the wrong type."""

    def __index__(self):
        return "1"

    def __int__(self):
        return 1.5

    def __float__(self):
        return "1.0"

    def __str__(self):
        return 5

    def __len__(self):
        return -1

    def __getitem__(self, i):
        return None

    def __fspath__(self):
        return 3

    def __bool__(self):
        return 2


class LyingSequence:
    """Claims three items, has none."""

    def __len__(self):
        return 3

    def __getitem__(self, i):
        raise IndexError(i)


class Emptier:
    """Empties the containers it sits in as soon as any hook runs."""

    def __init__(self, *owners):
        self.owners = owners

    def _empty(self):
        for owner in self.owners:
            owner.clear()

    def __index__(self):
        self._empty()
        return 1

    def __float__(self):
        self._empty()
        return 1.0

    def __str__(self):
        self._empty()
        return "x"

    def __hash__(self):
        self._empty()
        return 1

    def __eq__(self, other):
        self._empty()
        return False

    def __len__(self):
        self._empty()
        return 0

    def __fspath__(self):
        self._empty()
        return "robustness.qrvp"


class Reentrant:
    """Every hook calls back into the module on the pool being worked on."""

    def _work(self):
        e = P.add([P.symbol("r"), P.integer(1)])
        qv.simplify(e * e)
        P.save_to("reentrant.qrvp")
        return e

    def __index__(self):
        self._work()
        return 2

    def __float__(self):
        self._work()
        return 2.0

    def __str__(self):
        return str(self._work())

    def __len__(self):
        self._work()
        return 1

    def __getitem__(self, i):
        if i > 0:
            raise IndexError(i)
        return self._work()

    def __hash__(self):
        self._work()
        return 7

    def __eq__(self, other):
        self._work()
        return False


class ShrinkingList(list):
    """A list whose item access removes items."""

    def __getitem__(self, i):
        item = list.__getitem__(self, i)
        self.clear()
        return item

    def __len__(self):
        return list.__len__(self) + 2


class GrowingSequence:
    """Reports a length that grows on every question."""

    def __init__(self, item):
        self.item = item
        self.n = 1

    def __len__(self):
        self.n += 1
        return self.n

    def __getitem__(self, i):
        if i >= self.n:
            raise IndexError(i)
        return self.item


class StrSub(str):
    pass


class IntSub(int):
    def __index__(self):
        raise Hook("IntSub.__index__")


class FloatSub(float):
    def __float__(self):
        raise Hook("FloatSub.__float__")


class KeyHashRaises:
    def __hash__(self):
        raise Hook("hash")


def recursive_list():
    r = []
    r.append(r)
    return r


def recursive_dict():
    d = {}
    d["self"] = d
    return d


def emptied_list(item):
    items = [None, item, 1.5]
    items[0] = Emptier(items)
    return items


def emptied_dict(key, value):
    d = {key: value}
    d[1] = Emptier(d)
    return d


# --- valid module objects ----------------------------------------------------------

P = qv.ExprPool()
Q = qv.ExprPool()
X, Y = P.symbol("x"), P.symbol("y")
A = P.symbol("a")
Z = Q.symbol("z")
N = P.symbol("n", domain="integer")
NC = P.symbol("C", commutative=False)


def _deep(pool, var, depth):
    e = var
    for i in range(depth):
        e = pool.add([pool.mul([e, var]), pool.integer(i)])
    return e


def _shared(var, levels):
    e = var + 1
    for _ in range(levels):
        e = e * e + var
    return e


ATOMS = [
    X, Y, A, N, NC,
    P.integer(0), P.integer(1), P.integer(-1), P.integer(2**200), P.rational(-3, 7),
    P.float(0.5), P.float(float("nan")), P.float(float("inf")), P.float(1e300, 3),
    P.pos_infinity(), P.pred_true(), P.pred_false(), P.lt(X, Y), P.pred_not(P.pred_false()),
    P.big_o(X), P.forall(X, P.lt(X, Y)), P.exists(Y, P.pred_eq(X, Y)),
    # the empty sum and product, and calls of names that are not built-ins
    P.add([]), P.mul([]), P.func("elliptic_pi", [X]), P.pred_and([]), P.func("f", [X, Y]),
]
DEEP = _deep(P, X, 150)
SHARED = _shared(X, 5)
Z_EXPRS = [Z, Q.integer(3), Z + 1]


UNARY = [qv.sin, qv.cos, qv.exp, qv.log, qv.sqrt, qv.abs, qv.gamma, qv.floor, qv.tan, qv.asin]


def _combine(op, a, b):
    try:
        if op == "pow":
            return a ** b
        if op == "div":
            return a / b
        if op == "sub":
            return a - b
        if op == "mul":
            return a * b
        if op == "add":
            return a + b
        if op == "neg":
            return -a
        return UNARY[op](a)
    except Exception:
        return a


exprs_p = st.recursive(
    st.sampled_from(ATOMS + [DEEP, SHARED]),
    lambda inner: st.one_of(
        st.builds(_combine, st.sampled_from(["pow", "div", "sub", "mul", "add", "neg"]), inner,
                  st.one_of(inner, st.integers(-3, 3))),
        st.builds(_combine, st.integers(0, len(UNARY) - 1), inner, st.none()),
    ),
    max_leaves=6,
)
exprs = st.one_of(exprs_p, st.sampled_from(Z_EXPRS))


def _unipolys():
    def coefficients(pool, values, var):
        return qv.UniPoly.from_coefficients([pool.integer(v) for v in values], var)

    return [qv.UniPoly.from_symbolic(X**3 - X, X), coefficients(P, [0], X),
            qv.UniPoly.from_symbolic(X**5 * 2**100 - 7, X), coefficients(P, [1, 1], Y),
            coefficients(Q, [5, 0, 1], Z)]


UNIPOLYS = _unipolys()
BALLS = [qv.ArbBall(1.5, 0.25), qv.ArbBall(0.0), qv.ArbBall(-2.0, 3.0, 53), qv.ArbBall(1e300, 1e300),
         qv.ArbBall(0.0, 1.0)]
RULES = [qv.make_rule(A + A, 2 * A), qv.make_rule(qv.sin(A) ** 2, 1 - qv.cos(A) ** 2),
         qv.make_rule(A, A + 1), qv.make_rule(Z, Z)]
RESULTS = [qv.simplify(X + X), qv.simplify_with(A + A, RULES[:1]), qv.simplify(SHARED)]
FACTORS = [UNIPOLYS[0].factor_z(), UNIPOLYS[2].factor_z(), qv.factor_univariate_mod_p([1, 0, 1], 5)]
REGISTRY = [qv.PrimitiveRegistry(), qv.PrimitiveRegistry.default_registry()]
CHARACTERS = [qv.DirichletChi(15), qv.DirichletChi(2**89 - 1)]
MATRICES = [qv.Matrix([[X, Y], [Y, X]]), qv.Matrix([[P.integer(1), P.integer(2)], [P.integer(3), P.integer(4)]]),
            qv.Matrix([[X, P.integer(0), Y]])]
MULTIPOLYS = [qv.MultiPoly.from_symbolic(X * Y - 3, [X, Y]), qv.MultiPoly.from_symbolic(Z**5 * 2**100 - 1, [Z])]
FP_IMAGES = [qv.modular_reduce(MULTIPOLYS[0], 7), qv.modular_reduce(MULTIPOLYS[0], 11),
             qv.modular_reduce(MULTIPOLYS[1], 2**64 - 59)]
DOMAINS = [qv.Domain.Real, qv.Domain.NonZero]
BASES = [qv.GroebnerBasis.compute([X * Y - 1, X**2 - Y], [X, Y]), qv.GroebnerBasis.compute([Z**2 - 2], [Z], "grevlex"),
         qv.GroebnerBasis.compute_f5([X, X - 1], [X])]
SOLUTIONS = qv.solve_numerical([X * X - 2], [X]) + qv.solve_numerical([X * Y - 1, (X - 1) ** 3], [X, Y])

T = P.symbol("t")
DX, DY = P.symbol("dx/dt"), P.symbol("dy/dt")
ODES = [qv.ODE([X, Y], [Y, -X * A], T), qv.ODE([], [], T).with_ic(X, Y), qv.lower_to_first_order(X, DEEP, 3, T),
        qv.ODE([Z], [Z * Z], Q.symbol("s"))]
# Linear systems: their elimination stays cheap for every round limit.
DAES = [qv.DAE.new([DX - Y, X - T], [X, Y], [DX, DY], T), qv.DAE.new([], [], [], T),
        qv.DAE.new([DX - Y, A - 1, X], [X, Y, A], [DX], T)]
EVENTS = [qv.Event.new("e", X, [(Y, -Y)]), qv.Event.new("", Z, [])]
HYBRIDS = [qv.HybridODE.new(ODES[0]).add_event(EVENTS[0]), qv.HybridODE.new(ODES[3])]
REDUCTIONS = [qv.dae_index_reduce(DAES[0]), qv.dae_index_reduce(DAES[2])]
ELIMINATIONS = [qv.rosenfeld_groebner(DAES[0], max_prolong_rounds=2), qv.rosenfeld_groebner(DAES[2], "lex")]
SENSITIVITIES = [qv.sensitivity_system(ODES[0], [A, N])]
ACAUSAL = [qv.AcausalSystem(P), qv.AcausalSystem(Q)]
DIOPHANTINE = [qv.diophantine(e, [X, Y]) for e in (3 * X + 5 * Y - 7, X * X + Y * Y - 25, X * X - 4 * Y * Y,
                                                    X * X - 10 * Y * Y - 9, X * X - 2 * Y * Y - 1, X + X - 1)]
MODELS = ODES + DAES + EVENTS + HYBRIDS + REDUCTIONS + ELIMINATIONS + SENSITIVITIES + ACAUSAL + DIOPHANTINE

CACHE = qv.CompileCache()
COMPILED = [CACHE.compile(X * Y, [X, Y]), CACHE.compile(P.integer(1) / 3, []),
            CACHE.compile(P.pred_and([]), [X])]

MODULE_OBJECTS = ATOMS + Z_EXPRS + [DEEP, SHARED, P, Q] + UNIPOLYS + BALLS + RULES + RESULTS + FACTORS \
    + REGISTRY + DOMAINS + CHARACTERS + MULTIPOLYS + FP_IMAGES + BASES + SOLUTIONS + MODELS + COMPILED + [CACHE]

FIXED_HOSTILE = [
    None, True, False, 0, 1, -1, 3, 7, 53, 2**31, 2**32, 2**63, -(2**63) - 1, 2**64, 2**200, -(2**200),
    0.0, -0.0, 0.5, 1e308, float("nan"), float("inf"), float("-inf"), 1j,
    "", "x", "real", "integer", "sin", "x + 1", "\ud800", "a\0b", "x" * 100_000, StrSub("x"), StrSub("real"),
    b"", b"x", bytearray(b"x"), memoryview(b"x"), [], (), {}, set(), frozenset(), object(), type, qv,
    IntSub(5), FloatSub(2.5), Ellipsis, NotImplemented, print, range(3), iter([X]), slice(1),
]

hostile_factories = st.sampled_from([
    RaisingHooks, WrongTypeHooks, LyingSequence, KeyHashRaises, recursive_list, recursive_dict,
    lambda: emptied_list(X), lambda: emptied_dict(X, 1), lambda: ShrinkingList([X, Y, 1]),
    lambda: GrowingSequence(X), lambda: Emptier([]), Reentrant,
]).map(lambda make: make())

scalars = st.one_of(
    st.sampled_from(FIXED_HOSTILE),
    st.sampled_from(MODULE_OBJECTS),
    exprs,
    st.integers(),
    st.integers(-(2**200), 2**200),
    st.floats(allow_nan=True, allow_infinity=True),
    st.text(alphabet="abxyz_01+-*/^() .,=<>\n", max_size=12),
    hostile_factories,
)

values = st.recursive(
    scalars,
    lambda inner: st.one_of(
        st.lists(inner, max_size=4),
        st.lists(inner, max_size=4).map(tuple),
        st.dictionaries(st.one_of(exprs, st.sampled_from(["x", 1, None, 2.5])), inner, max_size=3),
    ),
    max_leaves=8,
)


# --- the callables -----------------------------------------------------------------

INSTANCES = {
    "ExprPool": [P, Q],
    "Expr": ATOMS + Z_EXPRS + [DEEP, SHARED],
    "Domain": DOMAINS,
    "DerivedResult": RESULTS,
    "UniPoly": UNIPOLYS,
    "UniPolyFactorization": FACTORS[:2],
    "UniPolyFactorModP": FACTORS[2:],
    "RewriteRule": RULES,
    "ArbBall": BALLS,
    "PrimitiveRegistry": REGISTRY,
    "DirichletChi": CHARACTERS,
    "EgraphConfig": [qv.EgraphConfig(), qv.EgraphConfig(1, 1, 1, 50, 4, False, False, False)],
    "Matrix": MATRICES,
    "GroebnerBasis": BASES,
    "CertifiedSolution": SOLUTIONS,
    "ODE": ODES,
    "DAE": DAES,
    "Event": EVENTS,
    "HybridODE": HYBRIDS,
    "DaeIndexReduction": REDUCTIONS,
    "RosenfeldGroebnerResult": ELIMINATIONS,
    "SensitivitySystem": SENSITIVITIES,
    "AcausalSystem": ACAUSAL,
    "CompiledFn": COMPILED,
    "CompileCache": [CACHE],
    "DiophantineSolution": DIOPHANTINE,
}

# Methods that would touch the file system with whatever path they are given
# are called inside a scratch directory (see the fixture below).
SKIP_ATTRS = {"__new__", "__init__", "__init_subclass__", "__subclasshook__", "__class__", "__doc__", "__module__",
              "__text_signature__", "__getattribute__", "__setattr__", "__delattr__", "__dir__", "__reduce__",
              "__reduce_ex__", "__sizeof__", "__format__", "__dict__", "__weakref__", "__qualname__", "__name__"}


def _targets():
    out = []
    for name in qv.__all__:
        obj = getattr(qv, name)
        if isinstance(obj, type) and issubclass(obj, BaseException):
            continue
        if not isinstance(obj, type):
            if callable(obj):
                out.append((name, "function"))
            continue
        out.append((name, "constructor"))
        for attr, raw in vars(obj).items():
            if attr in SKIP_ATTRS or isinstance(raw, obj):
                continue
            if isinstance(raw, (staticmethod,)) or type(raw).__name__ == "builtin_function_or_method":
                out.append((f"{name}.{attr}", "static"))
            elif inspect.isdatadescriptor(raw):
                out.append((f"{name}.{attr}", "property"))
            elif callable(raw):
                out.append((f"{name}.{attr}", "method"))
    return out


TARGETS = _targets()


def _keywords(fn):
    try:
        return [p for p in inspect.signature(fn).parameters if p not in ("self", "$self")]
    except (TypeError, ValueError):
        return []


def _outcome_ok(label, call):
    """Runs one call; fails the test for a SystemError, an unexpected
    internal error or a negative count refused in the interpreter's raw words
    (which name neither the argument nor the rule), lets every other
    Exception pass."""
    try:
        call()
    except SystemError as e:
        raise AssertionError(f"{label}: SystemError {e!r}") from e
    except OverflowError as e:
        if str(e).startswith("can't convert negative"):
            raise AssertionError(f"{label}: a negative count refused as {e!r}") from e
    except Exception:
        pass
    except BaseException as e:
        if type(e).__module__ != "quorvane" or isinstance(e, (KeyboardInterrupt, SystemExit)):
            raise
        if not str(e).startswith(ALLOWED_CONTRACTS):
            raise AssertionError(f"{label}: internal error {e!r}") from e


def _resolve(target, kind):
    cls_name, _, attr = target.partition(".")
    cls = getattr(qv, cls_name)
    if kind in ("function", "constructor"):
        return cls, None
    return cls, vars(cls)[attr]


@pytest.fixture(autouse=True)
def scratch_dir(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)


arg_lists = st.lists(values, max_size=5)


GROUPS = sorted({t.partition(".")[0] if k != "function" else "functions" for t, k in TARGETS})


@pytest.mark.parametrize("group", GROUPS)
@settings(settings.get_profile(PROFILE), max_examples=settings.get_profile(PROFILE).max_examples * 2)
@given(data=st.data())
def test_every_callable_survives_hostile_arguments(group, data):
    members = [(t, k) for t, k in TARGETS if (t.partition(".")[0] if k != "function" else "functions") == group]
    target, kind = data.draw(st.sampled_from(members), label="target")
    owner, raw = _resolve(target, kind)
    receivers = INSTANCES.get(target.partition(".")[0], [])
    if kind in ("function", "constructor", "static"):
        fn = owner if raw is None else getattr(owner, target.partition(".")[2])
        keywords = _keywords(fn) + ["bogus"]
        args = data.draw(arg_lists, label="args")
        kwargs = data.draw(st.dictionaries(st.sampled_from(keywords), values, max_size=3), label="kwargs")
        _outcome_ok(target, lambda: fn(*args, **kwargs))
        return
    # Methods, slots and properties: a proper receiver mostly, a hostile one sometimes.
    receiver = data.draw(st.one_of(st.sampled_from(receivers), values) if receivers else values, label="self")
    if kind == "property":
        other = data.draw(values, label="value")
        _outcome_ok(target, lambda: raw.__get__(receiver, owner))
        _outcome_ok(target, lambda: raw.__set__(receiver, other))
        _outcome_ok(target, lambda: raw.__delete__(receiver))
        return
    keywords = _keywords(raw) + ["bogus"]
    args = data.draw(arg_lists, label="args")
    kwargs = data.draw(st.dictionaries(st.sampled_from(keywords), values, max_size=2), label="kwargs")
    _outcome_ok(target, lambda: raw(receiver, *args, **kwargs))


BINARY = ["__add__", "__radd__", "__sub__", "__rsub__", "__mul__", "__rmul__", "__truediv__", "__rtruediv__",
          "__pow__", "__rpow__", "__floordiv__", "__rfloordiv__", "__mod__", "__rmod__", "__eq__", "__ne__", "__lt__", "__le__", "__gt__", "__ge__", "__contains__"]


@settings(settings.get_profile(PROFILE), max_examples=300)
@given(a=st.one_of(st.sampled_from(MODULE_OBJECTS), exprs, values), b=st.one_of(exprs, values),
       op=st.sampled_from(BINARY))
def test_operators_survive_every_operand(a, b, op):
    import operator

    table = {"__add__": operator.add, "__sub__": operator.sub, "__mul__": operator.mul,
             "__truediv__": operator.truediv, "__floordiv__": operator.floordiv, "__mod__": operator.mod, "__pow__": operator.pow, "__eq__": operator.eq,
             "__ne__": operator.ne, "__lt__": operator.lt, "__le__": operator.le, "__gt__": operator.gt,
             "__ge__": operator.ge, "__contains__": operator.contains}
    fn = table.get(op)
    if fn is None:
        fn = table["__" + op[3:]]
        a, b = b, a
    _outcome_ok(op, lambda: fn(a, b))
    for unary in (hash, str, repr, bool, len, abs, operator.neg, float, int, iter):
        _outcome_ok(unary.__name__, lambda: unary(a))


# --- every argument position against every hostile value ---------------------------

def hostile_values():
    """Fresh hostile values (some are spent by the call that receives them)."""
    return [
        None, True, -1, 0, 2**63, 2**200, -(2**200), float("nan"), float("inf"), -0.0, 1j,
        "", "\ud800", "a\0b", "x" * 100_000, StrSub("x"), b"x", [], (), {}, object(), qv.Domain,
        recursive_list(), recursive_dict(), RaisingHooks(), WrongTypeHooks(), LyingSequence(), KeyHashRaises(),
        ShrinkingList([X, Y]), GrowingSequence(X), emptied_list(X), emptied_dict(X, 1), Emptier([]),
        IntSub(5), FloatSub(2.5), Reentrant(), [X, Reentrant()], {X: Reentrant()}, {Reentrant(): 1.0},
        Z, Z + 1, Q, DEEP, SHARED, P.add([]), BALLS[0], RULES[3], UNIPOLYS[3], UNIPOLYS[4], RESULTS[0], FACTORS[2],
        qv.Domain.Real, REGISTRY[0],
    ]


UP = UNIPOLYS[0]
BALL = BALLS[0]
PREDICATE = P.lt(X, Y)
FUNCTION_TEMPLATES = {
    "version": (), "Matrix": ([[X, Y], [Y, X]],), "_derived_result_context_simplify": (RESULTS[0],), "simplify_with": (A + A, [RULES[0]]),
    "match_pattern": (A + Y, X + Y), "make_rule": (A + A, 2 * A), "subs": (X + Y, {X: 1, Y: X}),
    "integrate": (X * qv.exp(X) + 1 / (X**2 + Y), X),
    "eval_expr": (X * Y, {X: 2.0, Y: 0.5}), "interval_eval": (X * X, {X: BALL}, 53),
    "factor_univariate_mod_p": ([1, 0, 1], 5), "plot_svg": (X * X, X, 0.0, 1.0, 50, 40, 7, 2),
    "lat_lll_reduce_rows": ([[3, 0], [0, 1]], 3, 4), "guess_relation": ([1.0, "2.5"], 128, 10),
    "ExprPool": (), "ArbBall": (1.5, 0.25, 53), "PrimitiveRegistry": (),
    "modular_reduce": (MULTIPOLYS[0], 7), "modular_lift_crt": (FP_IMAGES[:2], [7, 11]),
    "modular_mignotte_bound": (MULTIPOLYS[1],),
    "modular_rational_reconstruction": ("68", "101"), "modular_select_lucky_prime": ("30", [2, 3]),
    "DirichletChi": (15,), "nt_isprime": (97,), "nt_factorint": (-360,), "nt_nextprime": (7, True),
    "nt_totient": (10,), "nt_jacobi": (2, 15), "nt_nthroot_mod": (4, 2, 7), "nt_discrete_log": (6, 3, 7),
    "simplify_egraph_with": (X + Y, qv.EgraphConfig()),
    "compile_expr": (X * Y, [X, Y]), "to_stablehlo": (X + Y, [X, Y], "f"), "emit_c": (X**2 + 1, X, "x", "f"),
    "horner": (X**2 + 1, X), "to_lean": (RESULTS[0],), "EgraphConfig": (5, 3, 3, None, None, True, True, True),
    "ODE": ([X, Y], [Y, X], T), "lower_to_first_order": (X, Y, 3, T), "sensitivity_system": (ODES[0], [A, N]),
    "adjoint_system": (ODES[0], [X, Y]), "pantelides": (DAES[0],), "dae_index_reduce": (DAES[2], "lex"),
    "rosenfeld_groebner": (DAES[0], "grlex", 3), "resistor": ("R1", A), "AcausalSystem": (P,),
    "diophantine": (X * X - 2 * Y * Y - 7, [X, Y]),
    "series": (qv.sin(X) / X, X, P.integer(0), 4), "limit": (qv.sin(X) / X, X, P.integer(0), "+"),
    "sum_indefinite": (X * P.integer(2) ** X, X),
    "sum_definite": (X, X, P.integer(1), Y), "product_indefinite": (2 * X + 1, X),
    "product_definite": (X, X, P.integer(1), Y), "verify_wz_pair": (X, Y, A, X),
    "solve_linear_recurrence_homogeneous": (X, [(1, 1), (-1, 1), (-1, 1)], [P.integer(0), P.integer(1)]),
    "rsolve": (P.func("f", [X + 1]) - 2 * P.func("f", [X]) - X, X, "f", {0: P.integer(1)}),
}
METHOD_TEMPLATES = {
    "ExprPool": {"symbol": ("s", True, "real"), "integer": (5,), "rational": (1, 3), "func": ("f", [X, Y]),
                 "add": ([X, Y],), "mul": ([X, Y],), "pred_and": ([PREDICATE],), "pred_or": ([PREDICATE],),
                 "float": (0.5, 53), "big_o": (X,), "lt": (X, Y), "le": (X, Y), "gt": (X, Y), "ge": (X, Y),
                 "pred_eq": (X, Y), "pred_ne": (X, Y), "pred_not": (PREDICATE,), "forall": (X, PREDICATE),
                 "exists": (X, PREDICATE), "save_to": ("pool.qrvp",), "__exit__": (None, None, None)},
    "Expr": {"pow_expr": (Y,)},
    "UniPoly": {"gcd": (UP,), "from_symbolic": (X**2 - 1, X), "from_coefficients": ([P.integer(1)], X)},
    "ArbBall": {"contains": (1.5,)},
    "PrimitiveRegistry": {"capabilities": ("sin",), "is_registered": ("sin",)},
    "DirichletChi": {"eval": (7,)},
    "Matrix": {"get": (0, 1), "from_rows": ([[X, Y]],)},
    "ODE": {"new": ([X], [Y], T), "with_ic": (X, Y)},
    "DAE": {"new": ([DX - Y], [X, Y], [DX, DY], T)},
    "Event": {"new": ("bounce", X, [(Y, -Y), (X, A)])},
    "HybridODE": {"new": (ODES[0],), "add_event": (EVENTS[0],)},
    "AcausalSystem": {"flatten": (T,)},
    "CompiledFn": {"call_batch_raw": ([1.0, 2.0], 2, 1), "__call__": ([1.0, 2.0],)},
    "CompileCache": {"compile": (X * Y, [X, Y]), "contains": (X * Y, [X, Y])},
}
SAME_CLASS_OPERAND = {"Matrix": MATRICES[0], "Expr": Y, "UniPoly": UP, "ArbBall": BALL, "DerivedResult": RESULTS[1], "Domain": 1}


def _template(target, kind):
    cls_name, _, attr = target.partition(".")
    if kind == "function" or kind == "constructor":
        if target in FUNCTION_TEMPLATES:
            return FUNCTION_TEMPLATES[target]
        required = [p for p in inspect.signature(getattr(qv, target)).parameters.values()
                    if p.default is inspect.Parameter.empty] if kind == "function" else []
        return (X, Y, A)[:len(required)] if required else ((X,) if kind == "function" else ())
    table = METHOD_TEMPLATES.get(cls_name, {})
    if attr in table:
        return table[attr]
    if attr == "load_from":
        return ("saved.qrvp",)
    if attr.startswith("__") and attr not in ("__enter__", "__repr__", "__str__", "__hash__", "__bool__",
                                              "__neg__", "__int__"):
        return (SAME_CLASS_OPERAND.get(cls_name, None),)
    return ()


def _variants(template):
    """Argument lists with one position (or one item of a list or dict
    argument) replaced by each hostile value."""
    for i, arg in enumerate(template):
        for h in hostile_values():
            yield template[:i] + (h,) + template[i + 1:]
        if isinstance(arg, list) and arg:
            for h in hostile_values():
                yield template[:i] + (arg[:-1] + [h],) + template[i + 1:]
        if isinstance(arg, dict) and arg:
            key = next(iter(arg))
            for h in hostile_values():
                yield template[:i] + ({**arg, key: h},) + template[i + 1:]
                try:
                    yield template[:i] + ({**arg, h: 1.0},) + template[i + 1:]
                except Exception:
                    pass
    for h in hostile_values():
        yield template + (h,)


MATRIX_TARGETS = [(t, k) for t, k in TARGETS if k != "property"]


@pytest.mark.parametrize("target,kind", MATRIX_TARGETS, ids=[t for t, _ in MATRIX_TARGETS])
def test_every_argument_position_survives_every_hostile_value(target, kind):
    owner, raw = _resolve(target, kind)
    if target.endswith(".load_from"):
        P.save_to("saved.qrvp")  # in the scratch directory
    template = _template(target, kind)
    if kind in ("function", "constructor", "static"):
        fn = owner if raw is None else getattr(owner, target.partition(".")[2])
        calls = [(fn, args) for args in _variants(template)]
        names = _keywords(fn)
    else:
        receivers = INSTANCES.get(target.partition(".")[0], [])
        calls = [(raw, (r,) + args) for r in receivers[:3] for args in _variants(template)]
        calls += [(raw, (h,) + template) for h in hostile_values()]
        names = ["self"] + _keywords(raw)
    for fn, args in calls:
        _outcome_ok(target, lambda: fn(*args))
    # Unknown keywords, one of them not encodable as UTF-8.
    for bad in ({"\ud800": 1}, {"bogus": RaisingHooks()}, {"a\0b": None}):
        _outcome_ok(target, lambda: calls[0][0](*calls[0][1][:len(template) + (kind in ("method",))], **bad))
    # The same values by keyword, where the parameters have names.
    if kind in ("function", "constructor", "static") and len(names) >= len(template) and template:
        for args in _variants(template):
            kwargs = dict(zip(names, args))
            _outcome_ok(target, lambda: fn(*args[len(kwargs):], **kwargs))


# --- random expressions through every expression consumer ------------------------

RICH_ATOMS = ATOMS + [P.integer(10**6), P.integer(1) / P.integer(2**70), P.float(-0.0), P.float(float("-inf")),
                      P.float(5e-324), qv.sin(P.integer(0)), P.integer(0) ** P.integer(-1), NC * NC]
rich_exprs = st.recursive(
    st.sampled_from(RICH_ATOMS),
    lambda inner: st.one_of(
        st.builds(_combine, st.sampled_from(["pow", "div", "sub", "mul", "add", "neg"]), inner,
                  st.one_of(inner, st.sampled_from([-3, -1, 0, 1, 2, 3, 10**6, 2**40, -(2**40)]))),
        st.builds(_combine, st.integers(0, len(UNARY) - 1), inner, st.none()),
        st.builds(lambda a, b, c: qv.elliptic_pi(a, b, c), inner, inner, inner),
        st.builds(lambda a, b: qv.atan2(a, b), inner, inner),
        st.builds(lambda a, b: P.forall(X, P.lt(a, b)), inner, inner),
    ),
    max_leaves=8,
)

# The arguments a generated consumer call passes beyond the expression, by
# parameter name (and, where one name means different things, by function).
CONSUMER_ARGUMENTS = {
    "var": X, "vars": [X, Y], "k": N, "lo": 0, "hi": 3, "point": P.integer(0), "order": 3,
    "mapping": {X: 2, Y: P.rational(1, 3), A: X}, "inputs": [X, Y, A, N],
    "bindings": {X: 0.5, Y: -2.0, A: 0.0, N: 3.0}, "rules": RULES[:3],
    "config": qv.EgraphConfig(2, 1, 1, None, 3, True, True, False),
}
CONSUMER_ARGUMENTS_OF = {
    "interval_eval": {"bindings": {X: BALLS[0], Y: BALLS[4], A: BALLS[2], N: BALLS[1]}, "prec": 64},
}


def _generated_consumers():
    """Every module function whose first parameter is an expression, read
    from its signature, with its other required parameters filled in: a new
    one joins the search without being listed. Calls declared long
    (__long_calls__) are left to the interrupt test, beside the forms below
    that bound their size."""
    out, unfilled = [], []
    for name in qv.__all__:
        fn = getattr(qv, name)
        if isinstance(fn, type) or not callable(fn) or name in qv.__long_calls__:
            continue
        try:
            params = list(inspect.signature(fn).parameters.values())
        except (TypeError, ValueError):
            continue
        if not params or params[0].name != "expr":
            continue
        given = {**CONSUMER_ARGUMENTS, **CONSUMER_ARGUMENTS_OF.get(name, {})}
        needed = [p.name for p in params[1:] if p.default is inspect.Parameter.empty or p.name in given]
        unfilled += [f"{name}({n})" for n in needed if n not in given]
        out.append(functools.partial(lambda f, kw, e: f(e, **kw), fn, {n: given[n] for n in needed if n in given}))
    return out, unfilled


GENERATED_CONSUMERS, UNFILLED_CONSUMER_ARGUMENTS = _generated_consumers()

# The consumers with no signature to read (methods, text forms) and the long
# calls in a size they answer quickly.
CONSUMERS = GENERATED_CONSUMERS + [
    qv._derived_result_context_simplify, str, repr, lambda e: e.display_latex(), lambda e: e.display_unicode(),
    lambda e: e.node(), lambda e: qv.integrate(e, X), lambda e: qv.subs(e, {X: 0.0, Y: float("nan")}),
    lambda e: qv.plot_svg(e, X, -1.0, 1.0, n_pts=9), lambda e: qv.UniPoly.from_symbolic(e, X), qv.simplify,
    lambda e: qv.match_pattern(qv.sin(A) + P.symbol("b"), e), lambda e: qv.simplify(e).steps,
    lambda e: str(qv.simplify_expanded(e)), lambda e: CACHE.compile(e, [X, Y, A, N])([0.5, -2.0, 0.0, 3.0]),
    lambda e: CACHE.compile(e, [X, Y]).call_batch_raw([0.5, 1.0, -2.0, 3.0], 2, 2), qv.to_lean,
    lambda e: qv.simplify_egraph_with(e, CONSUMER_ARGUMENTS["config"]),
    lambda e: qv.interval_eval(e, **CONSUMER_ARGUMENTS_OF["interval_eval"]),
]


def test_every_generated_consumer_has_its_arguments():
    assert UNFILLED_CONSUMER_ARGUMENTS == [], "add the parameter to CONSUMER_ARGUMENTS"
    names = {c.args[0].__name__ for c in GENERATED_CONSUMERS}
    assert {"simplify_expanded", "eval_expr", "horner", "emit_c", "to_stablehlo", "plot_dot"} <= names
    # interval_eval is a long call (its precision reaches 2^24 bits), listed
    # by hand in CONSUMERS at 64 bits.
    assert "interval_eval" in qv.__long_calls__


@settings(settings.get_profile(PROFILE), max_examples=settings.get_profile(PROFILE).max_examples * 4)
@given(e=rich_exprs, consumer=st.integers(0, len(CONSUMERS) - 1))
def test_random_expressions_survive_every_consumer(e, consumer):
    _outcome_ok(f"consumer {consumer}", lambda: CONSUMERS[consumer](e))


def test_a_chain_nested_twenty_thousand_levels_survives_every_consumer():
    # Walkers over expressions must not recurse on the nesting depth.
    e = X
    for i in range(20_000):
        e = qv.sin(e) if i % 2 else P.add([e, Y])
    for consumer in CONSUMERS:
        _outcome_ok(repr(consumer), lambda: consumer(e))


def test_the_module_still_works_after_the_search():
    # A last sanity check that nothing above damaged the shared objects.
    assert str(X + 1) == "(x + 1)"
    assert qv.eval_expr(X * X, {X: 3.0}) == 9.0
    assert math.isclose(qv.eval_expr(SHARED, {X: 0.0}), 1.0)


# --- regressions found by the search above -------------------------------------------


def test_subs_mapping_resized_by_a_conversion_raises_runtime_error():
    # A value whose __index__ empties the mapping used to end as the internal
    # error; it is the interpreter's own RuntimeError now.
    mapping = {X: 1}
    mapping[Y] = Emptier(mapping)
    with pytest.raises(RuntimeError, match="^dictionary changed size during iteration$"):
        qv.subs(X + Y, mapping)
    assert qv.eval_expr(qv.subs(X + Y, {X: 1, Y: 2}), {}) == 3.0


def test_pool_constructor_with_unencodable_keyword_raises_unicode_error():
    # The refused keyword's name was handed on unchecked (a null text).
    with pytest.raises(UnicodeEncodeError):
        qv.ExprPool(**{"\ud800": 1})
    with pytest.raises(TypeError, match="unexpected keyword argument 'size'"):
        qv.ExprPool(size=1)
