"""integrate from Python: answers and their derivation steps on each route,
the error table (codes, texts, remediations), the faults that once went wrong
(constants that hold x, constant radicals), the size cap, and cross-checks:
every answer's derivative against its integrand, independently through
SymPy, and against SymPy's own antiderivative."""
import random
from fractions import Fraction

import pytest

import quorvane as qv
from conftest import constants_without_a_value, value_at

sympy = pytest.importorskip("sympy")
from sympy.parsing.sympy_parser import convert_xor, parse_expr, standard_transformations  # noqa: E402
from sympy_reference import SX, derivative_matches, to_sympy  # noqa: E402

# The step names integration itself writes; the simplifier's follow them.
INTEGRATION_STEPS = {
    "log_derivative_rule", "rothstein_trager", "int_x_exp", "power_rule", "log_rule", "int_linear_inv",
    "constant_rule", "sum_rule", "constant_multiple_rule", "int_sin", "int_cos", "int_exp", "int_log",
    "int_exp_linear", "risch_exp_rde", "risch_exp_rde_rational", "risch_exp", "risch_exp_rational_eta",
    "risch_exp_rde_rational_eta", "risch_exp_rde_rational_eta_rational_coeff", "risch_exp_nested_v1",
    "risch_exp_lower_tower", "risch_exp_transcendental_eta", "risch_log_deriv_poly", "risch_log_ibp",
}


def names(r):
    return [s["rule"] for s in r.steps]


def integration_steps(r):
    """The leading integration steps; fails when one follows a simplifier step."""
    got = names(r)
    lead = 0
    while lead < len(got) and got[lead] in INTEGRATION_STEPS:
        lead += 1
    assert not INTEGRATION_STEPS & set(got[lead:]), got
    return got[:lead]


@pytest.mark.parametrize(
    "build, value, steps",
    [
        (lambda p, x: x**2 + 3 * x, None, ["power_rule", "power_rule", "constant_multiple_rule", "sum_rule"]),
        (lambda p, x: 1 / (x * qv.log(x)), "log(log(x))", ["log_derivative_rule"]),
        (lambda p, x: qv.log(x) ** -2 / x, None, ["log_derivative_rule"]),
        (lambda p, x: x * qv.exp(x), None, ["int_x_exp"]),
        (lambda p, x: 3 * qv.exp(2 * x + 1), None, ["int_exp_linear", "constant_multiple_rule"]),
        (lambda p, x: (2 * x + 3) ** -1, None, ["int_linear_inv"]),
        (lambda p, x: qv.log(x), None, ["int_log"]),
        (lambda p, x: 1 / (x**2 + 1), "atan(x)", ["rothstein_trager"]),
        (lambda p, x: (x**3 + x + 1) / (x**2 + 1), None, ["rothstein_trager"]),
        (lambda p, x: 1 / (x**2 * (x + 1)), None, ["rothstein_trager"]),
        # A constant radical is a number of the coefficient field: the rules take it.
        (lambda p, x: qv.sqrt(p.integer(2)) * x, None, ["power_rule", "constant_multiple_rule"]),
        (lambda p, x: p.integer(4) ** p.rational(1, 4) * x**2, None, ["power_rule", "constant_multiple_rule"]),
        (lambda p, x: qv.log(p.integer(2)) ** 2 * x, None, ["power_rule", "constant_multiple_rule"]),
        # x held only under a bound variable is a constant.
        (lambda p, x: 2 * p.big_o(p.symbol("y") ** 3), None, ["constant_rule"]),
    ],
)
def test_answers_and_their_steps(pool, x, build, value, steps):
    f = build(pool, x)
    r = qv.integrate(f, x)
    assert isinstance(r, qv.DerivedResult)
    lead = integration_steps(r)
    assert lead == steps
    # Children first: the last integration step integrated f itself.
    assert r.steps[len(lead) - 1]["before"] == str(f)
    if value is not None:
        assert str(r.value) == value
    if "$root$" not in str(r.value) and "O(" not in str(r.value):
        assert derivative_matches(to_sympy(r.value), to_sympy(f))
    assert qv.integrate(expr=f, var=x).value == r.value


def test_a_sum_neither_method_takes_whole_is_integrated_term_by_term(pool, x):
    f = x * qv.exp(x) + 1 / (x**2 + 1) + qv.log(x) / x
    r = qv.integrate(f, x)
    # The exponential case takes x·exp(x) and hands the part free of exp(x)
    # to the whole driver (the logarithmic case).
    assert {"risch_exp_rde", "risch_exp", "risch_log_deriv_poly"} <= set(names(r))
    assert derivative_matches(to_sympy(r.value), to_sympy(f))
    # A term nothing integrates leaves the refusal of the whole.
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(1 / (x**2 + 1) + qv.sin(x) / x, x)
    assert info.value.code == "E-INT-001"


def test_a_root_sum_for_an_irreducible_cubic(pool, x):
    r = qv.integrate(1 / (x**3 - 2), x)
    assert names(r) == ["rothstein_trager"]
    view = r.value.node()
    assert view[0] == "root_sum"


# A refusal's remediation says what the refusing method needs: these are the
# rule table's (with rational integration after it).
REMEDIATION = {
    "E-INT-001": "the rule table takes sums, constant multiples, powers of x, 1/(a·x + b), x·exp(x), sin(x), cos(x), "
                 "log(x) and exp(a·x + b), and rational integration takes rational functions of x with rational "
                 "coefficients; rewrite the integrand in these forms or use a numeric integrator",
    "E-INT-004": "the integrand has no antiderivative in elementary functions (exp, log, powers, trigonometric "
                 "functions and their inverses), and integrate writes none in special functions (no erf for "
                 "exp(-x^2), no li for 1/log(x)); integrate it numerically over the interval you need",
}


@pytest.mark.parametrize(
    "build, code, message",
    [
        (lambda p, x: 1 / qv.log(x), "E-INT-004", "integrate: no elementary antiderivative exists: 1/log(x) is the "
         "logarithmic integral li, which is not elementary (Liouville's theorem)"),
        (lambda p, x: qv.log(2 * x + 1) ** -3, "E-INT-004", "integrate: no elementary antiderivative exists: "
         "1/log(((x * 2) + 1)) is the logarithmic integral li, which is not elementary (Liouville's theorem)"),
        (lambda p, x: qv.sin(x) / x, "E-INT-004", "integrate: no elementary antiderivative exists: sin(x) divided "
         "by a polynomial gives a special-function integral (Ei/Si/Ci/Shi/Chi), which is not elementary "
         "(Liouville's theorem)"),
        (lambda p, x: qv.tan(x), "E-INT-001", "integrate: not implemented: ∫ tan(x)"),
        (lambda p, x: qv.sin(2 * x), "E-INT-001",
         "integrate: not implemented: ∫ sin((x * 2)) — chain rule not implemented"),
        (lambda p, x: p.integer(2) ** x, "E-INT-001",
         "integrate: not implemented: ∫ 2^x where base or exp is non-trivial"),
        # Constants that hold x are not constants: BigO of x is no integrand.
        (lambda p, x: 2 * p.big_o(x**3), "E-INT-001", "integrate: not implemented: unsupported expression node"),
        (lambda p, x: 3 * p.forall(p.symbol("t"), p.lt(p.symbol("t"), x)), "E-INT-001",
         "integrate: not implemented: unsupported expression node"),
    ],
)
def test_errors_carry_code_text_and_remediation(pool, x, build, code, message):
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(build(pool, x), x)
    err = info.value
    assert isinstance(err, qv.QuorvaneError) and isinstance(err, ValueError)
    assert err.code == code
    assert err.remediation == REMEDIATION[code]
    assert err.span is None
    assert str(err) == f"{message}\nRemediation: {REMEDIATION[code]}"


@pytest.mark.parametrize(
    "build, needs",
    [
        (lambda p, x: qv.exp(x) / qv.log(x), "the Risch method needs the integrand polynomial in one logarithm"),
        (lambda p, x: 1 / (x**1001 + 1), "the integrand passes the size cap the message names"),
        # The curve methods ran a minute (10^6: hours, deaf to Ctrl-C) first.
        (lambda p, x: x**10000 / qv.sqrt(x**4 + 1), "the integrand passes the size cap the message names"),
        (lambda p, x: x**(10**6) / qv.sqrt(x**4 + 1), "the integrand passes the size cap the message names"),
        (lambda p, x: qv.sin(x) ** 2 * qv.tan(x), "the rule table takes sums"),
        # Already rational in x and one radical: the refusal is the curve's.
        (lambda p, x: x**2 / qv.sqrt(x**6 + x + 1), "the logarithmic part on y^2 = P(x) is built"),
        (lambda p, x: 1 / ((x + 2) * qv.sqrt(2 * x**3 + x**2 - 4 * x + 1)),
         "the logarithmic part on y^2 = P(x) is built"),
    ],
)
def test_each_refusal_says_what_its_method_needs(pool, x, build, needs):
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(build(pool, x), x)
    err = info.value
    assert err.code == "E-INT-001"
    assert err.remediation.startswith(needs), err.remediation
    assert str(err).endswith(f"\nRemediation: {err.remediation}")
    assert "only power, linearity" not in str(err)


@pytest.mark.parametrize(
    "build",
    [
        lambda p, x: p.integer(1) * p.integer(0) ** -1,
        lambda p, x: x * p.integer(0) ** -2 + 1,
        lambda p, x: qv.exp(x) * (qv.sqrt(p.integer(2)) ** 2 - 2) ** -1,
        lambda p, x: x**2 * p.integer(0) ** p.rational(-1, 2),
        # Zero through a function's table value, on each route.
        lambda p, x: 1 / qv.sin(p.integer(0)),
        lambda p, x: x / qv.tan(p.integer(0)) ** 2,
        lambda p, x: qv.sqrt(x) / qv.log(p.integer(1)),
        lambda p, x: qv.exp(x**2) / qv.sin(p.integer(0)),
        # A zero factor of a base that depends on x, as written or through
        # a table value: before, a log of 0, an exp answer or a verdict.
        lambda p, x: 1 / (x * p.integer(0)),
        lambda p, x: 1 / (x * qv.sin(p.integer(0))),
        lambda p, x: 1 / (qv.sin(p.integer(0)) * qv.exp(x)),
        lambda p, x: qv.exp(x) / (x * qv.sin(p.integer(0))),
        lambda p, x: x / (x * qv.sin(p.integer(0)) ** 2),
        lambda p, x: x**2 * (x * qv.tan(p.integer(0))) ** p.rational(-1, 2),
        lambda p, x: qv.sqrt(x**3 + 1) / (x * qv.log(p.integer(1))),
        # floor and ceil of a rational: before, an answer through 1/floor(1/2)
        # and a "no elementary antiderivative" verdict for exp(x)/(x·floor(1/2)).
        lambda p, x: 1 / qv.floor(p.rational(1, 2)),
        lambda p, x: qv.exp(x) / (x * qv.floor(p.rational(1, 2))),
        lambda p, x: x / qv.ceil(p.rational(-1, 2)),
        # A constant at a pole of its function has no value either, as a
        # factor, a term or deep in an argument: before, x·log(0) came back.
        lambda p, x: qv.log(p.integer(0)),
        lambda p, x: x * qv.log(p.integer(0)) + 1,
        lambda p, x: qv.sin(x + qv.log(p.integer(1) - 1)),
        lambda p, x: qv.log(qv.sin(p.integer(0))) * qv.exp(x**2),
        lambda p, x: qv.sqrt(x**3 + 1) * qv.gamma(p.integer(-2)),
        lambda p, x: qv.log(x) * qv.log(p.integer(0)) / x,
        # The elliptic integrals' poles at rational arguments: K(1); F and Π
        # past a quarter period where the parameter (or Π's characteristic)
        # is 1. Before, x·EllipticK(1) came back.
        lambda p, x: x * qv.elliptic_k(p.integer(1)),
        lambda p, x: qv.exp(x) + qv.elliptic_k(p.integer(2) - 1),
        lambda p, x: x * qv.elliptic_f(p.integer(2), p.integer(1)),
        lambda p, x: x * qv.elliptic_f(p.rational(-8, 5), p.integer(1)),
        lambda p, x: x * qv.elliptic_pi(p.integer(1), p.integer(2), p.rational(1, 2)),
        lambda p, x: x * qv.elliptic_pi(p.rational(1, 2), p.integer(-2), p.integer(1)),
        # A pole's argument that is zero though not written as 0: before,
        # x·log(0) and x^2/2·log(sqrt(2)^2 - 2) came back.
        lambda p, x: qv.log(x - x),
        lambda p, x: x * qv.log(qv.sqrt(p.integer(2)) ** 2 - 2),
        lambda p, x: qv.exp(x) * qv.gamma(qv.sin(x) ** 2 + qv.cos(x) ** 2 - 1),
        lambda p, x: x * qv.elliptic_k(qv.sqrt(p.integer(2)) ** 2 - 1),
        # A divisor only the tower sees is zero (exp(2x) is exp(x)^2 there):
        # before, answers holding 0^-1 came back.
        lambda p, x: 1 / (qv.exp(x) ** 2 - qv.exp(2 * x)),
        lambda p, x: x / (qv.exp(x) ** 2 - qv.exp(2 * x)),
        lambda p, x: qv.exp(x) / (qv.exp(x) * qv.exp(x) - qv.exp(2 * x)),
        # Divisors that are zero though not written as numbers: the one zero
        # test proves them zero (before: "∫ (expr)^(exp) …", E-INT-001).
        lambda p, x: 1 / (x - x),
        lambda p, x: 1 / (qv.sin(x) ** 2 + qv.cos(x) ** 2 - 1),
        lambda p, x: 1 / (x**2 - 2 * x + 1 - (x - 1) ** 2),
        lambda p, x: x**2 + qv.exp(x) / (qv.sqrt(x + 1) ** 2 - x - 1),
        lambda p, x: qv.sin(1 / ((x + 1) ** 2 - x**2 - 2 * x - 1)),
        # log(exp(x)) = x for a real x, which the zero test knows.
        lambda p, x: 1 / (qv.log(qv.exp(x)) - x),
    ],
)
def test_an_integrand_that_divides_by_zero_is_the_division_error(pool, x, build):
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(build(pool, x), x)
    err = info.value
    assert (err.code, err.remediation, err.span, str(err)) == ("E-INT-002", None, None, "integrate: division by zero")


@pytest.mark.parametrize("name", list(constants_without_a_value(qv.ExprPool())))
def test_a_constant_without_a_value_is_the_division_error(name):
    """Γ(-1.0), Γ(log(exp(-3))), tan(π/2), F(π/2 | 1), atan(i), a NaN: each
    was integrated to c·x though the matrices or the sums proved it has no
    value; one question (undefined_at) answers for all of them now."""
    pool = qv.ExprPool()
    x = pool.symbol("x")
    c = constants_without_a_value(pool)[name]
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(c * x, x)
    assert (info.value.code, str(info.value)) == ("E-INT-002", "integrate: division by zero")


def test_a_divisor_the_zero_test_cannot_prove_zero_is_no_division_by_zero(pool, x):
    """abs(x) − x is zero at every positive point, where the zero test's
    balls sample it, but not for x < 0, and nothing proves either: the
    integrand is refused as the rules refuse it, naming the power, not as a
    division by zero and not with a placeholder."""
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(1 / (qv.abs(x) - x), x)
    assert info.value.code == "E-INT-001"
    assert "(expr)" not in str(info.value)
    assert "abs(x)" in str(info.value)


@pytest.mark.parametrize(
    "build",
    [
        lambda p, x: 1 / (qv.sqrt(x**2) - x),
        lambda p, x: 1 / (x - qv.sqrt(x**2)),
        lambda p, x: x / (qv.sqrt(x**2) - x),
        lambda p, x: 1 / (qv.sqrt(4 * x**2) - 2 * x),
        lambda p, x: 1 / (qv.sqrt((x + 1) ** 2) - x - 1),
    ],
)
def test_a_square_radicand_whose_conjugate_vanishes_is_no_division_by_zero(pool, x, build):
    """sqrt(p^2) − p is 2|p| where p < 0: the integrand has a value there. The
    split into A + B·sqrt(P) multiplies by a conjugate whose norm is zero when
    P is a square; before, that 0^-1 was reported as the user's division by
    zero (E-INT-002)."""
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(build(pool, x), x)
    err = info.value
    assert err.code == "E-INT-001"
    assert "is a square" in str(err)
    assert "|p(x)|" in err.remediation


def test_constants_beside_poles_are_integrated(pool, x):
    """Values of the functions that list poles, away from them: log(2),
    log(-1) = iπ, gamma(1/2), EllipticE(1) = 1, F(1|1) (1 < π/2), E(2|1),
    K(2) and Π(1; 1|1/2) are constants like any other."""
    p = pool
    for c in (qv.log(p.integer(2)), qv.gamma(p.rational(1, 2)), qv.elliptic_e(p.integer(1)),
              qv.log(p.integer(-1)), qv.elliptic_f(p.integer(1), p.integer(1)),
              qv.elliptic_e(p.integer(2), p.integer(1)), qv.elliptic_k(p.integer(2)),
              qv.elliptic_k(p.rational(1, 2)), qv.elliptic_f(p.rational(157, 100), p.integer(1)),
              qv.elliptic_pi(p.integer(1), p.integer(1), p.rational(1, 2)),
              qv.elliptic_pi(p.rational(1, 2), p.integer(1), p.integer(1))):
        F = qv.integrate(c * x, x).value
        k = pool.symbol("k")
        assert qv.simplify(qv.subs(F, {c: k})).value == qv.simplify(k * x**2 / 2).value


@pytest.mark.parametrize(
    "build, code, answer",
    [
        # (10^80 + 1) - 10^80 is 1: no ball at the zero test's precision tells
        # it from 0, the exact reading does, so the verdicts on Ei and li stand.
        (lambda p, x, one, zero: one * qv.exp(x) / x, "E-INT-004", None),
        (lambda p, x, one, zero: 1 / qv.log(one * x + 2), "E-INT-004", None),
        # sin(1)^2 + cos(1)^2 - 1 is 0 (the reading's relations prove it): its
        # term contributes nothing, where it was "may be zero".
        (lambda p, x, one, zero: zero * qv.exp(x**2) + qv.exp(x), None, lambda x: qv.exp(x)),
        (lambda p, x, one, zero: qv.exp(x**2) * zero + x, None, lambda x: x**2 / 2),
    ],
)
def test_coefficients_are_judged_by_the_one_zero_test(pool, x, build, code, answer):
    big = pool.integer(10**80)
    one = (big + 1) - big
    zero = qv.sin(pool.integer(1)) ** 2 + qv.cos(pool.integer(1)) ** 2 - 1
    f = build(pool, x, one, zero)
    if code is not None:
        with pytest.raises(qv.IntegrationError) as info:
            qv.integrate(f, x)
        assert info.value.code == code, str(info.value)
        return
    F = qv.integrate(f, x).value
    assert qv.simplify(F - answer(x)).value == pool.integer(0), str(F)


ZERO_IN_DISGUISE = {
    "sqrt(6) - sqrt(2)*sqrt(3)": lambda p: qv.sqrt(p.integer(6)) - qv.sqrt(p.integer(2)) * qv.sqrt(p.integer(3)),
    "cosh(1)^2 - sinh(1)^2 - 1": lambda p: qv.cosh(p.integer(1)) ** 2 - qv.sinh(p.integer(1)) ** 2 - 1,
    "log(4) - 2*log(2)": lambda p: qv.log(p.integer(4)) - 2 * qv.log(p.integer(2)),
}


@pytest.mark.parametrize("coefficient", list(ZERO_IN_DISGUISE))
@pytest.mark.parametrize(
    "build, answer",
    [
        (lambda c, x: qv.exp(c * x), lambda p, x: x),
        (lambda c, x: qv.exp(c * x + 1), lambda p, x: qv.exp(p.integer(1)) * x),
        (lambda c, x: 1 / (c * x + 2), lambda p, x: x / 2),
        (lambda c, x: x + qv.exp(c * x), lambda p, x: x**2 / 2 + x),
    ],
)
def test_a_linear_argument_whose_coefficient_is_zero_is_a_constant(pool, x, coefficient, build, answer):
    """f(a·x + b) integrates to F(a·x + b)/a: with a zero in disguise that
    was exp(c·x)/c (a wrong answer), then "division by zero" of an integrand
    that is 1. A coefficient proven zero leaves the constant f(b)."""
    F = qv.integrate(build(ZERO_IN_DISGUISE[coefficient](pool), x), x).value
    assert sympy.simplify(to_sympy(F) - to_sympy(answer(pool, x))) == 0, str(F)


@pytest.mark.parametrize(
    "build",
    [
        lambda c, x: qv.exp(c * x),
        lambda c, x: qv.exp(c * x + 1),
        lambda c, x: 1 / (c * x + 2),
        lambda c, x: x + qv.exp(c * x),
    ],
)
def test_a_linear_argument_whose_coefficient_is_undecided_is_refused(pool, x, build):
    """Γ(1/2)²/π − 1 is 0, which the zero test cannot prove: F(a·x + b)/a
    was the answer (a division by zero in disguise) from the rules and from
    the exponential case; now both refuse and say why. A coefficient proven
    nonzero (√2) keeps its answer."""
    c = qv.gamma(pool.rational(1, 2)) ** 2 / (4 * qv.atan(pool.integer(1))) - 1
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(build(c, x), x)
    assert info.value.code == "E-INT-001"
    assert "not proven nonzero" in str(info.value)
    f = build(qv.sqrt(pool.integer(2)), x)
    assert derivative_matches(to_sympy(qv.integrate(f, x).value), to_sympy(f))


def test_a_constant_power_that_is_no_zero_is_integrated(pool, x):
    """Only a base proven zero is a division by zero: 2^(-70)·x and
    (sqrt(2) - 1)^(-1)·x are integrands like any other, and so is a constant
    factor of a base with x that is no zero: (x·(sqrt(2) - 1))^(-1)."""
    for c in (pool.integer(2) ** -70, (qv.sqrt(pool.integer(2)) - 1) ** -1):
        F = to_sympy(qv.integrate(c * x, x).value)
        assert derivative_matches(F, to_sympy(c) * SX)
    F = to_sympy(qv.integrate(1 / (x * (qv.sqrt(pool.integer(2)) - 1)), x).value)
    assert derivative_matches(F, 1 / (SX * (sympy.sqrt(2) - 1)))


@pytest.mark.parametrize(
    "build, text",
    [
        (lambda x: 1 / (x**1001 + 1), "rational integrand whose denominator has degree 1001, above the cap of 1000"),
        (lambda x: (x + 1) ** 1001, "rational integrand whose numerator has degree 1001, above the cap of 1000"),
        (lambda x: horner_chain(x, [1] * 1002), "rational integrand whose numerator has degree 1001, above the cap "
         "of 1000"),
        # The degree as written saturates at 2^62: the text says so.
        (lambda x: (x**2 + 1) ** (2**62), "rational integrand whose numerator has degree at least "
         "4611686018427387904, above the cap of 1000"),
        (lambda x: 1 / (x**49 + x + 1), "rational integrand whose denominator has an irreducible factor of degree "
         "49, above the cap of 48 for a sum over its roots"),
    ],
)
def test_degree_caps_are_integration_errors(pool, x, build, text):
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(build(x), x)
    assert info.value.code == "E-INT-001"
    assert str(info.value).startswith(f"integrate: not implemented: {text}\nRemediation: ")


def nested(x, depth, step):
    e = x
    for k in range(depth):
        e = step(e, k)
    return e


# Depth is refused before any work: exp nested 10^4 deep ran past 30 s, log
# 10^4 deep took 22 s to refuse, the chain f → 1/(f + k) 10^5 deep ran on.
@pytest.mark.parametrize(
    "depth, step, text",
    [
        (10**4, lambda e, k: qv.exp(e), "exponentials and logarithms nested 10000 deep as written exceed the cap (32)"),
        (10**4, lambda e, k: qv.log(e), "exponentials and logarithms nested 10000 deep as written exceed the cap (32)"),
        (33, lambda e, k: qv.exp(e) + e, "exponentials and logarithms nested 33 deep as written exceed the cap (32)"),
        (10**5, lambda e, k: 1 / (e + k % 7 + 1), "calls and quotients nested 100000 deep as written exceed the cap "
         "(1000)"),
        (10**5, lambda e, k: qv.sin(e), "calls and quotients nested 100000 deep as written exceed the cap (1000)"),
    ],
)
def test_nesting_past_the_caps_is_refused_at_once(pool, x, depth, step, text):
    f = nested(x, depth, step)
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(f, x)
    assert info.value.code == "E-INT-001"
    assert str(info.value).startswith(f"integrate: not implemented: integrand beyond a size cap: {text}\nRemediation: ")


def test_nesting_within_the_caps_is_integrated(pool, x):
    """At the caps: the chain f → 1/(f + 1) a thousand deep is a Möbius
    function of x, integrated exactly; Horner chains count no depth."""
    f = nested(x, 1000, lambda e, k: 1 / (e + 1))
    F = qv.integrate(f, x).value
    for t in (0.3, 1.7):
        h = 1e-6
        slope = (qv.eval_expr(F, {x: t + h}) - qv.eval_expr(F, {x: t - h})) / (2 * h)
        assert slope == pytest.approx(qv.eval_expr(f, {x: t}), rel=1e-6)
    g = nested(x, 900, lambda e, k: e * x + 1)
    assert qv.integrate(g, x).value is not None


@pytest.mark.parametrize(
    "build, reference",
    [
        (lambda p, x: 1 / (x**2 + p.integer(2**63)), 1 / (SX**2 + 2**63)),
        (lambda p, x: p.integer(2**63) / (x**2 + 1), 2**63 / (SX**2 + 1)),
        (lambda p, x: (x + p.integer(2**70)) / (x**2 - 3), (SX + 2**70) / (SX**2 - 3)),
        (lambda p, x: 1 / (x * (x + p.integer(2**64))) ** 2, 1 / (SX * (SX + 2**64)) ** 2),
        (lambda p, x: 1 / (p.integer(2**65) * (x**3 + p.integer(-(2**63)))), sympy.Rational(1, 2**65) / (SX**3 - 2**63)),
        (lambda p, x: 1 / x ** (10**9), SX ** -(10**9)),
        (lambda p, x: (x**-3) ** -2, SX**6),
        (lambda p, x: 1 / (x**2) ** 1, 1 / SX**2),
    ],
)
def test_large_integers_and_powers_of_powers_are_integrated(pool, x, build, reference):
    """Coefficients beyond 64 bits are numbers like any other, and (x^a)^b is
    x^(a·b): none of them ends rational integration or meets a degree cap."""
    F = to_sympy(qv.integrate(build(pool, x), x).value)
    assert derivative_matches(F, reference)


def horner_chain(x, coeffs):
    """((c0 x + c1) x + c2) x ... : the polynomial of coeffs, highest first."""
    e = coeffs[0]
    for c in coeffs[1:]:
        e = e * x + c
    return e


def test_horner_chains_integrate_and_differentiate_back(pool, x):
    """Polynomials written as Horner chains, with rational coefficients and
    cancelling leading terms: the antiderivative differentiates back to the
    chain at random points."""
    rng = random.Random(45)
    for degree in (1, 7, 60):
        coeffs = [Fraction(rng.randint(-4, 4), rng.randint(1, 3)) for _ in range(degree + 1)]
        coeffs[0] = coeffs[0] or Fraction(1)
        chain = horner_chain(x, [pool.rational(c.numerator, c.denominator) for c in coeffs])
        # a leading term that cancels: (x^2 - x^2 + chain) is the same polynomial
        for f in (chain, x**2 - x**2 * pool.integer(1) + chain):
            F = qv.integrate(f, x).value
            dF = qv.diff(F, x).value
            for _ in range(3):
                t = Fraction(rng.randint(-9, 9), rng.randint(1, 5))
                want = Fraction(0)
                for c in coeffs:
                    want = want * t + c
                assert value_at(dF, {"x": t}) == want


def test_argument_errors(pool, x):
    with pytest.raises(TypeError, match="argument 'var'"):
        qv.integrate(x, 2)
    with pytest.raises(TypeError, match="argument 'expr'"):
        qv.integrate(3, x)
    with pytest.raises(qv.PoolError):
        qv.integrate(x, qv.ExprPool().symbol("x"))
    # A variable that is not a symbol was read as a constant: x^2 by x + 1
    # came back as x^2*(x + 1).
    for var in (x + 1, x**2, pool.integer(2)):
        with pytest.raises(ValueError, match=r"argument 'var' must be a Symbol, got "):
            qv.integrate(x**2, var)


def random_rational(pool, x, rng, degree):
    """A random numerator over linear factors and irreducible quadratics, one
    of them repeated; also the same fraction in SymPy."""
    den, sden, deg = pool.integer(1), sympy.Integer(1), 0
    while deg < degree:
        if rng.random() < 0.5:
            a = rng.randint(-4, 4)
            fac, sfac, d = x + a, SX + a, 1
        else:
            b, c = rng.randint(-3, 3), rng.randint(1, 4)
            b = b if b * b < 4 * c else 0
            fac, sfac, d = x**2 + b * x + c, SX**2 + b * SX + c, 2
        k = 2 if deg == 0 and degree > 2 else 1
        den, sden, deg = den * fac**k, sden * sfac**k, deg + k * d
    coeffs = [rng.randint(-5, 5) for _ in range(deg)]
    num, snum = pool.integer(coeffs[0]), sympy.Integer(coeffs[0])
    for i, c in enumerate(coeffs[1:], 1):
        num, snum = num + c * x**i, snum + c * SX**i
    return num / den, snum / sden


@pytest.mark.parametrize("seed", range(6))
def test_random_rational_functions_against_sympy(pool, x, seed):
    rng = random.Random(seed)
    f, sf = random_rational(pool, x, rng, 3 + seed % 3)
    r = qv.integrate(f, x)
    assert "rothstein_trager" in names(r)
    if "$root$" in str(r.value):
        return
    F = to_sympy(r.value)
    assert derivative_matches(F, sf, seed=seed)
    # Beside SymPy's antiderivative it differs by a constant.
    assert derivative_matches(F - sympy.integrate(sf, SX), sympy.Integer(0), seed=seed)


def numeric(e, env):
    """The value of an answer at the numbers in env, RootSum nodes summed over
    their polynomial's roots (mpmath)."""
    mpmath = pytest.importorskip("mpmath")
    n = e.node()
    kind = n[0]
    if kind == "symbol":
        return env[n[1]]
    if kind == "integer":
        return mpmath.mpf(int(n[1]))
    if kind == "rational":
        return mpmath.mpf(int(n[1])) / int(n[2])
    if kind == "add":
        return mpmath.fsum(numeric(c, env) for c in n[1])
    if kind == "mul":
        return mpmath.fprod(numeric(c, env) for c in n[1])
    if kind == "pow":
        return numeric(n[1], env) ** numeric(n[2], env)
    if kind == "func":
        return {"log": mpmath.log, "atan": mpmath.atan, "sqrt": mpmath.sqrt}[n[1]](*(numeric(c, env) for c in n[2]))
    assert kind == "root_sum"
    name = n[2].node()[1]
    poly = sympy.Poly(to_sympy_in(n[1], name), sympy.Symbol("alpha"))
    roots = mpmath.polyroots([mpmath.mpf(sympy.Rational(c).p) / sympy.Rational(c).q for c in poly.all_coeffs()],
                             maxsteps=400, extraprec=400)
    return mpmath.fsum(numeric(n[3], {**env, name: r}) for r in roots)


def to_sympy_in(e, name):
    return parse_expr(str(e).replace(name, "alpha"), local_dict={"alpha": sympy.Symbol("alpha"), "x": SX},
                      transformations=standard_transformations + (convert_xor,))


@pytest.mark.parametrize("build", [
    # A repeated irreducible factor leaves a numerator with large
    # coefficients for the sum over the roots; the gcd over the residues'
    # field once took tens of seconds here.
    lambda x: 1 / (x**12 + x + 1) ** 2,
    lambda x: (x**4 - 3 * x + 5) / (x**9 - 3 * x**2 + 7) ** 3,
    lambda x: 1 / ((x**5 - x + 1) ** 2 * (x**2 + 1)),
])
def test_root_sums_of_repeated_factors_differentiate_to_the_integrand(pool, x, build):
    mpmath = pytest.importorskip("mpmath")
    f = build(x)
    r = qv.integrate(f, x)
    assert "RootSum" in str(r.value)
    sf = to_sympy(f)
    mpmath.mp.dps = 40
    try:
        for z in (mpmath.mpc(0.7, 0.4), mpmath.mpc(1.9, -1.1)):
            got = mpmath.diff(lambda t: numeric(r.value, {"x": t}), z)
            want = complex(sf.evalf(40, subs={SX: sympy.Float(z.real, 40) + sympy.I * sympy.Float(z.imag, 40)}))
            assert abs(complex(got) - want) <= 1e-15 * (1 + abs(want))
    finally:
        mpmath.mp.dps = 15


@pytest.mark.parametrize("build, code", [
    # A denominator that is a polynomial only in form, equal to a constant,
    # proves nothing: sin(x)/1 has the elementary antiderivative −cos(x).
    (lambda p, x: qv.sin(x) / x**0, "E-INT-001"),
    (lambda p, x: qv.cos(x) * (x + (-1) * x + 3) ** -2, "E-INT-001"),
    # A polynomial of positive degree, symbolic coefficients included, does.
    (lambda p, x: qv.sin(x) / (p.symbol("y") * x), "E-INT-004"),
    (lambda p, x: qv.exp(x) / (x**2 + 1), "E-INT-004"),
])
def test_special_function_finding_needs_a_denominator_of_positive_degree(pool, x, build, code):
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(build(pool, x), x)
    assert info.value.code == code


def test_a_denominator_constant_in_all_but_form_is_integrated(pool, x):
    # exp(2x) over a polynomial that equals 1: the Risch equation over Q(x)
    # has the solution 1/2, so no non-elementary verdict is possible.
    f = qv.exp(2 * x) / ((x + 1) ** 2 - x**2 - 2 * x)
    r = qv.integrate(f, x)
    assert derivative_matches(to_sympy(r.value), to_sympy(f))
