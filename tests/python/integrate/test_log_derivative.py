"""Logarithmic derivatives c·u'/u·log(u)^k and their neighbours: integrands
built as derivatives are integrated, never refused with a false verdict, and
each answer differentiates back to its integrand at random points (mpmath,
30 digits); the logarithmic-integral verdict is given where it is proven
only; the answer does not depend on the order in which the pool interned the
generators."""
import random
import pytest

import quorvane as qv

sympy = pytest.importorskip("sympy")
mpmath = pytest.importorskip("mpmath")
from sympy_reference import SX, to_sympy  # noqa: E402


def differentiates_back(F, f, seed=11, points=5):
    """d/dx F = f at random complex points, both through mpmath."""
    dF = sympy.lambdify(SX, sympy.diff(to_sympy(F), SX), "mpmath")
    want = sympy.lambdify(SX, to_sympy(f), "mpmath")
    rng = random.Random(seed)
    with mpmath.workdps(30):
        for _ in range(points):
            z = mpmath.mpc(rng.uniform(1.5, 4.0), rng.uniform(-1.0, 1.0))
            if abs(dF(z) - want(z)) > mpmath.mpf(10) ** -20 * (1 + abs(want(z))):
                return False
    return True


# Antiderivatives F: each integrand is F' as diff writes it, and the flat
# products the audits wrote by hand.
ANTIDERIVATIVES = [
    lambda p, x: 2 * qv.log(qv.log(x)),
    lambda p, x: 1 / qv.log(x),
    lambda p, x: qv.log(qv.log(2 * x + 1)) / 2,
    lambda p, x: -2 * x * qv.log(qv.log(x)) - 3 * qv.log(qv.log(x)),
    lambda p, x: 3 * qv.log(qv.log(x**2 + 1)),
    lambda p, x: -qv.log(qv.log(x)) / 7,
    lambda p, x: p.symbol("y") * qv.log(qv.log(x)),
    lambda p, x: qv.log(p.integer(2)) * qv.log(qv.log(x)),
    lambda p, x: qv.log(qv.log(qv.sin(x))),
    lambda p, x: qv.log(qv.log(qv.exp(x) + 1)),
    lambda p, x: 7 * qv.log(2 * x + 1) ** -2,
    lambda p, x: qv.log(x + 1) ** -3 / 4 + qv.log(qv.log(x + 1)),
    lambda p, x: qv.log(x**3 - x + 5) ** 4 / 3,
]


@pytest.mark.parametrize("build", ANTIDERIVATIVES)
def test_derivatives_of_log_log_forms_are_integrated(pool, x, build):
    F = build(pool, x)
    f = qv.diff(F, x).value
    r = qv.integrate(f, x)
    if "y" in str(f):
        r_y = r.value
        for y in (pool.integer(3), pool.rational(-2, 5)):
            f_y, r_yv = qv.subs(f, {pool.symbol("y"): y}), qv.subs(r_y, {pool.symbol("y"): y})
            assert differentiates_back(r_yv, f_y), (str(f), str(r.value))
    else:
        assert differentiates_back(r.value, f), (str(f), str(r.value))


@pytest.mark.parametrize(
    "build, value",
    [
        (lambda p, x: p.mul([p.integer(2), x**-1, qv.log(x) ** -1]), "2*log(log(x))"),
        (lambda p, x: p.mul([p.integer(-1), x**-1, qv.log(x) ** -2]), "1/log(x)"),
        (lambda p, x: p.mul([(2 * x + 1) ** -1, qv.log(2 * x + 1) ** -1]), "log(log(2*x + 1))/2"),
        (lambda p, x: p.add([p.integer(-2) * qv.log(qv.log(x)), p.mul([-2 * x - 3, (x * qv.log(x)) ** -1])]),
         "-2*x*log(log(x)) - 3*log(log(x))"),
    ],
)
def test_flat_products_the_li_verdict_once_refused(pool, x, build, value):
    f = build(pool, x)
    r = qv.integrate(f, x)
    assert differentiates_back(r.value, f)
    assert sympy.simplify(to_sympy(r.value) - sympy.sympify(value, locals={"x": SX})).is_constant()


@pytest.mark.parametrize(
    "build",
    [
        lambda p, x: 1 / qv.log(x),
        lambda p, x: 2 / qv.log(x),
        lambda p, x: p.mul([p.integer(-5), qv.log(3 * x + 1) ** -2]),
    ],
)
def test_the_li_verdict_stands_on_constant_multiples(pool, x, build):
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(build(pool, x), x)
    assert info.value.code == "E-INT-004"
    assert "logarithmic integral li" in str(info.value)


@pytest.mark.parametrize(
    "build",
    [
        lambda p, x: qv.exp(x) / qv.log(x),
        lambda p, x: p.mul([x**-2, qv.log(x) ** -1]),
        lambda p, x: p.mul([(x + 1) ** -1, qv.log(x) ** -1]),
        lambda p, x: p.mul([qv.exp(x), x**-1, qv.log(x) ** -1]),
    ],
)
def test_li_is_never_the_reason_beside_other_factors(pool, x, build):
    """li is proven for c/log(a·x + b)^k only; beside an exponential or a
    polynomial denominator the reason, if any, is what was proven."""
    try:
        r = qv.integrate(build(pool, x), x)
    except qv.IntegrationError as err:
        assert "logarithmic integral li" not in str(err)
        assert "special-function integral" not in str(err)
    else:
        assert differentiates_back(r.value, build(pool, x))


@pytest.mark.parametrize("inner_first", [True, False])
def test_the_answer_does_not_depend_on_interning_order(inner_first):
    """log(log(x)) + 1/log(x) is a polynomial in log(log(x)) and not in
    log(x): either may be interned first, each in a fresh pool."""
    p = qv.ExprPool()
    x = p.symbol("x")
    if inner_first:
        a = 1 / qv.log(x)
        b = qv.log(qv.log(x))
    else:
        b = qv.log(qv.log(x))
        a = 1 / qv.log(x)
    assert str(qv.integrate(a + b, x).value) == "(x * log(log(x)))"


@pytest.mark.parametrize("order", range(6))
@pytest.mark.parametrize("constant", ["a", "log2"])
def test_symbolic_constant_multiples_in_any_factor_order(order, constant):
    """c·x/((x² + 1)·log(x² + 1)) with c a symbol or log(2), its factors
    interned in each order and nested as the Laurent reading nests them, and
    1/(c·x·log(x)) with c inside the power: c·log(log(x² + 1))/2 and
    log(log(x))/c, never a refusal that depends on the order."""
    import itertools
    p = qv.ExprPool()
    x = p.symbol("x")
    u = x**2 + 1
    parts = [lambda: u**-1, lambda: qv.log(u) ** -1, lambda: p.symbol("a"), lambda: qv.log(p.integer(2))]
    keep = [parts[i]() for i in list(itertools.permutations(range(4)))[order * 4]]
    c = p.symbol("a") if constant == "a" else qv.log(p.integer(2))
    cases = [
        (p.mul([c, x, u**-1, qv.log(u) ** -1]), c * qv.log(qv.log(u)) / 2),
        (p.mul([p.mul([x, c]), u**-1, qv.log(u) ** -1]), c * qv.log(qv.log(u)) / 2),
        (p.mul([c, x, qv.log(x)]) ** -1, qv.log(qv.log(x)) / c),
    ]
    for f, want in cases:
        r = qv.integrate(f, x)
        assert str(qv.simplify(r.value - want).value) == "0" or differentiates_back(
            qv.subs(r.value, {p.symbol("a"): p.integer(3)}), qv.subs(f, {p.symbol("a"): p.integer(3)})
        ), (str(f), str(r.value))
    assert keep

def refused_or_right(f, x):
    """Where no verdict is proven, f is refused ("not implemented") or its
    answer differentiates back."""
    try:
        r = qv.integrate(f, x)
    except qv.IntegrationError as err:
        assert err.code == "E-INT-001", str(err)
    else:
        assert differentiates_back(r.value, f)


@pytest.mark.parametrize(
    "build",
    [
        lambda p, x: p.mul([qv.log(x) ** -1, qv.log(x**2)]),  # 2
        lambda p, x: p.mul([qv.log(x) ** -2, qv.log(x**2) ** 2]),  # 4
        lambda p, x: p.mul([p.add([qv.log(x**2 + x), -qv.log(x + 1)]), qv.log(x) ** -1]),  # 1
        lambda p, x: p.add([p.mul([qv.log(x**2 + x), qv.log(x) ** -1]), -p.mul([qv.log(x + 1), qv.log(x) ** -1])]),
    ],
)
def test_no_verdict_over_dependent_logarithms(pool, x, build):
    """log(x²) = 2·log(x) and log(x² + x) = log(x) + log(x + 1) for x > 0:
    the tower's cases, run as if the logarithms were independent, once
    proved these constants non-elementary (li)."""
    refused_or_right(build(pool, x), x)


def test_the_verdict_stands_over_independent_logarithms(pool, x):
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(qv.log(x + 1) / qv.log(x), x)
    assert info.value.code == "E-INT-004"


def _zero_in_disguise(p):
    return p.add([qv.log(p.integer(4)), p.mul([p.integer(-2), qv.log(p.integer(2))])])


@pytest.mark.parametrize(
    "build",
    [
        lambda p, x: qv.log(p.add([p.mul([p.integer(0), x]), p.integer(2)])) ** -1,  # 1/log(2)
        lambda p, x: qv.log(p.add([p.mul([_zero_in_disguise(p), x]), p.integer(2)])) ** -1,
        lambda p, x: qv.sin(p.add([p.mul([p.integer(0), x]), p.integer(1)])) * x**-1,  # sin(1)/x
        lambda p, x: qv.cos(p.mul([p.integer(0), x])) * x**-1,  # 1/x
        lambda p, x: qv.exp(p.mul([_zero_in_disguise(p), x])) * x**-1,  # 1/x
        lambda p, x: qv.exp(p.mul([p.add([p.symbol("a"), -p.symbol("a")]), x])) * x**-1,
    ],
)
def test_no_verdict_when_the_linear_argument_is_a_constant(pool, x, build):
    """li, Si, Ci and Ei are proven for a·x + b with a ≠ 0 only: a zero a
    makes the integrand elementary (1/log(2), sin(1)/x, 1/x)."""
    refused_or_right(build(pool, x), x)
