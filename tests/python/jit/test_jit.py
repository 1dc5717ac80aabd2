"""Compiled functions and the compile cache from Python: the warning, the
call and batch contracts, agreement with the point evaluator and with
mpmath, the cache's keys and counters, and the thread binding."""
import gc
import math
import random
import sys
import threading
import warnings

import mpmath
import pytest

import quorvane as qv


@pytest.fixture(autouse=True)
def quiet_fallback_warning():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        yield


def compiled(expr, inputs):
    return qv.compile_expr(expr, inputs)


def test_compile_expr_warns_on_every_call(x):
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        f = qv.compile_expr(x**2, [x])
        qv.compile_expr(x**2, [x])
    assert [w.category for w in seen] == [RuntimeWarning, RuntimeWarning]
    assert str(seen[0].message).startswith(
        "JIT compilation (LLVM) is not available in this build; compile_expr() is falling back to the "
        "tree-walking interpreter.")
    assert f([3.0]) == 9.0 and f.n_inputs == 1 and repr(f) == "<CompiledFn n_inputs=1>"


def test_compile_expr_calls_warnings_warn(x, monkeypatch):
    calls = []
    monkeypatch.setattr(warnings, "warn", lambda *args, **kwargs: calls.append((args, kwargs)))
    qv.compile_expr(x, [x])
    assert len(calls) == 1
    (message, category, level), kwargs = calls[0]
    # Level 1 is the line that called compile_expr: the call has no frame.
    assert (category, level, kwargs) == (RuntimeWarning, 1, {})


def test_a_warning_turned_error_stops_the_compilation(x):
    with warnings.catch_warnings():
        warnings.simplefilter("error", RuntimeWarning)
        with pytest.raises(RuntimeWarning):
            qv.compile_expr(x, [x])
    # The cache warns not.
    with warnings.catch_warnings():
        warnings.simplefilter("error", RuntimeWarning)
        qv.CompileCache().compile(x, [x])


def test_jit_is_not_available():
    assert qv.jit_is_available() is False
    with pytest.raises(TypeError):
        qv.jit_is_available(1)


def test_call_contracts(x, y):
    f = compiled(x * y, [x, y])
    assert f([2, 3.5]) == 7.0
    assert f((2.0, 3.0)) == 6.0
    with pytest.raises(TypeError):
        f(3.0)
    with pytest.raises(TypeError, match="argument 'inputs'"):
        f("ab")
    with pytest.raises(ValueError, match=r"^expected 2 inputs, got 1$"):
        f([1.0])
    with pytest.raises(TypeError):
        f([1.0, "a"])


@pytest.mark.parametrize("flat,n_vars,n_points,message", [
    ([1, 2, 3], 2, 2, r"^inputs_flat length 3 != n_vars\(2\) \* n_points\(2\)$"),
    ([1] * 6, 3, 2, r"^expected 2 variables, got 3$"),
    ([], 2**63, 4, r"^inputs_flat length 0 != n_vars\(9223372036854775808\) \* n_points\(4\)$"),
])
def test_call_batch_raw_checks(x, y, flat, n_vars, n_points, message):
    f = compiled(x * y, [x, y])
    assert f.call_batch_raw([1, 2, 3, 4], 2, 2) == [3.0, 8.0]
    with pytest.raises(ValueError, match=message):
        f.call_batch_raw(flat, n_vars, n_points)


def test_call_batch_raw_argument_kinds(x):
    f = compiled(x, [x])
    for bad in (-1, 2**64):
        with pytest.raises(OverflowError):
            f.call_batch_raw([], 1, bad)
    with pytest.raises(TypeError, match="argument 'n_points'"):
        f.call_batch_raw([], 1, 1.5)
    with pytest.raises(TypeError, match="argument 'inputs_flat'"):
        f.call_batch_raw("12", 1, 2)
    assert f.call_batch_raw([], 1, 0) == []


class Subfloat(float):
    """A float that is not a float exactly: read through the float protocol."""


class Emptying:
    """A number whose conversion empties the list that holds it."""

    def __init__(self, owner):
        self.owner = owner

    def __float__(self):
        self.owner.clear()
        return 1.0


def test_call_batch_raw_reads_every_sequence_of_numbers_alike(x, y):
    # Lists and tuples of floats are read in place; any other item or
    # sequence goes through the float protocol. The values are the same
    # either way.
    f = compiled(qv.sin(x) * y + x, [x, y])
    rng = random.Random(8)
    n = 9000
    xs = [rng.choice([-0.0, 0.0, 2.5, -1e300, 1e-310]) if j % 7 == 0 else rng.uniform(-3, 3) for j in range(n)]
    ys = [rng.uniform(-3, 3) for _ in range(n)]
    want = [f([a, b]) for a, b in zip(xs, ys)]
    sign = [math.copysign(1.0, w) for w in want]
    for flat in (xs + ys, tuple(xs + ys), xs + ys[:-1] + [Subfloat(ys[-1])], [Subfloat(xs[0])] + xs[1:] + ys,
                 xs[:5000] + [int(xs[5000])] + xs[5001:] + ys):
        got = f.call_batch_raw(flat, 2, n)
        if flat[5000] != xs[5000]:  # the int item
            got[5000] = want[5000] = f([float(int(xs[5000])), ys[5000]])
        assert got == want
        assert [math.copysign(1.0, g) for g in got] == sign
    assert f.call_batch_raw((), 2, 0) == []


def test_a_conversion_that_empties_the_list_is_an_error_not_a_crash(x):
    f = compiled(x, [x])
    flat = [1.0, 2.0, 3.0]
    flat[1] = Emptying(flat)
    with pytest.raises(IndexError):
        f.call_batch_raw(flat, 1, 3)


# A signal handler runs while the batch polls for Ctrl-C: it empties the
# input list and looks at every list the collector knows. The batch has
# read its inputs before evaluating, so it gives the values of the list as
# the call found it.
SIGNAL_HANDLER_CHANGES_THE_INPUTS = """
import gc, signal, warnings
import quorvane as qv
warnings.simplefilter("ignore", RuntimeWarning)
pool = qv.ExprPool()
x = pool.symbol("x")
e = x
for _ in range(100):
    e = qv.sin(e) + x
f = qv.compile_expr(e, [x])
n = 400_000
flat = [0.5] * n
fired = []
def handler(signum, frame):
    fired.append(True)
    for o in gc.get_objects():
        if type(o) is list:
            list(o)
    flat.clear()
signal.signal(signal.SIGALRM, handler)
signal.setitimer(signal.ITIMER_REAL, 0.02)
try:
    out = f.call_batch_raw(flat, 1, n)
    print("result", len(out), out[-1] == f([0.5]), fired)
except ValueError as err:
    print("refused", err, fired)
"""


def test_a_signal_handler_may_change_the_inputs_during_a_batch():
    import subprocess
    run = subprocess.run([sys.executable, "-c", SIGNAL_HANDLER_CHANGES_THE_INPUTS], capture_output=True, text=True,
                         timeout=300)
    assert run.returncode == 0, run.stderr
    # The handler came while the batch ran (the batch takes far longer than
    # its delay).
    assert run.stdout.strip() == "result 400000 True [True]", run.stdout


def test_a_function_of_no_inputs_is_evaluated_at_every_point(pool):
    third = pool.rational(1, 3)
    f = compiled(third + 1, [])
    assert f([]) == 1.0 + 1.0 / 3.0
    assert f.call_batch_raw([], 0, 3) == [f([])] * 3
    with pytest.raises(MemoryError):
        f.call_batch_raw([], 0, 2**62)


def test_inputs_must_be_a_list_of_exprs_of_the_pool(pool, x, y):
    with pytest.raises(TypeError, match="argument 'inputs'"):
        qv.compile_expr(x, (x,))
    with pytest.raises(TypeError) as e:
        qv.compile_expr(x, [x, 1])
    assert "argument" not in str(e.value)
    other = qv.ExprPool().symbol("x")
    with pytest.raises(qv.PoolError):
        qv.compile_expr(x, [other])
    with pytest.raises(TypeError, match="argument 'inputs'"):
        qv.CompileCache().compile(x, (x,))


@pytest.mark.parametrize("make,inputs,missing", [
    (lambda p, x, y: x + y, "x", "y"),
    (lambda p, x, y: x**2, "y", "x"),
    (lambda p, x, y: qv.sin(y) * 0, "x", "y"),
    (lambda p, x, y: qv.piecewise([(p.gt(x, y), p.integer(1))], p.integer(2)), "x", "y"),
    # Free only inside a quantifier's body or a BigO: the one dependence rule
    # sees it (it compiled, and every call was NaN).
    (lambda p, x, y: qv.piecewise([(qv.Forall(y, p.gt(y**2 + x, p.integer(0))), p.integer(1))], p.integer(2)),
     "y", "x"),
    (lambda p, x, y: x + p.big_o(y), "x", "y"),
])
def test_a_symbol_missing_from_the_inputs_is_refused(pool, x, y, make, inputs, missing):
    e = make(pool, x, y)
    chosen = [{"x": x, "y": y}[inputs]]
    # The cause and the call that works.
    message = (fr"^JIT compilation failed: the expression depends on {missing}, which is not among the inputs "
               fr"\[{inputs}\]: every call would be NaN; list each symbol it depends on, as in "
               fr"compile_expr\(expr, \[{inputs}, {missing}\]\), or substitute values for the others first$")
    with pytest.raises(RuntimeError, match=message):
        qv.compile_expr(e, chosen)
    cache = qv.CompileCache()
    with pytest.raises(RuntimeError, match=message):
        cache.compile(e, chosen)
    assert cache.stats()["compiles"] == 1.0 and cache.len == 0


def test_repeated_and_foreign_inputs(pool, x, y):
    assert compiled(x, [x, x])([1.0, 2.0]) == 2.0
    assert compiled(x * 2, [x + 1, x])([100.0, 3.0]) == 6.0


def test_numbers_convert_as_the_point_evaluator_converts(pool, x):
    # (Rational nodes with parts beyond the double range, which Python cannot
    # build directly, are checked in the C++ tests.)
    q = pool.rational(-(2**62) - 1, 2**62 + 3)
    # Each is its exact value rounded once, as Python's own conversions round.
    from fractions import Fraction
    assert compiled(q * x, [x])([2.0]) == qv.eval_expr(q * x, {x: 2.0}) == 2 * float(Fraction(-(2**62) - 1, 2**62 + 3))
    assert compiled(pool.integer(2**53 + 3), [])([]) == 2.0**53 + 4


def test_conditions_and_predicates_evaluate_as_eval_expr_does(pool, x):
    one, two = pool.integer(1), pool.integer(2)
    cases = [
        (x + pool.lt(x, one), [0.5, 3.0]),
        (qv.piecewise([(pool.gt(qv.sin(x), pool.integer(0)), one)], two), [1.0, -1.0]),
        (pool.pred_and([pool.gt(x, pool.integer(0)), pool.lt(x, two)]) * qv.exp(x), [1.0, 3.0]),
        (qv.piecewise([(pool.gt(pool.integer(10**20 + 1), pool.integer(10**20)), x)], two), [4.0]),
    ]
    for e, points in cases:
        f = compiled(e, [x])
        for v in points:
            assert f([v]) == qv.eval_expr(e, {x: v}), (str(e), v)
        assert f.call_batch_raw(points, 1, len(points)) == [qv.eval_expr(e, {x: v}) for v in points]
    assert compiled(x + pool.lt(x, one), [x])([0.5]) == 1.5


def test_outlives_its_pool():
    pool = qv.ExprPool()
    t = pool.symbol("t")
    f = compiled(qv.cos(t) + t**2, [t])
    del pool, t
    gc.collect()
    assert f([0.5]) == math.cos(0.5) + 0.25


# --- agreement at random points -------------------------------------------------

def random_expression(pool, rng, leaves, size):
    made = list(leaves)
    unary = [qv.sin, qv.cos, qv.exp, qv.log, qv.sqrt, qv.tan, qv.abs, qv.gamma]
    for _ in range(size):
        k = rng.randrange(6)
        a, b = rng.choice(made), rng.choice(made)
        if k == 0:
            e = a + b
        elif k == 1:
            e = a * b
        elif k == 2:
            e = a ** rng.randint(-2, 3)
        elif k == 3:
            e = rng.choice(unary)(a)
        elif k == 4:
            e = a - b
        else:
            e = a / pool.integer(rng.randint(1, 9))
        made.append(e)
    return made[-1] + made[-2]


def test_compiled_agrees_with_the_point_evaluator(pool, x, y):
    rng = random.Random(4242)
    leaves = [x, y, pool.integer(2), pool.rational(-1, 3), pool.float(0.25)]
    for round_ in range(40):
        e = random_expression(pool, rng, leaves, 12)
        f = compiled(e, [x, y])
        points = [(rng.uniform(-3, 3), rng.uniform(-3, 3)) for _ in range(7)]
        batch = f.call_batch_raw([p[0] for p in points] + [p[1] for p in points], 2, len(points))
        for (xv, yv), b in zip(points, batch):
            one = f([xv, yv])
            try:
                p = qv.eval_expr(e, {x: xv, y: yv})
            except ValueError:
                p = math.nan
            for got in (one, b):
                assert (math.isnan(got) and math.isnan(p)) or got == p, (round_, str(e), xv, yv)


MP = {"sin": mpmath.sin, "cos": mpmath.cos, "exp": mpmath.exp, "log": mpmath.log, "sqrt": mpmath.sqrt}


def mp_value(e, env):
    """The expression at high precision through its node views."""
    view = e.node()
    kind = view[0]
    if kind == "symbol":
        return mpmath.mpf(env[view[1]])
    if kind == "integer":
        return mpmath.mpf(view[1])
    if kind == "rational":
        return mpmath.mpf(view[1]) / int(view[2])
    if kind == "add":
        return mpmath.fsum(mp_value(t, env) for t in view[1])
    if kind == "mul":
        return mpmath.fprod(mp_value(t, env) for t in view[1])
    if kind == "pow":
        return mp_value(view[1], env) ** mp_value(view[2], env)
    return MP[view[1]](mp_value(view[2][0], env))


def test_compiled_agrees_with_mpmath_on_well_conditioned_expressions(pool, x, y):
    # Positive values throughout (inputs in [0.5, 2], sums of positive terms,
    # logs above 1, shifted sines): no step cancels.
    rng = random.Random(31)
    two = pool.integer(2)

    def build(depth):
        if depth == 0:
            return rng.choice([x, y])
        k = rng.randrange(7)
        a = build(depth - 1)
        if k == 0:
            return a + build(depth - 1)
        if k == 1:
            return a * build(depth - 1) * pool.rational(3, 7)
        if k == 2:
            return a ** rng.randint(-2, 3)
        if k == 3:
            return qv.sqrt(a)
        if k == 4:
            return qv.log(two + a)
        if k == 5:
            return qv.exp(a ** -1)
        return two + qv.sin(a)

    with mpmath.workprec(200):
        for _ in range(30):
            e = build(4)
            f = compiled(e, [x, y])
            for _ in range(4):
                xv, yv = rng.uniform(0.5, 2), rng.uniform(0.5, 2)
                want = float(mp_value(e, {"x": xv, "y": yv}))
                assert f([xv, yv]) == pytest.approx(want, rel=1e-12, abs=0), str(e)


# --- the cache ------------------------------------------------------------------

def test_cache_counts_and_shares(x, y):
    c = qv.CompileCache()
    assert c.stats() == {"len": 0.0, "compiles": 0.0, "hits": 0.0, "hit_rate": 0.0}
    assert c.is_empty and c.len == 0
    assert not c.contains(x * y, [x, y])
    f = c.compile(x * y, [x, y])
    g = c.compile(x * y, [x, y])
    assert f is not g and f([2.0, 3.0]) == g([2.0, 3.0]) == 6.0
    assert c.contains(x * y, [x, y])
    assert c.stats() == {"len": 1.0, "compiles": 1.0, "hits": 1.0, "hit_rate": 0.5}
    assert repr(c) == "<CompileCache len=1 hits=1 compiles=1>"
    c.compile(x * y, [y, x])
    c.compile(x * y, [x, y, y])
    assert c.len == 3
    assert c.clear() is None
    assert c.len == 0 and c.is_empty
    assert c.stats()["compiles"] == 3.0 and c.stats()["hits"] == 1.0
    assert f([1.0, 4.0]) == 4.0  # handed out before the clear
    c.compile(x * y, [x, y])
    assert c.stats()["compiles"] == 4.0
    assert qv.CompileCache.__text_signature__ == "()"
    assert qv.CompileCache.__doc__.startswith("Content-addressed cache of JIT-compiled functions.")
    with pytest.raises(TypeError, match="No constructor defined"):
        qv.CompiledFn()


def test_cache_keeps_pools_apart():
    # The same ids in two pools name different expressions: two entries.
    p, q = qv.ExprPool(), qv.ExprPool()
    px, py_ = p.symbol("x"), p.symbol("y")
    qx, qy = q.symbol("x"), q.symbol("y")
    e_p = px * py_
    e_q = qx * qx
    assert e_p.node()[0] == e_q.node()[0] == "mul"
    c = qv.CompileCache()
    fp = c.compile(e_p, [px, py_])
    fq = c.compile(e_q, [qx, qy])
    assert c.len == 2 and c.stats()["compiles"] == 2.0
    assert fp([2.0, 3.0]) == 6.0 and fq([2.0, 3.0]) == 4.0
    assert not c.contains(qx * qy, [qx, qy])


# --- thread binding ----------------------------------------------------------------

def run_in_thread(fn):
    out = {}

    def body():
        try:
            out["value"] = fn()
        except BaseException as e:  # the internal error is a BaseException
            out["error"] = e

    t = threading.Thread(target=body)
    t.start()
    t.join()
    return out


@pytest.mark.parametrize("make,use,native", [
    (lambda x: qv.compile_expr(x, [x]), lambda f: f([1.0]), "quorvane::PyCompiledFn"),
    (lambda x: qv.compile_expr(x, [x]), lambda f: f.n_inputs, "quorvane::PyCompiledFn"),
    (lambda x: qv.CompileCache(), lambda c: c.stats(), "quorvane::PyCompileCache"),
    (lambda x: qv.CompileCache(), lambda c: repr(c), "quorvane::PyCompileCache"),
])
def test_objects_are_bound_to_their_thread(x, make, use, native):
    obj = make(x)
    out = run_in_thread(lambda: use(obj))
    assert type(out["error"]).__name__ == "InternalError"
    assert f"{native} is unsendable, but sent to another thread" in str(out["error"])
    use(obj)  # still fine on its own thread


def test_releasing_on_another_thread_is_reported(x):
    seen = []
    old = sys.unraisablehook
    sys.unraisablehook = lambda u: seen.append(u)
    try:
        box = [qv.compile_expr(x, [x]), qv.CompileCache()]
        run_in_thread(lambda: box.clear())
    finally:
        sys.unraisablehook = old
    messages = sorted(str(u.exc_value) for u in seen)
    assert messages == ["quorvane::PyCompileCache is unsendable, but is being dropped on another thread",
                        "quorvane::PyCompiledFn is unsendable, but is being dropped on another thread"]
    assert all(type(u.exc_value) is RuntimeError for u in seen)


# --- every function of the table -----------------------------------------------------

# Each built-in with its argument count, the mpmath reference, the range its
# arguments are drawn from, and the relative agreement expected (the
# incomplete elliptic integrals by Carlson's forms to about 1e-13).
ROWS = {
    "sin": (1, mpmath.sin, (-10, 10), 1e-14), "cos": (1, mpmath.cos, (-10, 10), 1e-14),
    "tan": (1, mpmath.tan, (-1.4, 1.4), 1e-14), "exp": (1, mpmath.exp, (-20, 20), 1e-14),
    "log": (1, mpmath.log, (0.01, 100), 1e-14), "sqrt": (1, mpmath.sqrt, (0, 100), 1e-15),
    "sinh": (1, mpmath.sinh, (-10, 10), 1e-14), "cosh": (1, mpmath.cosh, (-10, 10), 1e-14),
    "tanh": (1, mpmath.tanh, (-5, 5), 1e-14), "asin": (1, mpmath.asin, (-1, 1), 1e-14),
    "acos": (1, mpmath.acos, (-1, 1), 1e-14), "atan": (1, mpmath.atan, (-40, 40), 1e-14),
    "erf": (1, mpmath.erf, (-5, 5), 1e-14), "erfc": (1, mpmath.erfc, (-5, 5), 1e-13),
    "abs": (1, abs, (-9, 9), 0), "sign": (1, mpmath.sign, (-9, 9), 0),
    "floor": (1, mpmath.floor, (-9, 9), 0), "ceil": (1, mpmath.ceil, (-9, 9), 0),
    "round": (1, lambda v: mpmath.sign(v) * mpmath.floor(abs(v) + 0.5), (-9, 9), 0),
    "gamma": (1, mpmath.gamma, (0.1, 30), 1e-15),
    "atan2": (2, mpmath.atan2, (-50, 50), 1e-14),
    "min": (2, min, (-50, 50), 0), "max": (2, max, (-50, 50), 0),
    "EllipticK": (1, mpmath.ellipk, (-5, 0.95), 1e-13),
    "EllipticE": (2, mpmath.ellipe, (-1.5, 0.9), 1e-12),
    "EllipticF": (2, mpmath.ellipf, (-1.5, 0.9), 1e-12),
    "EllipticPi": (3, mpmath.ellippi, (-1.5, 0.9), 1e-12),
}


def test_every_function_of_the_table_compiles_to_the_point_evaluators_value(pool):
    names = {row["name"] for row in qv.PrimitiveRegistry().coverage_report() if row["numeric_f64"]}
    assert names == set(ROWS)
    xs = [pool.symbol(f"a{i}") for i in range(3)]
    rng = random.Random(5454)
    with mpmath.workprec(200):
        for name, (arity, ref, (lo, hi), rel) in sorted(ROWS.items()):
            args = xs[:arity]
            e = pool.func(name, args)
            f = compiled(e, args)
            points = [[rng.uniform(lo, hi) for _ in args] for _ in range(25)]
            columns = [p[k] for k in range(arity) for p in points]
            batch = f.call_batch_raw(columns, arity, len(points))
            for p, b in zip(points, batch):
                want = qv.eval_expr(e, dict(zip(args, p)))
                got = f(p)
                assert got == want and b == want, (name, p, got, b, want)
                assert not math.isnan(got), (name, p)
                truth = float(ref(*[mpmath.mpf(v) for v in p]))
                assert got == pytest.approx(truth, rel=rel, abs=rel), (name, p, got, truth)
    # A call with one argument more than its function takes never reaches the compiler.
    with pytest.raises(ValueError, match="sinh takes 1 argument"):
        pool.func("sinh", xs[:2])


@pytest.mark.parametrize(
    "build, point",
    [
        (lambda x, y: qv.max(x, qv.sqrt(y)), (1.0, -1.0)),
        (lambda x, y: qv.max(qv.sqrt(y), x), (1.0, -1.0)),
        (lambda x, y: qv.min(x, qv.log(y)), (1.0, -1.0)),
        (lambda x, y: qv.min(qv.log(y), x), (1.0, -2.0)),
        (lambda x, y: qv.sign(qv.sqrt(y)), (1.0, -1.0)),
        (lambda x, y: qv.sign(qv.sqrt(y)) + x, (1.0, -1.0)),
        (lambda x, y: qv.max(x, qv.elliptic_k(y)), (1.0, 2.0)),
    ],
)
def test_a_value_that_does_not_exist_stays_nan_through_max_min_and_sign(pool, x, y, build, point):
    """sqrt(-1), log(-1) and K(2) have no real value (NaN): min, max and sign
    of one have none either, as floor, abs and atan2 of one have none, in the
    point evaluator and in compiled functions alike."""
    e = build(x, y)
    f = compiled(e, [x, y])
    for got in (qv.eval_expr(e, {x: point[0], y: point[1]}), f(list(point)),
                f.call_batch_raw([point[0], point[1]], 2, 1)[0]):
        assert math.isnan(got), (str(e), got)
    # Where both operands have values nothing changes.
    assert qv.eval_expr(e, {x: point[0], y: 0.25}) == f([point[0], 0.25])
    assert not math.isnan(qv.eval_expr(e, {x: point[0], y: 0.25}))


def test_incomplete_elliptic_integrals_of_large_amplitudes(pool, x, y):
    """E(φ | m) and F(φ | m) for m < 1 add 2E(m), 2K(m) per period π of φ.
    The quadrature used to run over all of [0, φ]: it refused amplitudes past
    about 1e5 (NaN) after 2^20 intervals each, so the 4,000 points at 1e15
    below took minutes. Every path agrees with mpmath at the exact double
    φ, compiled, batched and interpreted alike."""
    rng = random.Random(2054)
    amplitudes = [1e-3, 0.5, 1.5707963267948966, 1.6, 3.0, -3.2, 10.0, 355.0, -1e3, 12345.678, 1e5, 1e7,
                  -1e10, 3e11, 1e12]
    amplitudes += [rng.choice((-1, 1)) * 10 ** rng.uniform(-3, 12) for _ in range(25)]
    parameters = [-4.9, -1.0, -1e-9, 0.0, 0.3, 0.5, 0.9, 0.999] + [rng.uniform(-5, 1) for _ in range(4)]
    with mpmath.workdps(30):
        for name, ref in (("EllipticF", mpmath.ellipf), ("EllipticE", mpmath.ellipe)):
            e = pool.func(name, [x, y])
            f = compiled(e, [x, y])
            points = [(phi, m) for phi in amplitudes for m in parameters]
            batch = f.call_batch_raw([p[0] for p in points] + [p[1] for p in points], 2, len(points))
            for (phi, m), b in zip(points, batch):
                want = qv.eval_expr(e, {x: phi, y: m})
                assert f([phi, m]) == want and b == want, (name, phi, m, b, want)
                truth = ref(mpmath.mpf(phi), mpmath.mpf(m))
                assert want == pytest.approx(float(truth), rel=1e-10, abs=1e-12), (name, phi, m, want, truth)
            # The cost does not grow with |φ|: 4,000 points near 1e15.
            far = [1e15 + 0.125 * i for i in range(4000)]
            values = f.call_batch_raw(far + [0.5] * len(far), 2, len(far))
            for phi in far[::500]:
                truth = ref(mpmath.mpf(phi), mpmath.mpf(0.5))
                assert values[far.index(phi)] == pytest.approx(float(truth), rel=1e-12), (name, phi)
    # Past m = 1 the integrand turns imaginary on the path: no value. At m = 1
    # E's integrand is |cos θ|, with a period of its own (2 per π).
    assert math.isnan(qv.eval_expr(pool.func("EllipticF", [x, y]), {x: 1e6, y: 1.5}))
    with mpmath.workdps(30):
        truth = float(mpmath.ellipe(mpmath.mpf(1e6), 1))
    assert qv.eval_expr(pool.func("EllipticE", [x, y]), {x: 1e6, y: 1.0}) == pytest.approx(truth, rel=1e-13)


def test_mixed_expressions_agree_with_eval_expr_and_mpmath(pool, x, y):
    # Realistic mixtures of the functions the interpreter used to leave NaN.
    table = [
        (qv.sinh(x) * qv.cosh(y) - qv.tanh(x * y), lambda a, b: mpmath.sinh(a) * mpmath.cosh(b) - mpmath.tanh(a * b)),
        (qv.asin(x / 4) + qv.acos(y / 4) + qv.atan(x * y), lambda a, b: mpmath.asin(a / 4) + mpmath.acos(b / 4) + mpmath.atan(a * b)),
        (qv.erf(x) + qv.erfc(y), lambda a, b: mpmath.erf(a) + mpmath.erfc(b)),
        (qv.floor(x) + qv.ceil(y) + qv.sign(x - y) + qv.round(x * 3), lambda a, b: mpmath.floor(a) + mpmath.ceil(b) + mpmath.sign(a - b) + mpmath.sign(3 * a) * mpmath.floor(abs(3 * a) + 0.5)),
        (qv.atan2(y, x) * qv.abs(x), lambda a, b: mpmath.atan2(b, a) * abs(a)),
        (qv.elliptic_k(x / 8) + qv.max(x, y) - qv.min(x, y), lambda a, b: mpmath.ellipk(a / 8) + max(a, b) - min(a, b)),
        (qv.gamma(x + 4) * qv.exp(-y**2), lambda a, b: mpmath.gamma(a + 4) * mpmath.exp(-b**2)),
    ]
    rng = random.Random(77)
    with mpmath.workprec(200):
        for e, ref in table:
            f = compiled(e, [x, y])
            for _ in range(20):
                a, b = rng.uniform(-3.5, 3.5), rng.uniform(-3.5, 3.5)
                got = f([a, b])
                assert got == qv.eval_expr(e, {x: a, y: b}), (str(e), a, b)
                assert got == pytest.approx(float(ref(mpmath.mpf(a), mpmath.mpf(b))), rel=1e-12, abs=1e-12), (str(e), a, b)
