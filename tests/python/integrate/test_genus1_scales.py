"""Genus-1 integrands whose coefficients mix 10^-11 and 10^6: every answer
is an antiderivative out to |x| = 10^9, where such coefficients move the
integrand's terms, not only on the few units where a fit is made. The
elementary ones built from log(a + b·sqrt(P)) are answered by their exact
logarithm, whose divisor sits at places over the roots of a² − b²·P; a
fitted elliptic answer that a rounded coefficient, or a term growing faster
than the integrand, makes wrong far out is refused. Every answer is
differentiated by mpmath (40 digits) and compared with the integrand
relative to its own size at each point."""
import random

import pytest

import quorvane as qv

sympy = pytest.importorskip("sympy")
mpmath = pytest.importorskip("mpmath")

from test_algebraic import FUNCS, value  # noqa: E402

X = sympy.Symbol("X")


def q_poly(pool, x, p):
    out = pool.integer(0)
    for (k,), c in sympy.Poly(sympy.expand(p), X).terms():
        c = sympy.Rational(c)
        out = out + pool.rational(int(c.p), int(c.q)) * x**k
    return out


def integrand(pool, x, B, P):
    """B·sqrt(P) for B rational and P a polynomial, both SymPy expressions in X."""
    num, den = sympy.fraction(sympy.cancel(sympy.together(B)))
    return q_poly(pool, x, num) / q_poly(pool, x, den) * qv.sqrt(q_poly(pool, x, P))


def odd_log_weight(a, b, P):
    """B with B·sqrt(P) = d/dx[log(a + b·y) − log(a² − b²·P)/2], y = sqrt(P)."""
    da, db, dP = (sympy.diff(e, X) for e in (a, b, P))
    return (2 * P * (a * db - da * b) + a * b * dP) / (2 * P * (a**2 - b**2 * P))


def sqrt_multiple_weight(h, P):
    """B with B·sqrt(P) = (h·sqrt(P))′."""
    return sympy.diff(h, X) + h * sympy.diff(P, X) / (2 * P)


def far_points(P, B=None):
    """Points over the real line where P > 0: beside its real roots, between
    them and out to ±10^9, and beside each real pole of B (from 10^-8 to
    10^-3 of its size away), however far out or near a root of P."""
    roots = sorted(float(r) for r in sympy.Poly(P, X).real_roots())
    pts = [s * 10.0**k for k in range(10) for s in (1, -1)] + [s * 3 * 10.0**k for k in (2, 5, 8) for s in (1, -1)]
    for r in roots:
        pts += [r - 0.5, r + 0.01, r + 0.5]
    pts += [(u + v) / 2 for u, v in zip(roots, roots[1:])]
    if B is not None:
        for z in sympy.Poly(sympy.fraction(sympy.cancel(B))[1], X).real_roots():
            z = float(z)
            pts += [z + s * d * max(1.0, abs(z)) for d in (1e-8, 1e-6, 1e-3) for s in (1, -1)]
    p = sympy.lambdify(X, P, "mpmath")
    return [t for t in pts if p(mpmath.mpf(t)) > 0]


def near_points(P):
    """Points close to 0 and beside each real root r of P where P > 0: from
    10^-2 to 10^-9 away, and as shares of |r| down to 10^-8."""
    roots = sorted(float(r) for r in sympy.Poly(P, X).real_roots())
    pts = [0.0] + [s * 10.0**-k for k in range(1, 10) for s in (1, -1)]
    for r in roots:
        pts += [r + s * d for d in (1e-2, 1e-5, 1e-8) for s in (1, -1)]
        pts += [r + s * d * abs(r) for d in (1e-2, 1e-5, 1e-8) for s in (1, -1)]
    p = sympy.lambdify(X, P, "mpmath")
    return [t for t in pts if p(mpmath.mpf(t)) > 0]


def assert_holds_far_out(F, x, B, P, tolerance, beside_poles=False, near=False):
    """|F′ − f| within tolerance of f's size (its largest |value| at the
    point and 0.1 % on either side) at every point of far_points: F′ both
    by mpmath's numeric derivative of F and as the module's diff of F, each
    (and of near_points, when asked) evaluated by mpmath at 40 digits (the first only where F holds no
    EllipticPi, whose values mpmath takes seconds for)."""
    fB, fP = sympy.lambdify(X, B, "mpmath"), sympy.lambdify(X, P, "mpmath")
    D = qv.diff(F, x).value
    numeric = "EllipticPi" not in str(F)

    def f(t):
        return fB(t) * mpmath.sqrt(fP(t)) if fP(t) > 0 else mpmath.mpf(0)

    def derivatives(t):
        # The derivatives of amplitudes read sines and cosines.
        saved = dict(FUNCS)
        FUNCS.update({"sin": mpmath.sin, "cos": mpmath.cos})
        try:
            yield mpmath.re(value(D, t))
        finally:
            FUNCS.clear()
            FUNCS.update(saved)
        if numeric:
            yield mpmath.diff(lambda s: mpmath.re(value(F, s)), t, h=mpmath.mpf(10) ** -12 * (1 + abs(t)))

    compared = 0
    with mpmath.workdps(40):
        for t in far_points(P, B if beside_poles else None) + (near_points(P) if near else []):
            t = mpmath.mpf(t)
            try:
                want = f(t)
                got = list(derivatives(t))
            except ZeroDivisionError:
                continue
            size = max(abs(want), abs(f(t * mpmath.mpf("1.001"))), abs(f(t * mpmath.mpf("0.999"))))
            for g in got:
                assert abs(g - want) <= tolerance * size, (str(F), float(t), float(g), float(want))
            compared += 1
    assert compared >= 3, str(F)


# The audit's integrand: P = x³ + 3x² − x + 17/30, a = 3x + 13/18,
# b = 26x/7 − 945325, H = (x²/(5·10^10) + 7x/10^9 − 448445)·sqrt(P)/x. A fit
# (E and F and sqrt(P) terms) was accepted for it, off by 0.41 of f at 10^6.
AUDIT_P = X**3 + 3 * X**2 - X + sympy.Rational(17, 30)
AUDIT_B = sympy.cancel(
    odd_log_weight(3 * X + sympy.Rational(13, 18), sympy.Rational(26, 7) * X - 945325, AUDIT_P)
    + sqrt_multiple_weight((X**2 / 50000000000 + sympy.Rational(7, 10**9) * X - 448445) / X, AUDIT_P))


def test_the_audits_integrand_is_answered_by_its_logarithm(pool, x):
    f = integrand(pool, x, AUDIT_B, AUDIT_P)
    r = qv.integrate(f, x)
    assert r.steps[-1]["rule"] == "genus1_elliptic_log", str(r.value)
    assert "Elliptic" not in str(r.value)
    assert_holds_far_out(r.value, x, AUDIT_B, AUDIT_P, mpmath.mpf(10) ** -15)
    # F(127255) − F(100) against the quadrature of f.
    fB, fP = sympy.lambdify(X, AUDIT_B, "mpmath"), sympy.lambdify(X, AUDIT_P, "mpmath")
    with mpmath.workdps(30):
        area = mpmath.quad(lambda t: fB(t) * mpmath.sqrt(fP(t)), [100, 1000, 10000, 127255])
        gap = mpmath.re(value(r.value, mpmath.mpf(127255)) - value(r.value, mpmath.mpf(100))) - area
        assert abs(gap) <= mpmath.mpf(10) ** -20 * abs(area)


def coefficient(rng, kind):
    sign = rng.choice([-1, 1])
    if kind == "small":
        return sympy.Integer(sign * rng.randint(1, 9))
    if kind == "fraction":
        return sympy.Rational(sign * rng.randint(1, 40), rng.randint(1, 30))
    if kind == "tiny":
        return sympy.Rational(sign * rng.randint(1, 9), 10 ** rng.randint(9, 11))
    return sympy.Integer(sign * rng.randint(10**5, 10**6))


def random_poly(rng, degree, kinds=("small", "fraction", "tiny", "large")):
    return sum(coefficient(rng, rng.choice(kinds)) * X**k for k in range(degree + 1))


def family(seed, count):
    """(kind, B, P): odd parts of logarithms with or without (h·sqrt(P))′,
    sums of those derivatives alone, and elliptic c(x)/sqrt(P) with or
    without one, over squarefree cubic and quartic P."""
    rng = random.Random(seed)
    out = []
    while len(out) < count:
        degree = rng.choice([3, 3, 4])
        P = rng.choice([1, 2, -1, sympy.Rational(1, 3)] if degree == 3 else [1, 4, 2]) * X**degree
        P += random_poly(rng, degree - 1, ("small", "fraction"))
        if sympy.degree(sympy.gcd(sympy.Poly(P, X), sympy.Poly(P, X).diff(X))) > 0:
            continue
        kind = rng.choice(["log", "log", "log+h", "h", "elliptic", "elliptic+h"])
        B = sympy.Integer(0)
        if kind.startswith("log"):
            a, b = random_poly(rng, rng.choice([0, 1, 1, 2])), random_poly(rng, rng.choice([0, 1]))
            if b == 0 or sympy.expand(a**2 - b**2 * P) == 0:
                continue
            B += odd_log_weight(a, b, P)
        if kind.endswith("h"):
            B += sqrt_multiple_weight(random_poly(rng, rng.choice([0, 1, 2])) / rng.choice([X, X - 2, 1]), P)
        if kind.startswith("elliptic"):
            B += random_poly(rng, rng.choice([0, 1, 2, 3])) / P
        B = sympy.cancel(sympy.together(B))
        if B != 0:
            out.append((kind, B, P))
    return out


@pytest.mark.parametrize("kind, B, P", family(seed=17, count=24), ids=lambda v: v if isinstance(v, str) else None)
def test_genus1_family_answers_hold_far_out(pool, x, kind, B, P):
    f = integrand(pool, x, B, P)
    try:
        r = qv.integrate(f, x)
    except qv.IntegrationError as e:
        # The logarithms on a cubic are all found; elsewhere a refusal is
        # allowed, a verdict of non-elementarity only for the elliptic ones.
        assert not (kind.startswith("log") and sympy.degree(P, X) == 3), str(e)
        assert e.code == "E-INT-001" or kind.startswith("elliptic"), str(e)
        return
    fitted = r.steps[-1]["rule"].startswith("genus1_elliptic_") and "log" not in r.steps[-1]["rule"]
    assert_holds_far_out(r.value, x, B, P, mpmath.mpf(10) ** (-6 if fitted else -15))


@pytest.mark.parametrize("B, P, answered, x_sqrt", [
    # (−8·10^-11·x² + 10^-12·x − 3.5)/sqrt(P): the fit rounded the tiny
    # coefficient to 0 and was off by a factor 2 beyond 10^6; known before
    # the fit, it is carried exactly and the answer holds.
    ((-80 * X**2 + X - 3500000000000) / (10**12 * (2 * X**3 + 5 * X**2 - 9 * X + 6)),
     2 * X**3 + 5 * X**2 - 9 * X + 6, True, False),
    # The fit held 4.5·10^-9·x·sqrt(P) besides, growing faster than f:
    # 1.5·10^-5 of f at 3·10^8. Without it the answer holds.
    ((-309538800 * X**2 - 1125 * X + 999) / (1350 * X**3 - 1050 * X**2 - 725 * X + 4725),
     2 * X**3 - sympy.Rational(14, 9) * X**2 - sympy.Rational(29, 27) * X + 7, True, False),
    # N's terms cross near 1.5·10^-5, where f keeps the size it has at 0: the
    # fit was 6·10^-6 of f off at 0, far within the scale, and is refused
    # there now.
    ((-6240 * X**3 + 9360 * X**2 - 1857701040 * X + 28080) / (1040 * X**3 + 104 * X**2 + 4875 * X + 4320),
     X**3 / 3 + X**2 / 30 + sympy.Rational(25, 16) * X + sympy.Rational(18, 13), False, True),
    # P's terms cross beside its root −2.4·10^-10, where the fit loses
    # digits: 2.2·10^-6 of f off at 0, refused.
    ((61250000000 * X**4 - 622500000000 * X**3 + 573750000000 * X**2 + 7488735000000126 * X + 104999999622)
     / (17500000000 * X**3 + 37500000000 * X**2 + 262500000000 * X + 63),
     X**3 / 3 + sympy.Rational(5, 7) * X**2 + 5 * X + sympy.Rational(3, 2500000000), False, True),
])
def test_fits_that_cannot_hold_at_infinity(pool, x, B, P, answered, x_sqrt):
    f = integrand(pool, x, B, P)
    try:
        r = qv.integrate(f, x)
    except qv.IntegrationError:
        assert not answered
        return
    assert answered, str(r.value)
    assert r.steps[-1]["rule"] == "genus1_elliptic_higherkind_output"
    assert ("x * sqrt" in str(r.value)) == x_sqrt, str(r.value)
    assert_holds_far_out(r.value, x, B, P, mpmath.mpf(10) ** -6, near=True)


# Odd parts of logarithms, d/dx[log(a + b·y) − log(a² − b²·P)/2], beside an
# elliptic (c·x + e)/sqrt(P): f has a pole of residue ∓1/2 at each real root
# of a² − b²·P where P > 0, which a fit made on a few units does not see.
# Each was answered by a fit without a term carrying that pole: F′ off by
# 0.5 at the root ± 1 (5.69·10^9) and by 0.13 of f at 10^-8 beside a root of
# P (1.3247).
@pytest.mark.parametrize("a, b, P, c, e", [
    (391901 * X - 9, sympy.Integer(3), 3 * X**3 - 9 * X**2 - 9 * X - 3,
     sympy.Rational(208830, 11), sympy.Rational(705966, 13)),
    (sympy.Rational(61, 10**9) * X - sympy.Rational(1, 12500000000),
     3 * X**2 - sympy.Rational(41, 5 * 10**9) * X - sympy.Rational(21, 250000000), 2 * X**3 - 2 * X - 2,
     sympy.Integer(2), sympy.Integer(4)),
])
def test_fits_that_drop_a_logarithm_far_out_or_beside_a_root(pool, x, a, b, P, c, e):
    B = sympy.cancel(sympy.together(odd_log_weight(a, b, P) + (c * X + e) / P))
    try:
        r = qv.integrate(integrand(pool, x, B, P), x)
    except qv.IntegrationError as err:
        assert err.code == "E-INT-001", str(err)
        return
    assert_holds_far_out(r.value, x, B, P, mpmath.mpf(10) ** -6, beside_poles=True)


# P = −2x⁴ + 2x³ + 6x² + 6x is positive on [0, 2.53] only: no fit is bound
# by an order at infinity the integrand never reaches. (h·sqrt(P))′ −
# 541147/sqrt(P), h = (−73x/10^9 − 987910)/x, was refused for a top
# coefficient −7.3·10^-8 that the fit left out and that changes f by 10^-13
# of its size on the interval.
def test_fit_on_a_bounded_interval_is_not_held_at_infinity(pool, x):
    P = -2 * X**4 + 2 * X**3 + 6 * X**2 + 6 * X
    B = sympy.cancel(sqrt_multiple_weight((-sympy.Rational(73, 10**9) * X - 987910) / X, P) - 541147 / P)
    r = qv.integrate(integrand(pool, x, B, P), x)
    assert r.steps[-1]["rule"] == "genus1_elliptic_higherkind_output"
    assert_holds_far_out(r.value, x, B, P, mpmath.mpf(10) ** -6)


# Rational residues at conjugate places whose logarithm is not found: the
# refusal names the cap the search on the model met (it listed them all).
# 257·(odd log of 3x + 1 + (x − 3)·sqrt(P)) − 256·(odd log of x² + 1 +
# sqrt(P)) on the audit's cubic passes the cap on multiplicities; with
# 1/sqrt(P) beside one odd log the function is found but the answer lacks
# the elliptic integral; on x⁴ + 3x³ − 9x² + 4x a class of order above 12;
# on 5x⁴/7 + 19x/28 + 33/23 a quartic without a model.
QUARTIC_ORDER = X**4 + 3 * X**3 - 9 * X**2 + 4 * X
QUARTIC_NO_MODEL = 5 * X**4 / 7 + sympy.Rational(19, 28) * X + sympy.Rational(33, 23)


@pytest.mark.parametrize("B, P, named", [
    (257 * odd_log_weight(3 * X + 1, X - 3, AUDIT_P) - 256 * odd_log_weight(X**2 + 1, sympy.Integer(1), AUDIT_P),
     AUDIT_P, "a multiplicity of a residue passes 256"),
    (odd_log_weight(3 * X + 1, X - 3, AUDIT_P) + 1 / AUDIT_P, AUDIT_P,
     "gives no antiderivative where P > 0 (an elliptic integral beside it is not written)"),
    ((392 * X**9 + 84 * X**8 - 6180 * X**7 + 13858 * X**6 - 8481 * X**5 - 2478 * X**4 + 1257 * X**3 + 972 * X**2
      - 132 * X + 16)
     / (98 * X**12 + 364 * X**11 - 2182 * X**10 - 2132 * X**9 + 20792 * X**8 - 33356 * X**7 + 17640 * X**6
        + 2094 * X**5 - 3804 * X**4 + 760 * X**3 + 128 * X**2 - 128 * X),
     QUARTIC_ORDER, "curve: its class is not of order 12 or less\n"),
    ((4739840 * X**6 + 14219520 * X**5 + 26661600 * X**4 + 15167488 * X**3 + 14231112 * X**2 + 10748682 * X
      + 1883700)
     / (3385600 * X**10 + 5078400 * X**9 + 1904400 * X**8 + 6432640 * X**7 + 20584080 * X**6 + 13355640 * X**5
        + 41584 * X**4 + 14971620 * X**3 + 19274049 * X**2 - 3794616 * X - 13738032),
     QUARTIC_NO_MODEL, "the quartic has no model"),
])
def test_the_refusal_on_conjugate_places_names_the_cap_met(pool, x, B, P, named):
    with pytest.raises(qv.IntegrationError) as refused:
        qv.integrate(integrand(pool, x, sympy.cancel(B), P), x)
    assert refused.value.code == "E-INT-001"
    text = str(refused.value)
    assert named in text, text
    # One cap, not the list of all.
    assert text.count(" pass") <= 1 and "65536 bits" not in text, text


# Fits that lose the small terms of f where they lead: close to 0 (f there
# 10^-8 to 10^-12 of its size at 1, which the scale hides) and beside a root
# of P (where f·sqrt(P) vanishes, and a fitted 1/sqrt(P) left over takes
# over). Each was answered off by 0.1 to 8.7 of f there; the sqrt(P)/(x − a)
# of the second-last carried 12·(1 − 1.6·10^-7) for the 12 that leads at
# infinity (F′ off by 1.6·10^-7 from 3·10^6 out), and the last placed its
# branch point −142906.0000233 as a double (off by 6.6·10^-4 at 10^-8 from
# it). Each now refuses or holds near 0, beside every root and far out.
@pytest.mark.parametrize("B, P", [
    ((-13450400000000000 * X**3 - 4 * X**2 - 465 * X + 3200) / (50000000000 * (X**3 + 7 * X**2 + 7)),
     X**3 + 7 * X**2 + 7),
    ((-365 * X**3 - 450000000000 * X**2 + 6 * X - 1) / (50000000000 * (3 * X**3 - 5 * X**2 + 6)),
     3 * X**3 - 5 * X**2 + 6),
    ((221 - 5364300000000000 * X) / (850000000000 * (X**3 - 3)), -X**4 + 3 * X),
    ((240 * X - 61976640) / (40 * X**3 - 69 * X**2 - 840), X**3 / 3 - sympy.Rational(23, 40) * X**2 - 7),
])
def test_fits_held_near_zero_beside_roots_and_at_infinity(pool, x, B, P):
    try:
        r = qv.integrate(integrand(pool, x, B, P), x)
    except qv.IntegrationError as err:
        assert err.code in ("E-INT-001", "E-INT-004"), str(err)
        return
    assert_holds_far_out(r.value, x, B, P, mpmath.mpf(10) ** -6, near=True)


# f = (9/x − 8)·sqrt(P) + 170710/sqrt(P) on P = x³ − x² − 5/23 is elementary
# in part, with a residue at x = 0, where P < 0: its antiderivative needs a
# third-kind term no basis holds. A fit of the others on [1.1, 6] bent the
# coefficient of sqrt(P), which f's expansion at infinity fixes exactly,
# and was off by 1.7·10^-4 of f at 30. Its variants with B's terms written
# as one fraction likewise; each is refused or holds to 10^-7 of f's size
# (the sum of its terms' magnitudes) from the fit's interval out to 10^6.
E1_P = X**3 - X**2 - sympy.Rational(5, 23)


@pytest.mark.parametrize("B, P", [
    (9 / X - 8 + 170710 / E1_P, E1_P),
    ((9 - 8 * X) / X + (170710 - sympy.Rational(13, 10**10) * X) / E1_P, E1_P),
])
def test_fits_bound_by_the_expansion_at_infinity(pool, x, B, P):
    try:
        r = qv.integrate(integrand(pool, x, B, P), x)
    except qv.IntegrationError as err:
        assert err.code == "E-INT-001", str(err)
        return
    num, den = sympy.fraction(sympy.cancel(sympy.together(B)))
    terms = sympy.lambdify(X, sum(abs(c) * abs(X) ** k for (k,), c in sympy.Poly(num, X).terms()), "mpmath")
    fB, fP, fden = (sympy.lambdify(X, e, "mpmath") for e in (B, P, den))
    D = qv.diff(r.value, x).value
    with mpmath.workdps(40):
        for t in (1.5, 3, 10, 20, 30, 50, 100, 1000, 10**6):
            t = mpmath.mpf(t)
            size = terms(t) / abs(fden(t)) * mpmath.sqrt(fP(t))
            got = mpmath.re(value(D, t))
            assert abs(got - fB(t) * mpmath.sqrt(fP(t))) <= mpmath.mpf(10) ** -7 * size, (str(r.value), float(t))


# 4/sqrt(P), P = 10^6·x³ − 213217x²/17 + 874533x + 7/(5·10^9) (a real root
# near −1.6·10^-15), written with P expanded and scaled in B's denominator:
# the simplifier left 340·10^9/(85·10^9·P)·P uncancelled, and the integrand
# answered as 4/sqrt(P) by EllipticF was refused as non-elementary. Each
# form is answered by EllipticF and holds.
E4_P = 10**6 * X**3 - sympy.Rational(213217, 17) * X**2 + 874533 * X + sympy.Rational(7, 5 * 10**9)


# So was −9/sqrt(P) on P = −2x⁴ − 285812x³ + 51x²/28 − 691526x − 51/10^11
# with P scaled in B's denominator (a fit placing the branch point
# −142906.0000233 as a double was refused for it): it gets the EllipticF
# answer −9/sqrt(P) gets, which holds out from 7·10^-8 of |z| beside that
# root (docs/limits.md: nearer, a double-precision answer loses digits).
E4_QUARTIC = -2 * X**4 - 285812 * X**3 + sympy.Rational(51, 28) * X**2 - 691526 * X - sympy.Rational(51, 10**11)


@pytest.mark.parametrize("B, P, tolerance", [
    (4 / E4_P, E4_P, 10**-9),
    (sympy.Integer(340 * 10**9) / (85 * 10**15 * X**3 - 1066085 * 10**9 * X**2 + 74335305 * 10**9 * X + 119),
     E4_P, 10**-9),
    (-9 / E4_QUARTIC, E4_QUARTIC, 10**-6),
    (sympy.cancel(-9 / E4_QUARTIC), E4_QUARTIC, 10**-6),
])
def test_first_kind_read_whatever_the_form_of_its_constant(pool, x, B, P, tolerance):
    num, den = sympy.fraction(B)
    f = q_poly(pool, x, num) / q_poly(pool, x, den) * qv.sqrt(q_poly(pool, x, P))
    r = qv.integrate(f, x)
    assert r.steps[-1]["rule"] == "genus1_elliptic_firstkind_output"
    assert_holds_far_out(r.value, x, B, P, mpmath.mpf(tolerance))


# f = (h·sqrt(P))′ + e/sqrt(P) with a rational pole s of h where P > 0: the
# fit's sqrt(P)/(x − s) carries it exactly. It was written at Durand-Kerner's
# double (3.6·10^-15 for s = 0: F′ off by 7.3·10^-6 of f at 10^-9 and 0.73 %
# at ±10^-12; for s = 10^-7 off by 1.1·10^-3 at s·(1 + 2^-14), where the
# check compared at s ± 2^-14 only). Each now holds to 10^-9 of f there.
@pytest.mark.parametrize("P, h, e, s", [
    (X**3 + 7, 1 / X, sympy.Integer(1), 0),
    (X**3 / 3 - 2 * X + 7, sympy.Rational(-19, 34) / X, -683010 * X - 396641, 0),
    (X**3 - 2 * X + 7, 1 / (1000 * X), 1000 * X, 0),
    (X**3 / 3 + sympy.Rational(11, 13) * X**2 + 8 * X + 3, (4 * X + sympy.Rational(53, 36)) / (X - sympy.Rational(1, 10**7)),
     sympy.Rational(9, 17) - sympy.Rational(5, 8) * X, sympy.Rational(1, 10**7)),
    (X**3 + 7, X / (X - sympy.Rational(1, 10**7)), sympy.Integer(1), sympy.Rational(1, 10**7)),
])
def test_a_rational_pole_of_f_is_carried_exactly(pool, x, P, h, e, s):
    B = sympy.cancel(sqrt_multiple_weight(h, P) + e / P)
    try:
        r = qv.integrate(integrand(pool, x, B, P), x)
    except qv.IntegrationError as err:
        assert err.code == "E-INT-001", str(err)
        return
    fB, fP = sympy.lambdify(X, B, "mpmath"), sympy.lambdify(X, P, "mpmath")
    D = qv.diff(r.value, x).value
    offsets = [s * (1 + sg * d) for d in (sympy.Rational(1, 10**9), sympy.Rational(1, 2**14), sympy.Rational(1, 1000))
               for sg in (1, -1)] if s else [sg * sympy.Rational(1, 10**k) for k in (3, 6, 9, 12) for sg in (1, -1)]
    saved = dict(FUNCS)
    FUNCS.update({"sin": mpmath.sin, "cos": mpmath.cos})
    try:
        with mpmath.workdps(60):
            for t in offsets:
                t = mpmath.mpf(sympy.Rational(t).p) / sympy.Rational(t).q
                want = fB(t) * mpmath.sqrt(fP(t))
                got = mpmath.re(value(D, t))
                assert abs(got - want) <= mpmath.mpf(10) ** -9 * abs(want), (str(r.value), float(t))
    finally:
        FUNCS.clear()
        FUNCS.update(saved)
