"""Formula constructors (And, Or, Not, Forall, Exists, piecewise) and
satisfiable, whose witnesses are checked by evaluating the formula exactly
with Fractions and whose False answers are checked on the exact grid of the
formula's constants."""
import itertools
import random
import re
from fractions import Fraction

import pytest

import quorvane as qv


def test_connectives_build_one_node_with_the_arguments_in_order(pool, x, y):
    p, q, r = pool.lt(x, pool.integer(1)), pool.gt(y, pool.integer(2)), pool.pred_eq(x, y)
    assert qv.And(p, q).node() == ["predicate", "and", [p, q]]
    assert qv.Or(q, p).node() == ["predicate", "or", [q, p]]
    assert qv.Not(p).node() == ["predicate", "not", [p]]
    nested = qv.And(p, qv.And(q, r))
    assert nested.node() == ["predicate", "and", [p, qv.And(q, r)]]
    # No kinds are checked: any expressions, any variable.
    assert qv.And(x, y).node() == ["predicate", "and", [x, y]]
    assert qv.Exists(x, p).node() == ["exists", x, p]
    assert qv.Forall(x + 1, p).node() == ["forall", x + 1, p]
    assert "∃" in str(qv.Exists(x, p)) and "x > 3" in str(qv.Exists(x, pool.gt(x, pool.integer(3))))


def test_two_pools_are_refused(pool, x):
    other = qv.ExprPool()
    z = other.symbol("z")
    for build in (qv.And, qv.Or, qv.Exists, qv.Forall):
        with pytest.raises(ValueError, match="^expressions must belong to the same ExprPool$"):
            build(x, z)


def test_piecewise(pool, x):
    d = pool.integer(0)
    assert qv.piecewise([], d).node() == ["piecewise", [], d]
    c1, c2 = pool.lt(x, pool.integer(0)), pool.gt(x, pool.integer(1))
    pw = qv.piecewise([(c1, -x), (c2, x)], d)
    assert pw.node() == ["piecewise", [(c1, -x), (c2, x)], d]
    assert qv.piecewise(((c1, x),), d) == qv.piecewise([(c1, x)], d)
    with pytest.raises(ValueError, match="expected tuple of length 2, but got tuple of length 3"):
        qv.piecewise([(c1, x, x)], d)
    with pytest.raises(TypeError, match="argument 'branches'"):
        qv.piecewise([[c1, x]], d)
    with pytest.raises(TypeError, match="argument 'branches'"):
        qv.piecewise("ab", d)
    # A branch of another pool would name the wrong node here: refused.
    other = qv.ExprPool()
    with pytest.raises(qv.PoolError):
        qv.piecewise([(other.symbol("z"), x)], d)


def test_the_piecewise_docstring_example_runs_as_written(pool, x):
    """The ``...`` example of the docstring, evaluated as it stands (it once
    wrote pool.lt(x, 1), a TypeError), is the function the text says: |x|."""
    examples = re.findall(r"``(.+?)``", qv.piecewise.__doc__)
    assert examples
    for example in examples:
        built = eval(example, {"piecewise": qv.piecewise, "pool": pool, "x": x})  # noqa: S307
        for v in (-2.5, 0.0, 3.0):
            assert qv.eval_expr(built, {x: v}) == abs(v)


SAT_CASES = [
    ("x < 5", lambda p, x, y: p.lt(x, p.integer(5)), {"x": "49999/10000"}),
    ("x > 0", lambda p, x, y: p.gt(x, p.integer(0)), {"x": "1/10000"}),
    ("x >= 2", lambda p, x, y: p.ge(x, p.integer(2)), {"x": "2"}),
    ("1 < x < 2", lambda p, x, y: qv.And(p.lt(p.integer(1), x), p.lt(x, p.integer(2))), {"x": "3/2"}),
    ("2 < x <= 2", lambda p, x, y: qv.And(p.lt(p.integer(2), x), p.le(x, p.integer(2))), False),
    ("x = 1/2", lambda p, x, y: p.pred_eq(x, p.rational(1, 2)), {"x": "1/2"}),
    ("3 = x", lambda p, x, y: p.pred_eq(p.integer(3), x), None),
    ("x != 3", lambda p, x, y: p.pred_ne(x, p.integer(3)), None),
    ("x < y", lambda p, x, y: p.lt(x, y), None),
    ("x < 1.5", lambda p, x, y: p.lt(x, p.float(1.5)), None),
    ("(x < 0 and x > 1) or y = 2",
     lambda p, x, y: qv.Or(qv.And(p.lt(x, p.integer(0)), p.gt(x, p.integer(1))), p.pred_eq(y, p.integer(2))),
     {"y": "2"}),
    ("True", lambda p, x, y: p.pred_true(), True),
    ("False", lambda p, x, y: p.pred_false(), False),
    ("Exists x. x > 4", lambda p, x, y: qv.Exists(x, p.gt(x, p.integer(4))), {"x": "40001/10000"}),
    ("Forall x. x > 4", lambda p, x, y: qv.Forall(x, p.gt(x, p.integer(4))), None),
    ("not x < 1", lambda p, x, y: qv.Not(p.lt(x, p.integer(1))), {"x": "1"}),
    ("a symbol", lambda p, x, y: x, None),
    # Two scopes of x: satisfiable, and no single value of x to report.
    ("(Exists x. x > 1) and (Exists x. x < 0)",
     lambda p, x, y: qv.And(qv.Exists(x, p.gt(x, p.integer(1))), qv.Exists(x, p.lt(x, p.integer(0)))), True),
    # The first branch of the Or contradicts x > 3; the second holds.
    ("(x < 0 or x > 5) and x > 3",
     lambda p, x, y: qv.And(qv.Or(p.lt(x, p.integer(0)), p.gt(x, p.integer(5))), p.gt(x, p.integer(3))),
     {"x": "50001/10000"}),
]


@pytest.mark.parametrize("name,build,expected", SAT_CASES, ids=[c[0] for c in SAT_CASES])
def test_satisfiable_answers(pool, x, y, name, build, expected):
    got = qv.satisfiable(build(pool, x, y))
    assert got == expected and type(got) is type(expected)


def truth(view_of, f, point):
    """Exact truth of a formula of bounds (And, Or, Not, relations between a
    symbol or an integer and an integer) at a point {name: Fraction}."""
    kind = f.node()
    if kind[0] != "predicate":
        raise ValueError(kind)
    tag, args = kind[1], kind[2]
    if tag in ("true", "false"):
        return tag == "true"
    if tag == "and":
        return all(truth(view_of, a, point) for a in args)
    if tag == "or":
        return any(truth(view_of, a, point) for a in args)
    if tag == "not":
        return not truth(view_of, args[0], point)
    a, b = (view_of(v, point) for v in args)
    return {"lt": a < b, "le": a <= b, "gt": a > b, "ge": a >= b, "eq": a == b, "ne": a != b}[tag]


def value(e, point):
    n = e.node()
    if n[0] == "symbol":
        return point[n[1]]
    if n[0] == "integer":
        return Fraction(int(n[1]))
    raise ValueError(n)


def test_random_formulas_witnesses_and_refutations(pool, x, y):
    rng = random.Random(5)
    syms = {"x": x, "y": y}
    relations = [pool.lt, pool.le, pool.gt, pool.ge]

    def formula(depth, negated):
        r = rng.randrange(2 if depth == 0 else 0, 10 if depth else 5)
        if r < 2:
            return pool.pred_true() if r == 0 else pool.pred_false()
        if r < 5:
            s, c = syms[rng.choice("xy")], pool.integer(rng.randint(-3, 3))
            if not negated and rng.random() < 0.15:
                return pool.pred_eq(s, c)
            rel = rng.choice(relations)
            return rel(s, c) if rng.random() < 0.5 else rel(c, s)
        if r == 5:
            return qv.Not(formula(depth - 1, not negated))
        build = qv.And if r < 8 else qv.Or
        return build(formula(depth - 1, negated), formula(depth - 1, negated))

    grid = sorted({Fraction(k, 2) for k in range(-8, 9)})
    answers = {"sat": 0, "unsat": 0}
    for _ in range(150):
        f = formula(4, False)
        got = qv.satisfiable(f)
        assert got is not None
        if got is False:
            answers["unsat"] += 1
            for vx, vy in itertools.product(grid, grid):
                assert not truth(value, f, {"x": vx, "y": vy})
        else:
            answers["sat"] += 1
            point = {"x": Fraction(0), "y": Fraction(0)}
            if got is not True:
                point.update({k: Fraction(v) for k, v in got.items()})
            assert truth(value, f, point), (str(f), got)
    assert answers["sat"] > 30 and answers["unsat"] > 10
