"""Radicals over one exponential or logarithmic level from Python: every
answer's derivative equals the integrand at random real points at 50 digits
(SymPy differentiates, mpmath evaluates), verdicts on known elementary and
known non-elementary integrands, and the step names."""
import random

import pytest

import quorvane as qv

sympy = pytest.importorskip("sympy")
mpmath = pytest.importorskip("mpmath")
from sympy_reference import SX, to_sympy  # noqa: E402

E, L, S = qv.exp, qv.log, qv.sqrt


def root(pool, base, p, q):
    return base ** pool.rational(p, q)


def matches_at_real_points(F, f, seed, count=5, digits=50):
    """F′ − f vanishes at random points of (1.2, 4), where every radicand of
    these integrands is positive, relative to 1 + |f|."""
    rng = random.Random(seed)
    g = sympy.lambdify(SX, sympy.diff(to_sympy(F), SX) - to_sympy(f), "mpmath")
    h = sympy.lambdify(SX, to_sympy(f), "mpmath")
    with mpmath.workdps(digits):
        for _ in range(count):
            t = mpmath.mpf(rng.uniform(1.2, 4.0))
            if abs(g(t)) > mpmath.mpf(10) ** (-(digits - 10)) * (1 + abs(h(t))):
                return False
    return True


ELEMENTARY = [
    ("sqrt(log x)/x", lambda p, x: S(L(x)) / x, "risch_radical_over_transcendental"),
    ("log(x)^(3/2)/x", lambda p, x: root(p, L(x), 3, 2) / x, "risch_radical_over_transcendental"),
    ("1/(x sqrt(log x))", lambda p, x: 1 / (x * S(L(x))), "risch_radical_over_transcendental"),
    ("e^x sqrt(e^x + 1)", lambda p, x: E(x) * S(E(x) + 1), "risch_radical_over_transcendental"),
    ("e^x/(e^x + 1)^(2/3)", lambda p, x: E(x) * root(p, E(x) + 1, -2, 3), "risch_radical_over_transcendental"),
    ("(log^2 + 1)(log + 2)^(1/3)/x", lambda p, x: (L(x) ** 2 + 1) * root(p, L(x) + 2, 1, 3) / x,
     "risch_radical_over_transcendental"),
    ("sqrt(e^x)", lambda p, x: S(E(x)), "risch_radical_over_transcendental"),
    ("(e^x sqrt(log x))′", lambda p, x: E(x) * (S(L(x)) + 1 / (2 * x * S(L(x)))),
     "risch_exp_times_radical_over_tower"),
    ("(e^(x²) (log x)^(1/3))′",
     lambda p, x: E(x**2) * (2 * x * root(p, L(x), 1, 3) + root(p, L(x), -2, 3) / (3 * x)),
     "risch_exp_times_radical_over_tower"),
]


@pytest.mark.parametrize("name,build,rule", ELEMENTARY, ids=[c[0] for c in ELEMENTARY])
def test_answers_differentiate_back(pool, x, name, build, rule):
    f = build(pool, x)
    r = qv.integrate(f, x)
    assert matches_at_real_points(r.value, f, seed=len(name)), (name, str(r.value))
    assert rule in [s["rule"] for s in r.steps]


T = sympy.Symbol("T")


def residues_depend_on_x(f_of_T, dT):
    """SymPy's own reading of the verdict: the residues A/D(L) at the roots
    of the denominator L in T (t′ = dT), as functions of x; True when one of
    them is not constant. Independent of the method's resultants."""
    num, den = sympy.fraction(sympy.together(f_of_T))
    DL = sympy.diff(den, T) * dT + sympy.diff(den, SX)
    for T0 in sympy.solve(den, T):
        rho = (num / DL).subs(T, T0)
        if sympy.simplify(sympy.diff(rho, SX)) != 0:
            return True
    return False


# Each integrand with its reading over T = log(x) (t′ = 1/x) or T = exp(x)
# (t′ = T). A residue that depends on x: proven non-elementary.
NON_ELEMENTARY = [
    (lambda p, x: S(L(x) + 1) / L(x), sympy.sqrt(T + 1) / T, 1 / SX),
    (lambda p, x: S(L(x) + x) / L(x), sympy.sqrt(T + SX) / T, 1 / SX),
    (lambda p, x: S(E(x) + x) / (E(x) - 1), sympy.sqrt(T + SX) / (T - 1), T),
    (lambda p, x: root(p, L(x) + 3, 1, 3) / (L(x) - 1), sympy.cbrt(T + 3) / (T - 1), 1 / SX),
]


@pytest.mark.parametrize("build,reading,dT", NON_ELEMENTARY)
def test_residue_criterion_proves_non_elementary(pool, x, build, reading, dT):
    assert residues_depend_on_x(reading, dT)
    with pytest.raises(qv.IntegrationError) as err:
        qv.integrate(build(pool, x), x)
    assert "residue criterion" in str(err.value)
    assert "no elementary antiderivative" in str(err.value)


# Elementary, though with logarithms of radicals the method does not build:
# constant residues, never called non-elementary.
ELEMENTARY_OUT_OF_REACH = [
    (lambda p, x: S(E(x) + 1) / (E(x) - 1), sympy.sqrt(T + 1) / (T - 1), T),
    (lambda p, x: 1 / (x * L(x) * S(L(x) + 1)), sympy.sqrt(T + 1) / (SX * T * (T + 1)), 1 / SX),
    (lambda p, x: S(E(x) + 1), sympy.sqrt(T + 1), T),
]


@pytest.mark.parametrize("build,reading,dT", ELEMENTARY_OUT_OF_REACH)
def test_elementary_integrands_are_never_non_elementary(pool, x, build, reading, dT):
    assert not residues_depend_on_x(reading, dT)
    try:
        r = qv.integrate(build(pool, x), x)
    except qv.IntegrationError as err:
        assert "no elementary antiderivative" not in str(err)
    else:
        assert matches_at_real_points(r.value, build(pool, x), seed=3)


# y^n − a reducible over Q(x)(t): on (1.2, 4) each integrand equals a
# rational function of t with a constant residue (its plain form), so it is
# elementary; the other branches of y^n = a would give residues that depend
# on x and must not be read as a proof.
def _same_on_real_points(f, plain):
    g = sympy.lambdify(SX, to_sympy(f) - plain, "mpmath")
    with mpmath.workdps(30):
        return all(abs(g(mpmath.mpf(v))) < mpmath.mpf(10) ** -20 for v in (1.3, 2.1, 3.7))


REDUCIBLE_RADICANDS = [
    (lambda p, x: (1 / x - 2 * x + S(x**2 * L(x) ** 2)) / (L(x) - 2),
     1 / (SX * (sympy.log(SX) - 2)) + SX),
    (lambda p, x: (1 - x + S(x**2 * E(x) ** 2)) / (E(x) - 1), 1 / (sympy.exp(SX) - 1) + SX),
]


@pytest.mark.parametrize("build,plain", REDUCIBLE_RADICANDS)
def test_reducible_radicands_are_never_non_elementary(pool, x, build, plain):
    f = build(pool, x)
    assert _same_on_real_points(f, plain)
    try:
        r = qv.integrate(f, x)
    except qv.IntegrationError as err:
        assert "no elementary antiderivative" not in str(err)
    else:
        assert matches_at_real_points(r.value, f, seed=5)
