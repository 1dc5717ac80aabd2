"""What a user reads when a call is refused: the message and remediation name
the cause and a way on in the module's own terms (its functions, its
arguments, its caps), never a C++ identifier, a version number or a false
cause. One table: the call, the exception and code it raises, words the text
must hold and words it must not."""
import copy
import os
import struct
import tempfile
import sys
import traceback
import warnings
from fractions import Fraction

import pytest

import quorvane as qv

# compile_expr says it interprets.
pytestmark = pytest.mark.filterwarnings("ignore:JIT compilation:RuntimeWarning")

P = qv.ExprPool()
X, Y, A, K, N = (P.symbol(s) for s in ("x", "y", "a", "k", "n"))
I = P.integer


def piecewise_with_the_tuple_swapped():
    return qv.piecewise([(I(1), P.lt(X, I(0)))], I(0))


FILES = tempfile.TemporaryDirectory()


def file_holding(data):
    handle, path = tempfile.mkstemp(suffix=".qvpool", dir=FILES.name)
    with os.fdopen(handle, "wb") as f:
        f.write(data)
    return path


def companion_of(entry):
    """The companion matrix of lam^3 - entry: irreducible for entry 2 or 1/2."""
    return qv.Matrix([[I(0), I(0), entry], [I(1), I(0), I(0)], [I(0), I(1), I(0)]])


def eigenvalues_of_huge_entries():
    big = I(2) ** (55 * 10**7)
    return qv.Matrix([[big + I(1), I(2)], [I(3), big + I(4)]]).eigenvals()


# (id, call, exception, code or None, words the text holds, words it does not)
REFUSALS = [
    ("limit at a pole of odd order", lambda: qv.limit(1 / X, X, I(0)), qv.LimitError, "E-LIMIT-003",
     ['dir="+"', 'dir="-"', "−∞"], ["Plus or Minus", "direction"]),
    ("limit at a pole whose coefficient may be 0", lambda: qv.limit(A / X, X, I(0)), qv.LimitError,
     "E-LIMIT-003", ["unless its leading coefficient, a, is 0", 'domain="Positive"'],
     ["+∞ from one side", 'pass dir="+" for the limit from above']),
    ("limit at a pole with a non-real coefficient", lambda: qv.limit(qv.sqrt(I(-1)) / X, X, I(0)), qv.LimitError,
     "E-LIMIT-003", ["sides differ", "may not be real"], ["+∞", 'pass dir="+" for the limit from above']),
    ("limit past a size cap", lambda: qv.limit(X, X, Y ** (10**9)), qv.LimitError, "E-LIMIT-006",
     ["degree above 2^20", "10,000 coefficients", "docs/limits.md in the source tree"], ["README"]),
    ("limit of an expression without a value", lambda: qv.limit(qv.log(I(0)) + X, X, I(1)), qv.LimitError,
     "E-LIMIT-005", ["(x + log(0)) has no value", "log(0) or 1/0"], ["could not be computed", "oscillation"]),
    ("limit over a base proven zero", lambda: qv.limit(X / (X - X), X, I(1)), qv.LimitError, "E-LIMIT-005",
     ["has no value: (x + (x * -1)) is zero"], ["could not be computed"]),
    ("limit whose sides differ", lambda: qv.limit(qv.sqrt(X**2) / X, X, I(0)), qv.LimitError, "E-LIMIT-003",
     ["sides differ", 'dir="+"'], ["Plus or Minus"]),
    ("limit of log at 0", lambda: qv.limit(qv.log(X), X, I(0)), qv.LimitError, "E-LIMIT-003",
     ["below 0", "from above", 'dir="+"'], ["Plus or Minus", "pole", 'dir="-"']),
    ("integral of exp(x^2)", lambda: qv.integrate(qv.exp(X**2), X), qv.IntegrationError, "E-INT-004",
     ["no antiderivative in elementary functions", "no erf", "numerically"], ["elliptic-integral library"]),
    ("integral of exp(sqrt(x))", lambda: qv.integrate(qv.exp(qv.sqrt(X)), X), qv.IntegrationError, "E-INT-001",
     ["η′", "radical", "rational coefficients"], ["transcendental"]),
    ("integral of x*exp(-a*x^2)", lambda: qv.integrate(X * qv.exp(-A * X**2), X), qv.IntegrationError,
     "E-INT-001", ["symbolic parameter"], ["transcendental"]),
    ("integral of log(x)^5000", lambda: qv.integrate(qv.log(X) ** 5000, X), qv.IntegrationError, "E-INT-001",
     ["degree 5000", "cap of 4095", "size cap"], ["could not decompose"]),
    ("integral of sqrt(x^2 + a^2)", lambda: qv.integrate(qv.sqrt(X**2 + A**2), X), qv.IntegrationError,
     "E-INT-001", ["(x^2 + a^2)", "rational coefficients", "symbolic parameter"], ["extraction failed"]),
    ("integral of two square roots", lambda: qv.integrate(qv.sqrt(X) / (1 + qv.sqrt(X + I(1))), X),
     qv.IntegrationError, "E-INT-001", ["exactly one sqrt(P(x))"], ["v1.", "v2."]),
    ("sum of 2^k", lambda: qv.sum_definite(I(2) ** K, K, I(0), N), qv.SumError, "E-SUM-001",
     ["exponent depends on k", "gamma(a*k + b)", "sum_indefinite and sum_definite take", "factors free of k",
      "(2^k) is not taken"], ["non-integer exponent", "not hypergeometric", "verify_wz_pair", "Zeilberger"]),
    ("sum beside a constant power", lambda: qv.sum_definite(I(2) ** P.rational(1, 2) * K ** P.rational(1, 2), K, I(0), N),
     qv.SumError, "E-SUM-001", ["non-integer exponent in k^(1/2)"], ["2^(1/2)", "take it out"]),
    ("sum of (1/2)^k", lambda: qv.sum_definite(P.rational(1, 2) ** K, K, I(0), N), qv.SumError, "E-SUM-001",
     ["exponent depends on k"], ["non-integer exponent"]),
    ("sum of 1/k between numbers", lambda: qv.sum_definite(1 / K, K, I(1), I(5)), qv.SumError, "E-SUM-002",
     ["bounds are integers", "pool.add", "keeps powers such as 2^-1", "interval_eval(s, {})"],
     ["verify_wz_pair", "indefinite"]),
    ("sum over a pole", lambda: qv.sum_definite(1 / (K - 3), K, I(1), I(5)), qv.SumError, "E-SUM-003",
     ["pole at k = 3", "range that holds no pole", "split the range"], ["Gosper-summable", "pool.add"]),
    ("sum of 2^k between numbers", lambda: qv.sum_definite(I(2) ** K, K, I(0), I(5)), qv.SumError, "E-SUM-001",
     ["exponent depends on k", "bounds are integers", "pool.add"], ["verify_wz_pair", "indefinite"]),
    ("recurrence with a coefficient in n", lambda: qv.rsolve(P.func("f", [N + 1]) - N * P.func("f", [N]), N, "f"),
     qv.RsolveError, "E-RSOLVE-002",
     ["coefficient that depends on n", "constant-coefficient", "product_definite(c(k), k, n0, n - 1)"],
     ["nonlinear", "pool.func"]),
    ("recurrence with a symbolic coefficient", lambda: qv.rsolve(P.func("f", [N + 1]) - A * P.func("f", [N]), N, "f"),
     qv.RsolveError, "E-RSOLVE-002", ["(a in ", "no exact number"], ["nonlinear", "depends on n"]),
    ("recurrence with complex roots",
     lambda: qv.rsolve(P.func("a", [N + 2]) + P.func("a", [N]), N, "a"), qv.RsolveError, "E-RSOLVE-004",
     ["characteristic roots are complex", "rational"], ["pool.func", "shifts"]),
    ("eigenvalues of an irreducible cubic", lambda: companion_of(I(2)).eigenvals(),
     qv.EigenError, "E-EIGEN-004", ["for a matrix of rational entries", "characteristic_polynomial_lambda_minus_m",
                                    "subs(p, {lam: t})", "real_roots"], ["CAS", "extension"]),
    ("Jordan form of an irreducible cubic", lambda: companion_of(P.rational(1, 2)).jordan_form(),
     qv.LinearAlgebraError, "E-LINALG-006",
     ["rational entries", "rational_canonical_form()", "characteristic_polynomial_lambda_minus_m", "real_roots"],
     ["degree > 2"]),
    ("exponential of an irreducible cubic", lambda: companion_of(I(2)).matrix_exp(), qv.LinearAlgebraError,
     "E-LINALG-006", ["real_roots(p, lam)"], ["degree > 2"]),
    ("eigenvalues of a Float matrix", lambda: companion_of(P.float(0.5)).eigenvals(), qv.EigenError, "E-EIGEN-002",
     ["an entry is a Float", "pool.rational(1, 2) for 0.5", "floating-point"], ["rationals/constants", "or float"]),
    ("Jordan form of a Float matrix", lambda: companion_of(P.float(2.0)).jordan_form(), qv.LinearAlgebraError,
     "E-LINALG-004", ["an entry is a Float", "pool.rational"], ["simplify to rationals", "or float"]),
    ("eigenvalues of huge entries", eigenvalues_of_huge_entries, qv.EigenError, "E-EIGEN-002",
     ["characteristic polynomial", "above the cap of 1073741824 bits", "size cap"], ["det(λI"]),
    ("UniPoly of 1/x", lambda: qv.UniPoly.from_symbolic(1 / X, X), qv.ConversionError, "E-POLY-003",
     ["RationalFunction.from_symbolic(numer, denom, vars)"], ["::"]),
    ("MultiPoly of a symbol not among vars", lambda: qv.MultiPoly.from_symbolic(X * Y + A, [X, Y]),
     qv.ConversionError, "E-POLY-001", ["'a'", "vars argument of MultiPoly.from_symbolic(expr, vars)"],
     ["poly_normal"]),
    ("RationalFunction of a symbol not among vars", lambda: qv.RationalFunction.from_symbolic(X, Y + A, [X, Y]),
     qv.ConversionError, "E-POLY-001", ["'a'", "RationalFunction.from_symbolic(numer, denom, vars)"],
     ["poly_normal"]),
    ("poly_normal of a symbol not among vars", lambda: qv.poly_normal(X * Y + A, [X, Y]), qv.ConversionError,
     "E-POLY-001", ["`vars` argument to poly_normal"], ["from_symbolic"]),
    ("a pool from a file that is none", lambda: P.load_from(file_holding(b"not a pool file at all")), qv.IoError,
     "E-IO-002", ["not a quorvane pool file", "pool.save_to(path)"], ["an quorvane", "::", "checkpoint"]),
    ("a pool file of another version", lambda: P.load_from(file_holding(b"QRVP" + struct.pack("<IIQ", 99, 0, 0))),
     qv.IoError, "E-IO-003", ["version 99", "reads versions 1 to", "pool.save_to(path)"], ["migrate", "CLI"]),
    ("the value of an expression holding infinity", lambda: qv.eval_expr(X + P.pos_infinity(), {X: 1.0}),
     ValueError, None, ["holds ∞, which has no value", "substitute a number"], ["unbound variable"]),
    ("an int where an Expr is expected", lambda: qv.Matrix([[1, 2]]), TypeError, None,
     ["'int' object cannot be converted to 'Expr'", "pool.integer(1)"], []),
    ("a float where an Expr is expected", lambda: qv.sin(2.5), TypeError, None, ["pool.float(2.5)"], []),
    ("a huge int where an Expr is expected", lambda: qv.sin(10**40), TypeError, None, ["pool.integer(n)"], []),
    ("UniPoly of two symbols", lambda: qv.UniPoly.from_symbolic(X**2 - Y**2, X), qv.ConversionError,
     "E-POLY-001", ["'y'", "MultiPoly.from_symbolic"], ["poly_normal", "`vars` argument"]),
    ("real roots of a Float polynomial", lambda: qv.real_roots(X**2 - P.float(0.5), X), qv.RealRootError,
     "E-ROOT-001", ["integer or rational coefficients", "no Floats"], ["with integer coefficients in"]),
    ("real roots past the shift cap", lambda: qv.real_roots(X**100000 - 2 * X + 1, X), qv.RealRootError,
     "E-ROOT-003", ["Taylor shift", "30,000"], ["too close together"]),
    ("primality past its cap", lambda: qv.nt_isprime(2**65537 - 1), qv.NumberTheoryError, "E-NT-002",
     ["65536 bits", "1536 bits"], ["parity", "positivity"]),
    ("next proved prime past the proof cap", lambda: qv.nt_nextprime(2**1600), qv.NumberTheoryError, "E-NT-002",
     ["proved=False", "1536 bits"], ["parity", "positivity"]),
    ("compiled function of infinity", lambda: qv.compile_expr(P.pos_infinity(), [X, Y]), RuntimeError, None,
     ["∞", "substitute a number"], ["the symbol ∞", "not among the inputs"]),
    ("C of infinity", lambda: qv.emit_c(P.pos_infinity() * X, X), ValueError, None,
     ["∞", "substitute a number"], ["free symbol"]),
    ("Horner form of infinity", lambda: qv.horner(X**2 + P.pos_infinity(), X), ValueError, None,
     ["∞", "substitute a number"], ["free symbol"]),
    ("UniPoly of infinity", lambda: qv.UniPoly.from_symbolic(X + P.pos_infinity(), X), qv.ConversionError,
     "E-POLY-001", ["∞", "point of a limit"], ["free symbol", "MultiPoly.from_symbolic"]),
    ("StableHLO of infinity", lambda: qv.to_stablehlo(X * P.pos_infinity(), [X]), ValueError, None,
     ["∞", "substitute a number"], ["the symbol '∞'"]),
    ("determinant of a row", lambda: qv.Matrix([[I(1), I(2)]]).det(), qv.MatrixError, "E-MAT-002",
     ["square", "rank()", "M.transpose() @ M"], ["pseudo-inverse"]),
    ("inverse of a row", lambda: qv.Matrix([[I(1), I(2)]]).inverse(), qv.MatrixError, "E-MAT-002",
     ["nullspace()"], ["pseudo-inverse"]),
    ("piecewise with the tuple swapped", piecewise_with_the_tuple_swapped, ValueError, None,
     ["argument 'branches'", "branch 0", "not a predicate", "(condition, value)", "pool.lt"], ["undecided"]),
    ("piecewise with the tuple swapped around a symbol", lambda: qv.piecewise([(X, P.gt(X, I(0)))], -X), ValueError,
     None, ["argument 'branches'", "branch 0", "predicate (x > 0) as its value", "the symbol x as its condition",
            "(condition, value)"], ["undecided"]),
    ("the tuple swapped in a later branch", lambda: qv.piecewise([(P.lt(X, I(0)), Y), (A, qv.Not(P.lt(A, X)))], -X),
     ValueError, None, ["branch 1", "the symbol a as its condition"], ["branch 0"]),
    ("a condition And of a value", lambda: qv.piecewise([(qv.And(X + 1, P.symbol("c")), X)], Y), ValueError, None,
     ["branch 0", "holds (x + 1), which is not a predicate", "And, Or, Not, Forall or Exists of conditions"],
     ["undecided"]),
    ("a condition Not of a value", lambda: qv.piecewise([(P.lt(X, I(0)), X), (qv.Not(X**2), Y)], X), ValueError,
     None, ["branch 1", "holds x^2"], ["branch 0"]),
    ("a quantifier over a value", lambda: qv.piecewise([(qv.Forall(Y, Y + 1), X)], Y), ValueError, None,
     ["holds (y + 1), which is not a predicate"], []),
    ("a Python bool as a condition", lambda: qv.piecewise([(True, X)], Y), TypeError, None,
     ["argument 'branches': 'bool' object cannot be converted to 'Expr'; ", "pool.pred_true()",
      "pool.pred_false()"], []),
    ("an int raised to an Expr", lambda: 2**X, TypeError, None, ["pool.integer(2) ** x"], []),
    ("an int raised to an Expr modulo 5", lambda: pow(2, X, 5), TypeError, None, ["modulus is not supported"],
     ["pool.integer(2) ** x"]),
    ("nan raised to an Expr", lambda: float("nan") ** X, TypeError, None, ['pool.float(float("nan")) ** x'],
     ["pool.float(nan)"]),
    ("-inf raised to an Expr", lambda: float("-inf") ** X, TypeError, None, ['pool.float(float("-inf")) ** x'],
     ["pool.float(-inf)"]),
    ("a float raised to an Expr", lambda: 2.0**X, TypeError, None, ["pool.float(2.0) ** x"], []),
    # Fraction's own pow hands the exponent a float on some Python versions
    # (the advice then names both ways) and the Fraction itself on others.
    ("a Fraction raised to an Expr", lambda: Fraction(1, 2) ** (X + 1), TypeError, None,
     ["pool.rational(", ") ** (x + 1)"], []),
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


def immutable_objects():
    return [qv.simplify(X + X), qv.UniPoly.from_symbolic(X**2 - 2, X), qv.MultiPoly.from_symbolic(X * Y - 1, [X, Y]),
            qv.real_roots(X**2 - 2, X)[0], qv.Matrix([[X, I(1)], [I(0), Y]]), qv.ArbBall(0.5, 1e-3)]


@pytest.mark.parametrize("value", immutable_objects(), ids=lambda v: type(v).__name__)
def test_a_copy_of_an_immutable_object_is_the_object(value):
    assert copy.copy(value) is value and copy.deepcopy(value) is value
    nested = copy.deepcopy({"v": [value, (value, X)]})
    assert nested["v"][0] is value and nested["v"][1][0] is value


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


def test_piecewise_takes_a_symbol_for_a_condition_given_later():
    c, d = P.symbol("c"), P.symbol("d")
    chosen = qv.piecewise([(c, P.lt(X, I(0)))], P.pred_false())
    # A predicate as a value is a truth value where the default may be one.
    qv.piecewise([(c, P.lt(X, I(0))), (d, c)], d)
    for condition in (c, qv.And(c, qv.Not(d)), qv.Exists(Y, P.lt(Y, c)), P.pred_true(), chosen):
        qv.piecewise([(condition, X)], Y)
    with pytest.raises(ValueError, match=r"holds \(x \+ 1\), which"):
        qv.piecewise([(qv.piecewise([(P.lt(Y, I(0)), P.lt(X, I(0)))], X + 1), X)], Y)
    pw = qv.piecewise([(c, X), (qv.Or(d, P.lt(X, I(0))), -X)], Y)
    assert qv.subs(pw, {c: P.pred_true()}) == X
    assert qv.subs(pw, {c: P.pred_false(), d: P.pred_true()}) == -X
    assert qv.subs(pw, {c: P.pred_false(), d: P.pred_false(), X: I(1)}) == Y


def test_a_deep_chain_of_conditions_is_checked_without_recursion():
    chain = P.lt(X, I(0))
    for _ in range(100000):
        chain = qv.Not(chain)
    qv.piecewise([(chain, X)], Y)
    with pytest.raises(ValueError, match=r"holds \(x \+ 1\), which"):
        qv.piecewise([(qv.And(chain, qv.Not(X + 1)), X)], Y)


def test_the_advice_runs_as_written():
    # E-EIGEN-004 and E-LINALG-006 for a matrix with a fraction entry.
    m = companion_of(P.rational(1, 2))
    p, lam = m.characteristic_polynomial_lambda_minus_m()
    t = P.symbol("t")
    p = qv.subs(p, {lam: t})
    lam = t
    assert "t^3" in str(p) and "lambda" not in str(p)
    (root,) = qv.real_roots(p, lam)
    ball = qv.refine_root(p, root, lam)
    assert ball.lo <= 0.5 ** (1 / 3) <= ball.hi
    q, c = m.rational_canonical_form()
    assert (m @ q - q @ c).simplify().to_list() == [[I(0)] * 3] * 3
    # E-SUM-002 between integers: the sum is exact, its value enclosed.
    term, lo, hi = 1 / K, 1, 5
    s = P.add([qv.subs(term, {K: P.integer(j)}) for j in range(lo, hi + 1)])
    b = qv.interval_eval(s, {})
    assert Fraction(b.lo) <= Fraction(137, 60) <= Fraction(b.hi) and b.rad < 1e-30
    # E-RSOLVE-002 of f(n + 1) = n*f(n): f(n) = f(1)*product of k for k from 1 to n - 1.
    f = qv.product_definite(K, K, I(1), N - 1).value
    assert [qv.interval_eval(qv.subs(f, {N: I(j)}), {}).contains(v) for j, v in ((1, 1), (5, 24))] == [True, True]


def test_the_interpreter_warning_names_the_calling_line_once():
    # Python's default filter shows a warning once per calling line; calls of
    # the compiled function do not warn.
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("default")
        for _ in range(3):
            f, first = qv.compile_expr(X + 1, [X]), sys._getframe().f_lineno
        g, second = qv.compile_expr(X + 2, [X]), sys._getframe().f_lineno
        assert (f([1.0]), g([1.0])) == (2.0, 3.0)
    assert [(w.category, w.filename, w.lineno) for w in seen] == \
        [(RuntimeWarning, __file__, first), (RuntimeWarning, __file__, second)]
    assert "do not warn" in qv.compile_expr.__doc__ and "every call" not in qv.compile_expr.__doc__


def test_nt_isprime_says_where_its_answer_is_proved():
    # 2^2203 - 1 is prime; past 1536 bits the answer rests on BPSW alone.
    assert qv.nt_isprime(2**2203 - 1) and not qv.nt_isprime(2**2203 + 1)
    doc = qv.nt_isprime.__doc__
    assert "1536 bits" in doc and "BPSW probable prime" in doc and "minutes" not in doc
