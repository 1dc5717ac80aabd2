"""What integrate says when it refuses, and what it answers where a refusal
named a wrong cause. Each refusal names the obstacle the integrand meets:
Euler's substitution or the parametrisation reaching an integral whose
logarithms have algebraic residues (a RootSum no check evaluates), a radicand
with no rational point or a square one, a cube root of a radicand outside Q.
Where the cause was the system's own (the check's precision against a
constant of a thousand bits, a constant the zero test reads as 2), the
integrand is answered, and the answer checked against mpmath."""
import pytest

import quorvane as qv
from conftest import integration_refusal as refusal, mp_value

mpmath = pytest.importorskip("mpmath")


def assert_derivative_is(F, f, points, dps):
    with mpmath.workdps(dps):
        for t in points:
            t = mpmath.mpf(t)
            want = mp_value(f, {"x": t}, mpmath)
            got = mpmath.diff(lambda s: mp_value(F, {"x": s}, mpmath), t)
            assert abs(got - want) <= mpmath.mpf(10) ** -30 * (1 + abs(want)), (str(F)[:200], t)


# The answer log(x + sqrt(x^2 + 10^-k)) cancels about 3.3·k bits at x < 0,
# which the check's balls stopped at 2048 bits short of from k = 320.
@pytest.mark.parametrize("k", [310, 320, 330, 1000])
def test_a_tiny_constant_under_the_root_is_answered(pool, x, k):
    f = 1 / qv.sqrt(x**2 + pool.rational(1, 10**k))
    F = qv.integrate(f, x).value
    # x + sqrt(x^2 + 10^-k) cancels k digits at x < 0 in mpmath too.
    assert_derivative_is(F, f, ["-3.5", "-0.4", "0.7", "2.5"], 2 * k + 80)


def test_a_constant_past_what_the_check_resolves_is_named_by_its_size(pool, x):
    text = refusal(1 / qv.sqrt(x**2 + pool.rational(1, 10**20000)), x)
    assert "numbers of 66439 bits" in text and "65536-bit balls" in text, text


# Each cause, and the wrong one it replaced.
R = lambda pool, a, b: pool.rational(a, b)  # noqa: E731
CAUSES = [
    # Euler's substitution takes any weight; its integral in t has residues
    # in Q(sqrt(2)): "integer coefficients" was no cause.
    (lambda p, x: 1 / ((x**2 + 1) * qv.sqrt(x**2 + R(p, 1, 2))),
     ["the substitution t = (x + sqrt((x^2 + 1/2))) gives ∫ ", "t^4", "RootSum"], ["integer coefficients"]),
    (lambda p, x: 1 / ((x**2 + 1) * qv.sqrt(x**2 + 3)), ["the substitution t = ", "RootSum"], ["B = "]),
    (lambda p, x: 1 / ((x**2 + 1) * qv.sqrt(x**2 + 2 * x + 1 + R(p, 1, 100))), ["RootSum"], ["integer coefficients"]),
    (lambda p, x: 1 / ((x**2 + 1) * qv.sqrt(x**2 + R(p, 101, 100))), None, None),  # c - 1 a square: answered
    # x/((x^2 + 4)·sqrt(x^2 + 1)): an unreduced B stood in the text.
    (lambda p, x: x / ((x**2 + 4) * qv.sqrt(x**2 + 1)),
     ["the substitution t = (x + sqrt((x^2 + 1))) gives ∫ ", "(t^2 * 14)", "RootSum"], ["B = ", "(x^2 + 4)^2"]),
    # The parametrisation of a linear radicand meets the same.
    (lambda p, x: 1 / ((x**2 + 1) * qv.sqrt(x / 2 + 1)), ["the substitution s = ", "RootSum"],
     ["integer coefficients"]),
    # No rational point for Euler's substitution, and B in lowest terms.
    (lambda p, x: 1 / ((x**2 + 1) * qv.sqrt(2 * x**2 + 3)),
     ["B = (1/2 * (3/2 + ", "x^4", "Euler's substitution goes through a rational point"], ["(x^2 + 1)"]),
    (lambda p, x: 1 / ((x**2 + 1) * qv.sqrt(x**2 + 2 * x + 1)), ["is a square"], ["B = "]),
    # A cube root: no text about square-root generators.
    (lambda p, x: p.func("cbrt", [x + 4 * qv.atan(p.integer(1))]),
     ["the cube root of (x + ", "atan(1)", "no rational function of x with rational coefficients"],
     ["sqrt(P(x))"]),
]


@pytest.mark.parametrize("build, named, not_named", CAUSES)
def test_a_refusal_names_the_obstacle(pool, x, build, named, not_named):
    f = build(pool, x)
    if named is None:  # answered, as before
        assert qv.integrate(f, x).value is not None
        return
    text = refusal(f, x)
    for part in named:
        assert part in text, text
    for part in not_named:
        assert part not in text, text


# A constant the zero test proves rational is read as that rational.
@pytest.mark.parametrize("build", [
    lambda p, x: 1 / (x**2 + qv.exp(qv.log(p.integer(2)))),
    lambda p, x: x / (x**2 + qv.exp(qv.log(p.integer(3)))),
    lambda p, x: 1 / (x**3 + qv.cosh(p.integer(1)) ** 2 - qv.sinh(p.integer(1)) ** 2),
    # exp(0) is 1: the logarithm the Risch equation over Q(x) lacks.
    lambda p, x: qv.exp(x - x) * (x + 1) / x,
])
def test_a_rational_constant_in_disguise_is_integrated(pool, x, build):
    f = build(pool, x)
    F = qv.integrate(f, x).value
    assert_derivative_is(F, f, ["-2.3", "0.4", "1.7"], 40)


def test_an_irrational_constant_stays_refused(pool, x):
    with pytest.raises(qv.IntegrationError):
        qv.integrate(1 / (x**2 + 4 * qv.atan(pool.integer(1))), x)
