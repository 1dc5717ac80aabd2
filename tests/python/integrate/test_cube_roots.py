"""Real cube roots: a call cbrt(g) is the real root y of y³ = g, negative
for g < 0, and every answer over it is written with that call, never with
the principal power g^(1/3), which has no real value where g < 0. Each
answer's derivative (mpmath at 50 digits, independent of the module, with
cbrt as sign(t)·|t|^(1/3)) is the integrand at points on both signs of
the radicand, for every method that reads a cube root: the genus-0
parametrisation, the simple radical extension, the radical over an
exponential or logarithmic level, the exponential Risch equation, and with
a constant factor taken out. A power x^(1/3) as written keeps its
principal branch."""
import pytest

import quorvane as qv
from conftest import MP_FUNCS, fold_expr

mpmath = pytest.importorskip("mpmath")

E, L = qv.exp, qv.log


def real_cbrt(t):
    return mpmath.sign(t) * abs(t) ** (mpmath.mpf(1) / 3)


def real_value(expr, env):
    """The value at env, cbrt the real cube root, every other call as the
    suite's mpmath table has it."""
    def combine(view, values):
        if view[0] == "func" and view[1] == "cbrt":
            return real_cbrt(values[0])
        if view[0] == "func":
            return MP_FUNCS[view[1]](mpmath, *values)
        if view[0] == "symbol":
            return env[view[1]]
        if view[0] == "integer":
            return mpmath.mpf(int(view[1]))
        if view[0] == "rational":
            return mpmath.mpf(int(view[1])) / int(view[2])
        if view[0] == "add":
            return mpmath.fsum(values)
        if view[0] == "mul":
            return mpmath.fprod(values)
        if view[0] == "pow":
            return mpmath.power(values[0], values[1])
        raise AssertionError(view[0])

    return fold_expr(expr, combine)


def cb(pool, u):
    return pool.func("cbrt", [u])


# (name, integrand, its cube root's radicand, the method's step); x > 0
# where a logarithm of x needs it.
CASES = [
    ("cbrt(x)", lambda p, x: cb(p, x), lambda p, x: x, "algebraic_genus0_parametrize"),
    ("x cbrt(x)", lambda p, x: x * cb(p, x), lambda p, x: x, "algebraic_genus0_parametrize"),
    ("1/cbrt(x)", lambda p, x: 1 / cb(p, x), lambda p, x: x, "algebraic_genus0_parametrize"),
    ("cbrt(x)^2", lambda p, x: cb(p, x) ** 2, lambda p, x: x, "algebraic_genus0_parametrize"),
    ("cbrt(x + 1)", lambda p, x: cb(p, x + 1), lambda p, x: x + 1, "algebraic_genus0_parametrize"),
    ("1/(1 + cbrt(x))", lambda p, x: 1 / (1 + cb(p, x)), lambda p, x: x, "algebraic_genus0_parametrize"),
    ("x cbrt(x - 3)", lambda p, x: x * cb(p, x - 3), lambda p, x: x - 3, "algebraic_genus0_parametrize"),
    ("1/((x + 1) cbrt(x))", lambda p, x: 1 / ((x + 1) * cb(p, x)), lambda p, x: x,
     "algebraic_genus0_parametrize"),
    ("x cbrt(x^2 - 4)", lambda p, x: x * cb(p, x**2 - 4), lambda p, x: x**2 - 4, "simple_radical_risch"),
    ("e^x cbrt(e^x - 2)", lambda p, x: E(x) * cb(p, E(x) - 2), lambda p, x: E(x) - 2,
     "risch_radical_over_transcendental"),
    ("e^x/cbrt(e^x - 2)", lambda p, x: E(x) / cb(p, E(x) - 2), lambda p, x: E(x) - 2,
     "risch_radical_over_transcendental"),
    ("e^(4x) cbrt(e^(2x) - 1)^2", lambda p, x: E(2 * x) * E(2 * x) * cb(p, E(2 * x) - 1) ** 2,
     lambda p, x: E(2 * x) - 1, "risch_radical_over_transcendental"),
    ("cbrt(log x)/x", lambda p, x: cb(p, L(x)) / x, lambda p, x: L(x), "risch_radical_over_transcendental"),
    ("cbrt(log x - 1)/x", lambda p, x: cb(p, L(x) - 1) / x, lambda p, x: L(x) - 1,
     "risch_radical_over_transcendental"),
    ("log x cbrt(log x)/x", lambda p, x: L(x) * cb(p, L(x)) / x, lambda p, x: L(x),
     "risch_radical_over_transcendental"),
    ("1/(x cbrt(log x))", lambda p, x: 1 / (x * cb(p, L(x))), lambda p, x: L(x),
     "risch_radical_over_transcendental"),
    ("cbrt(log x - 2)^2/x", lambda p, x: cb(p, L(x) - 2) ** 2 / x, lambda p, x: L(x) - 2,
     "risch_radical_over_transcendental"),
    ("(e^(x^2) cbrt(x + 1))'", lambda p, x: E(x**2) * (2 * x * cb(p, x + 1) + 1 / (3 * cb(p, x + 1) ** 2)),
     lambda p, x: x + 1, "risch_exp_radical_poly"),
    ("y cbrt(x + 1)", lambda p, x: p.symbol("y") * cb(p, x + 1), lambda p, x: x + 1, "constant_multiple_rule"),
    ("sqrt(2)/cbrt(x - 1)", lambda p, x: qv.sqrt(p.integer(2)) / cb(p, x - 1), lambda p, x: x - 1,
     "constant_multiple_rule"),
    ("atan(y) cbrt(x)", lambda p, x: qv.atan(p.symbol("y")) * cb(p, x), lambda p, x: x, "constant_multiple_rule"),
]

POINTS = [mpmath.mpf(k) / 8 for k in (-47, -33, -21, -13, -6, -3, 1, 3, 7, 10, 13, 20, 29, 41, 67, 90)]


@pytest.mark.parametrize("name,build,radicand,rule", CASES, ids=[c[0] for c in CASES])
def test_answers_hold_on_both_signs_of_the_radicand(pool, x, name, build, radicand, rule):
    f = build(pool, x)
    r = qv.integrate(f, x)
    assert rule in [s["rule"] for s in r.steps], (name, [s["rule"] for s in r.steps])
    g = radicand(pool, x)
    signs = set()
    with mpmath.workdps(50):
        for t in POINTS:
            env = {"x": t, "y": mpmath.mpf(7) / 5}
            try:
                want, at = real_value(f, env), real_value(g, env)
            except (ValueError, ZeroDivisionError):
                continue  # a logarithm of x ≤ 0
            if not mpmath.isfinite(want) or mpmath.im(want) != 0 or abs(at) < mpmath.mpf(1) / 100:
                continue
            got = mpmath.diff(lambda s: real_value(r.value, dict(env, x=s)), t)
            assert abs(got - want) <= mpmath.mpf(10) ** -35 * (1 + abs(want)), (name, str(r.value), t, got, want)
            signs.add(at > 0)
    assert signs == {True, False}, (name, signs)


def test_a_power_written_as_such_keeps_the_principal_branch(pool, x):
    # x^(1/3) has no real value for x < 0: its answer is a power too, right
    # where the integrand is real.
    f = x ** pool.rational(1, 3)
    F = qv.integrate(f, x).value
    assert "cbrt" not in str(F)
    with mpmath.workdps(50):
        for t in POINTS[6:]:
            got = mpmath.diff(lambda s: real_value(F, {"x": s}), t)
            assert abs(got - real_value(f, {"x": t})) <= mpmath.mpf(10) ** -35 * (1 + abs(got))


@pytest.mark.parametrize("build", [
    lambda p, x: qv.integrate(cb(p, x) * x ** p.rational(1, 3), x),
    lambda p, x: qv.integrate(cb(p, x + 1) / (1 + (x + 1) ** p.rational(1, 3)), x),
    lambda p, x: qv.integrate(E(x) * cb(p, E(x) - 2) * (E(x) - 2) ** p.rational(2, 3), x),
], ids=["cbrt(x) x^(1/3)", "cbrt(x+1)/(1+(x+1)^(1/3))", "e^x cbrt(e^x-2) (e^x-2)^(2/3)"])
def test_a_cube_root_beside_the_principal_power_is_not_read_as_one_root(pool, x, build):
    # cbrt(g) and g^(1/3) differ where g < 0 (-|g|^(1/3) against
    # |g|^(1/3)·e^(iπ/3)): one root standing for both is wrong there.
    with pytest.raises(qv.IntegrationError):
        build(pool, x)
