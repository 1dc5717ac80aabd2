"""What a user reads when a call is refused: the message and remediation name
the cause and a way on in the module's own terms (its functions, its
arguments, its caps), never a C++ identifier, a version number or a false
cause. One table: the call, the exception and code it raises, words the text
must hold and words it must not."""
import copy
import traceback
from fractions import Fraction

import pytest

import quorvane as qv

# compile_expr says it interprets, every call.
pytestmark = pytest.mark.filterwarnings("ignore:JIT compilation:RuntimeWarning")

P = qv.ExprPool()
X, Y, A, K, N = (P.symbol(s) for s in ("x", "y", "a", "k", "n"))
I = P.integer


def piecewise_with_the_tuple_swapped():
    return qv.piecewise([(I(1), P.lt(X, I(0)))], I(0))


def eigenvalues_of_huge_entries():
    big = I(2) ** (55 * 10**7)
    return qv.Matrix([[big + I(1), I(2)], [I(3), big + I(4)]]).eigenvals()


# (id, call, exception, code or None, words the text holds, words it does not)
REFUSALS = [
    ("limit at a pole of odd order", lambda: qv.limit(1 / X, X, I(0)), qv.LimitError, "E-LIMIT-003",
     ['dir="+"', 'dir="-"', "−∞"], ["Plus or Minus", "direction"]),
    ("limit whose sides differ", lambda: qv.limit(qv.sqrt(X**2) / X, X, I(0)), qv.LimitError, "E-LIMIT-003",
     ["sides differ", 'dir="+"'], ["Plus or Minus"]),
    ("limit of log at 0", lambda: qv.limit(qv.log(X), X, I(0)), qv.LimitError, "E-LIMIT-003",
     ["below 0", "from above", 'dir="+"'], ["Plus or Minus", "pole", 'dir="-"']),
    ("integral of exp(sqrt(x))", lambda: qv.integrate(qv.exp(qv.sqrt(X)), X), qv.IntegrationError, "E-INT-001",
     ["η′", "radical", "rational coefficients"], ["transcendental"]),
    ("integral of x*exp(-a*x^2)", lambda: qv.integrate(X * qv.exp(-A * X**2), X), qv.IntegrationError,
     "E-INT-001", ["symbolic parameter"], ["transcendental"]),
    ("integral of log(x)^5000", lambda: qv.integrate(qv.log(X) ** 5000, X), qv.IntegrationError, "E-INT-001",
     ["degree 5000", "cap of 4095", "size cap"], ["could not decompose"]),
    ("integral of sqrt(x^2 + a^2)", lambda: qv.integrate(qv.sqrt(X**2 + A**2), X), qv.IntegrationError,
     "E-INT-001", ["(x^2 + a^2)", "rational coefficients", "symbolic parameter"], ["extraction failed"]),
    ("integral of two square roots", lambda: qv.integrate(qv.sqrt(X) + qv.sqrt(X + I(1)), X),
     qv.IntegrationError, "E-INT-001", ["exactly one sqrt(P(x))"], ["v1.", "v2."]),
    ("sum of 2^k", lambda: qv.sum_definite(I(2) ** K, K, I(0), N), qv.SumError, "E-SUM-001",
     ["exponent depends on k", "gamma(a*k + b)"], ["non-integer exponent", "not hypergeometric"]),
    ("sum of (1/2)^k", lambda: qv.sum_definite(P.rational(1, 2) ** K, K, I(0), N), qv.SumError, "E-SUM-001",
     ["exponent depends on k"], ["non-integer exponent"]),
    ("sum of 1/k between numbers", lambda: qv.sum_definite(1 / K, K, I(1), I(5)), qv.SumError, "E-SUM-002",
     ["bounds are integers", "add them directly", "pool.add"], ["verify_wz_pair", "indefinite"]),
    ("recurrence with complex roots",
     lambda: qv.rsolve(P.func("a", [N + 2]) + P.func("a", [N]), N, "a"), qv.RsolveError, "E-RSOLVE-004",
     ["characteristic roots are complex", "rational"], ["pool.func", "shifts"]),
    ("eigenvalues of an irreducible cubic",
     lambda: qv.Matrix([[I(0), I(0), I(2)], [I(1), I(0), I(0)], [I(0), I(1), I(0)]]).eigenvals(),
     qv.EigenError, "E-EIGEN-004", ["characteristic_polynomial_lambda_minus_m", "real_roots"],
     ["CAS", "extension"]),
    ("eigenvalues of huge entries", eigenvalues_of_huge_entries, qv.EigenError, "E-EIGEN-002",
     ["characteristic polynomial", "above the cap of 1073741824 bits", "size cap"], ["det(λI"]),
    ("UniPoly of two symbols", lambda: qv.UniPoly.from_symbolic(X**2 - Y**2, X), qv.ConversionError,
     "E-POLY-001", ["'y'", "MultiPoly.from_symbolic"], ["poly_normal", "`vars` argument"]),
    ("real roots past the shift cap", lambda: qv.real_roots(X**100000 - 2 * X + 1, X), qv.RealRootError,
     "E-ROOT-003", ["Taylor shift", "30,000"], ["too close together"]),
    ("primality past its cap", lambda: qv.nt_isprime(2**65537 - 1), qv.NumberTheoryError, "E-NT-002",
     ["65536 bits", "1536 bits"], ["parity", "positivity"]),
    ("next proved prime past the proof cap", lambda: qv.nt_nextprime(2**1600), qv.NumberTheoryError, "E-NT-002",
     ["proved=False", "1536 bits"], ["parity", "positivity"]),
    ("compiled function of infinity", lambda: qv.compile_expr(P.pos_infinity(), [X, Y]), RuntimeError, None,
     ["∞", "substitute a number"], ["the symbol ∞", "not among the inputs"]),
    ("StableHLO of infinity", lambda: qv.to_stablehlo(X * P.pos_infinity(), [X]), ValueError, None,
     ["∞", "substitute a number"], ["the symbol '∞'"]),
    ("determinant of a row", lambda: qv.Matrix([[I(1), I(2)]]).det(), qv.MatrixError, "E-MAT-002",
     ["square", "rank()", "M.transpose() @ M"], ["pseudo-inverse"]),
    ("inverse of a row", lambda: qv.Matrix([[I(1), I(2)]]).inverse(), qv.MatrixError, "E-MAT-002",
     ["nullspace()"], ["pseudo-inverse"]),
    ("piecewise with the tuple swapped", piecewise_with_the_tuple_swapped, ValueError, None,
     ["argument 'branches'", "branch 0", "not a predicate", "(condition, value)", "pool.lt"], ["undecided"]),
    ("an int raised to an Expr", lambda: 2**X, TypeError, None, ["pool.integer(2) ** x"], []),
    ("a float raised to an Expr", lambda: 2.0**X, TypeError, None, ["pool.float(2.0) ** x"], []),
    # Fraction's own pow hands the exponent a float.
    ("a Fraction raised to an Expr", lambda: Fraction(1, 2) ** (X + 1), TypeError, None,
     ["pool.float(0.5) ** (x + 1)", "pool.rational(p, q) ** (x + 1)"], []),
]


@pytest.mark.parametrize("call, exception, code, holds, lacks", [r[1:] for r in REFUSALS],
                         ids=[r[0] for r in REFUSALS])
def test_a_refusal_names_its_cause_and_the_way_on(call, exception, code, holds, lacks):
    with pytest.raises(exception) as info:
        call()
    text = str(info.value)
    assert getattr(info.value, "code", None) == code
    assert [w for w in holds if w not in text] == [], text
    assert [w for w in lacks if w in text] == [], text


def test_a_traceback_names_the_documented_class():
    with pytest.raises(qv.LimitError) as info:
        qv.limit(1 / X, X, I(0))
    last = traceback.format_exception_only(type(info.value), info.value)[-1]
    assert last.startswith("quorvane.LimitError: two-sided limit")
    assert repr(info.value).startswith("LimitError('two-sided limit")


def test_a_power_of_something_else_keeps_the_interpreters_text():
    for base in ("2", None, [2]):
        with pytest.raises(TypeError) as info:
            base**X
        assert "unsupported operand type(s) for ** or pow()" in str(info.value)
        assert "pool." not in str(info.value)


def test_a_copy_of_an_expression_is_the_expression():
    e = qv.sin(X) + 1
    assert copy.copy(e) is e and copy.deepcopy(e) is e
    nested = copy.deepcopy({"f": [e, (e, X)]})
    assert nested["f"][0] is e and nested["f"][1][0] is e and nested["f"][1][1] is X


def test_log_exp_is_a_division_by_zero_only_for_a_real_symbol():
    # log(exp(x)) - x is 0 for a real x, which the zero test proves; for a
    # complex x it is 2*pi*i times an integer the test cannot decide, so the
    # integrand is refused as not integrated, not as a division by zero.
    real, complex_ = P.symbol("t"), P.symbol("t", domain="complex")
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(1 / (qv.log(qv.exp(real)) - real), real)
    assert info.value.code == "E-INT-002"
    with pytest.raises(qv.IntegrationError) as info:
        qv.integrate(1 / (qv.log(qv.exp(complex_)) - complex_), complex_)
    assert info.value.code == "E-INT-001"
