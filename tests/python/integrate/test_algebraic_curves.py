"""integrate on B·sqrt(P), P squarefree of degree ≥ 3: the verdict from the
residue divisor. NonElementary (E-INT-004) only when no algebraic part
v·sqrt(P) exists (cross-checked by SymPy's linear algebra on an ansatz) and
every place that can carry a residue was examined; elementary integrands,
made by differentiating known antiderivatives, are answered (the answer
differentiated back at random points) or refused as NotImplemented
(E-INT-001), never called non-elementary."""
import random

import pytest

import quorvane as qv

sympy = pytest.importorskip("sympy")

from sympy_reference import SX as X, derivative_matches, real_derivative_matches, to_sympy  # noqa: E402


def to_qv(pool, x, e):
    """A SymPy rational function times powers of sqrt(P) as a quorvane expression."""
    e = sympy.sympify(e)
    if e.is_Symbol:
        return x
    if e.is_Integer:
        return pool.integer(int(e))
    if e.is_Rational:
        return pool.rational(int(e.p), int(e.q))
    if e.is_Add:
        out = pool.integer(0)
        for a in e.args:
            out = out + to_qv(pool, x, a)
        return out
    if e.is_Mul:
        out = pool.integer(1)
        for a in e.args:
            out = out * to_qv(pool, x, a)
        return out
    if e.is_Pow:
        b, k = e.args
        if k == sympy.Rational(1, 2):
            return qv.sqrt(to_qv(pool, x, b))
        if k.is_Integer:
            return to_qv(pool, x, b) ** int(k)
        return to_qv(pool, x, b) ** pool.rational(int(k.p), int(k.q))
    raise AssertionError(e)


def no_polynomial_algebraic_part(P, B, degree):
    """True when 2P·v' + P'·v = 2P·B has no polynomial v of the given degree."""
    cs = sympy.symbols(f"c0:{degree + 1}")
    v = sum(c * X**i for i, c in enumerate(cs))
    eq = sympy.Poly(sympy.expand(2 * P * sympy.diff(v, X) + sympy.diff(P, X) * v - 2 * P * B), X)
    return sympy.solve(eq.coeffs(), cs, dict=True) == []


# (radicand, polynomial weight B): ∫ B·sqrt(P) is non-elementary and the
# verdict is provable (deg P odd or a square leading coefficient, B without
# poles off the rational branch points). On genus-1 curves (deg P 3 or 4)
# the answer in elliptic integrals comes first.
NON_ELEMENTARY = [
    (X**5 + 1, X),
    (X**5 + X + 1, sympy.Integer(1)),
    (X**6 + X + 1, sympy.Integer(1)),
]
NON_ELEMENTARY_GENUS_ONE = [
    (X**3 + 1, sympy.Integer(1)),
    (4 * X**3 - 7 * X + 5, X**2 - 3),
]


@pytest.mark.parametrize("P, B", NON_ELEMENTARY_GENUS_ONE)
def test_non_elementary_genus_one_integrals_are_answered_in_elliptic_integrals(pool, x, P, B):
    assert no_polynomial_algebraic_part(P, B, sympy.degree(B, X) + 2)
    F = qv.integrate(to_qv(pool, x, B * sympy.sqrt(P)), x).value
    assert "Elliptic" in str(F)
    assert real_derivative_matches(to_sympy(F), B * sympy.sqrt(P)), str(F)


@pytest.mark.parametrize("P, B", NON_ELEMENTARY)
def test_provably_non_elementary_integrals_are_called_so(pool, x, P, B):
    # The algebraic half of the proof, checked independently: no v of degree
    # up to deg B + 2 (a polynomial weight forces a polynomial v).
    assert no_polynomial_algebraic_part(P, B, sympy.degree(B, X) + 2)
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(to_qv(pool, x, B * sympy.sqrt(P)), x)
    assert info.value.code == "E-INT-004", str(info.value)


def test_first_kind_differentials_at_rational_branch_points_are_non_elementary(pool, x):
    # dx/sqrt(x^5 − x): every pole of B = 1/P sits at a rational branch point
    # (on the genus-1 curve y^2 = x^3 + x the answer is EllipticF instead; on
    # y^2 = x^3 − x no EllipticF answer holds on both intervals of P > 0,
    # and the verdict is the same as for genus 2).
    for P in (x * (x - 1) * (x + 1) * (x - 2) * (x + 2), x * (x - 1) * (x + 1)):
        with pytest.raises(qv.IntegrationError) as info:
            qv.integrate(1 / qv.sqrt(P), x)
        assert info.value.code == "E-INT-004"
    res = qv.integrate(1 / qv.sqrt(x * (x**2 + 1)), x)
    assert res.steps[-1]["rule"] == "genus1_elliptic_firstkind_output"


@pytest.mark.parametrize("build, why", [
    # Leading coefficient 2 is no rational square: the places above infinity
    # are conjugate and unexamined.
    (lambda p, x: x**3 * qv.sqrt(2 * x**8 + 1), "residue divisor incomplete"),
    # A pole of order 7 at 0 (residues need series longer than the pole
    # order) and poles at the irrational branch points of x^5 + 1, which
    # carry no residue: the divisor is complete, its torsion on the genus-2
    # Jacobian undecided.
    (lambda p, x: (10 * x**6 - 7 * x**5 - 12) / (2 * x**7 * (x**5 + 1)) * qv.sqrt(x**5 + 1),
     "genus ≥ 2 logarithmic part: torsion/undecided"),
    # Residues ±1 above infinity of y² = x⁶ + x + 1, whose difference has no
    # order the continued fraction of sqrt(x⁶ + x + 1) reaches within its
    # caps: undecided, never called non-elementary.
    (lambda p, x: x**2 / qv.sqrt(x**6 + x + 1), "genus ≥ 2 logarithmic part: torsion/undecided"),
    # Needs EllipticPi at the pole −2, where the amplitude of the three-real-
    # root reduction is complex: refused, not answered wrongly.
    (lambda p, x: 1 / ((x + 2) * qv.sqrt(2 * x**3 + x**2 - 4 * x + 1)), None),
])
def test_incomplete_or_undecided_divisors_are_not_implemented(pool, x, build, why):
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(build(pool, x), x)
    assert info.value.code == "E-INT-001", str(info.value)
    if why:
        assert why in str(info.value)


# Units A + B·sqrt(P) (A² − B²·P a nonzero constant): their divisors sit
# above infinity, m·(∞₋ − ∞₊) with m = deg A. P of degree 4, 6 and 8; the
# last two from P = a0² + s with s | 2·a0, whose unit is 2a0²/s + 1 + (2a0/s)·y.
UNITS = [
    (X**4 + 1, X**2, sympy.Integer(1)),
    (X**6 + 1, X**3, sympy.Integer(1)),
    (X**6 + X, 2 * X**5 + 1, 2 * X**2),
    (4 * X**6 - 3, 2 * X**3, sympy.Integer(1)),
    (X**8 + 1, X**4, sympy.Integer(1)),
    ((X**4 - 1)**2 + X + 1, 2 * (X**4 - 1) * (X**3 - X**2 + X - 1) + 1, 2 * (X**3 - X**2 + X - 1)),
]


Y = sympy.Symbol("Y")


def unit_log_integrands():
    """(P, a, b, label) with a + b·sqrt(P) = (c·log(A + B·y) + v·y)′ + w:
    logarithms of units scaled by rationals, alone, with an algebraic part
    v·y (poles at a finite point or above infinity) and a polynomial w
    beside; a and b rational in x."""
    out = []
    parts = [
        (sympy.Rational(1), 0, 0),
        (sympy.Rational(3, 5), X / (X - 2), 0),
        (sympy.Rational(-2, 7), X**2 + 1, X**2 + 1),
    ]
    for P, A, B in UNITS:
        P = sympy.expand(P)
        norm = sympy.expand(A**2 - B**2 * P)
        assert norm.is_number and norm != 0
        for c, v, w in parts:
            # d/dx through y: y′ = P′/(2y); the parts even and odd in y.
            F = c * sympy.log(A + B * Y) + v * Y
            g = sympy.diff(F, X) + sympy.diff(F, Y) * sympy.diff(P, X) / (2 * Y) + w
            g_neg = g.subs(Y, -Y)
            a = sympy.cancel(sympy.cancel((g + g_neg) / 2).subs(Y, sympy.sqrt(P)))
            b = sympy.cancel(sympy.cancel((g - g_neg) / (2 * Y)).subs(Y, sympy.sqrt(P)))
            assert not a.has(sympy.sqrt(P)) and not b.has(sympy.sqrt(P))
            out.append((P, a, b, f"{P}: {c}·log, v={v}, w={w}"))
    return out


def real_points_where_positive(P, count=6, seed=53):
    rng = random.Random(seed)
    points = []
    while len(points) < count:
        t = sympy.Rational(rng.randint(-400, 400), 97)
        if P.subs(X, t) > 0:
            points.append(t)
    return points


@pytest.mark.parametrize("P, a, b, label", unit_log_integrands(), ids=lambda v: v if isinstance(v, str) else "")
def test_logarithms_of_units_above_infinity_are_answered(pool, x, P, a, b, label):
    f = a + b * sympy.sqrt(P)
    res = qv.integrate(to_qv(pool, x, a) + to_qv(pool, x, b) * qv.sqrt(to_qv(pool, x, P)), x)
    # On a quartic the genus-1 method runs first and may answer as well.
    quartic = sympy.degree(P, X) == 4
    assert res.steps[-1]["rule"] in (("genus1_elliptic_log",) if quartic else ()) + ("hyperelliptic_unit_log",), label
    F = to_sympy(res.value)
    # Differentiated back and compared with mpmath at 50 digits at random
    # real points where P > 0, where both sides are real.
    g = sympy.diff(F, X)
    for t in real_points_where_positive(P):
        got, want = g.evalf(50, subs={X: t}), f.evalf(50, subs={X: t})
        assert abs(complex(got - want)) < sympy.Float(10)**-40 * (1 + abs(complex(want))), (label, str(res.value), t)


@pytest.mark.parametrize("build", [
    # Chebyshev: ∫ x^m·sqrt(x^6 + 1) is elementary for m = 2, 5, 8, …: the
    # residues above infinity meet an algebraic part of degree up to 27 there
    # (a short series above infinity would lose the residues).
    lambda p, x: x**26 * qv.sqrt(x**6 + 1),
    lambda p, x: x**2 * qv.sqrt(x**6 + 1),
    lambda p, x: x**3 / qv.sqrt(x**8 + 1),
])
def test_binomial_units_are_answered(pool, x, build):
    f = build(pool, x)
    res = qv.integrate(f, x)
    assert res.steps[-1]["rule"] == "hyperelliptic_unit_log"
    assert derivative_matches(to_sympy(res.value), to_sympy(f)), str(res.value)


def log_derivative_weight(P, a):
    """B with (log((a + y)/(a − y)))' = B·y, y^2 = P."""
    return sympy.cancel((a * sympy.diff(P, X) - 2 * sympy.diff(a, X) * P) / (P * (a**2 - P)))


def elementary_integrands():
    """(P, B) with ∫ B·sqrt(P) elementary: derivatives of v·sqrt(P) and of
    logarithms over the curve, random v from a fixed seed."""
    rng = random.Random(41)
    out = []
    # x^3 − x + 1 with a = 1: residues ±1 at the rational places over 0, ±1.
    for P in (X**3 + 1, X**5 + 1, X**3 - X, X**3 - X + 1, X**4 + X + 1, 2 * X**5 - 3 * X**2 + 1):
        for _ in range(2):
            num = sum(rng.randint(-3, 3) * X**i for i in range(rng.randint(0, 3)))
            num = num if num != 0 else sympy.Integer(1)
            v = num / (X - rng.randint(2, 5)) ** rng.randint(0, 2)
            out.append((P, sympy.cancel(sympy.diff(v * sympy.sqrt(P), X) / sympy.sqrt(P))))
        out.append((P, log_derivative_weight(P, X)))
        out.append((P, log_derivative_weight(P, sympy.Integer(1))))
    return out


def split_radicand_integrands():
    """(P, B) with ∫ B·sqrt(P) elementary on radicands with rational roots
    only: the poles sit at rational branch points or at rational and quadratic
    points, where the decision reaches the torsion tests."""
    rng = random.Random(4141)
    out = []
    while len(out) < 10:
        P = rng.choice([1, 2, 4])
        for r in rng.sample(range(-4, 5), rng.randint(3, 5)):
            P = P * (X - r)
        a = rng.randint(-3, 3) * X + rng.randint(-3, 3)
        v = (rng.randint(1, 3) * X + rng.randint(-2, 2)) / (X - rng.randint(-3, 3)) ** 2
        B = sympy.cancel(sympy.diff(v * sympy.sqrt(P), X) / sympy.sqrt(P) + log_derivative_weight(P, a))
        if B != 0 and not B.has(sympy.zoo, sympy.nan):
            out.append((sympy.expand(P), B))
    return out


@pytest.mark.parametrize("P, B", elementary_integrands() + split_radicand_integrands())
def test_elementary_integrands_are_answered_or_refused_never_non_elementary(pool, x, P, B):
    f = to_qv(pool, x, B * sympy.sqrt(P))
    try:
        F = qv.integrate(f, x).value
    except qv.IntegrationError as e:
        assert e.code == "E-INT-001", (str(P), str(B), str(e))
        return
    assert derivative_matches(to_sympy(F), B * sympy.sqrt(P)), (str(F), str(B))


@pytest.mark.parametrize("P, v", [
    (X**3 + 1, sympy.Integer(1)),
    (X**3 + 1, X**2 - 2),
    (X**5 + X + 1, (X + 1) / (X - 2)),
    (X**4 + 1, 1 / X**2),
])
def test_algebraic_parts_are_found(pool, x, P, v):
    # The elementary case the decision must never reach: d/dx(v·sqrt(P)).
    f = to_qv(pool, x, sympy.cancel(sympy.diff(v * sympy.sqrt(P), X) / sympy.sqrt(P)) * sympy.sqrt(P))
    F = qv.integrate(f, x).value
    assert derivative_matches(to_sympy(F), to_sympy(f)), str(F)


@pytest.mark.parametrize("n, c", [(3, 1), (4, 1), (5, 4), (6, 1)])
def test_binomial_differentials_agree_with_chebyshev(pool, x, n, c):
    # ∫ x^m·sqrt(x^n + c) is elementary exactly when 2(m + 1)/n is an integer
    # (Chebyshev), a verdict independent of residues and integral bases. The
    # divisor is complete here (the only finite pole sits over x = 0, where
    # P(0) = c is a square), so each non-elementary case must be called so,
    # and no elementary case ever is.
    wrong = []
    for m in range(-14, 15):
        elementary = (2 * (m + 1)) % n == 0
        f = x**m * qv.sqrt(x**n + c) if m >= 0 else qv.sqrt(x**n + c) / x**(-m)
        try:
            F = qv.integrate(f, x).value
        except qv.IntegrationError as e:
            if e.code != ("E-INT-001" if elementary else "E-INT-004"):
                wrong.append((m, e.code, str(e)))
            continue
        # On the genus-1 curves (n = 3, 4) a non-elementary integral may be
        # answered in elliptic integrals instead, fitted to about 1e-8.
        if "Elliptic" in str(F):
            right = real_derivative_matches(to_sympy(F), X**m * sympy.sqrt(X**n + c))
        else:
            right = elementary and derivative_matches(to_sympy(F), X**m * sympy.sqrt(X**n + c))
        if not right:
            wrong.append((m, "answer", str(F)))
    assert wrong == []


def matches_on_positive_reals(F, f, points=(0.4, 0.9, 1.7, 2.3)):
    """d/dx F = f at real points where every root taken is real."""
    g = sympy.diff(F, X) - f
    return all(abs(complex(g.evalf(30, subs={X: sympy.Float(t, 30)}))) < 1e-12 for t in points)


@pytest.mark.parametrize("P, B, elementary", [
    # Residues ±1 at (0, ±1): the class of 2·(0, 1), of infinite order
    # (its orders modulo 7, 11 and 13 disagree in their 2- or 3-parts).
    (X**5 - X + 1, 1 / X, False),
    # Residues at the two conjugate places (2, ±sqrt(31)).
    (X**5 - X + 1, 1 / (X - 2), False),
    # y − 1 has divisor 5·(0, 1) − 5·∞ on y² = x⁵ + 1: torsion, elementary
    # (u = x⁵), though no logarithm is built yet.
    (X**5 + 1, 1 / X, True),
])
def test_genus_two_verdicts_follow_the_torsion_of_the_residue_divisor(pool, x, P, B, elementary):
    f = to_qv(pool, x, B * sympy.sqrt(P))
    with pytest.raises(qv.IntegrationError) as e:
        qv.integrate(f, x)
    assert e.value.code == ("E-INT-001" if elementary else "E-INT-004"), str(e.value)
    assert ("torsion" if elementary else "non-torsion") in str(e.value)
    # SymPy, where it answers at all, must agree: an antiderivative it finds
    # (checked by differentiation) proves the integral elementary.
    F = sympy.integrate(B * sympy.sqrt(P), X)
    if not F.has(sympy.Integral):
        assert matches_on_positive_reals(F, B * sympy.sqrt(P)), str(F)
        assert elementary, str(F)


# Elementary integrands whose residues sit above infinity, over the model's
# own point, or on conjugate places that a quadratic twist makes rational,
# with the radicand. Each answer is checked twice: its derivative at random
# complex points, and F(b) − F(a) against numerical quadrature over pieces
# of every real interval where the radicand is positive, which an answer
# that jumps (an arctangent through ±π/2) or leaves a branch cannot pass.
ELEMENTARY_ON_CURVES = [
    ("x/sqrt(x**4 + 1)", X**4 + 1),                       # asinh(x²)/2
    ("1/(x*sqrt(x**4 + 1))", X**4 + 1),                   # −asinh(1/x²)/2
    ("x/sqrt(1 - x**4)", 1 - X**4),                       # asin(x²)/2
    ("x**2/sqrt(x**6 + 1)", X**6 + 1),                    # asinh(x³)/3
    ("1/(x*sqrt(x**3 - 1))", X**3 - 1),                   # (2/3)·atan(sqrt(x³ − 1))
    ("1/(x*sqrt(2*x**3 + 2))", 2 * X**3 + 2),             # twist by 2
    ("1/(x*sqrt(5 - 5*x**3))", 5 - 5 * X**3),             # twist by 5
    ("x/sqrt(3 - 3*x**4)", 3 - 3 * X**4),                 # twist by −3 above infinity
    ("(2*x + 1)/sqrt(x**4 + 2*x**3 + 7*x**2 + 6*x + 11)",  # a model through ∞
     X**4 + 2 * X**3 + 7 * X**2 + 6 * X + 11),
]


@pytest.mark.parametrize("text, P", ELEMENTARY_ON_CURVES, ids=[c[0] for c in ELEMENTARY_ON_CURVES])
def test_elementary_integrals_on_curves_hold_on_every_interval(pool, x, text, P):
    mpmath = pytest.importorskip("mpmath")
    f = eval(text, {"x": x, "sqrt": qv.sqrt})
    F = to_sympy(qv.integrate(f, x).value)
    fs = sympy.sympify(text.replace("x", "X"), locals={"X": X})
    assert derivative_matches(F, fs), str(F)
    Fn = sympy.lambdify(X, F, "mpmath")
    fn = sympy.lambdify(X, fs, "mpmath")
    mpmath.mp.dps = 30
    # f² is rational: its poles and the radicand's roots cut the line.
    poles = sympy.Poly(sympy.fraction(sympy.together(fs**2))[1] * P, X)
    roots = sorted({float(r) for r in poles.real_roots()})
    edges = [-40.0] + roots + [40.0]
    for lo, hi in zip(edges, edges[1:]):
        mid = (lo + hi) / 2
        if P.subs(X, sympy.Rational(mid)) <= 0:
            continue
        pad = (hi - lo) * 0.01
        cuts = [lo + pad + k * (hi - lo - 2 * pad) / 6 for k in range(7)]
        for a, b in zip(cuts, cuts[1:]):
            exact = mpmath.quad(fn, [a, b])
            got = Fn(mpmath.mpf(b)) - Fn(mpmath.mpf(a))
            assert abs(got - exact) < 1e-20 * (1 + abs(exact)), (text, a, b, got, exact)
