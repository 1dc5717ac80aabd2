"""Constant factors: ∫ c·f = c·∫ f for every c free of x. Everyday integrands
(textbook ones, the disk and shell methods' among them) times sqrt(2), π
(written 4·atan(1)), e, log(2), a parameter y and atan(y), each answer
differentiated numerically at 50 digits (mpmath, independent of the
module) and by the module's own derivative; the derivation step; factors
that are zero in disguise, have no value, or are not proven nonzero."""
import random

import pytest

import quorvane as qv
from conftest import mp_value

mpmath = pytest.importorskip("mpmath")

E, L, S, C, R = qv.exp, qv.log, qv.sin, qv.cos, qv.sqrt

# Integrands the module integrates without a factor, as a calculus course
# meets them.
EVERYDAY = [
    lambda p, x: x**2, lambda p, x: x**3 - 2 * x + 1, lambda p, x: (x + 1) ** 2, lambda p, x: (x - 1) ** 2,
    lambda p, x: (4 - x**2) ** 2, lambda p, x: x * (x + 1) ** 2, lambda p, x: x * (4 - x**2),
    lambda p, x: (x**2 + 1) ** 2 * x, lambda p, x: 1 / x, lambda p, x: 1 / (x + 1), lambda p, x: 1 / (2 * x + 3),
    lambda p, x: 1 / x**2, lambda p, x: 1 / (x**2 + 1), lambda p, x: x / (x**2 + 1), lambda p, x: 1 / (x**2 - 1),
    lambda p, x: 1 / (x**2 + 4), lambda p, x: (2 * x + 3) / (x**2 + 3 * x + 2), lambda p, x: 1 / (x * (x + 1)),
    lambda p, x: x**2 / (x**2 + 1), lambda p, x: 1 / (x**2 + 2 * x + 5), lambda p, x: (x**3 + 1) / (x**2 + 1),
    lambda p, x: 1 / (x + 1) ** 2, lambda p, x: x / (x + 1) ** 3, lambda p, x: 1 / (1 + x**2) ** 2,
    lambda p, x: x**3 / (x**2 + 1), lambda p, x: 1 / (x**3 + 1), lambda p, x: 1 / (x**2 - 4 * x + 13),
    lambda p, x: 1 / (x**2 * (x - 1)), lambda p, x: (x - 1) / (x + 1), lambda p, x: x / (x - 2) ** 2,
    lambda p, x: 1 / (x**2 + x + 1), lambda p, x: (3 * x + 2) / (x**2 - 4), lambda p, x: 1 / (x**4 - 1),
    lambda p, x: E(x), lambda p, x: E(2 * x), lambda p, x: E(-x), lambda p, x: x * E(x), lambda p, x: x**2 * E(x),
    lambda p, x: x * E(-(x**2)), lambda p, x: x * E(2 * x), lambda p, x: x**3 * E(x), lambda p, x: (x + 1) * E(x),
    lambda p, x: x * E(x**2), lambda p, x: L(x), lambda p, x: x * L(x), lambda p, x: L(x) / x,
    lambda p, x: L(x) ** 2, lambda p, x: 1 / (x * L(x)), lambda p, x: x**2 * L(x), lambda p, x: L(x + 1),
    lambda p, x: L(x) / x**2, lambda p, x: R(x) * L(x), lambda p, x: S(x), lambda p, x: C(x),
    lambda p, x: R(x), lambda p, x: R(x + 1), lambda p, x: 1 / R(x), lambda p, x: x * R(x + 1),
    lambda p, x: R(1 - x**2), lambda p, x: 1 / R(1 - x**2), lambda p, x: 1 / R(x**2 + 1), lambda p, x: x / R(x**2 + 1),
    lambda p, x: R(x**2 + 1), lambda p, x: x * R(1 - x**2), lambda p, x: 1 / R(4 - x**2), lambda p, x: R(4 - x**2),
    lambda p, x: x * R(1 + 4 * x**2), lambda p, x: R(1 + 4 * x**2), lambda p, x: x ** p.rational(1, 3),
    lambda p, x: x ** p.rational(3, 2), lambda p, x: (x + 1) / R(x), lambda p, x: x**2 * R(x),
    lambda p, x: 1 / (x * R(x**2 + 1)), lambda p, x: R(x) / (x + 1), lambda p, x: x**2 / R(1 - x**2),
]

CONSTANTS = {
    "sqrt(2)": lambda p: R(p.integer(2)),
    "pi": lambda p: 4 * qv.atan(p.integer(1)),
    "e": lambda p: E(p.integer(1)),
    "log(2)": lambda p: L(p.integer(2)),
    "y": lambda p: p.symbol("y"),
    "atan(y)": lambda p: qv.atan(p.symbol("y")),
}


def agrees(F, f, x, seed):
    """F′ = f at two complex points (principal branches, y real) by mpmath's
    derivative at 50 digits, and at one by the module's own derivative."""
    rng = random.Random(seed)
    with mpmath.workdps(50):
        y = mpmath.mpf(rng.uniform(0.3, 2.0))
        for _ in range(2):
            z = mpmath.mpc(rng.uniform(0.2, 2.5), rng.uniform(-0.7, 0.7))
            want = mp_value(f, {"x": z, "y": y}, mpmath)
            got = mpmath.diff(lambda t: mp_value(F, {"x": t, "y": y}, mpmath), z)
            if abs(got - want) > mpmath.mpf(10) ** -35 * (1 + abs(want)):
                return False
        own = mp_value(qv.diff(F, x).value, {"x": z, "y": y}, mpmath)
        return abs(own - want) <= mpmath.mpf(10) ** -35 * (1 + abs(want))


@pytest.mark.parametrize("constant", CONSTANTS.values(), ids=CONSTANTS.keys())
def test_everyday_integrands_times_a_constant(pool, x, constant):
    c = constant(pool)
    for i, build in enumerate(EVERYDAY):
        f = c * build(pool, x)
        F = qv.integrate(f, x).value
        assert agrees(F, f, x, i), (str(f), str(F))


# The integrands of the report as written there: the disk and shell
# methods' with π, a parameter, and a constant beside a term in x.
REPORTED = [
    lambda p, x: 4 * qv.atan(p.integer(1)) * (x - 1) ** 2,
    lambda p, x: 4 * qv.atan(p.integer(1)) * (4 - x**2) ** 2,
    lambda p, x: 2 * (4 * qv.atan(p.integer(1))) * x * (x + 1) ** 2,
    lambda p, x: R(p.integer(2)) * (x + 1) ** 2,
    lambda p, x: R(p.integer(2)) / (x**2 + 1),
    lambda p, x: R(p.integer(2)) * x / (x**2 + 1),
    lambda p, x: p.symbol("y") / (x**2 + 1),
    lambda p, x: qv.atan(p.symbol("y")) / (1 + x**2),
    # Nested products and a power of a product: the factor is found in each.
    lambda p, x: 1 / (R(p.integer(3)) * (x**2 + 1)),
    lambda p, x: (L(p.integer(2)) * x) * ((x + 2) ** -1 * p.symbol("y")),
]


@pytest.mark.parametrize("build", REPORTED)
def test_the_constant_is_taken_out_and_put_back_with_its_step(pool, x, build):
    f = build(pool, x)
    r = qv.integrate(f, x)
    assert agrees(r.value, f, x, 7)
    # One step from f to the answer, after the steps of the rest.
    closing = [i for i, s in enumerate(r.steps) if s["before"] == str(f)]
    assert [r.steps[i]["rule"] for i in closing] == ["constant_multiple_rule"], r.steps
    assert r.steps[closing[0]]["after"] == str(r.value) and closing[0] > 0


def test_a_constant_beside_a_term_in_x(pool, x):
    # Each term of a sum through the whole driver: e/(x^2 + 1) as e·atan(x).
    term = E(pool.integer(1)) / (x**2 + 1)
    f = term + x
    r = qv.integrate(f, x)
    assert agrees(r.value, f, x, 5)
    assert [s["rule"] for s in r.steps if s["before"] == str(term)] == ["constant_multiple_rule"]


@pytest.mark.parametrize("build", [
    lambda p, x: p.symbol("y") / (x * R(x**2 + 1)) + x,
    lambda p, x: p.symbol("y") / (1 + R(x)) + x**2,
    lambda p, x: x * R(x + 1) + p.symbol("y") * R(x),
    # Two radicals, one in each term.
    lambda p, x: R(x) + R(x + 1),
])
def test_a_sum_the_algebraic_methods_refuse_whole_goes_term_by_term(pool, x, build):
    # The radical's weight in the whole sum keeps the parameter, which no
    # method for Q(x) reads; term by term its factor is taken out.
    f = build(pool, x)
    assert agrees(qv.integrate(f, x).value, f, x, 11)


def test_a_refused_weight_is_named_with_its_constant(pool, x):
    # B·sqrt(P) with B = y/((x^3 + 2)(x^2 + 1)): the closed forms take the
    # parameter out of B, and their refusal names B whole, y included.
    y = pool.symbol("y")
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(x + y / ((x**3 + 2) * R(x**2 + 1)), x)
    line = str(info.value).splitlines()[0]
    assert "B = " in line and "y" in line.split("B = ")[1], line


def test_a_factor_zero_in_disguise_or_without_a_value(pool, x):
    one = pool.integer(1)
    zero = qv.cosh(one) ** 2 - qv.sinh(one) ** 2 - 1
    # Zero wherever the integrand has a value: 0, though the rest's own
    # integral is no elementary function.
    for rest in (E(x**2), S(x) / x, 1 / L(x)):
        r = qv.integrate(zero * rest, x)
        assert r.value == pool.integer(0) and r.steps[0]["rule"] == "constant_rule"
    # Proven zero beside an answer: a right answer however it is written.
    r = qv.integrate(zero / (x**2 + 1), x)
    assert agrees(r.value, zero / (x**2 + 1), x, 3)
    # No value: refused as a division by zero, never integrated.
    for f in (L(pool.integer(0)) * x / (x**2 + 1), x / (x**2 + 1) / zero, qv.gamma(pool.integer(-1)) * E(x**2)):
        with pytest.raises(qv.IntegrationError) as info:
            qv.integrate(f, x)
        assert info.value.code == "E-INT-002", str(f)
    # Not proven nonzero: no verdict of non-elementarity rests on it.
    doubt = qv.sin(pool.integer(10) ** 100)
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(doubt * E(x**2), x)
    assert info.value.code == "E-INT-001"
    assert str(info.value).splitlines()[0] == (
        "integrate: not implemented: ∫ exp(x^2) has no elementary antiderivative, but the constant factor "
        "sin(10^100) is not proven nonzero")
    # Proven nonzero: the verdict stands, for a parameter as for a number.
    for c in (pool.symbol("y"), R(pool.integer(2)), qv.atan(pool.symbol("y"))):
        with pytest.raises(qv.IntegrationError) as info:
            qv.integrate(c * E(x**2), x)
        assert info.value.code == "E-INT-004"


def test_radicands_whose_constants_are_rational_numbers_in_disguise(pool, x):
    # cosh(1)^2 − sinh(1)^2 is 1, log(exp(3)) is 3: the radicand is a
    # polynomial over Q, integrated as such.
    one = pool.integer(1)
    c = qv.cosh(one) ** 2 - qv.sinh(one) ** 2
    for f in (1 / R(x**2 + c), R(x**2 + c), R(c * x**2 + 2 * x + 3 * c), x * R(x + L(E(pool.integer(3))))):
        F = qv.integrate(f, x).value
        with mpmath.workdps(50):
            for t in (mpmath.mpf("0.7"), mpmath.mpf("2.3")):
                want = mp_value(f, {"x": t}, mpmath)
                got = mpmath.diff(lambda s: mp_value(F, {"x": s}, mpmath), t)
                assert abs(got - want) <= mpmath.mpf(10) ** -35 * (1 + abs(want)), (str(f), str(F))
    # A parameter or an irrational constant is what the refusal says it is.
    for f, text, cause in (
            (1 / R(x**2 + pool.symbol("y")), "(x^2 + y)",
             "a symbolic parameter or an irrational constant in it is not taken"),
            (R(x**2 + R(pool.integer(2))), "(x^2 + sqrt(2))",
             "the constant sqrt(2), which is not proven equal to a rational number, is not taken")):
        with pytest.raises(qv.IntegrationError) as info:
            qv.integrate(f, x)
        assert str(info.value).splitlines()[0] == (
            f"integrate: not implemented: the radicand {text} is not a polynomial in x with rational coefficients: "
            + cause)
