"""integrate on genus-1 integrands with an elementary answer: derivatives of
v·y + c·log((y − a)/(y + a)) on y² = P(x) for random cubics and quartics
(fixed seed) are answered by the genus-1 logarithmic part, and every answer
is differentiated numerically by mpmath (40 digits) at real and complex
points against the integrand. A residue divisor of infinite order on an
elliptic curve is a final verdict of non-elementarity."""
import functools
import math
import random
import subprocess

import pytest

import quorvane as qv
from conftest import peer_program

sympy = pytest.importorskip("sympy")
mpmath = pytest.importorskip("mpmath")

from sympy_reference import SX as X  # noqa: E402
from test_algebraic import assert_antiderivative, value  # noqa: E402
from test_algebraic_curves import to_qv  # noqa: E402

# The abscissae of the method's own sampling check: the answer is only
# returned when P is positive at two of them at least.
SAMPLES = (0.3, 1.4, 2.7, 3.6, 4.9)


Y = sympy.Symbol("Y")


def split_on_curve(e, P):
    """(A, B) with e = A + B·Y in Q(x)[Y]/(Y² − P)."""
    num, den = sympy.fraction(sympy.together(e))
    reduce = lambda u: sympy.Poly(sympy.expand(u), Y).rem(sympy.Poly(Y**2 - P, Y))  # noqa: E731
    n, d = reduce(num), reduce(den)
    d0, d1 = d.coeff_monomial(1), d.coeff_monomial(Y)
    n = reduce((n.as_expr()) * (d0 - d1 * Y))
    norm = sympy.expand(d0**2 - d1**2 * P)
    return sympy.cancel(n.coeff_monomial(1) / norm), sympy.cancel(n.coeff_monomial(Y) / norm)


def log_integrands(seed=4242, count=8):
    """(P, A, B) with ∫ A + B·sqrt(P) = v·y + c·log(F), F = (y − a)/(y + a)
    or, on a cubic, F = y + a. P − a² splits over Q, so the residues sit at
    rational places; a quartic gets a rational root s (P(s) = 0) so that its
    model needs no point search, and a constant a, whose log has no residue
    above infinity."""
    rng = random.Random(seed)
    out = []
    while len(out) < count:
        deg = rng.choice((3, 4))
        rs = rng.sample(range(-4, 5), deg)
        if deg == 3:
            a = rng.choice([sympy.Integer(rng.randint(1, 3)), X + rng.randint(-2, 2)])
            # A square leading coefficient: the place above infinity, where
            # log(y + a) has a residue, then has a rational expansion.
            k = sympy.Rational(rng.randint(1, 3), rng.randint(1, 2)) ** 2
        else:
            a = sympy.Integer(rng.randint(1, 3))
            s = rng.choice([t for t in range(-6, 7) if t not in rs])
            k = -a**2 / sympy.prod([s - r for r in rs])
        P = sympy.expand(a**2 + k * sympy.prod([X - r for r in rs]))
        if sympy.gcd(P, sympy.diff(P, X)).has(X) or sum(1 for t in SAMPLES if P.subs(X, t) > 0) < 3:
            continue
        s = rng.randint(-3, 3)
        if P.subs(X, s) == 0:
            continue
        v = rng.choice([sympy.Integer(0), sympy.Integer(rng.randint(1, 3)) / (X - s)])
        c = sympy.Rational(rng.choice([1, -1, 2, 3]), rng.choice([1, 2, 3]))
        F = Y + a if deg == 3 and rng.random() < 0.5 else (Y - a) / (Y + a)
        G = v * Y + c * sympy.log(F)
        # d/dx with Y′ = P′/(2Y).
        dG = sympy.diff(G, X) + sympy.diff(P, X) / (2 * Y) * sympy.diff(G, Y)
        out.append((P, *split_on_curve(dG, P)))
    # A quartic without a rational root, whose model comes from the point
    # (−5, 41) found by search: log((y − 1)/(y + 1)).
    P = 2 * X**4 - 4 * X**3 - 2 * X**2 + 4 * X + 1
    out.append((P, sympy.Integer(0), sympy.cancel(sympy.diff(P, X) / (P * (P - 1)))))
    return out


@pytest.mark.parametrize("P, A, B", log_integrands())
def test_logarithmic_parts_on_elliptic_curves_are_answered(pool, x, P, A, B):
    f = to_qv(pool, x, A + B * sympy.sqrt(P))
    r = qv.integrate(f, x)
    assert r.steps[-1]["rule"] == "genus1_elliptic_log", str(r.value)
    real = [t for t in SAMPLES if P.subs(X, t) > 0][:2]
    assert_antiderivative(r.value, f, real + [complex(0.6, 0.45), complex(1.9, -0.8)])


def test_a_residue_divisor_of_infinite_order_is_non_elementary(pool, x):
    # sqrt(x³ − 2)/(x − 3): residues ±5 at (3, ±5), whose difference 2·(3, 5)
    # has infinite order on y² = x³ − 2.
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(qv.sqrt(x**3 - 2) / (x - 3), x)
    assert info.value.code == "E-INT-004"
    assert "residue divisor is non-torsion (FIND-ORDER)" in str(info.value)


def odd_log_part(c, A, B, P):
    """c·d/dx log((A + B·y)/(A − B·y)), y = sqrt(P), as R·sqrt(P) in SymPy."""
    dA, dB, dP = (sympy.diff(e, X) for e in (A, B, P))
    R1 = sympy.cancel((dB * A - dA * B + B * dP * A / (2 * P)) / (A**2 - B**2 * P))
    return 2 * c * R1 * sympy.sqrt(P)


@pytest.mark.parametrize("c, A, B, P", [
    # 3/2·log((y − 3x − 1)/(−y − 3x − 1)) on y² = x³ + 2: its divisor sits
    # over the roots of x³ − 9x² − 6x + 1, with residues ±3/2.
    (3, -3 * X - 1, 1, X**3 + 2),
    (2, X**2 + 1, 2, X**3 - X + 5),
    # A quartic without a rational root: the model through the place above
    # infinity that its square leading coefficient makes rational.
    (-1, X, 3, X**4 + X + 7),
])
def test_rational_residues_at_irrational_places_are_integrated(pool, x, c, A, B, P):
    """The residues ±c sit at places over the irrational roots of
    A² − B²·P; their divisor, rational as a whole, is summed on the
    Weierstrass model by Cantor's algorithm, whose steps give the log."""
    g = to_qv(pool, x, odd_log_part(c, A, B, P))
    r = qv.integrate(g, x)
    assert r.steps[-1]["rule"] == "genus1_elliptic_log", str(r.value)
    real = [t for t in (0.3, 1.4, 2.7, -1.1, 7.5, 1e3) if P.subs(X, t) > 0][:3]
    assert_antiderivative(r.value, g, real + [complex(0.6, 0.45), complex(1.9, -0.8)])


def test_rational_residues_on_a_quartic_without_a_model_name_their_cause(pool, x):
    """2x⁴ + x + 7 has no rational root, no small rational point and no
    square leading coefficient: no model, and the refusal says why, not
    "algebraic residues"."""
    g = to_qv(pool, x, odd_log_part(1, X, 1, 2 * X**4 + X + 7))
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(g, x)
    text = str(info.value)
    assert info.value.code == "E-INT-001"
    assert "the residues are rational but sit at places that are not rational" in text, text
    assert "no logarithm of their divisor was found on a Weierstrass model" in text, text
    assert "algebraic residues" not in text
    assert "rational places of the curve" in info.value.remediation


def conjugate_beside_rational():
    """(name, P, [(c, A, B)]): Σ c·log((A + B·y)/(A − B·y))′, a log of
    generic A and B, whose divisor sits over the irrational roots of
    A² − B²·P, beside one of A = −s, B = 1 over the rational places where
    P − s² vanishes (the benchmark genus1_conjugate_logs draws them)."""
    R = sympy.Rational
    return [
        # Multiplicities 3 and 5 (residues 3/2 and 5/2 at the places).
        ("quartic, wide", 10164900 * X**4 + R(1255491351, 50) * X**3 - R(252048599991351, 1000000) * X**2
         + R(4679061384, 25) * X - 34119900,
         [(R(-3, 2), 340000 - R(3, 1000) * X - 59000 * X**2 + 14000000 * X**3,
           3200000 - R(1, 2) * X - R(3, 40000) * X**2),
          (R(1, 2), 240 - R(93, 1000) * X + 930 * X**2, 1)]),
        # Residues −11/10 and 1/6: multiplicities 33 and 5 of one
        # logarithm, whose argument, a 33rd power, was a million digits long.
        ("cubic, wide", -57 * X**3 + R(54449999996808, 5) * X**2 - R(2838627, 5) * X + R(1849, 250000),
         [(R(-11, 10), 24000000 - R(3, 2) * X, R(-19, 1000000) - R(47, 500) * X + 93000000 * X**2),
          (R(1, 6), R(-43, 500) + 3300000 * X, 1)]),
    ]


@pytest.mark.parametrize("name, P, logs", conjugate_beside_rational(), ids=[c[0] for c in conjugate_beside_rational()])
def test_logs_beside_rational_ones_are_written_one_per_multiplicity(pool, x, name, P, logs):
    """The function whose divisor is the residues' is a product of factors
    of a few multiplicities: its logarithm is written as one log of each
    group, whose arguments are small, not as a log of their product's
    power."""
    g = to_qv(pool, x, sum(odd_log_part(c, A, B, P) for c, A, B in logs))
    r = qv.integrate(g, x)
    assert r.steps[-1]["rule"] == "genus1_elliptic_log", str(r.value)
    assert len(str(r.value)) < 20000, len(str(r.value))
    assert_holds_on_every_interval(r.value, g, P, dps=400)


def curves_with_integral_points(seed=77, count=8):
    """(c2, c1, c0, x1, y1) for random curves y² = x³ + c2·x² + c1·x + c0
    with an integral point (x1, y1), y1 > 0, and two with points of order 3
    and 6."""
    rng = random.Random(seed)
    curves = []
    while len(curves) < count:
        c2, c1, c0 = rng.randint(-4, 4), rng.randint(-8, 8), rng.randint(-9, 9)
        P = X**3 + c2 * X**2 + c1 * X + c0
        if sympy.discriminant(P, X) == 0:
            continue
        points = [(t, math.isqrt(int(P.subs(X, t)))) for t in range(-6, 12)
                  if P.subs(X, t) > 0 and math.isqrt(int(P.subs(X, t)))**2 == P.subs(X, t)]
        if points:
            curves.append((c2, c1, c0, *rng.choice(points)))
    return curves + [(0, 0, 1, 0, 1), (0, 0, 1, 2, 3)]


CURVES = curves_with_integral_points()


@functools.lru_cache(maxsize=None)
def pari_orders(gp):
    """The order of each point of CURVES by PARI/GP's ellorder (0 for
    infinite order), from one run of `gp`."""
    script = "\n".join(f"print(ellorder(ellinit([0,{c2},0,{c1},{c0}]),[{x1},{y1}]))" for c2, c1, c0, x1, y1 in CURVES)
    out = subprocess.run([gp, "-q", "-f"], input=script, capture_output=True, text=True, timeout=60).stdout
    orders = [int(o) for o in out.split()]
    assert len(orders) == len(CURVES), out
    return dict(zip(CURVES, orders))


@pytest.mark.parametrize("c2, c1, c0, x1, y1", CURVES)
def test_verdicts_on_the_divisor_of_a_point_follow_its_order_by_pari(pool, x, c2, c1, c0, x1, y1):
    # sqrt(P)/(x − x1) has residues ±y1 at (x1, ±y1): the class of 2·(x1, y1).
    # Infinite order: non-elementary, or answered in elliptic integrals;
    # finite order: never called non-elementary.
    order = pari_orders(peer_program("gp"))[(c2, c1, c0, x1, y1)]
    P = X**3 + c2 * X**2 + c1 * X + c0
    f = qv.sqrt(x**3 + c2 * x**2 + c1 * x + c0) / (x - x1)
    try:
        F = qv.integrate(f, x).value
    except qv.IntegrationError as e:
        assert e.code == ("E-INT-004" if order == 0 else "E-INT-001"), str(e)
        return
    assert "Elliptic" in str(F) or order > 0, str(F)
    if "Elliptic" not in str(F):
        assert_antiderivative(F, f, [complex(0.6, 0.45), complex(1.9, -0.8)])
        return
    # Fitted answers, real up to a constant where the amplitude is real: the
    # derivative at real points of P > 0 away from the pole, to 6 digits.
    agree = 0
    with mpmath.workdps(20):
        for k in range(-20, 21):
            if agree == 4:
                break
            t = mpmath.mpf(k) / 4 + mpmath.mpf("0.013")
            if P.subs(X, sympy.Rational(k, 4) + sympy.Rational(13, 1000)) <= 0 or abs(t - x1) < 0.1:
                continue
            want = value(f, t)
            got = mpmath.diff(lambda s: value(F, s), t)
            if abs(mpmath.im(got)) > 1e-20:
                continue
            assert abs(got - want) <= 1e-6 * (1 + abs(want)), (str(F), t, got, want)
            agree += 1
    assert agree >= 3, str(F)


def points_on_every_interval(P):
    """Points inside every interval where the polynomial P (sympy, in X) is
    positive, and out to 300 past its outer real roots."""
    roots = sorted(float(r) for r in sympy.Poly(P, X).real_roots())
    cands = [-300.0, -30.0, -3.0, -0.7, 0.0, 0.4, 3.0, 30.0, 300.0] if not roots else (
        [roots[0] - o for o in (0.05, 0.5, 3.0, 30.0, 300.0)]
        + [a + (b - a) * s for a, b in zip(roots, roots[1:]) for s in (0.1, 0.3, 0.5, 0.7, 0.9)]
        + [roots[-1] + o for o in (0.05, 0.5, 3.0, 30.0, 300.0)])
    return [t for t in cands if P.subs(X, sympy.Float(t, 30)) > 0]


def assert_holds_on_every_interval(F, f, P, dps=40):
    """F′ = f (mpmath at 30 digits) at points on every interval where f is
    real, relative to the largest |f| there: a missing term is caught at any
    scale of the integrand. An answer of large coefficients asks more working
    digits (`dps`) against its cancellations."""
    with mpmath.workdps(dps):
        pairs = []
        for t in points_on_every_interval(P):
            z = mpmath.mpf(t)
            want = value(f, z)
            if not mpmath.isfinite(want):
                continue
            pairs.append((z, mpmath.diff(lambda s: value(F, s), z), want))
        assert len(pairs) >= 3, (str(F), P)
        scale = max(abs(w) for _, _, w in pairs)
        for z, got, want in pairs:
            assert abs(got - want) <= mpmath.mpf(10) ** -25 * scale, (str(F), str(f), z, got, want)


def review_integrands():
    """(name, integrand builder, P) on which the genus-1 logarithmic part gave
    answers missing a term: the first kind, a polynomial rational part, the
    integral of 1/(x² + 1), or everything (0), all under a check whose
    tolerance was absolute for a small integrand and loose for a large one."""
    seven = (X**3 - 218 * X**2 - 753265 * X + 315139700, [1506530, 872, -6], [-315139684, 753265, 218, -1])

    def poly(p, x, cs):
        return sum((p.integer(c) * x**k for k, c in enumerate(cs)), p.integer(0))

    return [
        ("1/(10^6*sqrt(x^3 - x))", lambda p, x: 1 / (p.integer(10**6) * qv.sqrt(x**3 - x)), X**3 - X),
        ("sqrt(x^3 - x)/10^6", lambda p, x: qv.sqrt(x**3 - x) / p.integer(10**6), X**3 - X),
        ("1/((x^2 + 1)*sqrt((x - 200)*(x^2 + 4)))",
         lambda p, x: 1 / ((x**2 + 1) * qv.sqrt((x - 200) * (x**2 + 4))), (X - 200) * (X**2 + 4)),
        ("1/((x^2 + 1)*sqrt((x - 170)*(x^2 + 4)))",
         lambda p, x: 1 / ((x**2 + 1) * qv.sqrt((x - 170) * (x**2 + 4))), (X - 170) * (X**2 + 4)),
        ("1 + 10^7*3x^2/(2*sqrt(x^3 + 1))",
         lambda p, x: 1 + p.integer(10**7) * 3 * x**2 / (2 * qv.sqrt(x**3 + 1)), X**3 + 1),
        ("1/(x^2 + 1) + 10^7*3x^2/(2*sqrt(x^3 + 1))",
         lambda p, x: 1 / (x**2 + 1) + p.integer(10**7) * 3 * x**2 / (2 * qv.sqrt(x**3 + 1)), X**3 + 1),
        ("W/(D*sqrt(P)) of a random log integrand",
         lambda p, x: poly(p, x, seven[1]) / (poly(p, x, seven[2]) * qv.sqrt(poly(p, x, [315139700, -753265, -218, 1]))),
         seven[0]),
    ]


@pytest.mark.parametrize("name, build, P", review_integrands(), ids=[c[0] for c in review_integrands()])
def test_answers_hold_on_every_interval_at_any_scale(pool, x, name, build, P):
    f = build(pool, x)
    try:
        F = qv.integrate(f, x).value
    except qv.IntegrationError as e:
        assert e.code in ("E-INT-001", "E-INT-004"), str(e)
        return
    assert_holds_on_every_interval(F, f, P)


def answered_integrands():
    """Integrands with an elementary answer: the random log family above and
    algebraic parts above infinity or at a finite place."""
    out = [(P, A + B * sympy.sqrt(P)) for P, A, B in log_integrands(count=4)]
    out += [(X**3 + 1, sympy.sqrt(X**3 + 1) / X), (X**3 + 1, 1 + 3 * X**2 / (2 * sympy.sqrt(X**3 + 1))),
            (X**3 + 1, (X**3 - 2) / (2 * X**2 * sympy.sqrt(X**3 + 1)))]
    return out


@pytest.mark.parametrize("P, e", answered_integrands(), ids=str)
@pytest.mark.parametrize("scale", [1, 10**6, sympy.Rational(1, 10**6)], ids=str)
def test_scaling_the_integrand_scales_the_answer(pool, x, P, e, scale):
    # Scaled, the integrand is answered as before, or refused as not
    # implemented: never a different, wrong value, never a verdict.
    f = to_qv(pool, x, scale * e)
    try:
        F = qv.integrate(f, x).value
    except qv.IntegrationError as err:
        assert err.code == "E-INT-001", str(err)
        return
    assert_holds_on_every_interval(F, f, P)
