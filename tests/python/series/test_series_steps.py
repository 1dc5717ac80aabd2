"""series of step functions (floor, ceil, round, sign; abs at a zero) at a
step of their argument: a call that jumps there has no value at the point to
expand from, so each side is read by the argument's sign there, and a step of
a step by the values the inner one takes on each side. Every answer is
checked against mpmath values beside the point on both sides; where the sides
differ the expansion is refused naming the jump and the step's values on each
side, and where whether they agree is not decided, saying so."""
import mpmath
import pytest

import quorvane as qv

sympy = pytest.importorskip("sympy")

P = qv.ExprPool()
X = P.symbol("x")
T = P.symbol("t", "positive")


def mround(v):
    return mpmath.sign(v) * mpmath.floor(abs(v) + mpmath.mpf(1) / 2)


QV = {"x": X, "floor": qv.floor, "ceil": qv.ceil, "round": qv.round, "sign": qv.sign, "abs": qv.abs,
      "cos": qv.cos, "exp": qv.exp, "R": P.rational, "I": P.integer, "min": qv.min, "max": qv.max,
      "sqrt": qv.sqrt, "sin": qv.sin, "atan": qv.atan, "log": qv.log, "gamma": qv.gamma,
      "pi": qv.acos(P.integer(-1))}
MP = {"floor": mpmath.floor, "ceil": mpmath.ceil, "round": mround, "sign": mpmath.sign, "abs": abs,
      "cos": mpmath.cos, "exp": mpmath.exp, "R": lambda a, b: mpmath.mpf(a) / b, "I": mpmath.mpf, "min": min,
      "max": max, "sqrt": mpmath.sqrt, "sin": mpmath.sin, "atan": mpmath.atan, "log": mpmath.log,
      "gamma": mpmath.gamma, "pi": mpmath.pi}
SYMPY = {"floor": sympy.floor, "ceil": sympy.ceiling, "sign": sympy.sign, "abs": sympy.Abs, "atan2": sympy.atan2,
         "x": sympy.Symbol("x")}


def body(series):
    """The expansion less its remainder, as a SymPy expression in x."""
    kind, terms = series.expr.node()
    assert kind == "add", str(series)
    return sympy.Add(*[sympy.sympify(str(t).replace("^", "**"), locals=SYMPY) for t in terms
                       if t.node()[0] != "big_o"])


# (expression, point, order, the expansion's body as SymPy text in x). Each was
# answered by the value at the point, or refused, before: ceil(-cos(x)) at 0
# was -1 + O(x) and round(ceil(-cos(x))) -1 + O(x^3), though ceil(-cos(x)) is
# 0 beside 0; sign(x^2) was 0 + O(x); floor(x^2), abs(x^2)*exp(x) and
# x^3*floor(x) were refused.
@pytest.mark.parametrize("text, point, order, body_text", [
    ("round(ceil(-cos(x)))", (0, 1), 3, "0"),
    ("ceil(-cos(x))", (0, 1), 1, "0"),
    ("sign(round(ceil(-cos(x))))", (0, 1), 2, "0"),
    ("floor(x**2)", (0, 1), 3, "0"),
    ("sign(x**2)", (0, 1), 2, "1"),
    ("abs(x**2)*exp(x)", (0, 1), 4, "x**2 + x**3"),
    ("x**3*floor(x)", (0, 1), 2, "0"),
    # The inner step jumps; the outer one takes one value on both sides.
    ("sign(ceil(-2*x))", (-1, 2), 2, "1"),
    ("floor(floor(x)/10 + R(1, 2))", (0, 1), 3, "0"),
    # The argument is a step's value exactly: round(3/2) is read at 3/2.
    ("round(R(1, 2) + floor(1 - x))", (-1, 2), 2, "2"),
    ("floor(ceil(-cos(x)))", (0, 1), 2, "0"),
    # abs is continuous: its value stands at order 1 whatever the sides.
    ("abs(x)", (0, 1), 1, "0"),
    # An argument whose value is no rational but proven off the steps: the
    # call is the integer there, to every order, and a step of it is read at
    # it (round(e) is 3, so sign(round(exp(x)) - 3 + (x - 1)^2) is 1, where
    # it was sign(round(e) - 3) = 0; the others were refused past order 1).
    ("floor(cos(x))", (1, 1), 1, "0"),
    ("round(exp(x))", (1, 1), 1, "3"),
    ("round(exp(x))*x", (1, 1), 3, "3*x"),
    ("ceil(cos(x))", (1, 1), 2, "1"),
    ("sign(round(exp(x)) - 3 + (x - 1)**2)", (1, 1), 1, "1"),
    ("floor(-floor(R(1, 2) - ceil(-exp(-x)/2 - 1)))", (1, 2), 2, "-1"),
    # A product with a step's value 0 beside its step is 0 exactly, so the
    # round of it is read at the constant -1/2, not refused.
    ("round(3*ceil(-x - R(1, 2))*x - R(1, 2))", (0, 1), 2, "-1"),
    ("round(3*ceil(-x - R(1, 2))*x - R(1, 2))*(exp(x) - 1 - x)", (0, 1), 4, "-x**2/2 - x**3/6"),
    # min and max of a step beside its step are the value both sides share,
    # not min(-4, 0) on one side and min(-4, -1) on the other, which read as
    # different constants (refused; -4 + O(x) only at order 1 before that).
    ("min(I(-4), floor(2*x))", (0, 1), 1, "-4"),
    ("min(I(-4), floor(2*x))", (0, 1), 3, "-4"),
    ("max(I(5), ceil(x))", (0, 1), 2, "5"),
    ("min(I(-4), round(3*x))", (-1, 2), 2, "-4"),
    ("max(floor(-x), I(1)) + x", (-1, 1), 3, "1 + x"),
    ("max(sqrt(I(2)), ceil(x))", (0, 1), 2, "sqrt(2)"),
    ("min(floor(x), floor(-x))", (0, 1), 3, "-1"),
    ("floor(min(I(-4), ceil(x/2)))", (7, 1), 2, "-4"),
    ("sign(max(R(1, 3), floor(x)))", (0, 1), 2, "1"),
    # min(-4, x^2) is -4 near 0, so floor of it is -4 on both sides.
    ("floor(min(I(-4), x**2))", (0, 1), 1, "-4"),
    # A step of a step's values that are numbers between its breaks:
    # sign(e^-1) and sign(atan(2)) are 1 like the other side's, ceil(cos(1))
    # and ceil(cos(-1)) both 1 (refused: "cannot differentiate floor", then
    # "whether the expansions on the two sides agree is not decided").
    ("sign(exp(floor(x)))", (0, 1), 2, "1"),
    ("sign(atan(round(x + R(3, 2))))", (0, 1), 1, "1"),
    ("ceil(cos(sign(x)))", (0, 1), 3, "1"),
    ("floor(log(I(3) + ceil(x)))*exp(x)", (0, 1), 2, "1 + x"),
    # A positive constant to a fractional power beside a step is a constant
    # exactly: sqrt(2) and sqrt(3) on the two sides, so floor of either is 1
    # (refused on every build before, or taken as 2^(1/3) on both sides).
    ("floor(sqrt(I(2) + ceil(x)))*exp(x)", (0, 1), 2, "1 + x"),
    ("sign(sqrt(I(2) + round(x + R(1, 2))) - 1)", (0, 1), 2, "1"),
    ("floor((I(3) + floor(x))**R(1, 2))", (0, 1), 2, "1"),
    # A min or max of one argument twice is that argument.
    ("max(1 - cos(x), 1 - cos(x))", (0, 1), 4, "x**2/2"),
    ("sin(max(max(1 - cos(x), 1 - cos(x)) - R(1, 5), R(-5, 2)))", (0, 1), 2, "sin(-1/5)"),
])
def test_steps_at_their_steps_expand_by_their_sides(text, point, order, body_text):
    s = qv.series(eval(text, {}, dict(QV)), X, P.rational(*point), order)
    ours = body(s)
    assert sympy.expand(ours - sympy.sympify(body_text, locals=SYMPY)) == 0, str(s)
    with mpmath.workdps(60):
        h = mpmath.mpf(10) ** -12
        for side in (1, -1):
            at = sympy.Rational(*point) + side * sympy.Rational(1, 10**12)
            near = eval(text, {}, dict(MP, x=mpmath.mpf(point[0]) / point[1] + side * h))
            # The remainder is O(h^order): the body is the function there.
            value = mpmath.mpf(str(sympy.N(ours.subs(SYMPY["x"], at), 60)))
            assert abs(value - near) < 10**3 * h**order, (text, side, str(s))


def check_against_mpmath(text, point, order, s):
    """The expansion s of text at point (text as well) is the function to
    O(h^order) on both sides, at two distances."""
    ours = body(s)
    with mpmath.workdps(60):
        a = eval(point, {}, dict(MP))
        for side in (1, -1):
            for k in (9, 14):
                h = mpmath.mpf(10) ** -k
                at = a + side * h
                near = eval(text, {}, dict(MP, x=at))
                value = mpmath.mpf(str(sympy.N(ours.subs(SYMPY["x"], sympy.Float(str(at), 60)), 60)))
                assert abs(value - near) < 10**6 * h**order, (text, side, k, str(s))


# min and max whose arguments meet at the point: each side picks the
# argument the sign there of their difference picks, and a call of them
# expands where the sides agree to the order asked; where the sides of the
# min are not found, or a step of it has no side, the value alone stands
# (abs is continuous) or what multiplies it vanishes to the order. Each was
# answered before the last round and refused by it ("cannot differentiate
# min"), or refused on every build (the last six).
@pytest.mark.parametrize("text, point, order, body_text", [
    ("abs(min(x, -x))", "I(0)", 1, "0"),
    ("abs(max(sin(x), x))", "I(0)", 1, "0"),
    ("abs(min(exp(x) - 1, x - x**3))*x**3", "I(0)", 2, "0"),
    ("floor(max(4*(x - pi), x - pi) + 1)*(x - pi)**2", "pi", 1, "0"),
    ("floor(max(4*(x - pi), x - pi) + 1)*sin(x - pi)**2", "pi", 2, "0"),
    ("floor(max(x - x**3, 1 - cos(x)) + 1)", "I(0)", 1, "1"),
    ("floor(min((x - R(1, 2))**2, 1 - cos(x - R(1, 2))))", "R(1, 2)", 1, "0"),
    ("exp(min(x, x**2))", "I(0)", 1, "1"),
    # Past the value: one argument on both sides, or sides that agree.
    ("floor(max(x - x**3, 1 - cos(x)) + 1)", "I(0)", 3, "1"),
    ("min(x**2, 2*x**2)", "I(0)", 4, "x**2"),
    ("max(x - x**3, sin(x))", "I(0)", 3, "x"),
    ("x*sign(min(x, -x))", "I(0)", 3, "-x"),
    ("abs(min(x, -x))*x", "I(0)", 2, "0"),
    # c = gamma(1/2)^2 - pi is 0, not proven so: floor(1 + c*x) has no side
    # found, and is bounded; times x^2 it is O(x^2).
    ("floor(1 + (gamma(R(1, 2))**2 - pi)*x)*x**2", "I(0)", 2, "0"),
    # A step or sign of it is bounded too; abs of it times x is O(x).
    ("sign(floor(1 + (gamma(R(1, 2))**2 - pi)*x))*x**2", "I(0)", 2, "0"),
    ("abs(floor(1 + (gamma(R(1, 2))**2 - pi)*x)*x)*sin(x)", "I(0)", 2, "0"),
    # A call of the step whose side is not found at pi: answered before the
    # last round, refused while the step was bounded but a call of it was not.
    ("sign(floor(max(4*(x - pi), x - pi) + 1))*(x - pi)**2", "pi", 1, "0"),
    ("floor(floor(max(4*(x - pi), x - pi) + 1)/2)*(x - pi)**2", "pi", 1, "0"),
    ("sign(floor(max(4*(x - pi), x - pi) + 1))*(x - pi)**3", "pi", 2, "0"),
])
def test_min_and_max_whose_arguments_meet_expand_where_their_sides_agree(text, point, order, body_text):
    s = qv.series(eval(text, {}, dict(QV)), X, eval(point, {}, dict(QV)), order)
    assert sympy.expand(body(s) - sympy.sympify(body_text, locals=SYMPY)) == 0, str(s)
    check_against_mpmath(text, point, order, s)


# min(x, y*x) has no side read (the sign of 1 - y is not known): its value
# 0 stands, abs of it keeps its value 0 (refused by the last round, "cannot
# differentiate min"), and a step of it is bounded, O(x^2) times x^2.
def test_min_and_max_without_sides_keep_their_value():
    y = P.symbol("y")
    m = qv.min(X, y * X)
    assert str(qv.series(qv.abs(m), X, P.integer(0), 1)) == "(O(x^1))"
    assert str(qv.series(qv.floor(m + 1) * X**2, X, P.integer(0), 2)) == "(O(x^2))"
    for e, order in ((qv.abs(m), 2), (qv.floor(m + 1) * X**2, 3)):
        with pytest.raises(qv.SeriesError) as info:
            qv.series(e, X, P.integer(0), order)
        assert info.value.code == "E-SERIES-001"


# No branch is claimed past the order where the sides agree: min(x, x^2) is
# x^2 above 0 and x below, |x| has no series past its value, and a step of a
# min or max whose sides differ (floor(1 + max(4x, x)) is 1 above, 0 below)
# has none at all, nor does one whose side is not found where its value is
# read.
@pytest.mark.parametrize("text, point, order, first_line", [
    ("min(x, x**2)", "I(0)", 2,
     "series: min(x, x^2) is x on the left of x = 0 and x^2 on the right; no series holds across x = 0"),
    ("abs(min(x, -x))", "I(0)", 2, None),
    ("max(x - x**3, sin(x))", "I(0)", 4, None),
    ("floor(max(4*x, x) + 1)", "I(0)", 1, None),
    ("floor(max(4*(x - pi), x - pi) + 1)*(x - pi)**2", "pi", 3, None),
    ("floor(1 + (gamma(R(1, 2))**2 - pi)*x)*x**2", "I(0)", 3, None),
    ("floor(1 + (gamma(R(1, 2))**2 - pi)*x)", "I(0)", 1, None),
    ("abs(floor(1 + (gamma(R(1, 2))**2 - pi)*x)*x)*sin(x)", "I(0)", 3, None),
])
def test_min_and_max_whose_sides_differ_claim_no_branch(text, point, order, first_line):
    with pytest.raises(qv.SeriesError) as info:
        qv.series(eval(text, {}, dict(QV)), X, eval(point, {}, dict(QV)), order)
    assert info.value.code == "E-SERIES-001"
    if first_line is not None:
        assert str(info.value).split("\n")[0] == first_line


# Where the two sides differ there is no expansion at any order (floor(x) at
# 0 was O(x), sign(x) O(x), exp(floor(x)) 1 + O(x), sign(floor(x) + 1/2)
# 1 + O(x^3), x*floor(x) to order 2 O(x^2), atan2(x, -1) pi + O(x): each the
# value at the point, or one side's). The refusal names the jump with the
# step's values on each side; it said "cannot differentiate floor: the
# function has no derivative rule" at every order.
@pytest.mark.parametrize("text, point, order, jump", [
    ("floor(x)", (0, 1), 1, "floor(x) jumps at x = 0: its value is -1 on the left and 0 on the right"),
    ("ceil(x - 1)", (1, 1), 1, "ceil((x + (-1 * 1))) jumps at x = 1: its value is 0 on the left and 1 on the right"),
    ("sign(x)", (0, 1), 1, "sign(x) jumps at x = 0: its value is -1 on the left and 1 on the right"),
    ("exp(floor(x))", (0, 1), 1, "floor(x) jumps at x = 0: its value is -1 on the left and 0 on the right"),
    ("sign(floor(x) + R(1, 2))", (0, 1), 3, "floor(x) jumps at x = 0: its value is -1 on the left and 0 on the right"),
    ("x*floor(x)", (0, 1), 2, "floor(x) jumps at x = 0: its value is -1 on the left and 0 on the right"),
    ("round(ceil(2*x - 1))", (0, 1), 1,
     "ceil(((-1 * 1) + (x * 2))) jumps at x = 0: its value is -1 on the left and 0 on the right"),
    ("max(I(-4), floor(2*x))", (0, 1), 2,
     "floor((x * 2)) jumps at x = 0: its value is -1 on the left and 0 on the right"),
    # The argument's value is a step written by a step of a constant
    # (round(e) is 3): each was answered by its value at the point.
    ("floor(round(exp(x))*x)", (1, 1), 1,
     "floor((x * round(exp(x)))) jumps at x = 1: its value is 2 on the left and 3 on the right"),
    ("floor(round(exp(x))*10**20*x)", (1, 1), 1,
     "floor((x * (round(exp(x)) * 100000000000000000000))) jumps at x = 1: its value is 299999999999999999999 on the "
     "left and 300000000000000000000 on the right"),
])
def test_steps_whose_sides_differ_are_refused(text, point, order, jump):
    with pytest.raises(qv.SeriesError) as info:
        qv.series(eval(text, {}, dict(QV)), X, P.rational(*point), order)
    assert info.value.code == "E-SERIES-001"
    assert str(info.value).split("\n")[0] == f"series: {jump}; no series holds across the jump"
    assert info.value.remediation.startswith("a series holds on one side of the point only")


def test_abs_whose_sides_differ_names_its_two_forms():
    with pytest.raises(qv.SeriesError) as info:
        qv.series(qv.abs(X), X, P.integer(0), 2)
    assert info.value.code == "E-SERIES-001"
    assert str(info.value).split("\n")[0] == \
        "series: abs(x) is (x * -1) on the left of x = 0 and x on the right; no series holds across x = 0"


# gamma(1/2)^2 - pi is 0, which the zero test does not prove: the sides 0
# and -(gamma(1/2)^2 - pi) are not known to differ, and the refusal does not
# say they do.
def test_sides_not_proven_equal_nor_different_are_refused_as_undecided():
    c = qv.gamma(P.rational(1, 2)) ** 2 - 4 * qv.atan(P.integer(1))
    with pytest.raises(qv.SeriesError) as info:
        qv.series(qv.floor(X) * c, X, P.integer(0), 2)
    text = str(info.value).split("\n")[0]
    assert info.value.code == "E-SERIES-001"
    assert text == ("series: floor(x) jumps at x = 0: its value is -1 on the left and 0 on the right, and whether "
                    "the expansions on the two sides agree is not decided"), text


def test_atan2_on_its_cut_expands_only_from_above_it():
    with pytest.raises(qv.SeriesError) as info:
        qv.series(qv.atan2(X, P.integer(-1)), X, P.integer(0), 1)
    assert info.value.code == "E-SERIES-001"
    s = qv.series(qv.atan2(X**2, P.integer(-1)), X, P.integer(0), 1)
    assert abs(float(sympy.N(body(s))) - float(mpmath.pi)) < 1e-15, str(s)


def test_a_variable_of_a_positive_domain_reads_the_side_above():
    # x = t > 0 at 0: floor(t) is 0 and floor(-t) is -1 there, to every order.
    assert str(qv.series(qv.floor(T), T, P.integer(0), 3)) == "(O(t^3))"
    s = qv.series(qv.floor(-T) + T, T, P.integer(0), 3)
    assert sympy.expand(body(s).subs(sympy.Symbol("t"), SYMPY["x"]) - (SYMPY["x"] - 1)) == 0, str(s)


def test_a_step_of_a_value_past_the_doubles_keeps_its_value_off_its_steps():
    # 10^20*e is placed between two steps by sin(pi*v), not by a double.
    s = qv.series(qv.floor(qv.exp(X) * P.integer(10) ** 20), X, P.integer(1), 1)
    assert body(s) == sympy.floor(sympy.E * 10**20), str(s)
