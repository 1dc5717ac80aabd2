"""The e-graph simplifier from Python: EgraphConfig, simplify_egraph and
simplify_egraph_with, with every result checked for value at random points."""
import math
import random

import pytest

import quorvane as qv


@pytest.fixture
def p():
    return qv.ExprPool()


def rules_of(r):
    return [s["rule"] for s in r.steps]


def test_config_defaults_positions_and_keywords():
    c = qv.EgraphConfig()
    assert (c.shrink_iters, c.explore_iters, c.const_fold_iters, c.node_limit, c.iter_limit,
            c.include_trig_rules, c.include_log_exp_rules, c.disjoint_schedule) == (5, 3, 3, None, None, True, True,
                                                                                   True)
    assert qv.EgraphConfig(7).shrink_iters == 7
    c = qv.EgraphConfig(1, 2, 3, 4, 5, False, False, False)
    assert (c.shrink_iters, c.explore_iters, c.const_fold_iters, c.node_limit, c.iter_limit) == (1, 2, 3, 4, 5)
    assert (c.include_trig_rules, c.include_log_exp_rules, c.disjoint_schedule) == (False, False, False)
    assert qv.EgraphConfig(node_limit=2**64 - 1).node_limit == 2**64 - 1
    assert qv.EgraphConfig(iter_limit=0).iter_limit == 0


@pytest.mark.parametrize("kwargs,error,text", [
    ({"include_trig_rules": 1}, TypeError, "argument 'include_trig_rules'"),
    ({"disjoint_schedule": None}, TypeError, "argument 'disjoint_schedule'"),
    ({"shrink_iters": "5"}, TypeError, "argument 'shrink_iters'"),
    ({"shrink_iters": 1.5}, TypeError, "argument 'shrink_iters'"),
    ({"explore_iters": None}, TypeError, "argument 'explore_iters'"),
    ({"shrink_iters": -1}, OverflowError, None),
    ({"node_limit": 2**64}, OverflowError, None),
    ({"iter_limit": -5}, OverflowError, None),
    ({"bogus": 1}, TypeError, "bogus"),
])
def test_config_refusals(kwargs, error, text):
    with pytest.raises(error, match=text):
        qv.EgraphConfig(**kwargs)


def test_config_is_read_only():
    c = qv.EgraphConfig()
    with pytest.raises(AttributeError):
        c.shrink_iters = 9
    with pytest.raises(AttributeError):
        c.anything = 1
    assert c.shrink_iters == 5


def test_simplify_egraph_examples(p):
    x, y = p.symbol("x"), p.symbol("y")
    cases = [
        (x + 0, x),
        (x * 1, x),
        (qv.sin(y) ** 2 + qv.cos(y) ** 2, p.integer(1)),
        (qv.exp(qv.log(x)), x),
        (p.integer(2) + p.integer(3), p.integer(5)),
        (p.add([p.mul([p.integer(2), x]), p.mul([p.integer(3), x])]), p.mul([p.integer(5), x])),
    ]
    for e, want in cases:
        r = qv.simplify_egraph(e)
        assert r.value == want, str(e)
        assert rules_of(r) == ["egraph_simplify"]
        assert r.steps[0]["before"] == str(e) and r.steps[0]["after"] == str(want)
    r = qv.simplify_egraph(x + y)
    assert r.value == x + y and r.steps == []


def test_with_config_matches_default_and_honours_flags(p):
    x = p.symbol("x")
    e = qv.sin(x) ** 2 + qv.cos(x) ** 2
    a, b = qv.simplify_egraph(e), qv.simplify_egraph_with(e, qv.EgraphConfig())
    assert a.value == b.value and a.steps == b.steps
    assert qv.simplify_egraph_with(e, qv.EgraphConfig(include_trig_rules=False)).value == e
    r = qv.simplify_egraph_with(e + 0, qv.EgraphConfig(node_limit=0))
    assert r.value == e + 0
    assert rules_of(r) == ["egraph_node_limit_exceeded"]
    assert r.steps[0]["before"] == r.steps[0]["after"] == str(e + 0)


def test_with_config_refuses_other_objects(p):
    x = p.symbol("x")
    for bad in (None, {"shrink_iters": 1}, 5, qv.EgraphConfig):
        with pytest.raises(TypeError, match="argument 'config'"):
            qv.simplify_egraph_with(x, bad)


def test_noncommutative_input_gets_simplify(p):
    a = p.symbol("A", commutative=False)
    b = p.symbol("B", commutative=False)
    e = a * b + 0
    r, s = qv.simplify_egraph(e), qv.simplify(e)
    assert r.value == s.value and r.steps == s.steps


def test_symbol_names_do_not_reach_the_engine(p):
    # A double quote in a name used to make the engine refuse the program.
    q = p.symbol('q") (run shrink 99')
    e = p.add([p.mul([p.integer(2), q]), p.mul([p.integer(3), q]), p.integer(0)])
    assert qv.simplify_egraph(e).value == p.mul([p.integer(5), q])
    # One name, two domains: two symbols that must not cancel.
    xr, xp = p.symbol("x", "real"), p.symbol("x", "positive")
    assert qv.simplify_egraph(xr - xp).value == xr - xp


def random_term(p, rng, syms, depth):
    k = rng.randrange(3 if depth == 0 else 9)
    sub = lambda: random_term(p, rng, syms, depth - 1)  # noqa: E731
    if k == 0:
        return rng.choice(syms)
    if k == 1:
        return p.integer(rng.randint(-3, 3))
    if k == 2:
        return p.rational(rng.randint(1, 5), 2)
    if k in (3, 4):
        return p.add([sub() for _ in range(rng.randint(1, 3))])
    if k == 5:
        return p.mul([sub() for _ in range(rng.randint(1, 3))])
    if k == 6:
        return sub() ** rng.randint(-1, 3)
    if k == 7:
        return rng.choice([qv.sin, qv.cos, qv.exp, qv.log, qv.sqrt, qv.tan])(sub())
    a = sub()
    return rng.choice([
        lambda: a + 0, lambda: a * 1, lambda: a - a + sub(), lambda: qv.sin(a) ** 2 + qv.cos(a) ** 2,
        lambda: qv.exp(qv.log(a)), lambda: -(-a), lambda: a * a ** -1,
    ])()


def test_random_results_keep_their_value(p):
    seed = 1214
    rng = random.Random(seed)
    syms = [p.symbol(n) for n in "xyz"]
    compared = 0
    for trial in range(150):
        e = random_term(p, rng, syms, 4)
        r = qv.simplify_egraph(e).value
        for _ in range(2):
            point = {s: rng.uniform(0.3, 1.7) for s in syms}
            before = qv.eval_expr(e, point)
            if not math.isfinite(before) or abs(before) > 1e6:
                continue
            after = qv.eval_expr(r, point)
            assert after == pytest.approx(before, rel=1e-9, abs=1e-9), (seed, trial, str(e), str(r))
            compared += 1
    assert compared > 100


def test_deep_and_shared_inputs(p):
    x, y = p.symbol("x"), p.symbol("y")
    e = x
    for i in range(20_000):
        e = qv.sin(e) if i % 2 else p.add([e, y])
    assert qv.simplify_egraph(e + 0).value == e
    s = x + y
    for _ in range(60):  # 2^60 leaves as a tree
        s = s * s + x
    assert qv.simplify_egraph(s).value == s
