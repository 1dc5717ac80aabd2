"""quorvane.Expr: operators and their node shapes, equality, hash, views."""
import operator
import random
from decimal import Decimal
import numbers
from fractions import Fraction

import pytest

import quorvane as qv
from conftest import IndexOnly, expected_hash, flatten, next_id_is, siphash, value_at

POOL_MISMATCH = ("expressions belong to different ExprPool instances; combine only symbols and values created "
                 "from the same pool")


# --- node shapes of the operators ----------------------------------------------------

def test_operator_node_shapes(pool, x, y):
    i = pool.integer
    minus_one = i(-1)
    assert (x + y).node() == ["add", [x, y]]
    assert (y + x) == (x + y)  # Add sorts by id
    assert (x - y).node() == ["add", [x, pool.mul([minus_one, y])]]
    assert (x * y).node() == ["mul", [x, y]]
    assert (x / y).node() == ["mul", [x, y ** -1]]
    assert (y ** -1).node() == ["pow", y, minus_one]
    assert -x == pool.mul([minus_one, x])
    assert (x ** 2).node() == ["pow", x, i(2)]
    with pytest.raises(TypeError, match="modulus"):
        pow(x, 2, 5)  # a power reduced modulo 5 is not x**2
    assert x.pow_expr(y).node() == ["pow", x, y]
    # No folding: x + 0 and x * 1 stay as built.
    assert (x + 0).node() == ["add", [x, i(0)]]
    assert (x * 1).node() == ["mul", [x, i(1)]]


def test_reflected_forms(pool, x):
    one = pool.integer(1)
    assert 1 + x == x + 1
    assert (1 - x).node() == ["add", [one, pool.mul([pool.integer(-1), x])]]
    assert (2 * x) == (x * 2)
    assert (1 / x).node() == ["mul", [one, x ** -1]]


def test_non_commutative_products(pool):
    a = pool.symbol("A", commutative=False)
    b = pool.symbol("B", commutative=False)
    x, y = pool.symbol("x"), pool.symbol("y")
    assert a * b != b * a
    assert (b * a).node() == ["mul", [b, a]]
    assert x * y == y * x
    assert x * a != a * x  # one non-commutative factor is enough


OPS = {"+": operator.add, "-": operator.sub, "*": operator.mul, "/": operator.truediv}


def test_operators_agree_with_exact_arithmetic(pool):
    # Identity check: evaluating the built expression equals doing the same
    # operations on Fractions, over random operands and operators.
    rng = random.Random(2026)
    names = ["x", "y", "z"]
    syms = {n: pool.symbol(n) for n in names}
    for trial in range(200):
        env = {n: Fraction(rng.randint(-9, 9) or 1, rng.randint(1, 9)) for n in names}
        expr, ref = syms["x"], env["x"]
        for _ in range(8):
            op = rng.choice("+-*/n^")
            operand_kind = rng.choice(["sym", "int", "bigint"])
            if operand_kind == "sym":
                n = rng.choice(names)
                o_expr, o_val = syms[n], env[n]
            else:
                v = rng.randint(-5, 5) if operand_kind == "int" else rng.choice([2**64, -(2**70) + 3, 10**30])
                o_expr, o_val = v, Fraction(v)
            if op == "/" and o_val == 0:
                continue
            if op == "^":
                k = rng.randint(-2, 3)
                if ref == 0 and k < 0:
                    continue
                expr, ref = expr ** k, ref ** k
            elif op == "n":
                expr, ref = -expr, -ref
            elif rng.random() < 0.5 or operand_kind == "sym":
                expr, ref = OPS[op](expr, o_expr), OPS[op](ref, o_val)
            else:  # reflected: the int on the left
                if op == "/" and ref == 0:
                    continue
                expr, ref = OPS[op](o_expr, expr), OPS[op](o_val, ref)
        assert value_at(expr, env) == ref, (trial, str(expr))


# --- Python numbers as operands -------------------------------------------------------

@pytest.mark.parametrize("value", [0, 1, -1, 2**62, 2**63 - 1, -(2**63), 2**63, 2**64, -(2**64) - 1, 10**400,
                                   -(10**400)])
def test_ints_are_exact(pool, x, value):
    e = x + value
    (term,) = [t for t in e.node()[1] if t != x]
    assert term.node() == ["integer", str(value)]
    assert term == pool.integer(value)


def test_each_expr_holds_its_pool_and_type_until_freed(pool, x):
    import sys

    before = sys.getrefcount(pool), sys.getrefcount(type(x))
    made = [op(x, i) for i in range(300) for op in (lambda a, b: a + b, lambda a, b: b * a, lambda a, b: a - b)]
    assert (sys.getrefcount(pool), sys.getrefcount(type(x))) == (before[0] + 900, before[1] + 900)
    del made
    assert (sys.getrefcount(pool), sys.getrefcount(type(x))) == before


def test_bool_is_an_integer(pool, x):
    assert x + True == x + 1
    assert (x * False).node()[1][1].node() == ["integer", "0"]


@pytest.mark.parametrize("value,text", [(0.5, "5.0000000000000000e-1"), (1.0, "1.0000000000000000"),
                                        (-123.25, "-123.25000000000000"), (1e20, "1.0000000000000000e20"),
                                        (float("inf"), "inf"), (-0.0, "-0")])
def test_floats_are_53_bit_floats(pool, x, value, text):
    e = x + value
    (term,) = [t for t in e.node()[1] if t != x]
    assert term.node() == ["float", text]
    assert term == pool.float(value)
    assert term != pool.float(value, 54)


class FloatOnly:
    def __init__(self, v):
        self.v = v

    def __float__(self):
        return self.v


class IndexAndFloat(IndexOnly):
    def __float__(self):
        return 0.25


class BadIndexGoodFloat:
    def __index__(self):
        raise ValueError("no index")

    def __float__(self):
        return 0.75


class Nothing:
    pass


class Raising:
    def __index__(self):
        raise RuntimeError("index")

    def __float__(self):
        raise RuntimeError("float")


@pytest.mark.parametrize("operand,expected_node", [
    (IndexOnly(7), ["integer", "7"]),
    (IndexOnly(2**80), ["integer", str(2**80)]),
    (IndexAndFloat(3), ["integer", "3"]),
    (FloatOnly(2.5), ["float", "2.5000000000000000"]),
    (BadIndexGoodFloat(), ["float", "7.5000000000000000e-1"]),
    (Decimal("1.5"), ["float", "1.5000000000000000"]),
])
def test_numeric_like_operands(x, operand, expected_node):
    for e in (x + operand, operand + x):
        (term,) = [t for t in e.node()[1] if t != x]
        assert term.node() == expected_node


class HalfRational:
    # A numbers.Rational that is not a Fraction, with int parts.
    numerator, denominator = 1, 2


numbers.Rational.register(HalfRational)


class BrokenRational(HalfRational):
    numerator = "1"


@pytest.mark.parametrize("operand,expected", [
    (Fraction(1, 2), ["rational", "1", "2"]),
    (Fraction(-3, 4), ["rational", "-3", "4"]),
    (Fraction(4, 2), ["integer", "2"]),
    (Fraction(2**70 + 1, 2**65), ["rational", str(2**70 + 1), str(2**65)]),
    (HalfRational(), ["rational", "1", "2"]),
])
def test_rational_operands_are_exact(x, pool, operand, expected):
    # x + Fraction(1, 2) used to become the Float 0.5.
    for e in (x + operand, operand + x, x * operand, operand * x):
        (other,) = [t for t in e.node()[1] if t != x]
        assert other.node() == expected
    assert str(qv.simplify(x + Fraction(1, 2) - x - pool.rational(1, 2)).value) == "0"


def test_rational_operand_without_int_parts_is_a_type_error(x):
    with pytest.raises(TypeError, match="numbers.Rational"):
        x + BrokenRational()


@pytest.mark.parametrize("operand", ["a", None, [1], (1,), {}, Nothing(), Raising(), 1j, b"1"])
@pytest.mark.parametrize("op", ["+", "-", "*", "/"])
def test_unsupported_operands_give_type_error(x, operand, op):
    # The slots answer NotImplemented; the interpreter words the TypeError.
    with pytest.raises(TypeError):
        eval(f"x {op} operand")
    with pytest.raises(TypeError):
        eval(f"operand {op} x")


@pytest.mark.parametrize("exponent", ["2", None, 1j, [2]])
def test_unsupported_exponents(x, exponent):
    with pytest.raises(TypeError):
        x ** exponent


@pytest.mark.parametrize("exponent,expected", [
    # A Fraction is its exact Rational: left to Fraction.__rpow__ it became a
    # float, and the TypeError named a float the user never wrote.
    (Fraction(1, 3), ["rational", "1", "3"]),
    (Fraction(-5, 2), ["rational", "-5", "2"]),
    (Fraction(4, 2), ["integer", "2"]),
    (HalfRational(), ["rational", "1", "2"]),
    # A float is a Float, as in the other operators.
    (0.5, ["float", "5.0000000000000000e-1"]),
    (Decimal("1.5"), ["float", "1.5000000000000000"]),
])
def test_rational_and_float_exponents_convert_as_other_operands(x, exponent, expected):
    view = (x ** exponent).node()
    assert view[0] == "pow" and view[1] == x and view[2].node() == expected


@pytest.mark.parametrize("exponent", [2**64, -(2**63) - 1, 10**40, IndexOnly(2**70)])
def test_integer_exponents_of_any_size_are_exact(x, exponent):
    view = (x ** exponent).node()
    assert view[0] == "pow" and view[1] == x
    assert view[2].node() == ["integer", str(exponent.__index__())]


def test_exponents(pool, x):
    assert (x ** (2**63 - 1)).node()[2].node() == ["integer", str(2**63 - 1)]
    assert (x ** IndexOnly(3)) == x ** 3
    assert (x ** True) == x ** 1
    with pytest.raises(TypeError):
        2 ** x  # power has no reflected form
    with pytest.raises(TypeError):
        x.pow_expr(2)


def test_slots_that_do_not_exist(x):
    for f in (lambda: x // x, lambda: x % x, lambda: +x, lambda: abs(x), lambda: int(x), lambda: float(x),
              lambda: iter(x), lambda: x < x, lambda: x <= 1, lambda: x > x, lambda: x >= x):
        with pytest.raises(TypeError):
            f()
    assert bool(x) is True
    assert bool(x * 0) is True


# --- pools ---------------------------------------------------------------------------

def test_mixed_pools_raise_pool_error(pool, x):
    other = qv.ExprPool()
    z = other.symbol("x")
    for f in (lambda: x + z, lambda: z + x, lambda: x - z, lambda: x * z, lambda: x / z, lambda: z / x,
              lambda: x ** z, lambda: pow(x, z, 3), lambda: x.pow_expr(z)):
        with pytest.raises(qv.PoolError) as info:
            f()
        assert str(info.value) == POOL_MISMATCH
    assert next_id_is(pool, 1), "a refused operation built a node"


def test_equality_needs_the_same_pool(pool):
    other = qv.ExprPool()
    a, b = pool.symbol("x"), other.symbol("x")  # both id 0
    assert a != b and not (a == b)
    assert hash(a) == hash(b), "the hash is the id's alone"
    assert pool.symbol("x") == a and (pool.symbol("x") != a) is False
    assert (a == "x") is False and (a != "x") is True
    assert (a == 0) is False
    assert a in {pool.symbol("x"): 1}


# --- hash ----------------------------------------------------------------------------

def test_reference_siphash_matches_published_vector():
    # SipHash-2-4 of the empty message under the key 00 01 .. 0f: checks the
    # reference implementation itself.
    k0 = int.from_bytes(bytes(range(8)), "little")
    k1 = int.from_bytes(bytes(range(8, 16)), "little")
    assert siphash(b"", 2, 4, k0, k1) == 0x726FDB47DD0E0E31
    assert siphash(bytes(range(15)), 2, 4, k0, k1) == 0xA129CA6149BE45E5


def test_hash_is_siphash13_of_the_id(pool):
    # Ids are dense from 0 in intern order.
    exprs = [pool.symbol(f"s{i}") for i in range(300)]
    for i, e in enumerate(exprs):
        assert hash(e) == expected_hash(i)
        assert hash(e) != -1
    assert hash(exprs[0]) == expected_hash(0)


# --- texts ---------------------------------------------------------------------------

def test_str_and_repr(pool, x, y):
    e = (x + 1) ** 2
    assert str(e) == repr(e) == "(x + 1)^2"
    assert str(x - y) == "(x + (y * -1))"  # -1 is interned after y, and Mul sorts by id
    assert str(pool.rational(-3, 6)) == "-1/2"
    assert str(pool.float(0.5)) == "5.0000000000000000e-1"
    assert str(pool.pred_true()) == "True"


def test_deep_sum_prints_and_hashes():
    pool = qv.ExprPool()
    x = pool.symbol("x")
    e = x
    for i in range(100_000):
        e = e + i
    text = str(e)
    assert text.startswith("(" * 1000) and text.endswith(" + 99999)")
    assert repr(e) == text
    assert isinstance(hash(e), int)
    assert e.node()[0] == "add"
    assert len(flatten(e, "add")) == 100_001
    f = x
    for i in range(100_000):
        f = qv.sin(f)
    assert str(f) == "sin(" * 100_000 + "x" + ")" * 100_000
    del pool, x, e, f  # releasing deep chains must not recurse either


def test_printing_is_bounded():
    pool = qv.ExprPool()
    e = pool.symbol("x")
    for _ in range(60):
        e = e * e  # 2^60 leaves in a 61-node DAG
    with pytest.raises(ValueError, match="printing limit") as info:
        str(e)
    assert type(info.value) is ValueError
    assert e.node()[0] == "mul"  # the expression itself is fine


# --- node() and node_tag() -----------------------------------------------------------

def test_node_views(pool, x, y):
    i = pool.integer
    cases = [
        (x, ["symbol", "x"], "symbol"),
        (pool.symbol(""), ["symbol", ""], "symbol"),
        (i(5), ["integer", "5"], "integer"),
        (i(-(10**30)), ["integer", str(-(10**30))], "integer"),
        (pool.rational(-3, 6), ["rational", "-1", "2"], "other"),
        (pool.rational(4, 2), ["rational", "2", "1"], "other"),
        (pool.float(0.5), ["float", "5.0000000000000000e-1"], "other"),
        (pool.float(123.25), ["float", "123.25000000000000"], "other"),
        (pool.float(1e20), ["float", "1.0000000000000000e20"], "other"),
        (pool.float(float("nan")), ["float", "NaN"], "other"),
        (pool.float(float("-inf")), ["float", "-inf"], "other"),
        (pool.float(0.0), ["float", "0"], "other"),
        (pool.add([y, x]), ["add", [x, y]], "other"),
        (pool.add([]), ["add", []], "other"),
        (pool.mul([x]), ["mul", [x]], "other"),
        (x ** y, ["pow", x, y], "other"),
        (pool.func("f", [x, y]), ["func", "f", [x, y]], "other"),
        (pool.lt(x, y), ["predicate", "lt", [x, y]], "other"),
        (pool.le(x, y), ["predicate", "le", [x, y]], "other"),
        (pool.gt(x, y), ["predicate", "gt", [x, y]], "other"),
        (pool.ge(x, y), ["predicate", "ge", [x, y]], "other"),
        (pool.pred_eq(x, y), ["predicate", "eq", [x, y]], "other"),
        (pool.pred_ne(x, y), ["predicate", "ne", [x, y]], "other"),
        (pool.pred_and([x, y]), ["predicate", "and", [x, y]], "other"),
        (pool.pred_or([y, x]), ["predicate", "or", [y, x]], "other"),
        (pool.pred_not(x), ["predicate", "not", [x]], "other"),
        (pool.pred_true(), ["predicate", "true", []], "other"),
        (pool.pred_false(), ["predicate", "false", []], "other"),
        (pool.forall(x, y), ["forall", x, y], "other"),
        (pool.exists(x, y), ["exists", x, y], "other"),
        (pool.big_o(x), ["big_o", x], "other"),
    ]
    for expr, view, tag in cases:
        got = expr.node()
        assert got == view, view
        assert type(got) is list
        assert expr.node_tag() == tag
        for child in got[1:]:
            if isinstance(child, list):
                assert all(isinstance(c, qv.Expr) for c in child)


def test_node_children_share_the_pool_object(pool, x, y):
    (a, b) = (x + y).node()[1]
    assert a == x and b == y  # equality holds only within one pool object
    assert a + b == x + y


def test_float_precision_shapes_the_text(pool):
    assert pool.float(0.1).node() == ["float", "1.0000000000000001e-1"]
    assert pool.float(0.1, 64).node() == ["float", "1.00000000000000005551e-1"]
    assert pool.float(1.0, 1).node() == ["float", "1.0"]
