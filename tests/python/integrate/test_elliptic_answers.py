"""integrate on B·sqrt(P) with P of degree 3 or 4 answered in EllipticF,
EllipticE and EllipticPi: every answer's definite integral between two points
of a real interval against mpmath's quadrature of the integrand, and its
derivative against the integrand at 30 digits (mpmath's ellipf, ellipe and
ellippi); integrands with an exact algebraic part keep their exact answer."""
import pytest

import quorvane as qv

mpmath = pytest.importorskip("mpmath")

from test_algebraic import assert_antiderivative, value  # noqa: E402

# (integrand, closing step, a call the answer holds, interval where the
# amplitude is real and continuous, digits the answer must hold). Answers
# hold to the double rounding of their scale, parameter and characteristic;
# fitted coefficients come out as exact fractions, also from bases with a
# term at the amplitude's pole (x/sqrt(x³ − x), whose rows have a condition
# number near 3e5: normal equations would leave them good to 1e-8 only).
CASES = [
    (lambda x: 1 / qv.sqrt(x**3 - x), "genus1_elliptic_firstkind_output", "EllipticF", (1.5, 3.0), 13),
    (lambda x: 1 / qv.sqrt(x**3 + 1), "genus1_elliptic_firstkind_output", "EllipticF", (0.0, 2.0), 13),
    (lambda x: 1 / qv.sqrt(x**4 + 5 * x**2 + 4), "genus1_elliptic_firstkind_output", "EllipticF", (0.5, 2.0), 13),
    (lambda x: 1 / qv.sqrt(1 - x**4), "genus1_elliptic_firstkind_output", "EllipticF", (-0.5, 0.6), 13),
    (lambda x: 1 / qv.sqrt(x**4 + 1), "genus1_elliptic_firstkind_output", "EllipticF", (0.0, 2.0), 13),
    (lambda x: 1 / qv.sqrt((x**2 - 1) * (x**2 - 4)), "genus1_elliptic_firstkind_output", "EllipticF",
     (-0.5, 0.5), 13),
    (lambda x: 5 / qv.sqrt(2 * x**3 - 3 * x**2 - 3 * x + 2), "genus1_elliptic_firstkind_output", "EllipticF",
     (2.5, 4.0), 13),
    (lambda x: x / qv.sqrt(x**3 - x), "genus1_elliptic_higherkind_output", "EllipticE", (1.5, 3.0), 13),
    (lambda x: qv.sqrt(x**3 - x), "genus1_elliptic_higherkind_output", "EllipticE", (1.5, 3.0), 13),
    (lambda x: qv.sqrt(x**3 + 1), "genus1_elliptic_higherkind_output", "EllipticF", (0.0, 2.0), 13),
    (lambda x: x**2 / qv.sqrt(1 - x**4), "genus1_elliptic_higherkind_output", "EllipticE", (-0.5, 0.6), 13),
    (lambda x: 1 / ((x - 3) * qv.sqrt(x**3 - x)), "genus1_elliptic_higherkind_output", "EllipticPi",
     (1.5, 2.5), 12),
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


def test_the_first_kind_answer_of_the_textbook_cubic(pool, x):
    # ∫ dx/sqrt(x³ − x) = −sqrt(2)·F(asin(sqrt(2/(x + 1))) | 1/2), the scale
    # rounded to a double.
    F = qv.integrate(1 / qv.sqrt(x**3 - x), x).value
    assert str(F) == "(-1592262918131443/1125899906842624 * EllipticF(asin(sqrt((2 * (x + 1)^-1))), 1/2))"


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
    # x/sqrt(x³ − x) = (2·sqrt(P)/(x + 1))′ + F′ − 2·E′, fitted in the basis
    # with sqrt(P)/(x + 1)² beside: the 2 and a coefficient 0 come out exact.
    (lambda x: x / qv.sqrt(x**3 - x), "(sqrt((x^3 + (x * -1))) * 2 * (x + 1)^-1)"),
    (lambda x: qv.sqrt(x**3 - x), "(sqrt((x^3 + (x * -1))) * (x + 1)^-1 * -4/5)"),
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


def check_on_every_interval(F, f, coefficients):
    """F′ = f wherever F is real on an interval where P > 0, far out
    included; at least one interval must be served."""
    served = 0
    for a, b in positive_intervals(coefficients):
        width = b - a
        points = [a + width * k for k in (0.003, 0.02, 0.1, 0.3, 0.5, 0.7, 0.9, 0.98, 0.997)]
        points += [t for t in (-50, -20, -10, 10, 20, 50, 120) if a < t < b]
        with mpmath.workdps(30):
            for z in points:
                z = mpmath.mpf(z)
                try:
                    got = mpmath.diff(lambda t: value(F, t), z)
                except (ZeroDivisionError, ValueError):
                    continue
                if abs(mpmath.im(got)) > 1e-20 * (1 + abs(got)):
                    continue  # the answer has no real value here
                want = value(f, z)
                assert abs(got - want) <= mpmath.mpf(10) ** -6 * (1 + abs(want)), (str(F), float(z), got, want)
                served += 1
    assert served, str(F)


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
    check_on_every_interval(F, f, coefficients)
