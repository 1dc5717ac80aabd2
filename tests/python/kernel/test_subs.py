import pytest

import quorvane as qv


@pytest.fixture
def pool():
    p = qv.ExprPool()
    return p, p.symbol("x"), p.symbol("y")


def test_values_become_nodes_of_the_pool(pool):
    p, x, y = pool
    e = x + y
    cases = [
        (3, p.integer(3)),
        (True, p.integer(1)),
        (2**70, p.integer(2**70)),
        (2**70 + 1, p.integer(2**70 + 1)),
        (-(2**63), p.integer(-(2**63))),
        (10**400, p.integer(10**400)),
        (2.5, p.float(2.5)),
        ("7", p.integer(7)),
    ]
    for value, node in cases:
        assert qv.subs(e, {x: value}) == node + y, value


def test_rationals_stay_exact(pool):
    # A Fraction became the Float 0.333…, and 10^30/3 a Float off by 1.7e13.
    from fractions import Fraction
    p, x, y = pool
    for q, node in ((Fraction(1, 3), ["rational", "1", "3"]),
                    (Fraction(10**30, 3), ["rational", str(10**30), "3"]),
                    (Fraction(-7, 2**70), ["rational", "-7", str(2**70)]),
                    (Fraction(6, 3), ["integer", "2"])):
        assert qv.subs(x, {x: q}).node() == node
        assert str(qv.simplify(qv.subs(3 * x + y, {x: q}) - 3 * q - y).value) == "0"
    # As a key too: the Rational node is replaced.
    assert qv.subs(x + p.rational(1, 3), {Fraction(1, 3): y}) == x + y


def test_large_ints_stay_exact(pool):
    p, x, y = pool
    got = qv.subs(x, {x: 2**70 + 1})
    assert got.node_tag() == p.integer(5).node_tag()
    assert str(got) == str(2**70 + 1)


def test_keys_may_be_numbers_and_empty_maps_fold(pool):
    p, x, y = pool
    e = p.integer(3) * x
    assert qv.subs(e, {3: y}) == y * x
    decided = p.func("g", [p.lt(p.integer(1), p.integer(2))])
    assert qv.subs(decided, {}) == p.func("g", [p.pred_true()])


def test_substitution_then_folding(pool):
    p, x, y = pool
    cond = p.lt(x, p.integer(0))
    e = p.forall(y, cond)
    assert qv.subs(e, {y: 5}) == e  # y is bound
    assert qv.subs(cond, {x: -1}) == p.pred_true()


def test_conditions_on_constants_written_otherwise_are_decided(pool):
    # (3·0) < 1 stayed a condition: only relations between number nodes were
    # decided. Constants written otherwise are decided where ball enclosures
    # settle them, and stay undecided (never guessed) where they cannot.
    p, x, y = pool
    one, two = p.integer(1), p.integer(2)
    pw = qv.piecewise([(p.lt(3 * x, one), x + 1)], 7 * x)
    assert qv.subs(pw, {x: 0}) == 1 + p.integer(0)
    assert qv.subs(pw, {x: 5}) == 7 * p.integer(5)
    assert qv.subs(pw, {x: p.rational(1, 7)}) == 1 + p.rational(1, 7)
    assert qv.subs(pw, {x: 0.25}) == 1 + p.float(0.25)
    cases = [
        (p.lt(x, two), {x: qv.sqrt(p.integer(3))}, True),
        (p.gt(x * x, two), {x: qv.sqrt(p.integer(3))}, True),
        (p.ge(qv.sin(x), p.rational(4, 5)), {x: one}, True),
        # 10^-50 apart: 128 bits cannot tell, 512 can.
        (p.gt(x, one), {x: one + p.integer(10) ** -50}, True),
        (p.pred_ne(3 * x, one), {x: 0}, True),
        (p.le(x ** 2, x), {x: p.integer(-2)}, False),
        (qv.And(p.lt(3 * x, one), p.gt(x + 1, p.integer(0))), {x: 0}, True),
        (qv.Not(p.lt(3 * x, one)), {x: 0}, False),
        # At equality no ball separates the sides; the zero test of their
        # difference decides.
        (p.le(3 * x, one), {x: p.rational(1, 3)}, True),
        (p.lt(x * x, two), {x: qv.sqrt(two)}, False),
        (p.pred_eq(x * x, two), {x: qv.sqrt(two)}, True),
        (p.pred_ne(x * x, two), {x: qv.sqrt(two)}, False),
    ]
    for condition, mapping, truth in cases:
        assert qv.subs(condition, mapping) == (p.pred_true() if truth else p.pred_false()), (str(condition), truth)
    # Never guessed: a relation with a symbol left, a side with no value (the
    # log of a negative number).
    for condition, mapping in ((p.lt(x * y, one), {x: 0.5}), (p.pred_eq(x * y, y * x), {x: 2}),
                               (p.lt(qv.log(x), one), {x: -1})):
        folded = qv.subs(condition, mapping)
        assert folded not in (p.pred_true(), p.pred_false()), str(folded)
    undecided = qv.piecewise([(p.lt(x * y, two), y)], 2 * y)
    assert qv.subs(undecided, {x: qv.sqrt(two)}).node()[0] == "piecewise"


def test_refusals(pool):
    p, x, y = pool
    other = qv.ExprPool().symbol("x")
    with pytest.raises(qv.PoolError, match="different ExprPool instances"):
        qv.subs(x, {other: 1})
    with pytest.raises(qv.PoolError):
        qv.subs(x, {x: other})
    with pytest.raises(TypeError, match="^argument 'mapping': 'list' object cannot be converted to 'PyDict'$"):
        qv.subs(x, [(x, 1)])
    with pytest.raises(ValueError, match="^invalid decimal integer: '1.5x'$"):
        qv.subs(x, {x: "1.5x"})
    with pytest.raises(TypeError, match="argument 'expr'"):
        qv.subs(1, {})


# A key that is no Expr, number or integer text is a TypeError naming the
# argument (a str key was an OverflowError about integer literals).
@pytest.mark.parametrize("key, shown", [
    ("x", "'str' (x)"), ("1.5x", "'str' (1.5x)"), (None, "'NoneType'"), ((1, 2), "'tuple' ((1, 2))"),
    ("\u00e9" * 30, "'str' (" + "\u00e9" * 18 + "...)"),
])
def test_keys_that_are_not_expressions_are_type_errors(pool, key, shown):
    p, x, y = pool
    with pytest.raises(TypeError) as info:
        qv.subs(x, {key: 1})
    assert str(info.value) == ("argument 'mapping': a key must be an Expr, a number or an integer text, not " + shown)


def test_integer_texts_and_numbers_stay_keys(pool):
    p, x, y = pool
    assert qv.subs(x + 2, {"2": y}) == x + y
    assert qv.subs(x + 2, {2: y}) == x + y


def test_deep_and_shared_expressions(pool):
    p, x, y = pool
    e = x
    for k in range(100000):
        e = e + 1
    assert qv.subs(e, {x: y}) is not None
    s = x + 1
    for _ in range(60):
        s = s * s
    t = y + 1
    for _ in range(60):
        t = t * t
    assert qv.subs(s, {x: y}) == t


def test_derived_results_as_values(pool):
    p, x, y = pool
    twice = qv.simplify(y + y)
    assert qv.subs(x + 1, {x: twice}) == twice.value + 1
    foreign = qv.simplify(qv.ExprPool().symbol("y") * 1)
    with pytest.raises(qv.PoolError, match="different ExprPool instances"):
        qv.subs(x, {x: foreign})
    assert qv.subs.__doc__ and qv.subs.__text_signature__ == "(expr, mapping)"


def test_mapping_resized_by_a_conversion_is_refused(pool):
    p, x, y = pool
    mapping = {}

    class Grows:
        def __str__(self):
            mapping[len(mapping) + 100] = 1
            return "5"

    mapping[Grows()] = x
    with pytest.raises(RuntimeError, match="changed size"):
        qv.subs(p.integer(5) + x, mapping)
