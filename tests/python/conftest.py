"""Shared fixtures and reference helpers of the Python test suite."""
import math
import os
import shutil
import warnings
from fractions import Fraction

import pytest

import quorvane as qv


@pytest.fixture
def pool():
    return qv.ExprPool()


def peer_program(name):
    """The path of a peer program a cross-check runs. Where it is missing the
    test is skipped, except in a run that requires its peers
    (QUORVANE_REQUIRE_PEERS, set by make test), where it fails."""
    path = shutil.which(name)
    if path is None:
        if os.environ.get("QUORVANE_REQUIRE_PEERS"):
            pytest.fail(f"{name} is not installed (scripts/install-deps.sh installs it)")
        pytest.skip(f"{name} is not installed")
    return path


@pytest.fixture
def x(pool):
    return pool.symbol("x")


@pytest.fixture
def y(pool):
    return pool.symbol("y")



def call(pool, name, *args):
    """A call of a built-in function by its name."""
    return pool.func(name, list(args))


def double_walk(expr, bindings):
    """The value of the plain double walk, which never reads again: the
    compiled function's, at the same point."""
    symbols = sorted(bindings, key=str)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)  # no native code generator: the interpreter
        return qv.compile_expr(expr, symbols)([bindings[s] for s in symbols])


def round_half_away(q):
    """C's round of an exact rational: halves away from 0."""
    n = math.floor(abs(q) + Fraction(1, 2))
    return n if q >= 0 else -n

def node_children(view):
    """The operands of an Expr.node() view that a value depends on."""
    kind = view[0]
    if kind in ("add", "mul"):
        return view[1]
    if kind == "pow":
        return list(view[1:])
    if kind == "func":
        return view[2]
    return []


def fold_expr(expr, combine):
    """combine(view, operand values) folded over expr's DAG, children first.

    Walks iteratively and memoises by expression, so deep and shared
    expressions are fine.
    """
    memo = {}
    stack = [(expr, False)]
    while stack:
        e, ready = stack.pop()
        if e in memo:
            continue
        view = e.node()
        kids = node_children(view)
        if kids and not ready:
            stack.append((e, True))
            stack.extend((k, False) for k in kids)
            continue
        memo[e] = combine(view, [memo[k] for k in kids])
    return memo[expr]


def value_at(expr, env):
    """Exact value of an arithmetic expression, read through Expr.node().

    env maps symbol names to Fractions.
    """
    def combine(view, values):
        kind = view[0]
        if kind == "symbol":
            return env[view[1]]
        if kind == "integer":
            return Fraction(int(view[1]))
        if kind == "rational":
            return Fraction(int(view[1]), int(view[2]))
        if kind == "add":
            return sum(values, Fraction(0))
        if kind == "mul":
            v = Fraction(1)
            for k in values:
                v *= k
            return v
        if kind == "pow":
            assert values[1].denominator == 1
            return values[0] ** int(values[1])
        raise AssertionError(f"no exact value for node kind {kind}")

    return fold_expr(expr, combine)


def mp_value(expr, env, mp):
    """The value of an expression at env (symbol name -> mpf), through Expr.node()."""
    def combine(view, values):
        kind = view[0]
        if kind == "symbol":
            return env[view[1]]
        if kind == "integer":
            return mp.mpf(int(view[1]))
        if kind == "rational":
            return mp.mpf(int(view[1])) / int(view[2])
        if kind == "float":
            return mp.mpf(view[1])
        if kind == "add":
            return mp.fsum(values)
        if kind == "mul":
            v = mp.mpf(1)
            for k in values:
                v *= k
            return v
        if kind == "pow":
            return mp.power(values[0], values[1])
        if kind == "func":
            return MP_FUNCS[view[1]](mp, *values)
        raise AssertionError(kind)

    return fold_expr(expr, combine)


MP_FUNCS = {
    "sin": lambda mp, u: mp.sin(u), "cos": lambda mp, u: mp.cos(u), "exp": lambda mp, u: mp.exp(u),
    "log": lambda mp, u: mp.log(u), "sqrt": lambda mp, u: mp.sqrt(u), "tan": lambda mp, u: mp.tan(u),
    "sinh": lambda mp, u: mp.sinh(u), "cosh": lambda mp, u: mp.cosh(u), "tanh": lambda mp, u: mp.tanh(u),
    "asin": lambda mp, u: mp.asin(u), "acos": lambda mp, u: mp.acos(u), "atan": lambda mp, u: mp.atan(u),
    "erf": lambda mp, u: mp.erf(u), "erfc": lambda mp, u: mp.erfc(u),
    "EllipticK": lambda mp, m: mp.ellipk(m),
    "EllipticE": lambda mp, *a: mp.ellipe(*a),
    "EllipticF": lambda mp, phi, m: mp.ellipf(phi, m),
    "EllipticPi": lambda mp, n, phi, m: mp.ellippi(n, phi, m),
}


def integration_refusal(f, var):
    """The text of integrate's E-INT-001 refusal of f, failing where it answers."""
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(f, var)
    assert info.value.code == "E-INT-001"
    return str(info.value)


def flatten(expr, tag):
    """Leaves of nested `tag` nodes ("add" or "mul"), left to right."""
    out, stack = [], [expr]
    while stack:
        e = stack.pop()
        view = e.node()
        if view[0] == tag:
            stack.extend(reversed(view[1]))
        else:
            out.append(e)
    return out


def siphash(data, c=1, d=3, k0=0, k1=0):
    """Reference SipHash-c-d of `data` (bytes) as an unsigned 64-bit int."""
    mask = (1 << 64) - 1

    def rotl(v, b):
        return ((v << b) | (v >> (64 - b))) & mask

    v = [k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D, k0 ^ 0x6C7967656E657261, k1 ^ 0x7465646279746573]

    def sip_round():
        v[0] = (v[0] + v[1]) & mask; v[1] = rotl(v[1], 13); v[1] ^= v[0]; v[0] = rotl(v[0], 32)  # noqa: E702
        v[2] = (v[2] + v[3]) & mask; v[3] = rotl(v[3], 16); v[3] ^= v[2]  # noqa: E702
        v[0] = (v[0] + v[3]) & mask; v[3] = rotl(v[3], 21); v[3] ^= v[0]  # noqa: E702
        v[2] = (v[2] + v[1]) & mask; v[1] = rotl(v[1], 17); v[1] ^= v[2]; v[2] = rotl(v[2], 32)  # noqa: E702

    full = len(data) // 8 * 8
    blocks = [int.from_bytes(data[i:i + 8], "little") for i in range(0, full, 8)]
    blocks.append(((len(data) & 0xFF) << 56) | int.from_bytes(data[full:], "little"))
    for m in blocks:
        v[3] ^= m
        for _ in range(c):
            sip_round()
        v[0] ^= m
    v[2] ^= 0xFF
    for _ in range(d):
        sip_round()
    return v[0] ^ v[1] ^ v[2] ^ v[3]


def expected_hash(expr_id):
    """hash() of an Expr with this id: signed SipHash-1-3, zero keys, 4 LE bytes."""
    h = siphash(expr_id.to_bytes(4, "little"))
    if h >= 1 << 63:
        h -= 1 << 64
    return -2 if h == -1 else h


def next_id_is(pool, expected_id):
    """True when the next node interned in `pool` gets `expected_id` (ids are
    dense from 0 in intern order), i.e. the pool holds exactly that many nodes."""
    probe = pool.symbol(f"__probe_{expected_id}_{id(pool)}")
    return hash(probe) == expected_hash(expected_id)


class IndexOnly:
    """An integer-like object in the manner of NumPy's integer scalars: it
    converts through __index__ only."""

    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


def poly_expr(pool, x, coeffs):
    """The polynomial with these integer coefficients (lowest degree first) in x."""
    e = pool.integer(0)
    for k, c in enumerate(coeffs):
        if c:
            e = e + pool.integer(c) * x ** k
    return e


def constants_without_a_value(pool):
    """Expressions that have no value wherever their symbols are: a division
    by zero or a call at a pole of its function, written with numbers or
    proven by the zero test. The integrator, the sums, the matrices and the
    limits each took some of them for values; all of them refuse every one."""
    x, one, zero = pool.symbol("x"), pool.integer(1), pool.integer(0)
    half_pi = 2 * qv.atan(one)
    i = qv.sqrt(pool.integer(-1))
    return {
        "1/(x - x)": one / (x - x),
        "1/sin(0)": one / qv.sin(zero),
        "1/(sqrt(2)^2 - 2)": one / (qv.sqrt(pool.integer(2)) ** 2 - 2),
        "0^(-1/2)": zero ** pool.rational(-1, 2),
        "0^(-0.5)": zero ** pool.float(-0.5),
        # Exponents no exact reading takes: their sign is their ball's.
        "0^(-pi)": zero ** (-2 * half_pi),
        "0^(-sqrt(3))": zero ** -qv.sqrt(pool.integer(3)),
        "0^log(exp(-1))": zero ** qv.log(qv.exp(pool.integer(-1))),
        "(x - x)^(-sqrt(2))": (x - x) ** -qv.sqrt(pool.integer(2)),
        "1/0.0": one / pool.float(0.0),
        "NaN": one * pool.float(float("nan")),
        "inf": one * pool.float(float("inf")),
        "log(0)": qv.log(zero),
        "log(0.0)": qv.log(pool.float(0.0)),
        "log(x - x)": qv.log(x - x),
        "gamma(-1)": qv.gamma(pool.integer(-1)),
        "gamma(-1.0)": qv.gamma(pool.float(-1.0)),
        "gamma(0)": qv.gamma(zero),
        "gamma(-7)": qv.gamma(pool.integer(-7)),
        "gamma(sqrt(4) - 3)": qv.gamma(qv.sqrt(pool.integer(4)) - 3),
        "gamma(log(exp(-3)))": qv.gamma(qv.log(qv.exp(pool.integer(-3)))),
        "elliptic_k(1)": qv.elliptic_k(one),
        "elliptic_k(sin(x)^2 + cos(x)^2)": qv.elliptic_k(qv.sin(x) ** 2 + qv.cos(x) ** 2),
        "elliptic_f(2, 1)": qv.elliptic_f(pool.integer(2), one),
        "elliptic_f(1.6, 1)": qv.elliptic_f(pool.float(1.6), one),
        "elliptic_f(pi/2, 1)": qv.elliptic_f(half_pi, one),
        "elliptic_f(sqrt(3), 1)": qv.elliptic_f(qv.sqrt(pool.integer(3)), one),
        "elliptic_pi(1, pi/2, 1/2)": qv.elliptic_pi(one, half_pi, pool.rational(1, 2)),
        "tan(pi/2)": qv.tan(half_pi),
        "tan(x - x + pi/2)": qv.tan(x - x + half_pi),
        "atan(i)": qv.atan(i),
        "tanh(i*pi/2)": qv.tanh(half_pi * i),
    }
