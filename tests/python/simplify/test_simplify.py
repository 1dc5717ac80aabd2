"""Simplification from Python: DerivedResult, the simplify functions, user
rules, match_pattern, and the caps that keep outsized input in bounds."""
import random
from fractions import Fraction

import pytest

import quorvane as qv


# --- exact evaluation for identity checks ------------------------------------


def exact(e, point, memo=None):
    """The exact value of e at point (symbol name -> Fraction), or None."""
    memo = {} if memo is None else memo
    if e in memo:
        return memo[e]
    node = e.node()
    tag = node[0]
    value = None
    if tag == "symbol":
        value = point.get(node[1])
    elif tag == "integer":
        value = Fraction(int(node[1]))
    elif tag == "rational":
        value = Fraction(int(node[1]), int(node[2]))
    elif tag in ("add", "mul"):
        parts = [exact(c, point, memo) for c in node[1]]
        if all(p is not None for p in parts):
            value = Fraction(0) if tag == "add" else Fraction(1)
            for p in parts:
                value = value + p if tag == "add" else value * p
    elif tag == "pow":
        b = exact(node[1], point, memo)
        k = node[2].node()
        if b is not None and k[0] == "integer" and abs(int(k[1])) <= 32 and not (b == 0 and int(k[1]) < 0):
            value = b ** int(k[1])
    memo[e] = value
    return value


def random_expr(pool, rng, syms, depth):
    choice = rng.randrange(3 if depth == 0 else 7)
    if choice == 0:
        return rng.choice(syms)
    if choice == 1:
        return pool.integer(rng.randint(-3, 3))
    if choice == 2:
        return pool.rational(rng.randint(-3, 3), 2)
    if choice in (3, 4):
        return pool.add([random_expr(pool, rng, syms, depth - 1) for _ in range(rng.randint(1, 4))])
    if choice == 5:
        return pool.mul([random_expr(pool, rng, syms, depth - 1) for _ in range(rng.randint(1, 3))])
    return random_expr(pool, rng, syms, depth - 1) ** rng.randint(-2, 3)


@pytest.mark.parametrize("fn", [qv.simplify, qv.simplify_expanded])
def test_random_expressions_keep_their_value(pool, fn):
    seed = 1214
    rng = random.Random(seed)
    syms = [pool.symbol(n) for n in "xyz"]
    compared = 0
    for trial in range(150):
        e = random_expr(pool, rng, syms, 3)
        r = fn(e)
        point = {n: Fraction(rng.choice([-1, 1]) * rng.randint(1, 9), rng.randint(1, 5)) for n in "xyz"}
        before = exact(e, point)
        if before is not None:
            assert exact(r.value, point) == before, (seed, trial, str(e), str(r.value))
            compared += 1
        again = fn(r.value)
        assert again == r and again.steps == [], (seed, trial, str(e))
    assert compared > 50


def matrix_value(e, point, memo):
    """The value of e with every symbol a 2x2 rational matrix (scalars as
    multiples of the identity), or None where a power has no inverse."""
    if e in memo:
        return memo[e]

    def mul(a, b):
        return tuple(tuple(sum(a[i][k] * b[k][j] for k in range(2)) for j in range(2)) for i in range(2))

    def scalar(s):
        return ((s, Fraction(0)), (Fraction(0), s))

    node = e.node()
    tag = node[0]
    value = None
    if tag == "symbol":
        value = point[node[1]]
    elif tag == "integer":
        value = scalar(Fraction(int(node[1])))
    elif tag == "rational":
        value = scalar(Fraction(int(node[1]), int(node[2])))
    elif tag in ("add", "mul"):
        parts = [matrix_value(c, point, memo) for c in node[1]]
        if all(p is not None for p in parts):
            value = scalar(Fraction(0 if tag == "add" else 1))
            for p in parts:
                value = mul(value, p) if tag == "mul" else tuple(
                    tuple(value[i][j] + p[i][j] for j in range(2)) for i in range(2))
    elif tag == "pow":
        b = matrix_value(node[1], point, memo)
        k = int(node[2].node()[1])
        if b is not None and k < 0:
            det = b[0][0] * b[1][1] - b[0][1] * b[1][0]
            b = None if det == 0 else ((b[1][1] / det, -b[0][1] / det), (-b[1][0] / det, b[0][0] / det))
        if b is not None:
            value = scalar(Fraction(1))
            for _ in range(abs(k)):
                value = mul(value, b)
    memo[e] = value
    return value


# Regression: expand_mul put each term of the sum in front of the other
# factors, so A*(x + B) became x*A + B*A for non-commuting A and B.
@pytest.mark.parametrize("fn", [qv.simplify, qv.simplify_expanded])
def test_non_commuting_products_keep_their_value(pool, fn):
    rng = random.Random(77)
    x = pool.symbol("x")
    A, B = pool.symbol("A", "complex", False), pool.symbol("B", "complex", False)

    def gen(depth):
        c = rng.randrange(2 if depth == 0 else 6)
        if c == 0:
            return rng.choice([x, A, B])
        if c == 1:
            return pool.integer(rng.choice([-1, 0, 1, 2, 3]))
        if c in (2, 3):
            return pool.add([gen(depth - 1) for _ in range(rng.randint(1, 3))])
        if c == 4:
            return pool.mul([gen(depth - 1) for _ in range(rng.randint(1, 3))])
        return gen(depth - 1) ** pool.integer(rng.randint(-1, 3))

    def entry():
        return Fraction(rng.randint(-5, 5), rng.randint(1, 3))

    cases = [A * (x + B), (A + B) * A * (B + x)] + [gen(3) for _ in range(300)]
    compared = 0
    for e in cases:
        r = fn(e)
        s = entry()
        point = {"x": ((s, Fraction(0)), (Fraction(0), s))}
        point.update({n: ((entry(), entry()), (entry(), entry())) for n in "AB"})
        before = matrix_value(e, point, {})
        if before is not None:
            assert matrix_value(r.value, point, {}) == before, (str(e), str(r.value))
            compared += 1
    assert compared > 100


# --- DerivedResult -------------------------------------------------------------


def test_empty_log(x):
    r = qv.simplify(x)
    assert r.derivation == "(no steps)"
    assert r.steps == []
    assert r.certificate is None


def test_two_step_log(pool, x):
    r = qv.simplify(x * 1 + 0)
    assert r.derivation.split("\n") == [
        "step 1: mul_one applied to (x * 1) \u2192 x",
        "step 2: add_zero applied to (x + 0) \u2192 x",
    ]
    assert [s["rule"] for s in r.steps] == ["mul_one", "add_zero"]
    assert list(r.steps[0]) == ["rule", "before", "after", "side_conditions"]
    assert r.steps[0]["side_conditions"] == []
    first = r.steps
    assert first is not r.steps
    first[0]["rule"] = "changed"
    first.clear()
    assert r.steps[0]["rule"] == "mul_one"
    # The certificate restates both steps.
    assert r.certificate == qv.to_lean(r)
    assert "-- Step 1: mul_one\n" in r.certificate and "-- Step 2: add_zero\n" in r.certificate


def test_repr_str_and_truth(pool, x):
    r = qv.simplify(x + 1)
    assert repr(r) == "DerivedResult(value=" + str(r.value) + ")" == str(r)
    wrap = qv.simplify_trig  # leaves these values alone
    zeros = [pool.integer(0), pool.rational(0, 1), pool.float(0.0), pool.float(-0.0)]
    for z in zeros:
        assert not wrap(z), str(z)
    for v in [pool.integer(1), pool.float(float("nan")), x, x + (-1) * x]:
        assert wrap(v), str(v)


def test_equality_and_hash(pool, x):
    r = qv.simplify(x * 1)
    assert r == r.value and r.value == r
    other = qv.ExprPool()
    assert r != other.symbol("x")
    assert not (r == 0) and not (r == "x") and r != 0
    assert qv.simplify(x * 1) == r
    with pytest.raises(TypeError):
        r < r
    with pytest.raises(TypeError):
        hash(r)


@pytest.mark.parametrize("cls", [qv.DerivedResult, qv.Series, qv.RewriteRule])
def test_no_constructor(cls):
    with pytest.raises(TypeError, match="No constructor defined"):
        cls()


# Regression: texts were rendered when the result was made, so a result over a
# DAG with an exponentially long text never came back.
def test_texts_are_rendered_on_first_use_and_capped(pool, x):
    e = x + 0
    for _ in range(60):
        e = pool.func("g", [e, e])
    r = qv.simplify(e + 0)  # returns at once: the DAG has 63 distinct nodes
    assert r.value.node()[0] == "func"
    with pytest.raises(ValueError):
        r.derivation
    with pytest.raises(ValueError):
        r.steps


# --- the simplify functions ----------------------------------------------------


def test_trig_list_has_no_arithmetic(pool):
    s = pool.add([pool.integer(2), pool.integer(3)])
    t = qv.simplify_trig(s)
    assert t.value == s and t.steps == []
    assert str(qv.simplify(s).value) == "5"


def test_variants_that_equal_simplify(pool, x, y):
    for e in [x * 1 + 0, x + x + 2 * x, (x * y) * x ** -1, pool.add([pool.integer(2), pool.integer(3)])]:
        base = qv.simplify(e)
        for fn in (qv.collect_like_terms, qv.simplify_par):
            r = fn(e)
            assert r == base and r.steps == base.steps


def test_side_conditions_are_recorded(pool, x, y):
    cancel = qv.simplify(x * x ** -1)
    assert str(cancel.value) == "1"
    assert cancel.steps[-1]["side_conditions"] == ["x \u2260 0"]
    lp = qv.simplify_log_exp(qv.log(x ** y))
    assert str(lp.value) == "(y * log(x))"
    assert lp.steps[0]["rule"] == "log_of_pow"
    assert lp.steps[0]["side_conditions"] == ["x > 0"]


def test_pauli_and_clifford(pool):
    sx, sy = pool.symbol("sx", "complex", False), pool.symbol("sy", "complex", False)
    r = qv.simplify_pauli(sx * sy)
    assert [s["rule"] for s in r.steps] == ["pauli_algebra"]
    e1, e2 = pool.symbol("cliff_e1", "complex", False), pool.symbol("cliff_e2", "complex", False)
    c = qv.simplify_clifford_orthogonal(e1 * e2)
    assert [s["rule"] for s in c.steps] == ["clifford_orthogonal"]
    assert qv.simplify_clifford_orthogonal(c.value).steps == []


def test_context_simplify(pool, x):
    same = qv.simplify(x + 1)
    again = qv._derived_result_context_simplify(same)
    assert again is not same and again == same
    assert again.derivation == same.derivation and again.steps == same.steps
    r = qv.simplify_trig(qv.tan(x) + 0)
    assert [s["rule"] for s in r.steps] == ["tan_expand"]
    c = qv._derived_result_context_simplify(r)
    assert [s["rule"] for s in c.steps] == ["tan_expand", "context_simplify", "add_zero"]
    assert c.steps[1]["before"] == str(r.value) and c.steps[1]["after"] == str(c.value)
    with pytest.raises(TypeError, match="argument 'dr'"):
        qv._derived_result_context_simplify(x)


def test_deep_sum_is_simplified_without_recursion(pool, x, y):
    e = x
    for _ in range(100000):
        e = e + y
    assert qv.simplify(e).value == x + 100000 * y


# --- user rules and matching ----------------------------------------------------


def test_simplify_with_user_rules(pool, x, y):
    u = pool.symbol("u")
    r = qv.simplify_with(qv.sin(x) + qv.sin(y), [qv.make_rule(qv.sin(u), u)])
    assert r.value == x + y
    assert [s["rule"] for s in r.steps] == ["pattern_rule", "pattern_rule"]
    plain = qv.simplify_with(x + 0, [qv.make_rule(qv.sin(u), u)])
    assert plain.value == x + 0 and plain.steps == []
    assert qv.simplify_with(x + 0, []).steps == []


def test_simplify_with_argument_errors(pool, x):
    with pytest.raises(TypeError, match="argument 'rules'"):
        qv.simplify_with(x, "rules")
    with pytest.raises(TypeError, match="argument 'rules'"):
        qv.simplify_with(x, [x])
    other = qv.ExprPool()
    a = other.symbol("A")
    with pytest.raises(qv.PoolError):
        qv.simplify_with(x, [qv.make_rule(a, a)])
    with pytest.raises(qv.PoolError):
        qv.make_rule(x, a)


def test_a_rule_whose_rhs_has_a_wildcard_lhs_never_binds_is_refused(pool, x):
    # make_rule(exp(a), b) was accepted, and simplify_with(exp(X) + 1, [rule])
    # then returned b + 1 with the wildcard as a plain symbol.
    a, b, big = pool.symbol("a"), pool.symbol("b"), pool.symbol("B")
    for lhs, rhs in ((qv.exp(a), b), (a + 1, a * b), (qv.sin(a), qv.cos(b) + a)):
        with pytest.raises(ValueError, match="wildcard 'b' of rhs does not occur in lhs"):
            qv.make_rule(lhs, rhs)
    # Wildcards of both sides, and plain (upper-case) symbols, are fine.
    X = pool.symbol("X")
    rule = qv.make_rule(qv.exp(a), a * big)
    assert qv.simplify_with(qv.exp(X) + 1, [rule]).value == X * big + 1
    assert qv.simplify_with(qv.exp(X), [qv.make_rule(qv.exp(a) * b, b)]).value == qv.exp(X)


# Regression: rule lists that never converge used to hang the interpreter.
def test_looping_user_rules_raise(pool, x):
    a, b = pool.symbol("A"), pool.symbol("B")
    with pytest.raises(ValueError, match="rule firing limit"):
        qv.simplify_with(a + x, [qv.make_rule(x, x * 1)])
    with pytest.raises(ValueError, match="rule firing limit"):
        qv.simplify_with(a + x, [qv.make_rule(a, b), qv.make_rule(b, a)])


def test_match_pattern(pool, x):
    e = x + 1
    found = qv.match_pattern(x, e)
    assert [d["x"] for d in found] == [e] + [t for t in e.node()[1]]
    assert qv.match_pattern(x, e, wildcards=False) == [{}]
    assert qv.match_pattern(qv.cos(x), e) == []
    with pytest.raises(TypeError, match="argument 'wildcards'"):
        qv.match_pattern(x, e, wildcards=1)
    with pytest.raises(TypeError):
        qv.match_pattern(x, e, True)  # keyword only
    with pytest.raises(qv.PoolError):
        qv.match_pattern(x, qv.ExprPool().symbol("x"))


# Regression: the tree walk over a shared DAG visited 2^60 nodes.
def test_match_pattern_on_a_shared_dag(pool):
    X = pool.symbol("X")
    e = X
    for _ in range(60):
        e = e * e
    assert qv.match_pattern(qv.sin(pool.symbol("u")), e) == []
    assert len(qv.match_pattern(X, e, wildcards=False)) == 100000


# Regression: a literal operand missing from the expression sent the commutative
# search through every placement of the wildcards until its cap (ValueError).
def test_match_pattern_with_a_missing_literal_operand_is_cheap(pool):
    # Made in this order, the sum keeps A second to last (terms sort by id): the
    # search places ten wildcards before it reaches A.
    wild = [pool.symbol(f"w{i}") for i in range(10)]
    A = pool.symbol("A")
    pattern = pool.add(wild + [A, pool.symbol("w10")])
    assert pattern.node()[1][10] == A
    terms = [pool.symbol(f"S{i}") for i in range(20)]
    assert qv.match_pattern(pattern, pool.add(terms[:12])) == []
    assert qv.match_pattern(pattern, pool.add(terms)) == []
    found = qv.match_pattern(pattern, pool.add(terms[:11] + [A]))
    assert len(found) == 1 and A not in found[0].values()


def test_registration_order():
    ours = ["_derived_result_context_simplify", "simplify", "simplify_with", "simplify_expanded", "simplify_trig",
            "simplify_log_exp", "match_pattern", "make_rule", "Expr", "DerivedResult", "Series", "RewriteRule",
            "simplify_par", "collect_like_terms", "simplify_pauli", "simplify_clifford_orthogonal"]
    positions = [qv.__all__.index(name) for name in ours]
    assert positions == sorted(positions)
    assert qv.__all__.index("DerivedResult") == qv.__all__.index("Expr") + 1
    assert qv.__all__.index("version") < positions[0] < qv.__all__.index("sin")


@pytest.mark.parametrize("build, expected", [
    # The builder keeps 4/2 as a Rational node; the simplifiers see the Integer.
    (lambda p, x: p.rational(4, 2) * x - 2 * x, "0"),
    (lambda p, x: p.rational(0, 1) * x, "0"),
    (lambda p, x: p.rational(0, 7) + x, "x"),
    (lambda p, x: p.rational(5, 1) * x ** p.rational(1, 1) - 4 * x, "x"),
    (lambda p, x: x ** p.rational(0, 3), "1"),
])
@pytest.mark.parametrize("fn", [qv.simplify, qv.simplify_expanded])
def test_rational_with_denominator_one_is_an_integer(pool, x, build, expected, fn):
    assert str(fn(build(pool, x)).value) == expected


def rationals_below(e, seen=None):
    """Every Rational node of e, as (numerator, denominator) texts."""
    seen = set() if seen is None else seen
    view = e.node()
    if view[0] == "rational":
        seen.add((view[1], view[2]))
    stack = list(view[1:])
    while stack:
        item = stack.pop()
        if isinstance(item, qv.Expr):
            rationals_below(item, seen)
        elif isinstance(item, (list, tuple)):
            stack.extend(item)
    return seen


def test_matrix_exponential_has_no_whole_rationals(pool):
    # Its entries carried 0/1 and 1/1, which the rules looking for 0 and 1 never fold.
    zero, one = pool.integer(0), pool.integer(1)
    shift = qv.Matrix([[zero, one, zero], [zero, zero, one], [zero, zero, zero]])
    result = shift.matrix_exp().to_list()
    for row in result:
        for e in row:
            assert all(d != "1" for _, d in rationals_below(e)), str(e)
    # exp(N) = I + N + N²/2 for the 3×3 shift N.
    values = [[qv.eval_expr(qv.simplify(e).value, {}) for e in row] for row in result]
    assert values == [[1, 1, 0.5], [0, 1, 1], [0, 0, 1]]


@pytest.mark.parametrize("build, fires", [
    # Conditions are judged with the symbols' domains: -w > 0 is false for w > 0.
    (lambda w, n, x: qv.log((-w) ** 2), False),
    (lambda w, n, x: qv.log((-w - 1) ** 2), False),
    (lambda w, n, x: qv.log(x * (-w)), False),
    (lambda w, n, x: qv.log(-(w ** 2) * qv.exp(x)), False),
    (lambda w, n, x: qv.log(w ** 2), True),
    (lambda w, n, x: qv.log((w + n) ** 3), True),
    (lambda w, n, x: qv.log(x ** 2), True),  # x real: x > 0 may hold
    (lambda w, n, x: qv.log((-n) ** 2), False),  # -n ≤ 0 for n ≥ 0
])
def test_side_conditions_are_judged_with_domains(pool, x, build, fires):
    w = pool.symbol("w", domain="positive")
    n = pool.symbol("n", domain="nonnegative")
    e = build(w, n, x)
    r = qv.simplify_log_exp(e)
    assert bool(r.steps) == fires, (str(e), r.steps)
