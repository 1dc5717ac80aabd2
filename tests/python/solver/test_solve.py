"""solve: outcomes, argument refusals and method dispatch, and the solutions
cross-checked against SymPy: every value substituted into every equation at
50 digits, and the same solution set as SymPy's solve."""
import math
import random
from fractions import Fraction

import pytest
import sympy

import quorvane as qv


@pytest.fixture
def z(pool):
    return pool.symbol("z")


def to_sympy(expr, names):
    """Our plain text read by SymPy (principal square roots, as ours)."""
    return sympy.sympify(str(expr).replace("^", "**"), locals=names)


def numeric_points(solutions, variables, names):
    """Each solution as a tuple of complex values at 50 digits, in variable order."""
    return [tuple(complex(sympy.N(to_sympy(s[v], names), 50)) for v in variables) for s in solutions]


def same_point_sets(a, b, tol=1e-12):
    if len(a) != len(b):
        return False
    rest = list(b)
    for p in a:
        match = next((q for q in rest if all(abs(u - v) < tol for u, v in zip(p, q))), None)
        if match is None:
            return False
        rest.remove(match)
    return True


def test_vanishing_leading_coefficient_gives_exactly_the_three_points(pool, x, y):
    sols = qv.solve([x**2 - x, x * y - y, y**2 - y], [x, y])
    got = sorted((str(s[x]), str(s[y])) for s in sols)
    assert got == [("0", "0"), ("1", "0"), ("1", "1")]
    # Each value is the Integer itself, not an unsimplified quotient.
    for s in sols:
        assert all(v.node()[0] == "integer" for v in s.values())


def test_division_is_a_rational_coefficient(pool, x, y):
    # x/2 is x * 2^-1: a coefficient 1/2, not a refused negative exponent.
    assert [{k: str(v) for k, v in s.items()} for s in qv.solve([x / 2 - 1], [x])] == [{x: "2"}]
    # The same conversion serves every caller.
    basis = qv.GroebnerBasis.compute([x / 2 + y - 1, y], [x, y])
    assert basis.contains(x - 2)
    assert len(qv.triangularize([x / 3 - 1], [x])) == 1
    with pytest.raises(qv.SolverError, match="negative exponent -1"):
        qv.solve([x**-1 - 2], [x])


# Numbers written as powers and products of numbers, nested, each with its
# value: x minus the number is a polynomial with that root.
WRITTEN_NUMBERS = [
    ("1/3^2", lambda i: 1 / i(3) ** 2, Fraction(1, 9)),
    ("1/(2*3)", lambda i: 1 / (i(2) * i(3)), Fraction(1, 6)),
    ("1/2^52", lambda i: 1 / i(2) ** 52, Fraction(1, 2**52)),
    ("1/(3 - 1)", lambda i: 1 / (i(3) - i(1)), Fraction(1, 2)),
    ("5/2^3", lambda i: i(5) * (i(2) ** i(3)) ** -1, Fraction(5, 8)),
    ("((1/3)^2)^-1", lambda i: ((i(1) / i(3)) ** 2) ** -1, Fraction(9)),
    ("(2*3)^-2 * 7", lambda i: (i(2) * i(3)) ** -2 * 7, Fraction(7, 36)),
    ("(-1)^-3 * 1/3", lambda i: i(-1) ** -3 / i(3), Fraction(-1, 3)),
]


@pytest.mark.parametrize("name", [n for n, _, _ in WRITTEN_NUMBERS])
def test_a_number_written_as_a_power_or_product_of_numbers_is_a_coefficient(pool, x, y, name):
    # 1/3^2 is (3^2)^-1: it was refused as a negative exponent by every
    # solver while 1/3 answered.
    _, build, value = next(row for row in WRITTEN_NUMBERS if row[0] == name)
    c = build(pool.integer)
    assert [{k: Fraction(str(v)) for k, v in s.items()} for s in qv.solve([x - c], [x])] == [{x: value}]
    assert qv.solve([x - c], [x], numeric=True) == [{x: float(value)}]
    [point] = qv.solve_numerical([x - c], [x])
    assert point.coordinates == [float(value)] and point.enclosures()[0].contains(float(value))
    [root] = qv.real_roots(x - c, x)
    assert Fraction(*map(int, root.lo_exact())) == Fraction(*map(int, root.hi_exact())) == value
    # In a system, and through the Groebner basis, the same conversion.
    assert qv.solve([x - c, y - x * c], [x, y]) != []
    assert qv.GroebnerBasis.compute([x - c], [x]).contains(x - pool.integer(value.numerator) / value.denominator)


def test_a_negative_power_of_anything_but_a_number_stays_refused(pool, x, y):
    for equation, shown in ((x**-2 - 1, "negative exponent -2"), ((x + 1) ** -1 - 2, "negative exponent -1"),
                            (pool.func("sin", [x]) ** -1 - 2, "negative exponent -1"),
                            ((x * pool.integer(2)) ** -1 - 2, "negative exponent -1"),
                            ((y * pool.integer(2)) ** -1 + x, "negative exponent -1")):
        with pytest.raises(qv.SolverError, match=shown):
            qv.solve_numerical([equation], [x])
    with pytest.raises(qv.RealRootError, match="negative exponent"):
        qv.real_roots(x**-1 - 2, x)


def test_outcomes_of_the_small_cases(pool, x, y):
    two = qv.solve([x**2 - 2], [x])
    assert len(two) == 2 and list(two[0]) == [x]
    assert [float(sympy.N(to_sympy(s[x], {"x": sympy.Symbol("x")}))) for s in two] == pytest.approx(
        [math.sqrt(2), -math.sqrt(2)])
    assert qv.solve([x - 1, x - 2], [x]) == []
    # A double root is one point: tangent circles meet once, at (1, 0).
    assert [{k: str(v) for k, v in s.items()} for s in qv.solve([(x - 1)**2], [x])] == [{x: "1"}]
    assert [{k: str(v) for k, v in s.items()} for s in qv.solve(
        [x**2 + y**2 - 1, (x - 2)**2 + y**2 - 1], [x, y])] == [{x: "1", y: "0"}]
    # y^2 = 1, x = y: the + root of y first; keys in the order of vars.
    sols = qv.solve([y**2 - 1, x - y], [x, y])
    assert [list(s) for s in sols] == [[x, y], [x, y]]
    sym = {"x": sympy.Symbol("x"), "y": sympy.Symbol("y")}
    assert numeric_points(sols, [x, y], sym) == [(1, 1), (-1, -1)]
    # A positive-dimensional system: the lex basis, without variable context.
    basis = qv.solve([x * y], [x, y])
    assert isinstance(basis, qv.GroebnerBasis) and len(basis) == 1
    with pytest.raises(ValueError, match="no variable context"):
        basis.contains(x * y)
    # It answers for GbPolys: x alone is not in (x*y).
    x_poly = qv.triangularize([x], [x, y])[0].polys()[0]
    assert basis.contains(x_poly) is False


def test_numeric_values(pool, x, y):
    sols = qv.solve([x**2 - 2, y - x * x * x], [y, x], numeric=True)
    assert all(isinstance(v, float) for s in sols for v in s.values())
    assert [s[x] for s in sols] == pytest.approx([math.sqrt(2), -math.sqrt(2)])
    assert [s[y] for s in sols] == pytest.approx([2 * math.sqrt(2), -2 * math.sqrt(2)])
    # A complex root is a Python complex (it was NaN): the exact route's value.
    sols = qv.solve([x**2 + 1], [x], numeric=True)
    assert sorted((s[x] for s in sols), key=lambda v: v.imag) == [-1j, 1j]


def correctly_rounded(value):
    """A SymPy number rounded once to a float or complex (60 digits first)."""
    as_mp = sympy.N(value, 60)
    re, im = sympy.re(as_mp), sympy.im(as_mp)
    return float(re) if im == 0 else complex(float(re), float(im))


@pytest.mark.parametrize("name", ["circle and line 1e-3", "circle and line 1e-6", "circle and line 1e-8",
                                  "circle and line 1e-12", "parabola 1e-12", "complex pair", "complex line",
                                  "complex shifted"])
def test_numeric_values_are_the_exact_roots_rounded_once(pool, x, y, z, name):
    # The unsimplified exact roots were evaluated in doubles: with 10^8 every
    # digit was lost to cancellation (x = ±1.49 where the roots are 0.99999999
    # and -1.00000001), and complex roots came back NaN.
    systems = {
        "circle and line 1e-3": ([x**2 + y**2 - 2, y - x / 10**3 - 1], [x, y]),
        "circle and line 1e-6": ([x**2 + y**2 - 2, y - x / 10**6 - 1], [x, y]),
        "circle and line 1e-8": ([x**2 + y**2 - 2, y - x / 10**8 - 1], [x, y]),
        "circle and line 1e-12": ([x**2 + y**2 - 2, y - x / 10**12 - 1], [x, y]),
        "parabola 1e-12": ([x**2 - 2, z - x**2 - x / 10**12], [x, z]),
        "complex pair": ([x**2 + x + 1], [x]),
        "complex line": ([x**2 + 2 * x + 5, y - x - 1], [x, y]),
        "complex shifted": ([x**2 + 1, y - 3 * x / 10**9 - 1], [x, y]),
    }
    eqs, variables = systems[name]
    names = {str(v): sympy.Symbol(str(v)) for v in variables}
    reference = sympy.solve([to_sympy(e, names) for e in eqs], [names[str(v)] for v in variables], dict=True)
    expected = sorted((tuple(correctly_rounded(r[names[str(v)]]) for v in variables) for r in reference),
                      key=lambda t: [(complex(c).real, complex(c).imag) for c in t])
    got = sorted((tuple(s[v] for v in variables) for s in qv.solve(eqs, variables, numeric=True)),
                 key=lambda t: [(complex(c).real, complex(c).imag) for c in t])
    assert got == expected, name
    for point in got:
        for value in point:
            assert type(value) is (complex if isinstance(value, complex) and value.imag != 0 else float), point


def test_numeric_values_on_random_systems_are_correctly_rounded(pool, x, y):
    # A quadratic and a line of small slope: the exact roots' cancellation
    # grows as the slope shrinks. Every value is SymPy's rounded once.
    seed = 73
    rng = random.Random(seed)
    sx, sy = sympy.symbols("x y")
    for trial in range(30):
        a, b, c = rng.randint(1, 9), rng.randint(-9, 9), rng.randint(-9, 9)
        k = rng.choice([2, 5, 9, 13])
        n = rng.randint(1, 9)
        eqs = [a * x**2 + b * x * y + c + y**2 - 3, y - pool.rational(n, 10**k) * x - 1]
        reference = sympy.solve([a * sx**2 + b * sx * sy + c + sy**2 - 3, sy - sympy.Rational(n, 10**k) * sx - 1],
                                [sx, sy], dict=True)
        key = lambda t: [(complex(v).real, complex(v).imag) for v in t]
        expected = sorted(((correctly_rounded(r[sx]), correctly_rounded(r[sy])) for r in reference), key=key)
        got = sorted(((s[x], s[y]) for s in qv.solve(eqs, [x, y], numeric=True)), key=key)
        assert got == expected, (seed, trial, eqs)


def test_numeric_values_below_the_double_range_keep_their_sign(pool, x, y):
    # ±10^-350 both rounded to +0.0: correctly rounded, the negative root is -0.0.
    for eqs, variables in (([x**2 - pool.integer(10) ** -700], [x]),
                           ([x**2 - pool.integer(10) ** -700, y + x * 10**-300], [x, y])):
        signs = sorted(tuple(math.copysign(1.0, s[v]) for v in variables)
                       for s in qv.solve(eqs, variables, numeric=True))
        assert all(s[v] == 0.0 for s in qv.solve(eqs, variables, numeric=True) for v in variables)
        assert signs == ([(-1.0,), (1.0,)] if len(variables) == 1 else [(-1.0, 1.0), (1.0, -1.0)])


def test_refusals_name_what_the_caller_can_do(pool, x, y):
    # Degree 3 in one variable: nothing is returned, and method="homotopy"
    # answers it (the remediation said a Groebner basis came back).
    with pytest.raises(qv.SolverError) as info:
        qv.solve([x**3 - 2], [x])
    assert info.value.code == "E-SOLVE-002"
    assert 'method="homotopy"' in info.value.remediation and "still returned" not in info.value.remediation
    assert qv.solve([x**3 - 2], [x], method="homotopy") == [{x: pytest.approx(2 ** (1 / 3), rel=1e-15)}]
    # A free symbol: the remediation speaks of it, not of transcendental
    # functions, whichever entry reads the equations (the homotopy wraps the
    # solver's error and keeps its remediation).
    for call in (lambda: qv.solve([2 * x - y], [x]), lambda: qv.solve_numerical([2 * x - y], [x])):
        with pytest.raises(qv.SolverError) as info:
            call()
        assert info.value.code == "E-SOLVE-001"
        assert str(info.value).startswith("not a polynomial: free symbol 'y' not in variable list")
        assert "transcendental" not in info.value.remediation and "variables" in info.value.remediation
    with pytest.raises(qv.SolverError) as info:
        qv.solve([qv.sin(x)], [x])
    assert "transcendental functions are not supported" in info.value.remediation


def test_homotopy_method_returns_multiple_roots_once(pool, x, y):
    # Multiple roots come from the exact solutions, so their doubles are
    # known: each distinct solution once (the calls answered [] or lost the
    # folium's node at the origin). Every point substitutes to zero exactly.
    for eqs, variables, expected in [
            ([(x - 1)**2], [x], [(1.0,)]),
            ([x**2 + y**2 - 1, (x - 2)**2 + y**2 - 1], [x, y], [(1.0, 0.0)]),
            ([x**3 + y**3 - 3 * x * y, x - y], [x, y], [(0.0, 0.0), (1.5, 1.5)]),
            ([(x - 3)**2 * (x + 2), y - x], [x, y], [(-2.0, -2.0), (3.0, 3.0)])]:
        got = [tuple(d[v] for v in variables) for d in qv.solve(eqs, variables, method="homotopy")]
        assert got == expected, (eqs, got)
        for point in got:
            values = dict(zip(variables, point))
            for e in eqs:
                assert qv.eval_expr(e, values) == 0.0, (e, point)


def test_the_path_budget_through_solve_names_the_call_that_takes_it(pool, x, y):
    # solve has no max_bezout_paths: the advice names solve_numerical, which does.
    with pytest.raises(qv.HomotopyError) as info:
        qv.solve([x**200 - 1, y**101 - 2], [x, y], method="homotopy")
    assert info.value.code == "E-HOMOTOPY-002"
    assert "pass solve_numerical a larger max_bezout_paths" in info.value.remediation


def test_an_equation_given_as_a_relation_names_the_difference_to_pass(pool, x, y):
    # pool.pred_eq(x**2, 4) is a relation, not p standing for p = 0: the
    # refusal spoke of transcendental functions. It names the relation and
    # the difference of its sides, which each entry then solves.
    i = pool.integer
    for relation, difference, solvable in [(pool.pred_eq(x**2, i(4)), "x^2 - 4", x**2 - 4),
                                           (pool.pred_eq(x**2, y + 1), "x^2 - (y + 1)", None),
                                           (pool.pred_eq(x, i(-3)), "x - (-3)", x + 3),
                                           (pool.pred_eq(x, i(0)), "x", x)]:
        for call in (lambda e: qv.solve([e], [x]), lambda e: qv.solve([e], [x], method="homotopy"),
                     lambda e: qv.solve_numerical([e], [x])):
            with pytest.raises(qv.SolverError) as info:
                call(relation)
            assert info.value.code == "E-SOLVE-001"
            assert "is a relation" in info.value.remediation and "transcendental" not in info.value.remediation
            assert f"solve([{difference}], vars)" in info.value.remediation, info.value.remediation
            if solvable is not None:
                call(solvable)
    with pytest.raises(qv.SolverError) as info:
        qv.solve([pool.lt(x, i(1))], [x])
    assert "decide()" in info.value.remediation and "transcendental" not in info.value.remediation


def test_failures_and_argument_refusals(pool, x, y):
    with pytest.raises(qv.SolverError) as info:
        qv.solve([x**3 - 1], [x])
    assert info.value.code == "E-SOLVE-002"
    assert str(info.value).startswith("back-substitution requires solving a degree-3 univariate polynomial")
    # The largest exponent is refused as quickly, with no slot per power.
    with pytest.raises(qv.SolverError, match="degree-4294967295 univariate"):
        qv.solve([x**(2**32 - 1) - 1], [x])
    with pytest.raises(qv.SolverError) as info:
        qv.solve([qv.sin(x)], [x])
    assert info.value.code == "E-SOLVE-001"
    assert str(info.value).startswith("not a polynomial: function 'sin' is not a polynomial\nRemediation: ")
    with pytest.raises(qv.SolverError, match="free symbol 'y'"):
        qv.solve([x + y], [x])
    with pytest.raises(ValueError, match="^solve requires at least one equation and one variable$"):
        qv.solve([], [x], method="nope")
    with pytest.raises(ValueError, match="^solve requires at least one equation and one variable$"):
        qv.solve([x], [])
    with pytest.raises(TypeError, match="^argument 'method'"):
        qv.solve([x], [x], method=None)
    with pytest.raises(TypeError, match="^argument 'numeric'"):
        qv.solve([x], [x], numeric=None)
    with pytest.raises(TypeError):
        qv.solve([x], [x], False)  # numeric is keyword-only
    with pytest.raises(TypeError, match="^argument 'equations'"):
        qv.solve(x, [x])
    other = qv.ExprPool().symbol("x")
    with pytest.raises(qv.PoolError):
        qv.solve([x], [other])


@pytest.mark.parametrize("method, shown", [
    ("Groebner", '"Groebner"'),
    ('a"b\\c\n\t\x01', '"a\\"b\\\\c\\n\\t\\u{1}"'),
    ("\x85\xe9", '"\\u{85}\xe9"'),  # a C1 control is escaped, other text stands
    ("Homotopy", '"Homotopy"'),
])
def test_unknown_methods(pool, x, method, shown):
    with pytest.raises(ValueError) as info:
        qv.solve([x - 1], [x], method=method)
    assert str(info.value) == f"unknown solve method: {shown} (expected 'groebner' or 'homotopy')"


SYSTEMS = [
    (["x**2 - 2", "y**2 - 3"], ["x", "y"]),
    (["x**2 + y**2 - 5", "x - y - 1"], ["x", "y"]),
    (["x**2 - 2", "y**2 - x"], ["y", "x"]),
    (["x**2 + 1", "y**2 - 2*x"], ["y", "x"]),
    (["x**2 - 3*x + 2", "x*y - 1"], ["x", "y"]),
    (["x**2 - 2", "y**2 - 3", "z - x*y"], ["z", "y", "x"]),
    (["x**2 + x + 1", "y**2 + y*x + 1"], ["y", "x"]),
    (["x**2 - x", "x*y - y", "y**2 - y"], ["x", "y"]),
    (["x**2 + y**2 - 1", "x - 2*y"], ["x", "y"]),
    (["x/2 + y/3 - 1", "x*y - 1"], ["x", "y"]),
    # On z = (1 ± sqrt(-3))/2 the discriminant of y is -4 built from z: a
    # value written with it sits on sqrt's branch cut at any precision.
    (["z**2 - z + 1", "y**2*z + 2*y + 1", "x + y + 1"], ["x", "y", "z"]),
    # 6 is a square over Q(sqrt(-2), sqrt(-3)) whose root there is -sqrt(6):
    # z written as sqrt(6) is the other root, and w = 1 needs z = x*y.
    (["x**2 + 2", "y**2 + 3", "z**2 - 6", "w*(z - x*y)", "w**2 - w"], ["w", "z", "y", "x"]),
]


@pytest.mark.parametrize("equations, variables", SYSTEMS)
def test_solutions_satisfy_the_equations_and_match_sympy(pool, equations, variables):
    names = {n: pool.symbol(n) for n in "wxyz"}
    sym = {n: sympy.Symbol(n) for n in "wxyz"}
    eqs = [eval(e, {}, names) for e in equations]
    var_exprs = [names[v] for v in variables]
    sols = qv.solve(eqs, var_exprs)
    assert isinstance(sols, list) and sols
    sym_eqs = [sympy.sympify(e, locals=sym) for e in equations]
    for s in sols:
        point = {sym[v]: to_sympy(s[names[v]], sym) for v in variables}
        for e in sym_eqs:
            assert abs(complex(sympy.N(e.subs(point), 50))) < 1e-40
    ours = numeric_points(sols, [names[v] for v in variables], sym)
    theirs = [tuple(complex(sympy.N(t[sym[v]], 50)) for v in variables)
              for t in sympy.solve(sym_eqs, [sym[v] for v in variables], dict=True)]
    assert same_point_sets(ours, theirs)
