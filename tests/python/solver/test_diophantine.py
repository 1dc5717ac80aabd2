"""quorvane.diophantine and DiophantineSolution: the answers of every shape,
checked by substitution, the counts of sums of two squares against the
factorisation, Pell classes and units against SymPy's, and the errors."""
import math
import sys

import pytest
import sympy
from sympy.solvers.diophantine.diophantine import diop_DN

import quorvane as qv

P = qv.ExprPool()
X, Y = P.symbol("x"), P.symbol("y")


def val(e):
    kind, v = e.node()
    assert kind == "integer", e
    # Units of D near 10^9 have tens of thousands of digits.
    limit = sys.get_int_max_str_digits()
    sys.set_int_max_str_digits(0)
    try:
        return int(v)
    finally:
        sys.set_int_max_str_digits(limit)


def evaluate(e, env):
    """The exact value of a sum/product of integers and symbols."""
    kind, v = e.node()
    if kind == "integer":
        return int(v)
    if kind == "symbol":
        return env[v]
    values = [evaluate(c, env) for c in v]
    if kind == "add":
        return sum(values)
    assert kind == "mul", kind
    return math.prod(values)


def at(eq, x, y):
    return evaluate(eq, {"x": x, "y": y})


def solve(eq):
    return qv.diophantine(eq, [X, Y])


SHAPE_FIELDS = ("parametric", "families", "points", "parameter", "pell_d", "fundamental", "pell_n",
                "pell_particular", "pell_particulars", "pell_unit")


def filled(s):
    return {f for f in SHAPE_FIELDS if getattr(s, f) is not None}


# --- linear equations -------------------------------------------------------------


@pytest.mark.parametrize("a, b, c", [(3, 5, -7), (-3, 5, 1), (2, 0, -4), (0, 7, 14), (6, -10, 4),
                                     (10**100 + 7, 3 * 10**99 + 1, -(10**100 + 11))])
def test_linear_families_solve_the_equation_for_every_t(a, b, c):
    eq = a * X + b * Y + c
    s = solve(eq)
    assert s.kind == "parametric_linear"
    assert filled(s) == {"parametric", "families", "parameter"}
    assert s.parameter.node() == ["symbol", "_t"]
    assert len(s.parametric) == 2 and len(s.families) == 1
    for t in range(-5, 6):
        x, y = (evaluate(e, {"_t": t}) for e in s.parametric)
        assert at(eq, x, y) == 0
    # Every solution in a box lies on the family: x − x(0) is a multiple of b/g.
    g = math.gcd(a, b)
    x0 = evaluate(s.parametric[0], {"_t": 0})
    if abs(a) < 100 and abs(b) < 100:
        for x in range(-30, 31):
            for y in range(-30, 31):
                if a * x + b * y + c == 0:
                    assert (x - x0) % (b // g) == 0 if b else x == x0


def test_linear_nodes_as_built_and_one_parameter_per_pool():
    s = solve(3 * X + 5 * Y - 7)
    assert str(s.parametric[0]) == str(P.add([P.integer(14), P.mul([P.integer(5), s.parameter])]))
    assert s.parametric[1].node()[0] == "add"
    assert solve(X - Y).parameter == s.parameter
    assert solve(2 * X + 4 * Y - 3).kind == "no_solution"


@pytest.mark.parametrize("domain, make_eq", [
    # the user's _t as a variable, of the parameter's own domain and of another
    ("integer", lambda x, t: 2 * x + 3 * t - 1),
    ("real", lambda x, t: 2 * x + 3 * t - 1),
    # the user's _t as a variable of a Pell line pair x² − 4·_t² = 0
    ("integer", lambda x, t: x * x - 4 * t * t),
])
def test_parameter_never_captures_a_user_symbol_named_t(domain, make_eq):
    p = qv.ExprPool()
    x, t = p.symbol("x"), p.symbol("_t", domain)
    eq = make_eq(x, t)
    s = qv.diophantine(eq, [x, t])
    assert s.kind == "parametric_linear"
    name = s.parameter.node()[1]
    assert name != "_t" and s.parameter != t
    for family in s.families:
        for k in range(-4, 5):
            xv, tv = (evaluate(e, {name: k}) for e in family)
            assert evaluate(eq, {"x": xv, "_t": tv}) == 0
    # An equation without the name keeps the usual parameter.
    assert qv.diophantine(3 * x + 5 * p.symbol("y") - 7, [x, p.symbol("y")]).parameter.node() == ["symbol", "_t"]


# --- sums of two squares ---------------------------------------------------------


def predicted_count(n):
    """Pairs (a, b >= 0) with a² + b² = n: r2(n)/4 = prod(e + 1) over primes
    ≡ 1 (mod 4) when no prime ≡ 3 has an odd exponent, plus one for a square."""
    count = 1
    for p, e in sympy.factorint(n).items():
        if p % 4 == 3 and e % 2:
            return 0
        if p % 4 == 1:
            count *= e + 1
    return count + (math.isqrt(n) ** 2 == n)


SQUARE_SUMS = [1, 2, 4, 5, 9, 25, 50, 65, 325, 1105, 5**6 * 13**2 * 2**7, 3**2 * 5 * 17**3,
               # 30 to 80 digits, above 256 bits included
               (2**61 - 1) ** 2 * 5**9 * 13**4 * 29 * 37,
               10**30 + 1, 5**40 * 13**20 * 17**10 * 2**31, 41**25 * 53**12 * 3**6,
               (10**40 + 121) * 5**10, 2**500]


@pytest.mark.parametrize("n", SQUARE_SUMS)
def test_sums_of_two_squares_list_every_representation(n):
    s = solve(X * X + Y * Y - n)
    assert s.kind == "finite"
    assert filled(s) == {"points"}
    pairs = [tuple(val(v) for v in point) for point in s.points]
    assert all(isinstance(point, list) for point in s.points)
    assert all(a >= 0 and b >= 0 and a * a + b * b == n for a, b in pairs)
    assert len(set(pairs)) == len(pairs) == predicted_count(n)


def test_sums_of_two_squares_listed_cases():
    def points(eq):
        return [tuple(val(v) for v in p) for p in solve(eq).points]

    assert points(X * X + Y * Y - 25) == [(3, 4), (4, 3), (0, 5), (5, 0)]
    assert points(X * X + Y * Y - 65) == [(4, 7), (7, 4), (1, 8), (8, 1)]
    assert points(2 * X * X + 2 * Y * Y - 10) == [(1, 2), (2, 1)]
    assert points(-X * X - Y * Y + 5) == [(1, 2), (2, 1)]
    assert points(X * X + Y * Y) == [(0, 0)]
    for eq in (X * X + Y * Y - 21, X * X + Y * Y + 1, 2 * X * X + 2 * Y * Y - 3,
               X * X + Y * Y - 3 * 10**70 - 3):
        s = solve(eq)
        assert s.kind == "no_solution" and filled(s) == set()


def primes_1_mod_4(start, count):
    out, p = [], start
    while len(out) < count:
        p = sympy.nextprime(p)
        if p % 4 == 1:
            out.append(p)
    return out


@pytest.mark.parametrize("n", [
    math.prod(primes_1_mod_4(2**130, 1) + primes_1_mod_4(2**131, 1)),  # beyond the factoriser's limits
    math.prod(primes_1_mod_4(4, 17)),  # 2^17 representations
    5**20000,  # 20002 representations, gigabits together
    (2**4423 - 1) * (2**4253 - 1) * 5 * 2**9000,  # above 4000 bits, a product of two large primes
], ids=["unfactorable", "many", "large answer", "above 4000 bits"])
def test_sums_past_their_caps_are_unsupported_not_unsolvable(n):
    with pytest.raises(qv.DiophantineError) as info:
        solve(X * X + Y * Y - n)
    assert info.value.code == "E-DIOPH-003"
    assert str(info.value).startswith("diophantine: unsupported: search bound exceeded\n")


def test_sums_above_4000_bits_are_complete_or_proven_empty():
    # Complete where the factorisation is quick, empty only with a prime
    # 3 (mod 4) to an odd power.
    n = 2**4001 * 5**40 * 13**3
    pairs = [tuple(val(v) for v in p) for p in solve(X * X + Y * Y - n).points]
    assert len(set(pairs)) == len(pairs) == predicted_count(n) == 41 * 4
    assert all(a * a + b * b == n for a, b in pairs)
    assert solve(X * X + Y * Y - 3 * 2**4001 * 5**40).kind == "no_solution"
    # The square of a prime of 4423 bits splits through its root.
    p = 2**4423 - 1
    n = p**2 * 5 * 2**9000
    pairs = [tuple(val(v) for v in q) for q in solve(X * X + Y * Y - n).points]
    assert len(set(pairs)) == len(pairs) == 2 and all(a * a + b * b == n and a % p == b % p == 0 for a, b in pairs)


# --- Pell-type equations -----------------------------------------------------------


def least_in_class(x, y, d, unit):
    """The element of least |y| of the class of (x, y) under ±ε^k, x >= 0,
    then y > 0 where two remain: the form the answers list."""
    ux, uy = unit

    def times(a, b, c, e):
        return a * c + d * b * e, a * e + b * c

    while True:
        down = times(x, y, ux, -uy)
        up = times(x, y, ux, uy)
        if abs(down[1]) < abs(y):
            x, y = down
        elif abs(up[1]) < abs(y):
            x, y = up
        else:
            break
    best = None
    for cx, cy in ((x, y), down, up):
        if abs(cy) != abs(y):
            continue
        if cx < 0 or (cx == 0 and cy < 0):
            cx, cy = -cx, -cy
        if best is None or cy > best[1]:
            best = (cx, cy)
    return best


@pytest.mark.parametrize("d, n", [(10, 9), (61, 25434271), (7, 2), (2, -1), (13, 27), (29, -4), (991, 999009),
                                  (67, 994573), (67, 81893 * 9), (13, -27 * 4)])
def test_pell_classes_match_sympy(d, n):
    eq = X * X - d * Y * Y - n
    s = solve(eq)
    assert s.kind == "pell_generalized"
    assert filled(s) == {"pell_d", "pell_n", "pell_particular", "pell_particulars", "pell_unit"}
    assert (val(s.pell_d), val(s.pell_n)) == (d, n)
    unit = tuple(val(v) for v in s.pell_unit)
    assert unit == diop_DN(d, 1)[0]
    particulars = [tuple(val(v) for v in p) for p in s.pell_particulars]
    assert tuple(val(v) for v in s.pell_particular) == particulars[0]
    for x, y in particulars:
        assert x * x - d * y * y == n
        # Multiples by the unit solve it too.
        for _ in range(2):
            x, y = x * unit[0] + d * y * unit[1], x * unit[1] + y * unit[0]
            assert at(eq, x, y) == 0
    expected = {least_in_class(x, y, d, unit) for x, y in diop_DN(d, n)}
    expected |= {least_in_class(x, -y, d, unit) for x, y in diop_DN(d, n)}
    assert set(particulars) == expected


@pytest.mark.parametrize("d, x, y", [(1000003, 1234, 5), (999999937, 1000, 3), (999999999, 31622776, 1000)])
def test_large_pell_classes_hold_their_planted_solution(d, x, y):
    n = x * x - d * y * y
    s = solve(X * X - d * Y * Y - n)
    unit = tuple(val(v) for v in s.pell_unit)
    assert unit[0] ** 2 - d * unit[1] ** 2 == 1
    particulars = [tuple(val(v) for v in p) for p in s.pell_particulars]
    assert all(a * a - d * b * b == n for a, b in particulars)
    assert least_in_class(x, y, d, unit) in particulars
    assert least_in_class(x, -y, d, unit) in particulars


def test_every_class_not_one():
    # (3, 0) and (7, 2) both solve x² − 10y² = 9, in different classes.
    s = solve(X * X - 10 * Y * Y - 9)
    assert [tuple(val(v) for v in p) for p in s.pell_particulars] == [(3, 0), (7, -2), (7, 2)]
    assert tuple(val(v) for v in s.pell_particular) == (3, 0)


@pytest.mark.parametrize("d", [2, 3, 7, 13, 61, 109, 991, 4729494, 999999937])
def test_units_satisfy_pell_and_are_least(d):
    s = solve(X * X - d * Y * Y - 1)
    assert s.kind == "pell_fundamental" and filled(s) == {"pell_d", "fundamental"}
    x1, y1 = (val(v) for v in s.fundamental)
    assert x1 * x1 - d * y1 * y1 == 1
    assert (x1, y1) == diop_DN(d, 1)[0]


def test_pell_with_x_second_and_zero_right_hand_sides():
    s = solve(-2 * X * X + Y * Y - 1)
    assert tuple(val(v) for v in s.fundamental) == (3, 2)  # (X, Y) = (y, x)
    # x² − 4y² = 0: both lines, so (−2, 1) is on one of them.
    for eq, lines in [(X * X - 4 * Y * Y, {(2, 1), (-2, 1)}), (4 * X * X - Y * Y, {(1, 2), (1, -2)}),
                      (-X * X + 4 * Y * Y, {(2, 1), (-2, 1)}), (4 * X * X - 9 * Y * Y, {(3, 2), (-3, 2)})]:
        s = solve(eq)
        assert s.kind == "parametric_linear" and len(s.families) == 2
        assert [str(e) for e in s.parametric] == [str(e) for e in s.families[0]]
        got = {tuple(evaluate(e, {"_t": 1}) for e in family) for family in s.families}
        assert got == lines
        assert all(at(eq, x, y) == 0 for x, y in got)
    assert at(X * X - 4 * Y * Y, -2, 1) == 0
    s = solve(X * X - 2 * Y * Y)
    assert s.kind == "finite" and [[val(v) for v in p] for p in s.points] == [[0, 0]]


@pytest.mark.parametrize("d, n", [
    (2, 7**60001),  # 30001 divisors f with f² | N, each with two roots modulo a huge 7^k
    (2, 2**200000),  # 100001 divisors f, none with a root
], ids=["many roots of huge moduli", "many divisors"])
def test_pell_right_hand_sides_of_many_squared_divisors_meet_the_cap(d, n):
    with pytest.raises(qv.DiophantineError) as info:
        solve(X * X - d * Y * Y - n)
    assert info.value.code == "E-DIOPH-003"
    assert "search bound exceeded" in str(info.value)


def test_long_periods_are_unsupported():
    p = sympy.nextprime(10**15)
    with pytest.raises(qv.DiophantineError) as info:
        solve(X * X - p * Y * Y - 7)
    assert info.value.code == "E-DIOPH-003"
    assert "search bound exceeded" in str(info.value)


# --- errors ----------------------------------------------------------------------


REMEDIATIONS = {
    "E-DIOPH-001": "pass a single polynomial equation in the listed symbols with integer/rational coefficients",
    "E-DIOPH-002": "rewrite so all coefficients are integers (no fractional parameters)",
    "E-DIOPH-003": "supported: linear two-variable, x²+y²=n, x²−D·y²=N (no xy term); huge integers may need a "
                   "smaller instance",
    "E-DIOPH-004": "check divisibility for linear equations; for quadratics verify solvability over ℤ",
}


@pytest.mark.parametrize("eq, code, message", [
    (qv.sin(X) + Y, "E-DIOPH-001", "diophantine: not a polynomial: function 'sin' is not a polynomial"),
    (X / 2 + Y - 1, "E-DIOPH-002", "diophantine: coefficients must be rational integers"),
    (X**3 + Y, "E-DIOPH-003", "diophantine: unsupported: degree > 2 is not supported"),
    (X * X * Y - 1, "E-DIOPH-003", "diophantine: unsupported: degree > 2 is not supported"),
    (X * Y - 1, "E-DIOPH-003", "diophantine: unsupported: quadratic with linear or xy terms is not implemented"),
    (X * X + Y, "E-DIOPH-003", "diophantine: unsupported: quadratic with linear or xy terms is not implemented"),
    (X * X - 4, "E-DIOPH-003", "diophantine: unsupported: unrecognized binary quadratic shape"),
    (2 * X * X + 3 * Y * Y - 5, "E-DIOPH-003",
     "diophantine: unsupported: x² and y² must have equal coefficients for the ellipse case"),
    (2 * X * X - 3 * Y * Y - 5, "E-DIOPH-003", "diophantine: unsupported: Pell-type equation must reduce to "
                                               "x² - D·y² = N (leading x² coefficient 1 after gcd)"),
    (X * X - 4 * Y * Y - 5, "E-DIOPH-003", "diophantine: unsupported: no fundamental unit (D may be a perfect "
                                           "square)"),
])
def test_errors_carry_code_message_and_remediation(eq, code, message):
    with pytest.raises(qv.DiophantineError) as info:
        solve(eq)
    e = info.value
    assert isinstance(e, qv.QuorvaneError) and isinstance(e, ValueError)
    assert (e.code, e.remediation, e.span) == (code, REMEDIATIONS[code], None)
    assert str(e) == f"{message}\nRemediation: {REMEDIATIONS[code]}"


def test_no_solution_answer_is_not_the_error():
    s = solve(2 * X * X - 6 * Y * Y - 5)
    assert s.kind == "no_solution" and filled(s) == set()
    assert repr(s) == 'DiophantineSolution(kind="no_solution")'
    assert repr(solve(X * X + Y * Y - 5)) == 'DiophantineSolution(kind="finite")'


@pytest.mark.parametrize("eq", [X * X - 3 * Y * Y - 2, 2 * X * X - 6 * Y * Y - 4, X * X - 28 * Y * Y - 2,
                                X * X + Y * Y - 3, 2 * X + 4 * Y - 1])
def test_a_proof_of_no_solution_is_one_answer_for_every_kind(eq):
    # Pell-type equations whose classes all fail raised DiophantineError
    # E-DIOPH-004 while sums of two squares and linear equations answered
    # no_solution: one proven fact, one form.
    s = solve(eq)
    assert s.kind == "no_solution" and filled(s) == set()


def test_argument_errors():
    for bad in ([X], [X, Y, P.symbol("z")], []):
        with pytest.raises(ValueError, match="^diophantine requires exactly two Expr variables$"):
            qv.diophantine(X + Y, bad)
    with pytest.raises(TypeError, match="argument 'equation'"):
        qv.diophantine(3, [X, Y])
    with pytest.raises(TypeError):
        qv.diophantine(X + Y, [X, 1])
    other = qv.ExprPool().symbol("y")
    with pytest.raises(qv.PoolError):
        qv.diophantine(X + Y, [X, other])
    with pytest.raises(qv.DiophantineError, match="free symbol 'z'"):
        qv.diophantine(X + P.symbol("z"), [X, Y])
    assert qv.diophantine(equation=X - Y, vars=(X, Y)).kind == "parametric_linear"


def test_solution_objects_are_immutable_and_unconstructible():
    s = solve(X * X + Y * Y - 5)
    with pytest.raises(TypeError, match="No constructor defined"):
        qv.DiophantineSolution()
    with pytest.raises(AttributeError):
        s.kind = "finite"
    # Accessors return new lists of Exprs of the equation's pool.
    assert s.points is not s.points
    s.points.append(None)
    assert len(s.points) == 2
    assert all(v + X is not None for p in s.points for v in p)
