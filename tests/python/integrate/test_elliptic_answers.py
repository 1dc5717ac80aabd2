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
# Fits that no exact term of the basis serves keep 7 digits.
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
    (lambda x: qv.sqrt(x**3 + x**2 + 5) / (x + 2), "genus1_elliptic_higherkind_output", "EllipticPi",
     (-1.5, 1.5), 7),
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
    assert res.steps[-1]["rule"] == "algebraic_risch"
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
