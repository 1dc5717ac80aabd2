"""The Risch tower from Python: answers checked by differentiation at random
complex points, non-elementary verdicts only on integrands known to be
non-elementary, the same decisions as SymPy's risch_integrate, and the
faults the exponential case must not make."""
import pytest

import quorvane as qv

sympy = pytest.importorskip("sympy")
from sympy.integrals.risch import NonElementaryIntegral, risch_integrate  # noqa: E402
from sympy_reference import SX, derivative_matches, to_sympy  # noqa: E402


E, L = qv.exp, qv.log

ELEMENTARY = [
    lambda x: x**2 * E(x),
    lambda x: (x**3 - 2 * x + 5) * E(3 * x),
    lambda x: x * E(x**2),
    lambda x: (2 * x**2 + 1) * E(x**2),
    lambda x: E(1 / x) / x**2,
    lambda x: (x - 1) / x**2 * E(x),
    lambda x: E(2 * x + 1) * x**2 + E(x) * x,
    lambda x: E(x / 2) * E(x) * x,
    lambda x: E(E(x)) * E(x),
    lambda x: E(E(x)) * E(2 * x),
    lambda x: E(E(x)) * E(x) ** 3,
    lambda x: E(-E(x)) * E(x) * (1 + E(x)),
    # exp(x)·exp(exp(x)) in one exponential: elementary, though SymPy 1.14's
    # risch_integrate calls it non-elementary.
    lambda x: E(E(x) + x),
    lambda x: (E(x) + 1) ** 2 * x,
    lambda x: L(x) ** 2,
    lambda x: L(x) ** 3 * x**2,
    lambda x: L(x) / x,
    lambda x: (1 / x + 1) * L(x),
    lambda x: L(x**2 + 1) * x,
    lambda x: L(2 * x + 3) ** 2,
    lambda x: L(x) * (x + 1) / x**2,
    lambda x: L(x) ** 2 / x + x * E(x**2),
    # A logarithm of a negative argument meets its integral's log(x) by their
    # equal derivatives: before, 20 s and 130 s.
    lambda x: L(x**2 + 1) / x + 2 * x * L(-x) / (x**2 + 1),
    lambda x: (((2 * x - 2) ** 2 + 1) * L((2 * x - 2) ** 2 + 1) + 4 * x * (2 * x - 2) * L(-2 * x))
    / (x * ((2 * x - 2) ** 2 + 1)),
    lambda x: L(L(x)) / x,
    lambda x: L(x) / (x + 1) + L(2 * x + 2) / x,
    # Two square roots with a constant square ratio: √(4x) = 2·√x on every branch.
    lambda x: E(x) * (qv.sqrt(x) + qv.sqrt(4 * x) + 1 / (2 * qv.sqrt(x)) + 2 / qv.sqrt(4 * x)),
    lambda x: E(x) * (qv.sqrt(-x) + qv.sqrt(-4 * x) - 1 / (2 * qv.sqrt(-x)) - 2 / qv.sqrt(-4 * x)),
]


@pytest.mark.parametrize("build", ELEMENTARY)
def test_answers_differentiate_back(pool, x, build):
    f = build(x)
    r = qv.integrate(f, x)
    assert derivative_matches(to_sympy(r.value), to_sympy(f), seed=11, digits=40, tolerance=1e-25), (str(f), str(r.value))


# Known non-elementary: erf, Ei, li and their relatives.
NON_ELEMENTARY = [
    lambda x: E(x**2),
    lambda x: E(x) / x,
    lambda x: E(-(x**2)) * x**2,
    lambda x: E(x) / (x**2 + 1),
    lambda x: E(1 / x),
    lambda x: x * E(E(x)),
    lambda x: E(E(x)) / E(x),
    lambda x: 1 / L(x),
    # η′ with a polynomial part or a double pole: exp(η) stays transcendental.
    lambda x: E(x + L(x)) / x**2,
    lambda x: E(1 / x + L(x)),
]


@pytest.mark.parametrize("build", NON_ELEMENTARY)
def test_non_elementary_verdicts(pool, x, build):
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(build(x), x)
    assert info.value.code == "E-INT-004"


# Shapes outside what the solvers decide: never a verdict.
@pytest.mark.parametrize("build", [
    lambda x: qv.sin(E(x)) * E(E(x)),
    lambda x: E(x) / (E(x) + 1),
    lambda x: L(x) / (x + 1),
    lambda x: E(x**2) * qv.sin(L(x)),
    # exp of a constant in disguise: v' = a has no rational solution, yet the
    # logarithm of ∫ (x + 1)/x makes it elementary (exp(x - x), which the
    # zero test proves 1, rational integration answers: test_refusal_causes.py).
    lambda x: E(x**0) * (x + 1) / x,
    lambda x: E(E(x) - E(x)) * E(x),
    # exp(η) algebraic over Q(x) (η′ a multiple of a logarithmic derivative):
    # these are 1/x and 1/(x + 1), whose antiderivatives are logarithms.
    lambda x: E(-L(x)),
    lambda x: E(L(x)) / x**2,
    lambda x: E(-L(x + 1)),
    # √(x³) is x·√x on no full neighbourhood of the negative axis: an answer
    # over √x alone fails there (d/dx e^x·(√x + √(x³)) is the integrand).
    lambda x: E(x) * (qv.sqrt(x) + qv.sqrt(x**3) + 1 / (2 * qv.sqrt(x)) + 3 * x**2 / (2 * qv.sqrt(x**3))),
    lambda x: E(x) * (qv.sqrt(x) * x + qv.sqrt(x**3) + 3 * qv.sqrt(x) / 2 + 3 * x**2 / (2 * qv.sqrt(x**3))),
])
def test_undecided_shapes_are_not_implemented(pool, x, build):
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(build(x), x)
    assert info.value.code == "E-INT-001"


# A coefficient that is zero in disguise makes the integrand 0: the answer 0
# where the one zero test proves it (sqrt(6) and log(4) split over primes;
# the first three were "may be zero" while the integrator composed the
# test's strengths by hand), never a verdict of non-elementarity; also
# beside 1/log(x), whose own integral is the logarithmic integral.
@pytest.mark.parametrize("build, code", [
    (lambda n, x: (qv.sqrt(n(6)) - qv.sqrt(n(2)) * qv.sqrt(n(3))) * E(x**2), None),
    (lambda n, x: (L(n(4)) - 2 * L(n(2))) * E(x) / x, None),
    (lambda n, x: (L(n(4)) - 2 * L(n(2))) * x * E(E(x)), None),
    (lambda n, x: (qv.sqrt(n(8)) - 2 * qv.sqrt(n(2))) * E(x**2), None),
    (lambda n, x: (qv.sqrt(n(6)) - qv.sqrt(n(2)) * qv.sqrt(n(3))) / L(x), None),
    (lambda n, x: (qv.sqrt(n(6)) - qv.sqrt(n(2)) * qv.sqrt(n(3))) * qv.sin(x) / x, None),
])
def test_zero_coefficients_contribute_nothing(pool, x, build, code):
    f = build(pool.integer, x)
    if code is None:
        assert sympy.simplify(to_sympy(qv.integrate(f, x).value)) == 0
        return
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(f, x)
    assert info.value.code == code


@pytest.mark.parametrize("build", [
    lambda x: x**2 * E(x),
    lambda x: (2 * x**2 + 1) * E(x**2),
    lambda x: E(x**2),
    lambda x: E(x) / x,
    lambda x: L(x) ** 2,
    lambda x: x * L(x),
    lambda x: E(E(x)) * E(x),
    lambda x: x * E(E(x)),
])
def test_same_decision_as_sympy(pool, x, build):
    f = build(x)
    theirs = risch_integrate(to_sympy(f), SX)
    sympy_elementary = not isinstance(theirs, NonElementaryIntegral) and not theirs.has(NonElementaryIntegral)
    try:
        qv.integrate(f, x)
        ours = True
    except qv.IntegrationError as e:
        assert e.code == "E-INT-004"
        ours = False
    assert ours == sympy_elementary


COSTLY = """
import quorvane as qv
p = qv.ExprPool(); x = p.symbol("x"); L, S = qv.log, qv.sqrt
for f in [L(x**2 + x - 1)**2 / x**3, L(1 - x**2) / (2 - x**2), x**2 * L(x**2 + x + 1) / (x**2 + 3*x + 2),
          L(S(x) - x + 1) / x, L(x + S(x + 1))**2 / (x + 1)**2, L(4*x + 4*S(x*(x - 1)) - 1) / x,
          L(x + 1) / x, L(x**2 + 1) / x, L(x) / (x**2 + 1)]:
    try:
        qv.integrate(f, x)
        print("answered", f)
    except qv.IntegrationError as e:
        print(e.code, str(e).split(chr(10))[0])
"""


def test_log_integrands_past_the_tower_are_refused():
    """Integrals whose coefficient integrates to a logarithm outside the
    tower (dilogarithms) are refused: before, each ran for minutes, building
    one more logarithm at every level. In a subprocess, with a generous
    limit, so that a relapse fails instead of hanging the suite."""
    import subprocess
    import sys
    out = subprocess.run([sys.executable, "-c", COSTLY], capture_output=True, text=True, timeout=120)
    lines = out.stdout.splitlines()
    assert len(lines) == 9, out.stderr
    for line in lines:
        assert line.startswith("E-INT-001 integrate: not implemented: integrate_base"), line


def test_known_faults_stay_mended(pool, x):
    # exp(n·x + c) is exp(c)·exp(x)^n before the split.
    r = qv.integrate(E(E(x)) * E(2 * x), x)
    assert sympy.simplify(to_sympy(r.value) - (sympy.exp(SX) - 1) * sympy.exp(sympy.exp(SX))) == 0
    # Terms of one power are summed before the equation is solved.
    r = qv.integrate((2 * x**2 + 1) * E(x**2), x)
    assert sympy.simplify(to_sympy(r.value) - SX * sympy.exp(SX**2)) == 0
    names = [s["rule"] for s in r.steps]
    assert names[0] == "risch_exp_rde" and names[-1] == "risch_exp"


def test_exp_case_answers_log2_multiples_in_every_interning_order():
    """d/dx(log(2)·exp(x)·x³) has the shares 3·log(2)·x² and log(2)·x³, one
    of them a product nested in a product in some interning orders: each
    order answers, and the answer differentiates back."""
    import itertools
    for perm in itertools.permutations(range(4)):
        p = qv.ExprPool()
        x = p.symbol("x")
        parts = [lambda: qv.log(p.integer(2)), lambda: E(x), lambda: x**2, lambda: p.integer(3)]
        keep = [parts[i]() for i in perm]
        f = qv.diff(qv.log(p.integer(2)) * E(x) * x**3, x).value
        r = qv.integrate(f, x)
        assert derivative_matches(to_sympy(r.value), to_sympy(f)), (perm, str(r.value))
        assert keep
