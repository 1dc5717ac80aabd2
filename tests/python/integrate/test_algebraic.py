"""integrate on algebraic integrands: a table forcing each method of the
algebraic dispatcher, every answer differentiated numerically (mpmath, 40
digits, principal branches) at real and complex points against the
integrand; answers real where the integrand is; radicands written factored
take the route of their expanded form; what is left undecided is
NotImplemented (E-INT-001), never a verdict of non-elementarity."""
import random

import pytest

import quorvane as qv

mpmath = pytest.importorskip("mpmath")

FUNCS = {"log": mpmath.log, "sqrt": mpmath.sqrt, "asin": mpmath.asin, "atan": mpmath.atan, "cbrt": mpmath.cbrt,
         "acos": mpmath.acos, "exp": mpmath.exp, "EllipticF": mpmath.ellipf, "EllipticE": mpmath.ellipe,
         "EllipticPi": mpmath.ellippi}


def value(e, z):
    """The value of an expression at x = z with mpmath's principal branches."""
    n = e.node()
    kind = n[0]
    if kind == "symbol":
        assert n[1] == "x", n
        return z
    if kind == "integer":
        return mpmath.mpf(int(n[1]))
    if kind == "rational":
        return mpmath.mpf(int(n[1])) / int(n[2])
    if kind == "add":
        return mpmath.fsum(value(c, z) for c in n[1])
    if kind == "mul":
        return mpmath.fprod(value(c, z) for c in n[1])
    if kind == "pow":
        b, p = value(n[1], z), n[2].node()
        if p[0] == "integer":
            return b ** int(p[1])
        return mpmath.power(b, value(n[2], z))
    assert kind == "func", n
    return FUNCS[n[1]](*(value(c, z) for c in n[2]))


def last_step(r):
    return r.steps[-1]["rule"]


def assert_antiderivative(F, f, points, digits=25):
    """F′ = f at the points. Answers in elliptic integrals carry fitted
    double coefficients and agree to about 12 digits only."""
    with mpmath.workdps(40):
        for z in points:
            z = mpmath.mpmathify(z)
            want = value(f, z)
            got = mpmath.diff(lambda t: value(F, t), z)
            assert abs(got - want) <= mpmath.mpf(10) ** -digits * (1 + abs(want)), (str(F), str(f), z, got, want)


REAL = [0.31, 0.77]
COMPLEX = [complex(0.6, 0.45), complex(1.9, -0.8), complex(-0.7, 1.3)]


def r(p, a, b):
    return p.rational(a, b)


# (integrand, the method's closing step, real points where the integrand is real)
ROUTES = [
    (lambda p, x: qv.sqrt(x), "algebraic_genus0_parametrize", REAL + [3.5]),
    (lambda p, x: x ** r(p, 3, 2) + 1 / (x + 1), "algebraic_genus0_parametrize", REAL + [3.5]),
    (lambda p, x: 1 / (x * qv.sqrt(x + 1)), "algebraic_genus0_parametrize", REAL + [-0.5]),
    (lambda p, x: x * (2 * x + 3) ** r(p, 1, 3), "algebraic_genus0_parametrize", REAL),
    (lambda p, x: ((x + 1) / (x + 2)) ** r(p, 1, 2), "algebraic_genus0_parametrize", REAL),
    (lambda p, x: 1 / (2 * x + 3) ** r(p, 2, 5), "algebraic_genus0_parametrize", REAL),
    # One radicand under two indices: s = x^(1/6).
    (lambda p, x: 1 / (x ** r(p, 1, 2) + x ** r(p, 1, 3)), "algebraic_genus0_parametrize", REAL + [2.5]),
    # Constant radicals beside: the integrand in s is expanded for the driver.
    (lambda p, x: qv.sqrt(p.integer(2)) * qv.sqrt(x) + qv.sqrt(p.integer(3)), "algebraic_genus0_parametrize", REAL),
    (lambda p, x: x**2 * (x**3 + 1) ** r(p, 1, 3), "simple_radical_risch", REAL),
    (lambda p, x: (4 * x**3 + 1) / (x**4 + x) ** r(p, 3, 4) + x, "simple_radical_risch", REAL),
    (lambda p, x: ((x + 1) ** 2) ** r(p, 1, 3), "simple_radical_risch_general", REAL),
    (lambda p, x: qv.sqrt(1 - x**2), "algebraic_risch", REAL + [-0.9]),
    (lambda p, x: 1 / qv.sqrt(1 - x**2), "algebraic_risch", REAL + [-0.9]),
    (lambda p, x: x / qv.sqrt(3 + 2 * x - x**2) + x**2, "algebraic_risch", REAL + [-0.9, 2.5]),
    (lambda p, x: qv.sqrt(x**2 + 4) ** 3, "algebraic_risch", REAL + [-3.0]),
    (lambda p, x: 7 / qv.sqrt(2 * x**2 + 3 * x + 2), "algebraic_risch", REAL + [-3.0]),
    (lambda p, x: qv.sqrt(x**2 - 4) * 5, "algebraic_risch", [2.5, 4.0, -3.0]),
    (lambda p, x: 5 * x**4 / (2 * qv.sqrt(x**5 + 1)), "algebraic_risch", REAL),
    # Genus 1: the logarithmic part is tried first and finds the algebraic
    # part x/sqrt(x^3 + 1) with an empty residue divisor.
    (lambda p, x: (2 - x**3) / (2 * qv.sqrt(x**3 + 1) ** 3), "genus1_elliptic_log", REAL),
    (lambda p, x: (x**3 - 2 * x + 5) / qv.sqrt(x**2 + 2 * x + 5), "algebraic_risch", REAL + [-3.0]),
    (lambda p, x: x**2 * qv.sqrt(4 - x**2), "algebraic_risch", REAL + [-1.5]),
    # Integer powers of A + B·sqrt(P), negative ones through the conjugate.
    (lambda p, x: (x + qv.sqrt(x**2 + 1)) ** 5, "algebraic_risch", REAL + [-2.0]),
    (lambda p, x: (x + 2 * qv.sqrt(x**2 + 1)) ** -3 * (x**2 + 1), "algebraic_genus0_euler", REAL + [-2.0]),
    # A constant factor outside Q is taken out before routing: the rest by
    # the method, then the constant multiple.
    (lambda p, x: qv.sqrt(p.integer(2)) * x * qv.sqrt(x**2 - x + 3), ("algebraic_risch", "constant_multiple_rule"),
     REAL + [-2.0]),
    (lambda p, x: qv.sqrt(p.integer(5)) / qv.sqrt(5 - x**2), ("algebraic_risch", "constant_multiple_rule"),
     REAL + [-2.0]),
    # Beside a term in x it rides outside the closed form.
    (lambda p, x: x + qv.sqrt(p.integer(2)) * x * qv.sqrt(x**2 - x + 3), "algebraic_risch", REAL + [-2.0]),
    (lambda p, x: qv.sqrt(x**2 + 1) / x, "algebraic_genus0_euler", REAL + [-2.0]),
    (lambda p, x: qv.sqrt(1 - x**2) / x**2, "algebraic_genus0_euler", REAL + [-0.5]),
    (lambda p, x: 1 / (x * qv.sqrt(x**2 + 4 * x + 9)), "algebraic_genus0_euler", REAL + [-3.0]),
    # Neither 2 nor −3 is a square: through the rational root 1 of P.
    (lambda p, x: 1 / (x * qv.sqrt(2 * x**2 + x - 3)), "algebraic_genus0_euler", [1.5, 3.0, -2.5]),
    (lambda p, x: qv.sqrt((2 * x + 3) * (x - 1)) / (x + 5), "algebraic_genus0_euler", [1.5, 3.0, -2.5]),
    # Radicands positive at fewer than two of the check's first abscissae
    # (0.3 … 5.1): sampled where they are positive.
    (lambda p, x: qv.sqrt(1 - 2 * x) / (x + 4), "algebraic_genus0_parametrize", [-3.0, -0.5, 0.2]),
    (lambda p, x: 1 / (x * qv.sqrt(1 - 2 * x)), "algebraic_genus0_parametrize", [-3.0, -0.5, 0.2]),
    (lambda p, x: qv.sqrt(-x) / (x - 1), "algebraic_genus0_parametrize", [-7.0, -2.0, -0.4]),
    (lambda p, x: qv.sqrt(-x - 10) / (x + 3), "algebraic_genus0_parametrize", [-40.0, -12.0]),
]


@pytest.mark.parametrize("build, step, reals", ROUTES)
def test_each_method_answers_its_integrands(pool, x, build, step, reals):
    f = build(pool, x)
    res = qv.integrate(f, x)
    if isinstance(step, tuple):
        # (the method that integrated the rest, the step that closes f).
        inner, step = step
        assert inner in [s["rule"] for s in res.steps]
        assert [s["rule"] for s in res.steps if s["before"] == str(f)][-1] == step
    else:
        assert last_step(res) == step
    if step.startswith("algebraic_genus0"):
        # The substitution methods keep their own step only.
        assert len(res.steps) == 1
        assert res.steps[0]["after"] == str(res.value)
    assert_antiderivative(res.value, f, reals + COMPLEX)


@pytest.mark.parametrize("build, points", [
    (lambda p, x: qv.sqrt(1 - x**2), [-0.95, -0.3, 0.2, 0.9]),
    (lambda p, x: 1 / qv.sqrt(1 - x**2), [-0.95, -0.3, 0.2, 0.9]),
    (lambda p, x: qv.sqrt(3 + 2 * x - x**2) * (x + 2), [-0.9, 0.4, 2.9]),
    (lambda p, x: (5 - 4 * x - x**2) ** r(p, 3, 2), [-4.5, 0.5]),
    (lambda p, x: qv.sqrt(x**2 + 1), [-3.0, 0.5, 4.0]),
    # Both branches of a radicand with two real roots.
    (lambda p, x: 1 / qv.sqrt(x**2 - 4), [-3.0, -2.5, 2.5, 4.0]),
    (lambda p, x: qv.sqrt(x**2 + x - 6) * 3, [-5.0, -3.5, 2.5, 4.0]),
    (lambda p, x: 1 / qv.sqrt((x + 1) ** 2), [-3.0, 0.5, 4.0]),
])
def test_answers_are_real_where_the_integrand_is(pool, x, build, points):
    f = build(pool, x)
    F = qv.integrate(f, x).value
    with mpmath.workdps(30):
        for t in points:
            assert abs(mpmath.im(value(F, mpmath.mpf(t)))) < mpmath.mpf(10) ** -20, (str(F), t)
    assert_antiderivative(F, f, points)


# Euler answers in (−1 + sqrt(P))/x: their derivatives cancel in doubles
# at the point the check spreads halfway between the roots of a symmetric
# radicand (about 1e-17 there, not 0), yet they are right. Each with an
# interval inside its real domain, free of poles, across 0 where it may be.
CANCELLING_IN_DOUBLES = [
    ("sqrt(1 - 2x^2)/(x + 3)", lambda p, x: qv.sqrt(1 - 2 * x**2) / (x + 3), (-0.7, 0.7)),
    ("sqrt(1 - 2x^2)/(x - 2)", lambda p, x: qv.sqrt(1 - 2 * x**2) / (x - 2), (-0.7, 0.7)),
    ("sqrt(1 - 2x^2)/(2x + 1)", lambda p, x: qv.sqrt(1 - 2 * x**2) / (2 * x + 1), (-0.45, 0.7)),
    ("sqrt(1 + 2x^2)/(x + 3)", lambda p, x: qv.sqrt(1 + 2 * x**2) / (x + 3), (-2.5, 4.0)),
    ("sqrt(1 + 2x^2)/(x - 2)", lambda p, x: qv.sqrt(1 + 2 * x**2) / (x - 2), (-4.0, 1.5)),
    ("sqrt(1 + 2x^2)/(2x + 1)", lambda p, x: qv.sqrt(1 + 2 * x**2) / (2 * x + 1), (-0.4, 4.0)),
    ("sqrt(1 + 2x^2)/(x^2 + 1)", lambda p, x: qv.sqrt(1 + 2 * x**2) / (x**2 + 1), (-4.0, 4.0)),
    ("sqrt(2 + 4x^2)/x^2", lambda p, x: qv.sqrt(2 + 4 * x**2) / x**2, (0.1, 4.0)),
    ("sqrt(3 + 4x^2)/x^2", lambda p, x: qv.sqrt(3 + 4 * x**2) / x**2, (-4.0, -0.1)),
]


@pytest.mark.parametrize("name, build, interval", CANCELLING_IN_DOUBLES, ids=[c[0] for c in CANCELLING_IN_DOUBLES])
def test_answers_that_cancel_in_doubles_are_not_refused(pool, x, name, build, interval):
    f = build(pool, x)
    F = qv.integrate(f, x).value
    rng = random.Random(7601)
    lo, hi = interval
    points = sorted(rng.uniform(lo, hi) for _ in range(4))
    assert_antiderivative(F, f, points + COMPLEX)
    with mpmath.workdps(30):
        a, b = mpmath.mpf(points[0]), mpmath.mpf(points[-1])
        quad = mpmath.quad(lambda t: value(f, t), [a, b])
        assert abs(value(F, b) - value(F, a) - quad) < mpmath.mpf(10) ** -20 * (1 + abs(quad)), (name, points)


def test_the_unit_disc_closed_forms_are_the_textbook_ones(pool, x):
    # ∫ sqrt(1 − x²) = (x·sqrt(1 − x²) + asin x)/2 and ∫ 1/sqrt(1 − x²) = asin x,
    # equal at 0, so the answers are these functions exactly.
    with mpmath.workdps(30):
        for f, want in [(qv.sqrt(1 - x**2), lambda t: (t * mpmath.sqrt(1 - t**2) + mpmath.asin(t)) / 2),
                        (1 / qv.sqrt(1 - x**2), mpmath.asin)]:
            F = qv.integrate(f, x).value
            for t in (-0.8, 0.0, 0.6):
                assert abs(value(F, mpmath.mpf(t)) - want(mpmath.mpf(t))) < mpmath.mpf(10) ** -25, str(F)


@pytest.mark.parametrize("factored, expanded", [
    (lambda p, x: qv.sqrt((x + 1) ** 2), lambda p, x: qv.sqrt(x**2 + 2 * x + 1)),
    (lambda p, x: 1 / qv.sqrt(x * (x - 1) * (x + 1)), lambda p, x: 1 / qv.sqrt(x**3 - x)),
    (lambda p, x: x / qv.sqrt((x - 1) * (2 * x + 3)), lambda p, x: x / qv.sqrt(2 * x**2 + x - 3)),
    (lambda p, x: ((x + 1) * (x + 2)) ** r(p, 1, 3), lambda p, x: (x**2 + 3 * x + 2) ** r(p, 1, 3)),
    (lambda p, x: (x + 1) ** 2 * ((x + 1) ** 3) ** r(p, 1, 2), lambda p, x: (x + 1) ** 2 *
     (x**3 + 3 * x**2 + 3 * x + 1) ** r(p, 1, 2)),
])
def test_factored_radicands_take_the_route_of_their_expansion(pool, x, factored, expanded):
    outcomes = []
    for build in (factored, expanded):
        try:
            outcomes.append(("done", last_step(qv.integrate(build(pool, x), x))))
        except qv.IntegrationError as e:
            outcomes.append(("failed", e.code))
    assert outcomes[0] == outcomes[1]
    if outcomes[0][0] == "done" and outcomes[0][1].startswith("genus1_elliptic"):
        # The amplitude of 1/sqrt(x^3 - x) is real for x > 1.
        f = factored(pool, x)
        assert_antiderivative(qv.integrate(f, x).value, f, [1.7, 2.9], digits=12)
    elif outcomes[0][0] == "done":
        f = factored(pool, x)
        assert_antiderivative(qv.integrate(f, x).value, f, [0.6, 1.7] + COMPLEX)


@pytest.mark.parametrize("build", [
    # Elementary (logarithms), but no rational part solves its Risch equation.
    lambda p, x: 1 / (x * (x**3 + 1) ** r(p, 1, 3)),
    # Genus 1 and higher with places the residues do not reach (the proven
    # verdicts on curves are in test_algebraic_curves.py).
    # A pole of the weight where x^3 + 1 is negative: no EllipticPi term at
    # a real amplitude accounts for it.
    lambda p, x: 1 / ((x + 2) * qv.sqrt(x**3 + 1)),
])
def test_undecided_integrands_are_not_implemented_never_non_elementary(pool, x, build):
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(build(pool, x), x)
    assert info.value.code == "E-INT-001"
    assert "no elementary antiderivative" not in str(info.value)


@pytest.mark.parametrize("build, points", [
    (lambda p, x: 1 / (x * qv.sqrt(4 * x**2 + 4 * x + 1)), [-3.3, -1.2, 0.4, 2.0]),
    (lambda p, x: (4 * x**2 + 4 * x + 1) ** r(p, -3, 2), [-3.3, -1.2, 0.4, 2.0]),
    (lambda p, x: 1 / ((x**2 + 1) * qv.sqrt(4 * x**2 + 4 * x + 1)), [-3.3, -1.2, 0.4, 2.0]),
    (lambda p, x: qv.sqrt(x**2) / (x + 1), [-3.3, -0.5, 0.4, 2.0]),
    (lambda p, x: 1 / ((x + 2) * qv.sqrt(9 * x**2 - 6 * x + 1)), [-3.3, 0.1, 0.4, 2.0]),
])
def test_square_radicands_are_right_on_both_sides_of_their_root(pool, x, build, points):
    # sqrt(P) = r·|x − x0|: a substitution fitted to one side (where the
    # sampling check looks) is wrong on the other; refusing is right.
    f = build(pool, x)
    try:
        F = qv.integrate(f, x).value
    except qv.IntegrationError as e:
        assert e.code == "E-INT-001"
        return
    assert_antiderivative(F, f, points)


def test_the_simple_radical_failure_names_the_integrand(pool, x):
    with pytest.raises(qv.IntegrationError, match=r"for a simple-radical component has no rational solution"):
        qv.integrate(1 / (x * (x**3 + 1) ** r(pool, 1, 3)), x)


def test_a_constant_radical_is_a_coefficient(pool, x):
    res = qv.integrate(qv.sqrt(pool.integer(2)) * x + qv.sqrt(x), x)
    assert_antiderivative(res.value, qv.sqrt(pool.integer(2)) * x + qv.sqrt(x), REAL + COMPLEX)


@pytest.mark.parametrize("build", [
    lambda p, x: x**2 * (x**3 + 1) ** r(p, 1, 2**31 - 1),
    lambda p, x: x ** r(p, 10**18 + 1, 2),
    lambda p, x: (x**2 + x + 1) ** r(p, -(10**12) - 1, 2),
    lambda p, x: qv.sqrt(x**2001 + 1),
])
def test_huge_indices_and_exponents_are_refused_quickly(pool, x, build):
    # Each is an IntegrationError at once, never a field or a power of that
    # size in memory.
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(build(pool, x), x)
    assert info.value.code == "E-INT-001"
