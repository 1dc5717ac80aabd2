"""Linear recurrences from Python: rsolve's closed forms equal SymPy's
rsolve term by term and reproduce the iterated recurrence,
solve_linear_recurrence_homogeneous agrees with iteration, and the argument
checks and errors keep their types, codes and remediations."""
import fractions

import pytest

import quorvane as qv

sympy = pytest.importorskip("sympy")

REMEDIATION_RSOLVE = (
    "write the sequence as pool.func(name, [n + integer]) for each shift, its coefficients as exact numbers (no "
    "symbols, no Floats) and the terms without the sequence as a polynomial in n; with initial values give one value "
    "per order of the recurrence its shifts make")
REMEDIATION_REC = "use order 1 or 2 with rational coefficients; initials must match order"
SN = sympy.Symbol("n", integer=True)
SF = sympy.Function("f")


@pytest.fixture
def n(pool):
    return pool.symbol("n")


def to_sympy(e):
    return sympy.sympify(str(e).replace("^", "**"), locals={"n": SN, "sqrt": sympy.sqrt, "exp": sympy.exp})


def build(pool, n, coeffs, rhs, offset=0):
    """sum coeffs[s]*f(n+s+offset) - rhs(n) in quorvane and in SymPy; rhs lowest power first (Fractions)."""
    eq = pool.integer(0)
    seq = 0
    for s, c in enumerate(coeffs):
        c = fractions.Fraction(c)
        if c:
            eq = eq + pool.rational(c.numerator, c.denominator) * pool.func("f", [n + (s + offset)])
            seq += sympy.Rational(c.numerator, c.denominator) * SF(SN + s + offset)
    r = 0
    for i, c in enumerate(rhs):
        c = fractions.Fraction(c)
        if c:
            eq = eq - pool.rational(c.numerator, c.denominator) * n ** i
            r += sympy.Rational(c.numerator, c.denominator) * SN ** i
    return eq, seq - r


def iterate(coeffs, rhs, start, count=20):
    coeffs = [fractions.Fraction(c) for c in coeffs]
    rhs = [fractions.Fraction(c) for c in rhs]
    values = [fractions.Fraction(v) for v in start]
    k = len(coeffs) - 1
    while len(values) < count:
        m = len(values) - k
        acc = sum(c * m ** i for i, c in enumerate(rhs)) - sum(coeffs[s] * values[m + s] for s in range(k))
        values.append(acc / coeffs[k])
    return values


CASES = [
    ("Fibonacci", [-1, -1, 1], [], [0, 1]),
    ("double root 1", [1, -2, 1], [], [1, 2]),
    ("roots 2 and 3", [6, -5, 1], [], [1, 4]),
    ("2f(n) + 1", [-2, 1], [1], [5]),
    ("sum of n", [-1, 1], [0, 1], [0]),
    ("sum of n/2", [-1, 1], [0, fractions.Fraction(1, 2)], [3]),
    ("order 2, quadratic rhs", [-1, -1, 1], [0, 0, 1], [1, 1]),
    ("order 2, rational roots, cubic rhs", [6, -5, 1], [1, 0, 0, 2], [0, 1]),
    ("order 1 rational coefficients", [fractions.Fraction(-2, 3), fractions.Fraction(5, 7)], [1, 1], [1]),
    # The characteristic root 1 at order 2: p needs the factor n (n^2 for a
    # double root).
    ("roots 1 and 2, constant rhs", [2, -3, 1], [1], [0, 1]),
    ("roots 1 and 2, rhs n^2 - 1", [2, -3, 1], [-1, 0, 1], [1, -1]),
    ("roots 1 and -3/2, rational lead", [-3, 1, 2], [fractions.Fraction(1, 2), 2], [2, 0]),
    ("double root 1, rhs n", [1, -2, 1], [0, 1], [2, 3]),
    ("double root 1, quadratic rhs", [3, -6, 3], [1, 0, 2], [0, 0]),
]


@pytest.mark.parametrize("what,coeffs,rhs,start", CASES, ids=[c[0] for c in CASES])
def test_rsolve_agrees_with_sympy_and_iteration(pool, n, what, coeffs, rhs, start):
    eq, sym_eq = build(pool, n, coeffs, rhs)
    ours = qv.rsolve(eq, n, "f", {i: pool.integer(0) + pool.rational(fractions.Fraction(v).numerator,
                                                                     fractions.Fraction(v).denominator)
                                  for i, v in enumerate(start)})
    assert isinstance(ours, qv.Expr)
    theirs = sympy.rsolve(sym_eq, SF(SN), {SF(i): sympy.Rational(fractions.Fraction(v).numerator,
                                                                  fractions.Fraction(v).denominator)
                                          for i, v in enumerate(start)})
    mine = to_sympy(ours)
    terms = iterate(coeffs, rhs, start)
    for i, want in enumerate(terms):
        got = sympy.expand(mine.subs(SN, i))
        if not got.is_Rational:
            # nsimplify only where radicals are left: it turns a large rational into radicals.
            got = sympy.nsimplify(sympy.radsimp(got))
        assert got == sympy.Rational(want.numerator, want.denominator), (what, i, ours)
        assert sympy.simplify(got - theirs.subs(SN, i)) == 0, (what, i)


def test_general_solution_keeps_its_constants(pool, n):
    eq, _ = build(pool, n, [-6, 11, -6, 1], [])
    general = qv.rsolve(eq, n, "f")
    assert general == qv.rsolve(eq, n, "f", None)
    names = {str(s) for s in to_sympy(general).free_symbols}
    assert names == {"n", "C0", "C1", "C2"}


def test_rsolve_initials_must_be_a_dict_of_exprs(pool, n):
    eq, _ = build(pool, n, [-2, 1], [])
    with pytest.raises(TypeError, match=r"^initials must be dict\[int, Expr\] or None$"):
        qv.rsolve(eq, n, "f", [1, 2])
    with pytest.raises(TypeError):
        qv.rsolve(eq, n, "f", {0: 1})
    with pytest.raises(TypeError):
        qv.rsolve(eq, n, "f", {"0": pool.integer(1)})
    with pytest.raises(OverflowError):
        qv.rsolve(eq, n, "f", {2**70: pool.integer(1)})
    with pytest.raises(TypeError):
        qv.rsolve(eq, n, 5)


REMEDIATION_UNSOLVED = (
    "rsolve takes linear recurrences with constant coefficients up to order 256: rational ones whose characteristic "
    "roots are rational (at order 2, any real roots), with a polynomial right-hand side at orders 1 and 2 only; "
    "without a right-hand side, at order 1 any nonzero real number and at order 2 numbers of one field "
    "Q(sqrt(d)) whose characteristic roots lie in it; others, those with complex characteristic roots among them, "
    "are not solved here")


@pytest.mark.parametrize("coeffs,start,code,message,remediation", [
    ([-2, 1], [0, 1], "E-RSOLVE-005", "rsolve: initial values: need 1 initial values for order 1, got 2",
     REMEDIATION_RSOLVE),
    ([-4, 0, 1], [1, None, 4], "E-RSOLVE-005", "rsolve: initial values: the values do not determine the constants",
     REMEDIATION_RSOLVE),
    ([-2, 0, 1], [1, None, 2], "E-RSOLVE-005", "rsolve: initial values: the values do not determine the constants",
     REMEDIATION_RSOLVE),
    ([1, 0, 1], None, "E-RSOLVE-004", "rsolve: unsupported: the characteristic roots are complex",
     REMEDIATION_UNSOLVED),
    # f(n) has no term: the equation reads as of order 2, its shifts make one of order 1.
    ([0, -2, 1], [1, 1], "E-RSOLVE-005", "rsolve: initial values: need 1 initial values for order 1, got 2: the "
     "equation reads as of order 2, but f(n) has no term in it, and its terms f(n + 1) to f(n + 2) make a recurrence "
     "of order 1, whose solution is fixed by 1 value", REMEDIATION_RSOLVE),
    ([0, 0, -2, 1], [1, 1, 1], "E-RSOLVE-005", "rsolve: initial values: need 1 initial values for order 1, got 3: "
     "the equation reads as of order 3, but f(n) has no term in it, and its terms f(n + 2) to f(n + 3) make a "
     "recurrence of order 1, whose solution is fixed by 1 value", REMEDIATION_RSOLVE),
])
def test_rsolve_errors_carry_code_and_remediation(pool, n, coeffs, start, code, message, remediation):
    eq, _ = build(pool, n, coeffs, [])
    initials = None if start is None else {i: pool.integer(v) for i, v in enumerate(start) if v is not None}
    with pytest.raises(qv.RsolveError) as info:
        qv.rsolve(eq, n, "f", initials)
    assert info.value.code == code
    assert info.value.remediation == remediation
    assert info.value.span is None
    assert str(info.value) == f"{message}\nRemediation: {remediation}"


def test_rsolve_nonlinear_and_non_polynomial(pool, n):
    f0, f1 = pool.func("f", [n]), pool.func("f", [n + 1])
    with pytest.raises(qv.RsolveError) as info:
        qv.rsolve(f0 * f1 - 1, n, "f")
    assert info.value.code == "E-RSOLVE-002"
    with pytest.raises(qv.RsolveError) as info:
        qv.rsolve(f1 - f0 - qv.sin(n), n, "f")
    assert info.value.code == "E-RSOLVE-003"


@pytest.mark.parametrize("coeffs,start", [
    ([(-2, 1), (1, 1)], [3]),
    ([(-1, 1), (-1, 1), (1, 1)], [0, 1]),
    ([(1, 1), (-2, 1), (1, 1)], [4, -1]),
    ([(1, 4), (-1, 1), (1, 1)], [2, 3]),
    ([(-3, 1), (2, 1), (5, 1)], [1, -1]),
    ([(-4, 18), (-3, 9), (1, 1)], [1, 1]),
    ([(0, 1), (1, 1)], [5]),                  # the root 0: 5*0^n is 5 at n = 0 only
    ([(0, 1), (1, 1), (1, 1)], [5, 3]),       # roots 0 and -1
])
def test_homogeneous_solver_agrees_with_iteration(pool, n, coeffs, start):
    answer = qv.solve_linear_recurrence_homogeneous(n, coeffs, [pool.integer(v) for v in start])
    assert isinstance(answer, qv.Expr)
    mine = to_sympy(answer)
    terms = iterate([fractions.Fraction(a, b) for a, b in coeffs], [], start)
    for i, want in enumerate(terms):
        got = sympy.nsimplify(sympy.radsimp(sympy.expand(mine.subs(SN, i))))
        assert got == sympy.Rational(want.numerator, want.denominator), (i, answer)


@pytest.mark.parametrize("coeffs,count,code,message", [
    ([(1, 1)], 0, "E-REC-001", "recurrence order 0 is not supported (max 2)"),
    ([], 0, "E-REC-001", "recurrence order 0 is not supported (max 2)"),
    ([(1, 1)] * 4, 2, "E-REC-001", "recurrence order 3 is not supported (max 2)"),
    # An order within the maximum says why it is refused.
    ([(1, 1), (0, 1)], 1, "E-REC-001", "recurrence order 1 is not supported: its leading coefficient is 0"),
    ([(1, 1), (0, 1), (1, 1)], 2, "E-REC-001", "recurrence order 2 is not supported: its characteristic roots are complex"),
    ([(1, 1), (1, 1), (1, 1)], 2, "E-REC-001", "recurrence order 2 is not supported: its characteristic roots are complex"),
    ([(-2, 1), (1, 1)], 2, "E-REC-002", "expected 1 initial value(s), got 2"),
    ([(0, 1), (1, 1), (0, 1)], 1, "E-REC-002", "expected 2 initial value(s), got 1"),
])
def test_homogeneous_solver_errors(pool, n, coeffs, count, code, message):
    with pytest.raises(qv.LinearRecurrenceError) as info:
        qv.solve_linear_recurrence_homogeneous(n, coeffs, [pool.integer(1)] * count)
    assert info.value.code == code
    assert info.value.remediation == REMEDIATION_REC
    assert str(info.value) == f"{message}\nRemediation: {REMEDIATION_REC}"


def test_homogeneous_solver_argument_checks(pool, n):
    one = [pool.integer(1)]
    with pytest.raises(TypeError, match="coeffs"):
        qv.solve_linear_recurrence_homogeneous(n, [[1, 1], [1, 1]], one)
    with pytest.raises(ValueError):
        qv.solve_linear_recurrence_homogeneous(n, [(1, 1, 1), (1, 1)], one)
    with pytest.raises(ZeroDivisionError, match="^division by zero$"):
        qv.solve_linear_recurrence_homogeneous(n, [(1, 0), (1, 1)], one)
    with pytest.raises(TypeError):
        qv.solve_linear_recurrence_homogeneous(n, "ab", one)


def test_rational_right_hand_sides_in_every_written_form(pool, n):
    f0, f1 = pool.func("f", [n]), pool.func("f", [n + 1])
    # n/2 is n·2^-1 in the pool; n·(1/2) holds a Rational.
    for rhs in (n / 2, pool.rational(1, 2) * n):
        ours = qv.rsolve(f1 - f0 - rhs, n, "f", {0: pool.integer(0)})
        assert [to_sympy(ours).subs(SN, i) for i in range(6)] == [sympy.Rational(i * (i - 1), 4) for i in range(6)]
    for rhs, text in ((pool.float(0.5, 53) * n, "non-integer coefficient (rational or float) in polynomial"),
                      (pool.integer(2) ** n, "exponent is not a constant integer"),
                      (pool.symbol("a") * n, None)):
        with pytest.raises(qv.RsolveError) as info:
            qv.rsolve(f1 - f0 - rhs, n, "f")
        assert info.value.code == "E-RSOLVE-003"
        if text:
            assert str(info.value).splitlines()[0] == f"rsolve: non-polynomial rhs: {text}"
    # A Float coefficient is not taken, and the refusal says so: it is no
    # nonlinear term.
    with pytest.raises(qv.RsolveError) as info:
        qv.rsolve(pool.float(0.5, 53) * f0 - f1, n, "f")
    assert info.value.code == "E-RSOLVE-002"
    assert "is not taken" in str(info.value) and "no Floats" in str(info.value)
    assert "nonlinear" not in str(info.value)


# A coefficient is read as the number it is however it is written: integer
# quotients (7·3^-1), powers, products of roots that are rational, and numbers
# no reading makes rational (√2, e) at order 1. Each row: the coefficients of
# f(n), f(n+1), ... (callables of the pool), the rhs lowest power first, the
# initial values. The answer is checked by substitution into the recurrence.
SPELLED_COEFFICIENTS = [
    ("7/3 as a Rational", lambda p: [-p.rational(7, 3), p.integer(1)], [], {0: 1}),
    ("7/3 as 7*3^-1", lambda p: [-p.integer(7) / p.integer(3), p.integer(1)], [], {0: 1}),
    ("7/3 as 14*6^-1", lambda p: [-(p.integer(14) / p.integer(6)), p.integer(1)], [], {0: 2}),
    ("7/3 as 1 + 4*3^-1", lambda p: [-(p.integer(1) + p.integer(4) / p.integer(3)), p.integer(1)], [], {0: 1}),
    ("4/9 as (2/3)^2", lambda p: [-p.rational(2, 3) ** p.integer(2), p.integer(1)], [], {3: 5}),
    ("1/2 as 2^-1, lead 3*3^-1", lambda p: [-p.integer(2) ** p.integer(-1), p.integer(3) / p.integer(3)], [], {0: 1}),
    ("2 as sqrt(8)*sqrt(2)^-1", lambda p: [-qv.sqrt(p.integer(8)) / qv.sqrt(p.integer(2)), p.integer(1)], [], {0: 1}),
    ("sqrt(2)", lambda p: [-qv.sqrt(p.integer(2)), p.integer(1)], [], {0: 1}),
    ("lead sqrt(2)", lambda p: [p.integer(-1), qv.sqrt(p.integer(2))], [], {0: 3}),
    ("-sqrt(3)/2", lambda p: [qv.sqrt(p.integer(3)) / p.integer(2), p.integer(1)], [], {1: 1}),
    ("e", lambda p: [-qv.exp(p.integer(1)), p.integer(1)], [], {0: 1}),
    ("sqrt(2)*f(n+1) - sqrt(2)*f(n)", lambda p: [-qv.sqrt(p.integer(2)), qv.sqrt(p.integer(2))], [], {0: 4}),
    ("order 2, 7*3^-1 and 2*3^-1", lambda p: [p.integer(2) / p.integer(3), -p.integer(7) / p.integer(3), p.integer(1)],
     [], {0: 0, 1: 1}),
    ("order 2, sqrt(2)^2, rhs n/3", lambda p: [-qv.sqrt(p.integer(2)) * qv.sqrt(p.integer(2)), p.integer(0),
                                                  p.integer(1)], [0, fractions.Fraction(1, 3)], {0: 1, 1: 0}),
    ("order 1, 5*2^-1, rhs 1 + n", lambda p: [-p.integer(5) / p.integer(2), p.integer(1)], [1, 1], {0: 0}),
    # Order 2 over Q(√d): roots in the field of the coefficients.
    ("order 2, roots sqrt(2) and 2*sqrt(2)", lambda p: [p.integer(4), -3 * qv.sqrt(p.integer(2)), p.integer(1)], [],
     {0: 1, 1: 1}),
    ("order 2, double root sqrt(2)", lambda p: [p.integer(2), -2 * qv.sqrt(p.integer(2)), p.integer(1)], [],
     {0: 1, 1: 0}),
    ("order 2, roots 1 + sqrt(3) and 2*sqrt(3)", lambda p: [6 + 2 * qv.sqrt(p.integer(3)),
                                                             -(1 + 3 * qv.sqrt(p.integer(3))), p.integer(1)], [],
     {0: 2, 1: -1}),
    ("order 2, lead sqrt(5), roots -1 and sqrt(5)", lambda p: [-qv.sqrt(p.integer(5)) * qv.sqrt(p.integer(5)),
                                                                qv.sqrt(p.integer(5)) - 5, qv.sqrt(p.integer(5))],
     [], {-1: 1, 2: 3}),
    # √(3 + 2·√2) denests to 1 + √2.
    ("order 2, opposite roots ±(1 + sqrt(2))", lambda p: [-(3 + 2 * qv.sqrt(p.integer(2))), p.integer(0),
                                                          p.integer(1)], [], {0: 1, 1: 2}),
]


@pytest.mark.parametrize("what,coeffs,rhs,initials", SPELLED_COEFFICIENTS, ids=[c[0] for c in SPELLED_COEFFICIENTS])
def test_constant_coefficients_in_every_written_form(pool, n, what, coeffs, rhs, initials):
    cs = coeffs(pool)
    eq = pool.integer(0)
    for s, c in enumerate(cs):
        eq = eq + c * pool.func("f", [n + s])
    for i, c in enumerate(rhs):
        c = fractions.Fraction(c)
        eq = eq - pool.rational(c.numerator, c.denominator) * n ** i
    ours = to_sympy(qv.rsolve(eq, n, "f", {k: pool.integer(v) for k, v in initials.items()}))
    assert ours.free_symbols <= {SN}, ours
    cs_sym = [to_sympy(c) for c in cs]
    at = lambda i: ours.subs(SN, i)
    for k, v in initials.items():
        assert sympy.simplify(at(k) - v) == 0
    for m in range(-2, 6):
        lhs = sum(c * at(m + s) for s, c in enumerate(cs_sym))
        want = sum(sympy.Rational(fractions.Fraction(c).numerator, fractions.Fraction(c).denominator) * m ** i
                   for i, c in enumerate(rhs))
        assert sympy.simplify(lhs - want) == 0, (what, m, ours)


# Numbers written otherwise than as rationals, in the coefficients and in
# the right-hand side alike: each equation's answer is the very expression of
# the same equation written with the rationals.
NUMBERS_WRITTEN_OTHERWISE = [
    ("9^(1/2) f(n+1)", lambda p, f, n: p.integer(9) ** p.rational(1, 2) * f(n + 1) - f(n),
     lambda p, f, n: 3 * f(n + 1) - f(n)),
    ("((2/3)^2)^(1/2) f(n+1)", lambda p, f, n: (p.rational(2, 3) ** 2) ** p.rational(1, 2) * f(n + 1) - f(n),
     lambda p, f, n: p.rational(2, 3) * f(n + 1) - f(n)),
    ("order 2, 9^(1/2) f(n+1)", lambda p, f, n: f(n + 2) - p.integer(9) ** p.rational(1, 2) * f(n + 1) + 2 * f(n),
     lambda p, f, n: f(n + 2) - 3 * f(n + 1) + 2 * f(n)),
    ("rhs sqrt(3) sqrt(3)", lambda p, f, n: f(n + 1) - 2 * f(n) - qv.sqrt(p.integer(3)) * qv.sqrt(p.integer(3)),
     lambda p, f, n: f(n + 1) - 2 * f(n) - 3),
    ("rhs sqrt(8)/sqrt(2)/6 n", lambda p, f, n: f(n + 1) - 2 * f(n) - qv.sqrt(p.integer(8)) / qv.sqrt(p.integer(2))
     / 6 * n, lambda p, f, n: f(n + 1) - 2 * f(n) - p.rational(1, 3) * n),
    ("rhs 9^(1/2) n^2 + 8^(1/2) 2^(1/2)", lambda p, f, n: f(n + 2) - f(n) - p.integer(9) ** p.rational(1, 2) * n**2
     - p.integer(8) ** p.rational(1, 2) * p.integer(2) ** p.rational(1, 2), lambda p, f, n: f(n + 2) - f(n) - 3 * n**2 - 4),
    # A coefficient proven zero is no coefficient, as a plain 0 is none.
    ("zero last coefficient", lambda p, f, n: f(n + 1) + (qv.sqrt(p.integer(2)) * qv.sqrt(p.integer(3))
                                                         - qv.sqrt(p.integer(6))) * f(n),
     lambda p, f, n: f(n + 1) + 0 * f(n)),
    ("zero leading coefficient", lambda p, f, n: (qv.sqrt(p.integer(2)) * qv.sqrt(p.integer(3)) - qv.sqrt(p.integer(6)))
     * f(n + 2) + f(n + 1) - 2 * f(n), lambda p, f, n: f(n + 1) - 2 * f(n)),
    ("zero in the middle", lambda p, f, n: f(n + 2) + (qv.sqrt(p.integer(2)) ** 2 - 2) * f(n + 1) - 4 * f(n),
     lambda p, f, n: f(n + 2) - 4 * f(n)),
]


@pytest.mark.parametrize("what,written,plain", NUMBERS_WRITTEN_OTHERWISE, ids=[c[0] for c in NUMBERS_WRITTEN_OTHERWISE])
def test_numbers_are_read_as_the_rationals_they_are(pool, n, what, written, plain):
    f = lambda e: pool.func("f", [e])
    assert qv.rsolve(written(pool, f, n), n, "f") == qv.rsolve(plain(pool, f, n), n, "f")


def test_initial_values_without_a_value_are_refused(pool, n):
    f = lambda e: pool.func("f", [e])
    eq = f(n + 1) - 2 * f(n)
    two = pool.integer(2)
    for value, text in [(qv.gamma(pool.integer(-1)), "gamma(-1)"), (qv.log(pool.integer(0)), "log(0)"),
                        (1 / (qv.sqrt(two) * qv.sqrt(two) - 2), None), (pool.float(float("nan"), 53), None),
                        (pool.float(float("inf"), 53), None)]:
        with pytest.raises(qv.RsolveError) as info:
            qv.rsolve(eq, n, "f", {0: value})
        assert info.value.code == "E-RSOLVE-005", value
        first = str(info.value).splitlines()[0]
        assert first.startswith("rsolve: initial values: f(0) = ") and first.endswith(" has no value"), first
        if text:
            assert first == f"rsolve: initial values: f(0) = {text} has no value"
    # Order 2: the value at 1 is the one without a value.
    with pytest.raises(qv.RsolveError, match=r"f\(1\) = gamma\(-1\) has no value"):
        qv.rsolve(f(n + 2) - f(n + 1) - f(n), n, "f", {0: pool.integer(0), 1: qv.gamma(pool.integer(-1))})
    # A symbol is a value the answer carries.
    a = pool.symbol("a")
    answer = to_sympy(qv.rsolve(eq, n, "f", {0: a}))
    assert sympy.simplify(answer - sympy.Symbol("a") * 2**SN) == 0


def test_coefficients_read_as_no_rational_name_their_cause(pool, n):
    """A number no reading makes rational is solved at order 1 without rhs only; elsewhere, and where
    it cannot be shown a nonzero real, the refusal names that coefficient. A symbol is still no constant
    coefficient (a nonlinear term); a Float is not taken, and the refusal says so."""
    f = lambda e: pool.func("f", [e])
    s2 = qv.sqrt(pool.integer(2))
    cases = [
        (f(n + 2) - s2 * f(n + 1) + f(n), "E-RSOLVE-004", "rsolve: unsupported: the coefficient (sqrt(2) * -1) is "
         "not read as a rational number: with such coefficients rsolve solves homogeneous recurrences of order 1, and "
         "of order 2 whose characteristic roots lie in the field Q(sqrt(d)) of their coefficients; here the "
         "characteristic roots are complex"),
        # Real roots (√2 ± √6)/2, outside Q(√2).
        (f(n + 2) - s2 * f(n + 1) - f(n), "E-RSOLVE-004", "rsolve: unsupported: the coefficient (sqrt(2) * -1) is "
         "not read as a rational number: with such coefficients rsolve solves homogeneous recurrences of order 1, and "
         "of order 2 whose characteristic roots lie in the field Q(sqrt(d)) of their coefficients; here the "
         "characteristic roots are not in Q(sqrt(2))"),
        (f(n + 2) - s2 * f(n + 1) - qv.sqrt(pool.integer(3)) * f(n), "E-RSOLVE-004", None),
        (f(n + 2) - 3 * s2 * f(n + 1) + 4 * f(n) - n, "E-RSOLVE-004", None),
        (f(n + 3) - s2 * f(n), "E-RSOLVE-004", None),
        (f(n + 1) - s2 * f(n) - n, "E-RSOLVE-004", None),
        (f(n + 1) - qv.sqrt(pool.integer(-2)) * f(n), "E-RSOLVE-004",
         "rsolve: unsupported: cannot decide whether the coefficient (-1 * sqrt(-2)) is a nonzero real number"),
        (f(n + 1) - qv.log(pool.integer(0)) * f(n), "E-RSOLVE-004", None),
        (f(n + 1) - pool.symbol("a") * f(n), "E-RSOLVE-002", None),
        (f(n + 1) - pool.float(0.5, 53) * f(n), "E-RSOLVE-002", "rsolve: a coefficient that is no exact number is "
         "not taken (5.0000000000000000e-1 in (-1 * f(n) * 5.0000000000000000e-1)): rsolve solves recurrences whose "
         "coefficients are exact numbers (no symbols, no Floats)"),
        (f(n + 1) - pool.float(0.5, 53) * qv.sqrt(pool.integer(2)) * f(n), "E-RSOLVE-002", None),
        (f(n + 1) - pool.float(0.5, 53) * pool.symbol("a") * f(n), "E-RSOLVE-002", None),
    ]
    for eq, code, message in cases:
        with pytest.raises(qv.RsolveError) as info:
            qv.rsolve(eq, n, "f")
        assert info.value.code == code, eq
        if message:
            assert str(info.value).splitlines()[0] == message
    # The function's own text states the same rule.
    assert "Q(sqrt(d))" in qv.rsolve.__doc__ and "constant rational coefficients" not in qv.rsolve.__doc__


def random_recurrence(rng, order, irrational):
    """(coefficients lowest shift first, rhs lowest power first): a random recurrence whose
    characteristic roots are real; orders 1 and 2 with a polynomial rhs, orders 3 to 5 homogeneous
    with rational roots, one of them repeated."""
    F = fractions.Fraction
    if irrational:
        p = F(rng.randint(-4, 4), rng.randint(1, 3))
        q = F(rng.randint(-6, 0) - 1, rng.randint(1, 3))  # q < 0: real roots, mostly irrational
        coeffs = [q, p, F(1)]
    else:
        roots = [F(rng.randint(-5, 5), rng.randint(1, 3)) for _ in range(order)]
        if order >= 3:
            roots[-1] = roots[0]
        roots = [r if r else F(1) for r in roots]
        coeffs = [F(1)]
        for r in roots:
            nxt = [F(0)] * (len(coeffs) + 1)
            for i, c in enumerate(coeffs):
                nxt[i + 1] += c
                nxt[i] -= r * c
            coeffs = nxt
    lead = F(rng.randint(1, 4), rng.randint(1, 3))
    coeffs = [c * lead for c in coeffs]
    rhs = [F(rng.randint(-3, 3), rng.randint(1, 2)) for _ in range(rng.randint(0, 3))] if order <= 2 else []
    return coeffs, rhs


def test_random_recurrences_agree_with_sympy_by_value(pool, n):
    """A fixed-seed random table: our closed form (constants fixed by initial values at orders 1 and 2,
    random constants in the general solution otherwise) gives the iterated terms, and SymPy's rsolve
    from the same first values gives the same 20 terms."""
    import random
    rng = random.Random(3601)
    for case, (order, irrational) in enumerate([(1, False), (2, True), (2, False), (3, False), (4, False),
                                                (5, False)]):
        coeffs, rhs = random_recurrence(rng, order, irrational)
        k = len(coeffs) - 1
        eq, sym_eq = build(pool, n, coeffs, rhs)
        if k <= 2:
            start = [fractions.Fraction(rng.randint(-5, 5), rng.randint(1, 3)) for _ in range(k)]
            ours = to_sympy(qv.rsolve(eq, n, "f", {i: pool.rational(v.numerator, v.denominator)
                                                  for i, v in enumerate(start)}))
        else:
            general = to_sympy(qv.rsolve(eq, n, "f"))
            constants = {s: sympy.Rational(rng.randint(-4, 4), rng.randint(1, 3))
                         for s in general.free_symbols if s.name.startswith("C")}
            assert len(constants) == k, (case, general)
            ours = general.subs(constants)
            start = [fractions.Fraction(str(sympy.nsimplify(ours.subs(SN, i)))) for i in range(k)]
        terms = iterate(coeffs, rhs, start)
        theirs = sympy.rsolve(sym_eq, SF(SN), {SF(i): sympy.Rational(v.numerator, v.denominator)
                                              for i, v in enumerate(start)})
        for i, want in enumerate(terms):
            want = sympy.Rational(want.numerator, want.denominator)
            assert sympy.radsimp(sympy.expand(ours.subs(SN, i))) == want, (case, coeffs, rhs, i)
            assert sympy.radsimp(sympy.expand(theirs.subs(SN, i))) == want, (case, coeffs, rhs, i)


@pytest.mark.parametrize("coeffs,rhs,initials,offset", [
    ([-1, -1, 1], [0, 1], {-1: 2, 2: 5}, 0),          # roots (1 ± √5)/2, values apart and below 0
    ([-2, 0, 1], [1], {-2: 1, 1: -3}, 0),              # roots ±√2, an odd distance apart
    ([fractions.Fraction(-3, 2), 1], [0, 0, 1], {-4: 7}, 0),
    ([-2, 1], [0, 1], {0: 1}, -1),                     # f(n) - 2 f(n-1) = n
    ([-1, -1, 1], [0, 0, 1], {0: 1, 1: 1}, 5),         # f(n+7) - f(n+6) - f(n+5) = n^2
    ([6, -5, 1], [3], {3: 0, 4: 1}, -2),              # f(n) - 5 f(n-1) + 6 f(n-2) = 3
])
def test_initial_values_at_other_indices(pool, n, coeffs, rhs, initials, offset):
    """The constants are fixed at exactly the given indices, and the answer satisfies the recurrence,
    written with its shifts anywhere, around them."""
    eq, _ = build(pool, n, coeffs, rhs, offset)
    ours = to_sympy(qv.rsolve(eq, n, "f", {k: pool.integer(v) for k, v in initials.items()}))
    at = lambda i: sympy.expand(sympy.radsimp(sympy.expand(ours.subs(SN, i))))
    for k, v in initials.items():
        assert at(k) == v
    for m in range(-5, 8):
        lhs = sum(sympy.Rational(fractions.Fraction(c).numerator, fractions.Fraction(c).denominator) * at(m + s + offset)
                  for s, c in enumerate(coeffs))
        assert sympy.expand(sympy.radsimp(sympy.expand(lhs))) == sum(sympy.Integer(c) * m ** i for i, c in enumerate(rhs)), m


@pytest.mark.parametrize("name", ["C0", "C1", "C2"])
def test_a_recurrence_variable_named_like_a_constant(pool, name):
    """The default symbol C1 is the constant C1's node: the constants skip it, so the general solution
    keeps the variable and two free constants, and fixing them leaves the variable alone."""
    v = pool.symbol(name)
    sv = sympy.Symbol(name)
    f = lambda e: pool.func("f", [e])
    eq = f(v + 2) - 3 * f(v + 1) + 2 * f(v)      # roots 1 and 2
    general = sympy.sympify(str(qv.rsolve(eq, v, "f")).replace("^", "**"))
    constants = general.free_symbols - {sv}
    assert sv in general.free_symbols and len(constants) == 2, general
    values = dict(zip(sorted(constants, key=str), [sympy.Integer(-2), sympy.Integer(3)]))
    terms = [general.subs(values).subs(sv, i) for i in range(8)]
    assert terms == iterate([2, -3, 1], [], terms[:2], 8)
    fixed = sympy.sympify(str(qv.rsolve(eq, v, "f", {0: pool.integer(1), 1: pool.integer(4)})).replace("^", "**"))
    assert fixed.free_symbols == {sv}
    assert [fixed.subs(sv, i) for i in range(8)] == iterate([2, -3, 1], [], [1, 4], 8)
