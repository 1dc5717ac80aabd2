"""diff, diff_forward and grad from Python: values, step names, errors, and
cross-checks against central finite differences (mpmath, when installed) for
random expressions over the built-in functions."""
import random

import pytest

import quorvane as qv
from conftest import mp_value, node_children


def steps(r):
    return [s["rule"] for s in r.steps]


def test_results_and_step_names(pool, x, y):
    r = qv.diff(x**2 + 3 * x + 1, x)
    assert isinstance(r, qv.DerivedResult)
    assert steps(r)[0] == "diff_univariate_poly"
    assert str(r.value) == str(qv.simplify(2 * x + 3).value)
    assert steps(qv.diff(x, x)) == ["diff_identity"] and str(qv.diff(x, x).value) == "1"
    assert steps(qv.diff(y, x)) == ["diff_const"] and str(qv.diff(y, x).value) == "0"
    assert steps(qv.diff(qv.tan(x), x))[:2] == ["diff_identity", "diff_primitive_registry"]
    assert steps(qv.diff(qv.sin(x) * qv.exp(x), x))[:4] == ["diff_identity", "diff_sin", "diff_exp", "product_rule"]
    f = qv.diff_forward(qv.sin(x) * x, x)
    assert steps(f)[0] == "diff_forward" and f.steps[0]["after"] == str(f.value)
    assert str(f.value) == str(qv.diff(qv.sin(x) * x, x).value)
    g = qv.grad(x * y + qv.sinh(x), [x, y, x])
    assert [str(e) for e in g] == [str(qv.diff(x * y + qv.sinh(x), x).value), "x", str(qv.diff(x * y + qv.sinh(x), x).value)]
    assert qv.grad(x, []) == []
    assert qv.diff(expr=x**3, var=x).value == qv.diff(x**3, x).value


# A built-in function without a derivative rule is named as one, with the
# reason its row gives (it was "unknown function 'abs'").
NO_RULE_ABS = ("cannot differentiate abs: the function has no derivative rule (it has no derivative where its argument "
               "is 0)")
NO_RULE_FLOOR = ("cannot differentiate floor: the function has no derivative rule (a step function: its derivative is 0 "
                 "between the integers and does not exist at them)")


@pytest.mark.parametrize(
    "build, fn, code, message",
    [
        (lambda x, y: x**y, qv.diff, "E-DIFF-002", "cannot differentiate power with non-integer exponent"),
        (lambda x, y: qv.abs(x), qv.diff, "E-DIFF-001", NO_RULE_ABS),
        (lambda x, y: qv.gamma(x), qv.diff, "E-DIFF-001", "cannot differentiate gamma: the function has no derivative rule"),
        (lambda x, y: qv.abs(x), qv.diff_forward, "E-DIFF-003", "diff_forward: " + NO_RULE_ABS),
        (lambda x, y: qv.tan(qv.gamma(x)), qv.diff_forward, "E-DIFF-003", "diff_forward: cannot differentiate gamma: the function has no derivative rule"),
        (lambda x, y: x**y, qv.diff_forward, "E-DIFF-004", "diff_forward: non-integer exponent"),
        (lambda x, y: qv.sign(x) * x, qv.diff, "E-DIFF-001", "cannot differentiate sign: the function has no "
         "derivative rule (a step function: its derivative is 0 away from 0 and does not exist at 0)"),
        (lambda x, y: qv.round(x), qv.diff, "E-DIFF-001", "cannot differentiate round: the function has no "
         "derivative rule (a step function: its derivative is 0 between the points n + 1/2 and does not exist at "
         "them)"),
        (lambda x, y: x**y * y, lambda e, v: qv.grad(e, [v]), "E-DIFF-002",
         "cannot differentiate power with non-integer exponent"),
        (lambda x, y: qv.floor(x) + x, lambda e, v: qv.grad(e, [v]), "E-DIFF-001",
         NO_RULE_FLOOR),
        # jacobian reports the same DiffError, with its code and remediation.
        (lambda x, y: qv.gamma(x), lambda e, v: qv.jacobian([e], [v]), "E-DIFF-001",
         "cannot differentiate gamma: the function has no derivative rule"),
        (lambda x, y: qv.atan2(x, y) * y, lambda e, v: qv.jacobian([v, e], [v]), "E-DIFF-001",
         "cannot differentiate atan2: the function has no derivative rule"),
    ],
)
def test_errors(pool, x, y, build, fn, code, message):
    with pytest.raises(qv.DiffError) as info:
        fn(build(x, y), x)
    assert info.value.code == code
    assert str(info.value).split("\nRemediation: ")[0] == message
    assert info.value.remediation


# A factor free of the variable differentiates to 0 whatever its function or
# exponent: these were refused as "unknown function" although grad answered.
CONSTANT_FACTORS = {
    "gamma(5)": lambda p, y: qv.gamma(p.integer(5)),
    "atan2(y, 1)": lambda p, y: qv.atan2(y, p.integer(1)),
    "abs(y) + floor(y)": lambda p, y: qv.abs(y) + qv.floor(y),
    "y^y": lambda p, y: y**y,
    "sin(gamma(y))": lambda p, y: qv.sin(qv.gamma(y)),
}


@pytest.mark.parametrize("name", list(CONSTANT_FACTORS))
def test_a_factor_free_of_the_variable_is_a_constant_in_every_mode(pool, x, y, name):
    c = CONSTANT_FACTORS[name](pool, y)
    f = c * x**2 + c
    want = qv.simplify(2 * c * x).value
    assert qv.diff(f, x).value == want
    assert qv.diff_forward(f, x).value == want
    assert qv.jacobian([f], [x]).get(0, 0) == want
    assert qv.grad(f, [x]) == [want]
    assert str(qv.diff(c, x).value) == "0" and str(qv.diff_forward(c, x).value) == "0"


def test_an_exponent_written_as_a_quotient_is_named_in_the_remediation(pool, x):
    # x**(pool.integer(1)/2) holds the product 1·2^-1, not the Rational 1/2:
    # the remediation says which node to write instead.
    half = pool.integer(1) / 2
    for fn, code in ((qv.diff, "E-DIFF-002"), (qv.diff_forward, "E-DIFF-004")):
        with pytest.raises(qv.DiffError) as info:
            fn(x**half, x)
        assert info.value.code == code
        assert "pool.rational(1, 2)" in info.value.remediation
    with pytest.raises(qv.DiffError) as info:
        qv.diff(x ** (pool.integer(4) / 2), x)
    assert "pool.integer(2)" in info.value.remediation
    # An exponent whose value is huge is not evaluated for a text (2^(10^9)/3
    # ran for minutes, deaf to Ctrl-C, into a remediation of 600 MB).
    for fn in (qv.diff, qv.diff_forward):
        with pytest.raises(qv.DiffError) as info:
            fn(x ** (pool.integer(2) ** pool.integer(10**9) / 3), x)
        assert len(info.value.remediation) < 300
    # A Float exponent: the advice names the Rational to write.
    with pytest.raises(qv.DiffError) as info:
        qv.diff(x**0.5, x)
    assert "Fraction(1, 2)" in info.value.remediation
    # The general advice stays where the exponent is no constant.
    with pytest.raises(qv.DiffError) as info:
        qv.diff(x ** pool.symbol("y"), x)
    assert "exp(e*log(b))" in info.value.remediation
    assert str(qv.diff(x ** pool.rational(1, 2), x).value) == "(1/2 * x^(-1/2))"


def test_non_commutative_questions_are_refused(pool, x):
    # exp(B + x*A) was answered exp(B + x*A)*A and d(A**2)/dA as 2*A: the
    # commutative rules do not hold there.
    a = pool.symbol("A", commutative=False)
    b = pool.symbol("B", commutative=False)
    cases = [
        (qv.exp(b + x * a), x, "cannot differentiate exp of a non-commutative argument"),
        (qv.sin(x * a), x, "cannot differentiate sin of a non-commutative argument"),
        (a**2, a, "cannot differentiate with respect to the non-commutative symbol 'A'"),
        (a * b, a, "cannot differentiate with respect to the non-commutative symbol 'A'"),
        (x, a, "cannot differentiate with respect to the non-commutative symbol 'A'"),
    ]
    runs = [lambda e, v: qv.diff(e, v), lambda e, v: qv.diff_forward(e, v), lambda e, v: qv.grad(e, [v]),
            lambda e, v: qv.grad(e * x + 1, [x, v])]
    for e, v, message in cases:
        for run in runs:
            if v != x and run is runs[3]:
                continue
            with pytest.raises(qv.DiffError) as info:
                run(e, v)
            assert info.value.code == "E-DIFF-005"
            assert str(info.value).split("\nRemediation: ")[0] == message
    # A function of a non-commutative argument free of the variable is constant.
    for run in (lambda e: qv.diff(e, x).value, lambda e: qv.diff_forward(e, x).value, lambda e: qv.grad(e, [x])[0]):
        assert str(run(qv.exp(a) * x)) == "exp(A)"


@pytest.mark.parametrize("call", [
    lambda x, y: qv.diff(x * y, x * y),
    lambda x, y: qv.diff(x, qv.simplify(x - x + 2).value),
    lambda x, y: qv.diff_forward(x, x + 1),
    lambda x, y: qv.grad(x, [x**2]),
    lambda x, y: qv.grad(x**2, [x, x**2]),
    lambda x, y: qv.jacobian([x], [x + 1]),
    lambda x, y: qv.resultant(x**2 - 1, x + 2, x + 1),
    lambda x, y: qv.subresultant_prs(x**2 - 1, x + 2, x + 1),
])
def test_a_variable_that_is_not_a_symbol_is_a_value_error(pool, x, y, call):
    # These answered 0 (or 1) as if the expression did not depend on it.
    with pytest.raises(ValueError, match=r"argument '\w+' must be a Symbol, got "):
        call(x, y)


@pytest.mark.parametrize("call", [
    lambda x: qv.diff(x, 2), lambda x: qv.grad(x, [2]), lambda x: qv.jacobian([x], ["x"]),
    lambda x: qv.resultant(x, x, 1),
])
def test_a_variable_that_is_not_an_expression_is_a_type_error(x, call):
    with pytest.raises(TypeError):
        call(x)


def test_argument_errors(pool, x):
    with pytest.raises(TypeError, match=r"diff\(\) missing 1 required positional argument: 'var'"):
        qv.diff(x)
    with pytest.raises(TypeError, match="argument 'var'"):
        qv.diff(x, 1)
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        qv.grad(x, "x")
    other = qv.ExprPool().symbol("x")
    with pytest.raises(qv.PoolError):
        qv.diff(x, other)
    with pytest.raises(qv.PoolError):
        qv.grad(x, [other])


def test_registry_reports_the_derivative_columns():
    r = qv.PrimitiveRegistry()
    caps = {name: r.capabilities(name) for name in (row["name"] for row in r.coverage_report())}
    assert len(caps) == 27
    rows = {
        ("EllipticE", "EllipticF", "EllipticK", "EllipticPi"): (True, True),
        ("abs", "ceil", "floor", "atan2", "gamma", "max", "min", "round", "sign"): (False, False),
        ("acos", "asin", "erf", "erfc", "atan", "cos", "cosh", "exp", "log", "sin", "sinh", "sqrt", "tan",
         "tanh"): (True, True),
    }
    for names, (fwd, rev) in rows.items():
        for name in names:
            assert caps[name]["diff_forward"] is fwd, name
            assert caps[name]["diff_reverse"] is rev, name


def test_deep_and_shared_expressions(pool, x, y):
    e = x
    for _ in range(12):
        e = qv.sin(e) * e  # a DAG of 25 nodes whose tree has 2^12 leaves
    r = qv.diff(e, x)
    assert sum(s["rule"] in ("diff_identity", "diff_sin", "product_rule") for s in r.steps) == 25
    deep = x
    for k in range(30000):
        deep = deep * y + k % 5
    assert str(qv.grad(deep, [x])[0]) != "0"


# ---- finite differences ------------------------------------------------------------------

def _mp():
    return pytest.importorskip("mpmath")


def random_expr(rng, x, y, depth, pool):
    """A random expression in x and y over the differentiable built-ins, each
    argument shaped to stay in its function's real domain near x, y in (0.2, 0.8)."""
    if depth == 0:
        return rng.choice([x, y, x, x * y, x + rng.randint(1, 3)])
    u = random_expr(rng, x, y, depth - 1, pool)
    small = 1 / (2 + u**2)  # in (0, 1/2]: asin, acos and elliptic parameters
    positive = 1 + u**2
    pick = rng.randrange(24)
    if pick < 20:
        builders = [
            lambda: qv.sin(u), lambda: qv.cos(u), lambda: qv.exp(small), lambda: qv.log(positive),
            lambda: qv.sqrt(positive), lambda: qv.tan(small), lambda: qv.sinh(small), lambda: qv.cosh(small),
            lambda: qv.tanh(u), lambda: qv.asin(small), lambda: qv.acos(small), lambda: qv.atan(u),
            lambda: qv.erf(small), lambda: qv.erfc(small), lambda: qv.elliptic_k(small),
            lambda: qv.elliptic_e(small) if rng.random() < 0.5 else qv.elliptic_e(u, small),
            lambda: qv.elliptic_f(small, small),
            lambda: qv.elliptic_pi(pool.rational(rng.choice([1, 2]), 5), u, pool.rational(1, 3)),
            # n in (0, 1/2] and m in [2/3, 1): never equal, where the partials in n and m are singular.
            lambda: qv.elliptic_pi(small, u, pool.rational(2, 3)),
            lambda: qv.elliptic_pi(pool.rational(-1, 2), small, 1 - small / 3),
        ]
        return builders[pick]()
    v = random_expr(rng, x, y, depth - 1, pool)
    return [u + v, u * v, u**2 * v, u * v**3][pick - 20]


def test_symbolic_derivatives_match_central_differences(pool, x, y):
    mp = _mp()
    mp.mp.dps = 50
    rng = random.Random(2026)
    checked = 0
    for trial in range(120):
        e = random_expr(rng, x, y, rng.randint(1, 3), pool)
        d = qv.diff(e, x).value
        gx, gy = qv.grad(e, [x, y])
        dy = qv.diff(e, y).value
        for _ in range(2):
            px, py = mp.mpf(rng.uniform(0.2, 0.8)), mp.mpf(rng.uniform(0.2, 0.8))
            h = mp.mpf("1e-18")
            try:
                fd_x = (mp_value(e, {"x": px + h, "y": py}, mp) - mp_value(e, {"x": px - h, "y": py}, mp)) / (2 * h)
                fd_y = (mp_value(e, {"x": px, "y": py + h}, mp) - mp_value(e, {"x": px, "y": py - h}, mp)) / (2 * h)
                at = {"x": px, "y": py}
                values = [mp_value(t, at, mp) for t in (d, gx, dy, gy)]
            except (ValueError, ZeroDivisionError):
                continue
            if any(isinstance(v, mp.mpc) for v in values + [fd_x, fd_y]):
                continue
            for got, want in zip(values, (fd_x, fd_x, fd_y, fd_y)):
                assert abs(got - want) <= mp.mpf("1e-12") * (1 + abs(want)), (str(e), str(got), str(want))
            checked += 1
    assert checked > 150


def test_the_three_modes_agree(pool, x, y):
    mp = _mp()
    mp.mp.dps = 30
    rng = random.Random(7)
    for trial in range(150):
        e = random_expr(rng, x, y, rng.randint(1, 3), pool)
        d = qv.diff(e, x).value
        g = qv.grad(e, [x])[0]
        f = qv.diff_forward(e, x).value  # every built-in with partials, forward mode included
        at = {"x": mp.mpf(rng.uniform(0.2, 0.8)), "y": mp.mpf(rng.uniform(0.2, 0.8))}
        want = mp_value(d, at, mp)
        assert abs(mp_value(g, at, mp) - want) <= mp.mpf("1e-20") * (1 + abs(want)), str(e)
        assert abs(mp_value(f, at, mp) - want) <= mp.mpf("1e-20") * (1 + abs(want)), str(e)


def test_elliptic_pi_partials_match_mpmath(pool, x):
    """Each partial of EllipticPi(n, phi, m), the closed forms in n and m
    included, against mpmath's numerical derivative of ellippi."""
    mp = _mp()
    mp.mp.dps = 40
    rng = random.Random(31)
    for _ in range(8):
        # n, phi, m as exact rationals in thousandths.
        point = [rng.randint(-2000, 800), rng.randint(-1400, 1400), rng.randint(-2000, 800)]
        if abs(point[0] - point[2]) < 50:
            continue  # n = m: the closed forms in n and m are singular there
        exact = [mp.mpf(v) / 1000 for v in point]
        for i in range(3):
            args = [pool.rational(v, 1000) for v in point]
            args[i] = x
            for mode in (lambda e: qv.diff(e, x).value, lambda e: qv.diff_forward(e, x).value,
                         lambda e: qv.grad(e, [x])[0]):
                got = mp_value(mode(qv.elliptic_pi(*args)), {"x": exact[i]}, mp)

                def along(t, i=i, exact=exact):
                    a = list(exact)
                    a[i] = t
                    return mp.ellippi(*a)

                want = mp.diff(along, exact[i])
                assert abs(got - want) <= mp.mpf("1e-25") * (1 + abs(want)), (i, point, got, want)


def test_big_o_and_sinh_are_never_zero(pool, x, y):
    r = qv.diff(pool.big_o(x**3), x)
    assert r.value.node()[0] == "big_o" and steps(r)[:2] == ["diff_univariate_poly", "diff_big_o"]
    assert str(r.value) == "O((3 * x^2))"
    assert str(qv.diff_forward(pool.big_o(x**3), x).value) == "O((3 * x^2))"
    assert str(qv.grad(pool.big_o(x**3) * y, [x])[0]) == "(y * O((3 * x^2)))"
    assert str(qv.grad(qv.sinh(x), [x])[0]) == "cosh(x)"


def test_jacobian_entries_are_the_partial_derivatives(pool, x, y):
    fs = [x * y, x + y, qv.sin(x) * y**2]
    j = qv.jacobian(fs, [x, y])
    assert isinstance(j, qv.Matrix) and j.shape() == (3, 2)
    for i, f in enumerate(fs):
        for k, v in enumerate((x, y)):
            assert j.get(i, k) == qv.diff(f, v).value
    # The first row of the Jacobian of [x*y, x+y] is the gradient of x*y.
    j2 = qv.jacobian(f_vec=[x * y, x + y], x_vec=[x, y])
    assert [j2.get(0, 0), j2.get(0, 1)] == qv.grad(x * y, [x, y])
    assert [str(e) for e in (j2.get(1, 0), j2.get(1, 1))] == ["1", "1"]


def test_jacobian_failures(pool, x, y):
    for f_vec, x_vec in (([x], []), ([], [x])):
        with pytest.raises(ValueError, match="^f_vec and x_vec must be non-empty$"):
            qv.jacobian(f_vec, x_vec)
    # A differentiation failure is the DiffError itself (a ValueError too).
    with pytest.raises(qv.DiffError) as info:
        qv.jacobian([x, qv.abs(x)], [x])
    assert info.value.code == "E-DIFF-001" and NO_RULE_ABS in str(info.value)
    other = qv.ExprPool().symbol("x")
    with pytest.raises(qv.PoolError):
        qv.jacobian([x], [other])
    with pytest.raises(TypeError):
        qv.jacobian(x, [x])


def test_non_commutative_powers_keep_order(pool, x):
    b = pool.symbol("B", commutative=False)
    c = pool.symbol("C", commutative=False)
    p = b + x * c  # dp = C, which does not commute with p
    want = qv.simplify(c * p + p * c).value
    for run in (lambda e: qv.diff(e, x).value, lambda e: qv.diff_forward(e, x).value, lambda e: qv.grad(e, [x])[0]):
        assert run(p**2) == want
    for fn, code in ((qv.diff, "E-DIFF-002"), (qv.diff_forward, "E-DIFF-004")):
        with pytest.raises(qv.DiffError) as info:
            fn(p ** pool.rational(1, 2), x)
        assert info.value.code == code


def test_long_chains_are_derived_in_linear_work(pool, x):
    # d/dx of sin applied n times is a product of n nested factors, which the
    # simplifier flattened level by level (quadratic: 6 s at n = 4,000); x
    # squared n times did not finish at n = 16,000 (a dense conversion tried
    # at every level). Checked by identity at a point.
    import math
    e = x
    for _ in range(3000):
        e = qv.sin(e)
    d = qv.diff(e, x).value
    want, s = 1.0, 0.3
    for _ in range(3000):
        want *= math.cos(s)
        s = math.sin(s)
    assert qv.eval_expr(d, {x: 0.3}) == pytest.approx(want, rel=1e-9)
    assert d.node()[0] == "mul" and len(d.node()[1]) == 3000

    e = x
    for _ in range(16000):
        e = e**2
    d = qv.diff(e, x).value
    e = x
    for _ in range(1000):
        e = e**2
    # d/dx x^(2^1000) at 1 is 2^1000.
    assert qv.eval_expr(qv.diff(e, x).value, {x: 1.0}) == pytest.approx(2.0**1000, rel=1e-12)


def dag_size(e):
    """Distinct nodes plus edges: the size of an answer as the pool stores it."""
    seen, stack, size = set(), [e], 0
    while stack:
        a = stack.pop()
        if a in seen:
            continue
        seen.add(a)
        kids = node_children(a.node())
        size += 1 + len(kids)
        stack.extend(kids)
    return size


def sin_chain(x, step, n):
    e = x
    for k in range(n):
        e = qv.sin(e) / 3 + step(k)
    return e


@pytest.mark.parametrize("n, step, vars_of", [
    # e <- sin(e)/3 + x: every level's adjoint is the product of the cos
    # factors above it; flattened, grad's answer had about n^2/2 factors.
    (600, lambda x, y, z: (lambda k: x), lambda x, y, z: [x, z]),
    # Two variables along the chain, one listed twice, and one (z) only at
    # the top, whose partial is small and keeps the sweep's form.
    (400, lambda x, y, z: (lambda k: x * y if k % 2 else y), lambda x, y, z: [x, y, z, x]),
])
def test_grad_of_deep_chains_stays_linear(pool, x, y, n, step, vars_of):
    mp = _mp()
    mp.mp.dps = 30
    z = pool.symbol("z")
    e = sin_chain(x, step(x, y, z), n) + z * qv.exp(y)
    vs = vars_of(x, y, z)
    g = qv.grad(e, vs)
    rng = random.Random(5)
    for _ in range(3):
        at = {"x": mp.mpf(rng.uniform(-1, 1)), "y": mp.mpf(rng.uniform(-1, 1)), "z": mp.mpf(rng.uniform(-1, 1))}
        for v, gv in zip(vs, g):
            want = mp_value(qv.diff(e, v).value, at, mp)
            assert abs(mp_value(gv, at, mp) - want) <= mp.mpf("1e-20") * (1 + abs(want)), str(v)
    for gv in g:
        assert dag_size(gv) <= 4 * dag_size(e)
    assert str(g[[str(v) for v in vs].index("z")]) == str(qv.exp(y))


@pytest.mark.parametrize("derive", [
    lambda e, x: qv.diff(e, x).value,
    lambda e, x: qv.diff_forward(e, x).value,
    lambda e, x: qv.grad(e, [x])[0],
], ids=["diff", "diff_forward", "grad"])
def test_a_deep_product_chain_is_derived_as_large_as_its_dag(pool, x, derive):
    # e <- e*sin(e + i): every level's product is a factor of the next level
    # and a term of its sine's argument. Spliced into each product that holds
    # it, the answer held every level's product of all the sines below it:
    # quadratic in the depth (10^4 levels 8.7 s), in all three modes. Checked
    # at points against mpmath's derivative of the chain.
    mp = _mp()
    mp.mp.dps = 40
    for n in (120, 2000):
        e = x
        for i in range(n):
            e = e * qv.sin(e + pool.integer(i))
        d = derive(e, x)
        assert dag_size(d) <= 8 * dag_size(e), n
        if n > 120:
            continue  # the values underflow deeper down
        for at in ("0.3", "1.1"):
            want = mp.diff(lambda t: mp_value(e, {"x": t}, mp), mp.mpf(at))
            assert abs(mp_value(d, {"x": mp.mpf(at)}, mp) - want) <= mp.mpf("1e-25") * abs(want), at


def test_the_dense_shortcut_stops_at_degree_65536(pool, x):
    # Past it, x^(2^k) is derived by the power rule, not expanded densely.
    for k, first in ((16, "diff_univariate_poly"), (17, "power_rule")):
        r = qv.diff(x ** (2**k) + 1, x)
        assert first in steps(r)
        assert r.value == qv.simplify(2**k * x ** (2**k - 1)).value


def test_the_table_the_behaviour_and_the_messages_agree(pool, x):
    # diff_forward refused tan, sinh, ... although the table reported a forward
    # rule, and the E-DIFF-002 remediation sent users to diff_forward, which
    # refuses the same power; diff of EllipticPi in its first argument was
    # refused while the partial exists.
    mp = _mp()
    r = qv.PrimitiveRegistry()
    a, b = pool.symbol("a"), pool.symbol("b")
    point = {"x": mp.mpf("0.3"), "a": mp.mpf("0.2"), "b": mp.mpf("0.4")}
    calls = {"EllipticE": (qv.elliptic_e, [x, b]), "EllipticF": (qv.elliptic_f, [x, b]),
             "EllipticK": (qv.elliptic_k, [x]), "EllipticPi": (qv.elliptic_pi, [x, a, b])}
    for row in r.coverage_report():
        name = row["name"]
        if not r.capabilities(name)["diff_forward"]:
            continue
        build, args = calls.get(name, (getattr(qv, name, None), [x]))
        e = build(*args)
        for v in args:
            want = mp_value(qv.diff(e, v).value, point, mp)
            for got in (qv.diff_forward(e, v).value, qv.grad(e, [v])[0]):
                assert abs(mp_value(got, point, mp) - want) < 1e-12 * (1 + abs(want)), (name, str(v))
    y = pool.symbol("y")
    for fn in (qv.diff, qv.diff_forward):
        with pytest.raises(qv.DiffError) as info:
            fn(x**y, x)
        assert "diff_forward" not in info.value.remediation
    # The rewrite the remediation names is derived.
    assert str(qv.diff(qv.exp(y * qv.log(x)), x).value) != "0"
