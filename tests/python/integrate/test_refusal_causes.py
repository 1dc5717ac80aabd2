"""What integrate answers where its refusal named a wrong cause, checked
against mpmath: a constant of a thousand bits under the root, whose answer
cancels past the 2048 bits the check's balls stopped at; a constant the zero
test reads as 2."""
import pytest

import quorvane as qv
from conftest import mp_value

mpmath = pytest.importorskip("mpmath")


def refusal(f, x):
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(f, x)
    assert info.value.code == "E-INT-001"
    return str(info.value)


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
