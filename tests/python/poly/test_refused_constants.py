"""A constant that a reading of polynomials refuses (sqrt(2), exp(1), 2^(1/2))
is named as a coefficient the reading does not hold, by every reporter of the
reading: never as a function of the variables, never with the advice that
transcendental functions are not supported. A refused node that holds a
symbol (sin(x), sin(a), x^(1/2)) keeps the reading's own text."""
import pytest

import quorvane as qv

INTEGER = "integer"
RATIONAL = "rational"

REMEDIATION = {
    INTEGER: "write the constant as the integer it is, where it is one (2 for sqrt(4)), or put a new symbol s in "
             "its place and list it among the variables",
    RATIONAL: "write the constant as the rational number it is, where it is one (2 for sqrt(4)), or put a new "
              "symbol s in its place and list it among the variables, with an equation that defines s where there "
              "is one (s^2 - 2 for sqrt(2))",
}


def constant_text(ring, constant):
    number = "an integer" if ring == INTEGER else "a rational number"
    return (f"polynomials are read here with {ring} coefficients, and the constant {constant} "
            f"is not read as {number}")


# The constants, each with whether it is written as a power (its code is the
# reading's code for an exponent that is no integer) or as a call.
CONSTANTS = {
    "sqrt(2)": (lambda p: qv.sqrt(p.integer(2)), False),
    "2^(1/2)": (lambda p: p.integer(2) ** p.rational(1, 2), True),
    "exp(1)": (lambda p: qv.exp(p.integer(1)), False),
    "log(3)": (lambda p: qv.log(p.integer(3)), False),
    "sin(1.5000000000000000)": (lambda p: qv.sin(p.float(1.5)), False),
    # Its value is rational, but no reading computes it.
    "sqrt(4)": (lambda p: qv.sqrt(p.integer(4)), False),
}


def eigenvalues(p, x, y, c):
    return qv.Matrix([[c, p.integer(1)], [p.integer(1), p.integer(0)]]).eigenvals()


def conversion_code(is_power):
    return "E-POLY-005" if is_power else "E-POLY-006"


# (reporter, call(pool, x, y, c), exception, code (None: none; a function of
# whether c is a power: the wrapped conversion's), prefix, ring, remediation:
# True for the constant's own, else None to leave the reporter's unchecked).
REPORTERS = [
    ("solve", lambda p, x, y, c: qv.solve([x**2 - c * x], [x]),
     qv.SolverError, "E-SOLVE-001", "not a polynomial: ", RATIONAL, True),
    ("solve homotopy", lambda p, x, y, c: qv.solve([x**2 - c * x], [x], method="homotopy"),
     qv.SolverError, "E-SOLVE-001", "not a polynomial: ", RATIONAL, True),
    ("solve_numerical", lambda p, x, y, c: qv.solve_numerical([x**2 - c * x], [x]),
     qv.SolverError, "E-SOLVE-001", "not a polynomial: ", RATIONAL, True),
    ("triangularize", lambda p, x, y, c: qv.triangularize([x**2 - c * x], [x]),
     qv.SolverError, "E-SOLVE-001", "not a polynomial: ", RATIONAL, True),
    ("GroebnerBasis.compute", lambda p, x, y, c: qv.GroebnerBasis.compute([x**2 - c * y, y - 1], [x, y]),
     ValueError, None, "not a polynomial: ", RATIONAL, None),
    ("radical", lambda p, x, y, c: qv.radical([x**2 - c * x], [x]),
     ValueError, None, "not a polynomial: ", RATIONAL, None),
    ("diophantine", lambda p, x, y, c: qv.diophantine(x**2 - c * y, [x, y]),
     qv.DiophantineError, "E-DIOPH-001", "diophantine: not a polynomial: ", RATIONAL, None),
    ("UniPoly.from_symbolic", lambda p, x, y, c: qv.UniPoly.from_symbolic(x**2 - c * x, x),
     qv.ConversionError, conversion_code, "", INTEGER, True),
    ("MultiPoly.from_symbolic, one variable", lambda p, x, y, c: qv.MultiPoly.from_symbolic(x**2 - c * x, [x]),
     qv.ConversionError, conversion_code, "", INTEGER, True),
    ("MultiPoly.from_symbolic", lambda p, x, y, c: qv.MultiPoly.from_symbolic(x**2 - c * y, [x, y]),
     qv.ConversionError, conversion_code, "", INTEGER, True),
    ("poly_normal", lambda p, x, y, c: qv.poly_normal(x**2 - c * x, [x]),
     qv.ConversionError, conversion_code, "", INTEGER, True),
    ("RationalFunction.from_symbolic", lambda p, x, y, c: qv.RationalFunction.from_symbolic(x - c, x + 1, [x]),
     qv.ConversionError, conversion_code, "", INTEGER, True),
    ("decide", lambda p, x, y, c: qv.decide(p.exists(x, p.gt(x**2 - c * x, p.integer(0)))),
     qv.CadError, conversion_code, "", INTEGER, True),
    ("real_roots", lambda p, x, y, c: qv.real_roots(x**2 - c * x, x),
     qv.RealRootError, "E-ROOT-001", "not a polynomial: ", RATIONAL, None),
    ("resultant", lambda p, x, y, c: qv.resultant(x**2 - c * x, x + 1, x),
     qv.ResultantError, "E-RES-001", "not a polynomial: ", INTEGER, None),
    ("subresultant_prs", lambda p, x, y, c: qv.subresultant_prs(x**2 - c * x, x + 1, x),
     qv.ResultantError, "E-RES-001", "not a polynomial: ", INTEGER, None),
    ("cad_project", lambda p, x, y, c: qv.cad_project([x**2 - c * x * y], x),
     qv.CadError, "E-RES-001", "not a polynomial: ", INTEGER, None),
    ("horner", lambda p, x, y, c: qv.horner(x**2 - c * x, x),
     ValueError, None, "", INTEGER, None),
    ("emit_c", lambda p, x, y, c: qv.emit_c(x**2 - c * x, x, "f", "x"),
     ValueError, None, "", INTEGER, None),
    ("rsolve", lambda p, x, y, c: qv.rsolve(p.func("f", [x + 1]) - p.func("f", [x]) - c * x, x, "f"),
     qv.RsolveError, "E-RSOLVE-003", "rsolve: non-polynomial rhs: ", RATIONAL, None),
    ("eigenvals", eigenvalues,
     qv.EigenError, "E-EIGEN-002", "characteristic polynomial: ", RATIONAL, None),
]


# Reporters that write a number first (sqrt(4) as 2) and so answer for it.
READ_AS_WRITTEN_NUMBERS = {"rsolve", "eigenvals"}


def raised(kind, call):
    with pytest.raises(kind) as info:
        call()
    return info.value


@pytest.mark.parametrize("constant", list(CONSTANTS))
@pytest.mark.parametrize("reporter", REPORTERS, ids=[r[0] for r in REPORTERS])
def test_a_refused_constant_is_named_as_no_coefficient_of_the_ring(pool, reporter, constant):
    name, call, kind, code, prefix, ring, own_remediation = reporter
    build, is_power = CONSTANTS[constant]
    x, y = pool.symbol("x"), pool.symbol("y")
    if constant == "sqrt(4)" and name in READ_AS_WRITTEN_NUMBERS:
        call(pool, x, y, build(pool))
        return
    err = raised(kind, lambda: call(pool, x, y, build(pool)))
    assert type(err) is kind
    message = prefix + constant_text(ring, constant)
    if code is None:
        assert str(err) == message
        return
    assert err.code == (code(is_power) if callable(code) else code)
    assert str(err) == f"{message}\nRemediation: {err.remediation}"
    assert "transcendental" not in err.remediation
    if own_remediation:
        assert err.remediation == REMEDIATION[ring]


SOLVE_FUNCTION = ("ensure all equations are polynomial in the declared variables; transcendental functions are "
                  "not supported")
CONVERSION_FUNCTION = "not a polynomial; wrap in the function only after rational reduction"


# A refused node that depends on a symbol (a variable, or one not listed)
# keeps the reading's own text and advice.
@pytest.mark.parametrize(
    "build, reporter, text, remediation",
    [
        (lambda p, x: qv.sin(x), "solve", "not a polynomial: function 'sin' is not a polynomial", SOLVE_FUNCTION),
        (lambda p, x: qv.sin(p.symbol("a")), "solve", "not a polynomial: function 'sin' is not a polynomial",
         SOLVE_FUNCTION),
        (lambda p, x: x ** p.rational(1, 2), "solve", "not a polynomial: symbolic or non-integer exponent",
         SOLVE_FUNCTION),
        (lambda p, x: p.integer(2) ** x, "solve", "not a polynomial: symbolic or non-integer exponent",
         SOLVE_FUNCTION),
        (lambda p, x: qv.sin(x), "UniPoly", "function 'sin' cannot appear in a polynomial", CONVERSION_FUNCTION),
        (lambda p, x: qv.exp(x + 1), "MultiPoly", "function 'exp' cannot appear in a polynomial",
         CONVERSION_FUNCTION),
        (lambda p, x: x ** p.rational(1, 2), "UniPoly", "exponent is not a constant integer",
         "symbolic exponents are not supported; substitute concrete values first"),
    ],
)
def test_a_refused_function_of_a_symbol_keeps_its_text(pool, build, reporter, text, remediation):
    x = pool.symbol("x")
    e = x**2 - build(pool, x) * x
    if reporter == "solve":
        err = raised(qv.SolverError, lambda: qv.solve([e], [x]))
    elif reporter == "UniPoly":
        err = raised(qv.ConversionError, lambda: qv.UniPoly.from_symbolic(e, x))
    else:
        err = raised(qv.ConversionError, lambda: qv.MultiPoly.from_symbolic(e, [x]))
    assert str(err) == f"{text}\nRemediation: {remediation}"


def test_a_constant_listed_as_a_variable_is_one(pool):
    # With sqrt(2) a variable of the basis, exp(sqrt(2)) is a function of it.
    s2 = qv.sqrt(pool.integer(2))
    basis = qv.GroebnerBasis.compute([s2**2 - 2], [s2])
    assert basis.contains(s2**2 - 2)
    with pytest.raises(ValueError) as info:
        qv.GroebnerBasis.compute([s2**2 - 2, qv.exp(s2)], [s2])
    assert str(info.value) == "not a polynomial: function 'exp' is not a polynomial"


def test_the_advice_solves_the_system(pool, x):
    # x^2 - sqrt(2)·x with s = sqrt(2) a variable defined by s^2 - 2: the
    # solutions with s > 0 are x = 0 and x = sqrt(2).
    s = pool.symbol("s")
    solutions = qv.solve([x**2 - s * x, s**2 - 2], [x, s])
    values = sorted((round(float(qv.eval_expr(v[x], {})), 12), round(float(qv.eval_expr(v[s], {})), 12))
                    for v in solutions)
    r = round(2**0.5, 12)
    assert values == sorted([(0.0, r), (r, r), (0.0, -r), (-r, -r)])


def test_a_constant_of_a_huge_integer_is_named_by_its_leading_digits(pool, x):
    # sqrt(2^(4·10^7) + 1): the text names its first digits, read from the top
    # bits, and the cap ends it; the twelve million digits are never written.
    c = qv.sqrt(pool.integer((1 << 40_000_000) + 1))
    for call in (lambda: qv.solve([x**2 - c * x], [x]), lambda: qv.UniPoly.from_symbolic(x - c, x)):
        err = raised((qv.SolverError, qv.ConversionError), call)
        assert "the constant sqrt(67074778596703200828" in str(err)
        assert len(str(err)) < 1000
