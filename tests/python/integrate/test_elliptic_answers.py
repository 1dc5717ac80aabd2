"""integrate on B·sqrt(P) with P of degree 3 or 4 answered in EllipticF,
EllipticE and EllipticPi: every answer's definite integral between two points
of a real interval against mpmath's quadrature of the integrand, and its
derivative against the integrand at 30 digits (mpmath's ellipf, ellipe and
ellippi); integrands with an exact algebraic part keep their exact answer."""
import pytest

import quorvane as qv

mpmath = pytest.importorskip("mpmath")

from test_algebraic import FUNCS, assert_antiderivative, value  # noqa: E402

# (integrand, closing step, a call the answer holds, interval where the
# amplitude is real and continuous, digits the answer must hold). Answers
# hold to the double rounding of their scale, parameter and characteristic;
# fitted coefficients come out as exact fractions, also from bases with a
# term at the amplitude's pole (x/sqrt(x³ − x), whose rows have a condition
# number near 3e5: normal equations would leave them good to 1e-8 only).
CASES = [
    (lambda x: 1 / qv.sqrt(x**3 + 1), "genus1_elliptic_firstkind_output", "EllipticF", (0.0, 2.0), 13),
    # Quartics without a real root: the amplitude is continuous on the whole
    # line. Before, an arctangent of a Möbius map jumped by π inside the
    # interval (at 0, −0.6477, −0.917, −0.761 for these) and F by 2·s·K(m).
    (lambda x: 1 / qv.sqrt(x**4 + 5 * x**2 + 4), "genus1_elliptic_firstkind_output", "EllipticF", (-2.0, 2.0), 13),
    (lambda x: 1 / qv.sqrt(4 * x**4 - 4 * x**3 + 3 * x**2 + 4 * x + 5), "genus1_elliptic_firstkind_output",
     "EllipticF", (-2.0, 0.3), 13),
    (lambda x: 1 / qv.sqrt(4 * x**4 - 4 * x**3 - 2 * x + 5), "genus1_elliptic_firstkind_output", "EllipticF",
     (-3.0, 3.0), 13),
    (lambda x: 1 / qv.sqrt(2 * x**4 - 2 * x**3 + 2 * x**2 + 2 * x + 4), "genus1_elliptic_firstkind_output",
     "EllipticF", (-1.5, 0.5), 13),
    # Pairs of roots with one real part: the map's √(1 − μ) is √0. Formed
    # by subtraction it came out near 1e-8, and the answer's derivative was
    # off by 9e-9, 1e-8 and 1.3e-8 relative.
    (lambda x: 1 / qv.sqrt(x**4 + 5 * x**2 + 6), "genus1_elliptic_firstkind_output", "EllipticF", (-2.0, 2.0), 13),
    (lambda x: 1 / qv.sqrt(2 * x**4 + 3 * x**2 + 1), "genus1_elliptic_firstkind_output", "EllipticF",
     (-2.0, 2.0), 13),
    (lambda x: -2 / qv.sqrt(x**4 + 4 * x**3 + 14 * x**2 + 20 * x + 24), "genus1_elliptic_firstkind_output",
     "EllipticF", (-3.0, 1.0), 13),
    (lambda x: 1 / qv.sqrt(1 - x**4), "genus1_elliptic_firstkind_output", "EllipticF", (-0.5, 0.6), 13),
    (lambda x: 1 / qv.sqrt(x**4 + 1), "genus1_elliptic_firstkind_output", "EllipticF", (-2.0, 2.0), 13),
    (lambda x: qv.sqrt(x**3 + 1), "genus1_elliptic_higherkind_output", "EllipticF", (0.0, 2.0), 13),
    (lambda x: x**2 / qv.sqrt(1 - x**4), "genus1_elliptic_higherkind_output", "EllipticE", (-0.5, 0.6), 13),
]


@pytest.mark.parametrize("build, step, call, interval, digits", CASES)
def test_elliptic_answers_agree_with_quadrature(pool, x, build, step, call, interval, digits):
    f = build(x)
    res = qv.integrate(f, x)
    assert res.steps[-1]["rule"] == step
    assert res.steps[-1]["after"] == str(res.value)
    assert call + "(" in str(res.value)
    a, b = interval
    with mpmath.workdps(30):
        want = mpmath.quad(lambda t: value(f, t), [a, b])
        got = value(res.value, mpmath.mpf(b)) - value(res.value, mpmath.mpf(a))
        assert abs(mpmath.im(got)) < mpmath.mpf(10) ** -20, (str(res.value), got)
        assert abs(got - want) <= mpmath.mpf(10) ** -digits * (1 + abs(want)), (str(res.value), got, want)
    inner = [a + (b - a) * k / 4 for k in (1, 2, 3)]
    assert_antiderivative(res.value, f, inner, digits=digits)


@pytest.mark.parametrize("build", [
    # Three real roots (four for the quartics): the amplitude of the one
    # Legendre formula is real on the unbounded interval of P > 0 only; on
    # the other one its sine passes 1, the amplitude lies on a branch cut of
    # EllipticF and the answer's derivative there is not the integrand (for
    # 1/sqrt(x³ − x) on (−1, 0) it is the integrand's negative, for
    # x/sqrt(x³ − x) it misses by more than a sign). No answer is given.
    lambda x: 1 / qv.sqrt(x**3 - x),
    lambda x: x / qv.sqrt(x**3 - x),
    lambda x: qv.sqrt(x**3 - x),
    lambda x: 1 / ((x - 3) * qv.sqrt(x**3 - x)),
    lambda x: 5 / qv.sqrt(2 * x**3 - 3 * x**2 - 3 * x + 2),
    lambda x: 1 / qv.sqrt((x**2 - 1) * (x**2 - 4)),
    lambda x: x * qv.sqrt(4 * x**3 + 3 * x**2 - 3 * x),
])
def test_answers_false_on_an_interval_of_the_integrand_are_refused(pool, x, build):
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(build(x), x)
    assert info.value.code in ("E-INT-001", "E-INT-004"), str(info.value)


@pytest.mark.parametrize("build, want", [
    # Exact algebraic parts: the exact route answers, never a numeric fit.
    (lambda x: x**5 * qv.sqrt(x**3 + 1), "(sqrt((x^3 + 1)) * (-4/45 + (x^3 * 2/45) + (x^6 * 2/15)))"),
    (lambda x: (3 * x**2 - 1) / (2 * qv.sqrt(x**3 - x)), None),
])
def test_integrands_with_an_algebraic_part_keep_their_exact_answer(pool, x, build, want):
    res = qv.integrate(build(x), x)
    # The genus-1 method comes first and answers an empty residue divisor
    # with its exact algebraic part.
    assert res.steps[-1]["rule"] == "genus1_elliptic_log"
    assert "Elliptic" not in str(res.value)
    if want:
        assert str(res.value) == want
    assert_antiderivative(res.value, build(x), [1.3, 2.1])


@pytest.mark.parametrize("build, term", [
    # ∫ sqrt(x³ + 1) = (2/5)·x·sqrt(x³ + 1) + (3/5)·∫ 1/sqrt(x³ + 1): the
    # fitted 0.4 comes out as the fraction 2/5, not its binary neighbour.
    (lambda x: qv.sqrt(x**3 + 1), "(x * sqrt((x^3 + 1)) * 2/5)"),
    # ∫ sqrt(1 ∓ x⁴) = (1/3)·x·sqrt(1 ∓ x⁴) + (2/3)·∫ 1/sqrt(1 ∓ x⁴).
    (lambda x: qv.sqrt(1 - x**4), "(x * sqrt((1 + (x^4 * -1))) * 1/3)"),
    (lambda x: qv.sqrt(x**4 + 1), "(x * sqrt((x^4 + 1)) * 1/3)"),
])
def test_fitted_coefficients_are_exact_fractions(pool, x, build, term):
    F = str(qv.integrate(build(x), x).value)
    assert term in F, F
    assert "x + 1)^-2" not in F, F


@pytest.mark.parametrize("build", [
    # Two real roots and a pair with a positive leading coefficient: the
    # amplitude is real nowhere P > 0, so no answer passes the check.
    lambda x: 1 / qv.sqrt(x**4 - 1),
    # Degree 5: genus 2, no elliptic answer.
    lambda x: 1 / qv.sqrt(x**5 + x + 3),
])
def test_radicands_without_an_elliptic_answer_fall_through(pool, x, build):
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(build(x), x)
    assert "Elliptic" not in str(info.value)


@pytest.mark.parametrize("build, points", [
    # A repeated root makes the curve rational and the integral elementary;
    # a reduction would only meet a parameter m within rounding of 1.
    (lambda x: 1 / qv.sqrt((x - 1)**2 * (x + 2)), [1.5, 2.5]),
    (lambda x: x / qv.sqrt((x - 1)**2 * (x + 2)), [1.5, 2.5]),
    (lambda x: qv.sqrt((x - 1)**2 * (x + 2)), [1.5, 2.5]),
    (lambda x: 1 / qv.sqrt((x + 1)**3), [0.5, 2.0]),
    (lambda x: 1 / qv.sqrt((x**2 - 1)**2 * (x + 3)), [1.5, 2.5]),
    (lambda x: 1 / qv.sqrt((x - 1)**2 * (x**2 + 1)), [1.5, 2.5]),
    (lambda x: 1 / qv.sqrt(x**2 * (x**2 + 4)), [0.5, 1.5]),
])
def test_radicands_with_a_repeated_root_get_no_elliptic_answer(pool, x, build, points):
    f = build(x)
    try:
        F = qv.integrate(f, x).value
    except qv.IntegrationError as e:
        assert e.code == "E-INT-001", str(e)
        return
    assert "Elliptic" not in str(F), str(F)
    assert_antiderivative(F, f, points)


def positive_intervals(coefficients):
    """The real intervals where the polynomial (coefficients lowest first) is
    positive, with unbounded ends cut at ±400."""
    with mpmath.workdps(30):
        roots = sorted(float(mpmath.re(r)) for r in mpmath.polyroots(coefficients[::-1], maxsteps=200, extraprec=60)
                       if abs(mpmath.im(r)) < 1e-12)
    ends = [-400.0] + roots + [400.0]
    P = lambda t: sum(c * t**k for k, c in enumerate(coefficients))
    return [(a, b) for a, b in zip(ends, ends[1:]) if P((a + b) / 2) > 0]


def derivative_value(D, z):
    """The symbolic derivative at z with mpmath's principal branches."""
    saved = dict(FUNCS)
    FUNCS.update({"sin": mpmath.sin, "cos": mpmath.cos, "tan": mpmath.tan})
    try:
        return value(D, z)
    finally:
        FUNCS.clear()
        FUNCS.update(saved)


def check_on_every_interval(F, f, x, coefficients):
    """F′ = f at points spread over every interval where P > 0, far out
    included, whether F is real there or passes through complex values:
    both the numeric derivative of F (mpmath's ellipf, ellipe, ellippi) and
    the symbolic derivative with principal branches must be the integrand."""
    D = qv.diff(F, x).value
    for a, b in positive_intervals(coefficients):
        width = b - a
        points = [a + width * k for k in (0.003, 0.02, 0.1, 0.3, 0.47, 0.7, 0.9, 0.98, 0.997)]
        points += [t for t in (-50, -20, -10, 10, 20, 50, 120) if a < t < b]
        served = 0
        with mpmath.workdps(30):
            for z in points:
                z = mpmath.mpf(z)
                want = value(f, z)
                for got in (mpmath.diff(lambda t: value(F, t), z), derivative_value(D, z)):
                    assert abs(got - want) <= mpmath.mpf(10) ** -6 * (1 + abs(want)), (str(F), float(z), got, want)
                served += 1
        assert served, (str(F), a, b)


def polynomial(x, R, coefficients):
    """Σ c_k·x^k for coefficients (numerator, denominator) lowest first."""
    out = R(0, 1)
    for k, c in enumerate(coefficients):
        out = out + R(*c) * x**k
    return out


SEVEN_TORSION_P = [(2825555448512, 4501875), (-298039963184, 900375), (35368786249, 540225), (-621843728, 108045),
                   (4100056, 21609)]
SEVEN_TORSION_NUM = [(c, 1) for c in (-148234747853337, 202717664469535, -81491472130600, 14487052497250,
                                      -1204821510000, 38438025000)]
SEVEN_TORSION_DEN = [(c, 1) for c in (-313636654784832, 207795511294800, -55069124519125, 7297125523125,
                                      -483466125000, 12812675000)]


# (integrand, P's coefficients lowest first, whether its integral is elementary)
EVERY_INTERVAL = [
    (lambda x, R: 1 / qv.sqrt(x**3 - x), [0, -1, 0, 1], False),
    (lambda x, R: x / qv.sqrt(x**3 - x), [0, -1, 0, 1], False),
    (lambda x, R: qv.sqrt(x**3 - x), [0, -1, 0, 1], False),
    (lambda x, R: qv.sqrt(x**3 + 1), [1, 0, 0, 1], False),
    (lambda x, R: 1 / qv.sqrt((x**2 - 1) * (x**2 - 4)), [4, 0, -5, 0, 1], False),
    (lambda x, R: x**2 / qv.sqrt(1 - x**4), [1, 0, 0, 0, -1], False),
    (lambda x, R: 1 / ((x - 3) * qv.sqrt(x**3 - x)), [0, -1, 0, 1], False),
    (lambda x, R: 5 / qv.sqrt(2 * x**3 - 3 * x**2 - 3 * x + 2), [2, -3, -3, 2], False),
    (lambda x, R: x * qv.sqrt(4 * x**3 + 3 * x**2 - 3 * x), [0, -3, 3, 4], False),
    (lambda x, R: 1 / qv.sqrt(x**3 + 1), [1, 0, 0, 1], False),
    (lambda x, R: 1 / qv.sqrt(x**3 - 1), [-1, 0, 0, 1], False),
    (lambda x, R: 1 / qv.sqrt(1 - x**4), [1, 0, 0, 0, -1], False),
    (lambda x, R: qv.sqrt(1 - x**4), [1, 0, 0, 0, -1], False),
    (lambda x, R: 1 / qv.sqrt(x**4 + 1), [1, 0, 0, 0, 1], False),
    (lambda x, R: qv.sqrt(x**4 + 1), [1, 0, 0, 0, 1], False),
    (lambda x, R: 1 / qv.sqrt(x**4 + x + 1), [1, 1, 0, 0, 1], False),
    (lambda x, R: 1 / qv.sqrt(x**4 + 5 * x**2 + 4), [4, 0, 5, 0, 1], False),
    (lambda x, R: 1 / qv.sqrt(x**4 - 1), [-1, 0, 0, 0, 1], False),
    (lambda x, R: 1 / qv.sqrt((1 - x**2) * (x**2 + 4)), [4, 0, -3, 0, -1], False),
    (lambda x, R: 1 / qv.sqrt(2 - x - x**3), [2, -1, 0, -1], False),
    (lambda x, R: 1 / qv.sqrt(-(x**2 - 1) * (x**2 - 4)), [-4, 0, 5, 0, -1], False),
    (lambda x, R: x / qv.sqrt(x**3 + 1), [1, 0, 0, 1], False),
    (lambda x, R: (x**2 + 1) / qv.sqrt(x**3 + x), [0, 1, 0, 1], False),
    (lambda x, R: qv.sqrt(x**4 + x**2 + 1), [1, 0, 1, 0, 1], False),
    (lambda x, R: 1 / ((x - 3) * qv.sqrt(x**3 + 1)), [1, 0, 0, 1], False),
    # P below 1e-6 all over (0, 1/1000): an answer real for x > 1 only was
    # accepted, its other interval never sampled.
    (lambda x, R: 1 / qv.sqrt(x * (x - R(1, 1000)) * (x - 1)), [0, 0.001, -1.001, 1], False),
    (lambda x, R: qv.sqrt(x * (x - R(1, 1000)) * (x - 1)), [0, 0.001, -1.001, 1], False),
    # Fitted answers that matched the fixed abscissae and drifted beyond
    # them (at x = 50 one missed by a factor of 600) or on the other
    # interval of P > 0 (at x = −1.5: 0.891 against 1.265).
    (lambda x, R: qv.sqrt(x**3 + x**2 + 5) / (x + 2), [5, 0, 1, 1], False),
    (lambda x, R: 1 / ((x + 2) * qv.sqrt(2 * x**3 + x**2 - 4 * x + 1)), [1, -4, 1, 2], False),
    # Residues ±2/3 at (0, ±3/2), a point of order 4: the divisor is
    # torsion, but (1/3)·log F leaves (1/6)·dx/sqrt(P), so the integral is
    # not elementary; no fit may stand in for it.
    (lambda x, R: 1 / (x * qv.sqrt(x**3 - R(11, 4) * x**2 - R(3, 2) * x + R(9, 4))),
     [2.25, -1.5, -2.75, 1], False),
    # An elementary integrand (a logarithm whose divisor has order 7, plus
    # (x·sqrt(P))′) over a P > 0 with roots 0.05 and 0.22 off the real line
    # near x = 7.4: the third-kind fit was accepted with its amplitude's pole
    # at x ≈ 7.2766, where the integrand is regular; F′ missed f by a factor
    # 1.9e4 at x = 7.3, by 2.6 % at x = 8, and F is complex on (7.28, 7.4).
    (lambda x, R: qv.sqrt(polynomial(x, R, SEVEN_TORSION_P)) * polynomial(x, R, SEVEN_TORSION_NUM)
     / polynomial(x, R, SEVEN_TORSION_DEN), [n / d for n, d in SEVEN_TORSION_P], True),
]


@pytest.mark.parametrize("build, coefficients, elementary", EVERY_INTERVAL)
def test_elliptic_answers_hold_on_every_real_interval(pool, x, build, coefficients, elementary):
    f = build(x, pool.rational)
    try:
        F = qv.integrate(f, x).value
    except qv.IntegrationError as e:
        # A refusal is allowed; a false verdict of non-elementarity is not.
        assert not elementary or e.code != "E-INT-004", str(e)
        return
    check_on_every_interval(F, f, x, coefficients)
