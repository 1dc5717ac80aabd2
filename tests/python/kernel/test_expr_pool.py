"""quorvane.ExprPool: the builders and the value conversions they use."""
import math
from decimal import Decimal
from fractions import Fraction

import pytest

import quorvane as qv
from conftest import IndexOnly, next_id_is, value_at

POOL_MISMATCH = ("expressions belong to different ExprPool instances; combine only symbols and values created "
                 "from the same pool")


# --- symbols -------------------------------------------------------------------------

def test_symbols_are_interned(pool):
    x = pool.symbol("x")
    assert pool.symbol("x") == x and hash(pool.symbol("x")) == hash(x)
    assert pool.symbol("x", None, None) == x
    assert pool.symbol(name="x", domain="real", commutative=True) == x
    assert pool.symbol("x", "complex") != x
    nc = pool.symbol("x", commutative=False)
    assert nc != x and nc != pool.symbol("x", "complex")
    assert pool.symbol("x", "nonneg") == pool.symbol("x", "nonnegative") == pool.symbol("x", qv.Domain.NonNegative)
    assert pool.symbol("x", "Real") == x and pool.symbol("x", "Complex") == pool.symbol("x", "complex")
    with pytest.raises(ValueError):
        pool.symbol("x", "COMPLEX")  # texts are case-sensitive: an unknown one is refused


@pytest.mark.parametrize("name", ["", "x y", "\u221e", "a\x00b", "\U0001d465", "x" * 10_000])
def test_symbol_names_are_kept_as_given(pool, name):
    s = pool.symbol(name)
    assert s.node() == ["symbol", name]
    assert str(s) == name


def test_numpy_like_bool_for_commutative(pool):
    # NumPy's boolean scalar is accepted through its truth value; other
    # truthy objects are not.
    np = pytest.importorskip("numpy")
    assert pool.symbol("A", commutative=np.bool_(False)) == pool.symbol("A", commutative=False)
    assert pool.symbol("A", commutative=np.bool_(True)) == pool.symbol("A")


def test_pos_infinity_is_the_positive_symbol(pool):
    inf = pool.pos_infinity()
    assert inf.node() == ["symbol", "\u221e"]
    assert inf == pool.symbol("\u221e", "positive")
    assert inf != pool.symbol("\u221e")
    assert pool.pos_infinity() == inf


# --- integers ------------------------------------------------------------------------

class StrOnly:
    def __init__(self, text):
        self.text = text

    def __str__(self):
        return self.text


@pytest.mark.parametrize("value,expected", [
    (0, 0), (-1, -1), (-(2**63), -(2**63)), (2**63 - 1, 2**63 - 1), (2**64, 2**64), (-(2**64), -(2**64)),
    (2**100, 2**100), (10**1000 + 7, 10**1000 + 7), (True, 1), (False, 0), (IndexOnly(2**70), 2**70),
    ("42", 42), (" -1_000 ", -1000), ("+ 7", 7), ("1 2", 12), ("\t\n-0017\r", -17), ("1__2", 12),
    (Decimal(5), 5), (StrOnly("123456789012345678901234567890"), 123456789012345678901234567890),
])
def test_integer_conversion(pool, value, expected):
    e = pool.integer(value)
    assert e.node() == ["integer", str(expected)]
    assert e == pool.integer(expected)
    assert e.node_tag() == "integer"


@pytest.mark.parametrize("value,text", [
    ("abc", "abc"), ("", ""), ("   ", "   "), ("_1", "_1"), ("--1", "--1"), ("1-", "1-"), ("0x10", "0x10"),
    ("1.0", "1.0"), (Fraction(1, 2), "1/2"), ("+-1", "+-1"), ("١٢", "١٢"),
    ("9" * 50 + "x", "9" * 37 + "..."),
])
def test_integer_conversion_failures(pool, value, text):
    # A text that is no integer is a ValueError quoting it (cut after 40
    # bytes).
    with pytest.raises(ValueError) as info:
        pool.integer(value)
    assert str(info.value) == f"invalid decimal integer: '{text}'"
    assert next_id_is(pool, 0), "a refused integer reached the pool"


@pytest.mark.parametrize("value,kind", [(2.5, "float"), (1.0, "float"), (None, "NoneType")])
def test_integer_refuses_objects_that_are_no_integer_without_their_text(pool, value, kind):
    with pytest.raises(TypeError) as info:
        pool.integer(value)
    assert str(info.value) == f"expected an int or a decimal integer text, not '{kind}'"


@pytest.mark.parametrize("value,kind,in_subs", [("abc", ValueError, True), (2.5, TypeError, False),
                                                (None, TypeError, True)])
def test_integer_refusals_are_still_caught_as_overflow_errors(pool, value, kind, in_subs):
    # Both refusals were OverflowErrors once, and callers catch them so: each
    # is of a class under its own type and OverflowError, in pool.integer and
    # as a value of subs alike (where a float is a Float).
    x = pool.symbol("x")
    calls = [lambda: pool.integer(value)] + ([lambda: qv.subs(x, {x: value})] if in_subs else [])
    for call in calls:
        with pytest.raises(OverflowError) as info:
            call()
        assert isinstance(info.value, kind)
        assert type(info.value).__module__ == "quorvane"
    assert type(pytest.raises(OverflowError, pool.integer, "1x").value) is type(
        pytest.raises(OverflowError, pool.integer, "2y").value), "one class per refusal"


def test_integer_of_a_large_matrix_is_refused_without_its_text(pool):
    # Its str() was taken first: seconds, and a message of megabytes.
    x = pool.symbol("x")
    m = qv.Matrix([[x + k for k in range(300)] for _ in range(300)])
    with pytest.raises(TypeError) as info:
        pool.integer(m)
    assert str(info.value) == "expected an int or a decimal integer text, not 'Matrix'"


def test_integer_str_failure_passes_through(pool):
    class BadStr:
        def __str__(self):
            raise KeyError("no text")

    with pytest.raises(KeyError):
        pool.integer(BadStr())


# --- rationals -----------------------------------------------------------------------

@pytest.mark.parametrize("p,q,num,den", [
    (1, 2, "1", "2"), (-3, 6, "-1", "2"), (1, -2, "-1", "2"), (-4, -6, "2", "3"), (4, 2, "2", "1"),
    (0, 5, "0", "1"), (2**63 - 1, -(2**63), "-9223372036854775807", "9223372036854775808"),
    (IndexOnly(3), IndexOnly(9), "1", "3"), (True, 2, "1", "2"),
])
def test_rational_is_canonical(pool, p, q, num, den):
    r = pool.rational(p, q)
    assert r.node() == ["rational", num, den]
    assert value_at(r, {}) == Fraction(int(p), int(q))


def test_rational_with_unit_denominator_stays_rational(pool):
    assert pool.rational(4, 2) != pool.integer(2)
    assert pool.rational(4, 2) == pool.rational(2, 1)


def test_rational_zero_denominator(pool):
    with pytest.raises(ZeroDivisionError) as info:
        pool.rational(1, 0)
    assert str(info.value) == "division by zero"
    assert next_id_is(pool, 0)


@pytest.mark.parametrize("p,q", [
    (2**64, 1), (1, 2**63), (-(2**63) - 1, 1), (-5, 2**90), (3**400, -(2**1000)), (10**4000 + 1, 10**3999),
])
def test_rational_takes_ints_of_any_size(pool, p, q):
    """Rationals take ints of any size, as integer does (beyond 64 bits they
    used to be an OverflowError)."""
    r = pool.rational(p, q)
    f = Fraction(p, q)
    assert r.node() == ["rational", str(f.numerator), str(f.denominator)]
    assert value_at(r, {}) == f
    assert r == pool.rational(f.numerator, f.denominator)


# --- floats --------------------------------------------------------------------------

def test_float_precision(pool):
    a = pool.float(0.1)
    assert a == pool.float(0.1, 53) == pool.float(0.1, None) == pool.float(value=0.1, prec=53)
    assert pool.float(0.1, 64) != a
    assert pool.float(1) == pool.float(1.0)
    assert pool.float(IndexOnly(3)) == pool.float(3.0)
    assert pool.float(2.5, IndexOnly(53)) == pool.float(2.5)
    # The cap itself is accepted: 1 + ceil(p log10 2) significant digits.
    digits = 1 + math.ceil((1 << 24) * math.log10(2))
    assert pool.float(1.0, 1 << 24).node() == ["float", "1." + "0" * (digits - 1)]


@pytest.mark.parametrize("prec", [0, (1 << 24) + 1, 2**31, 2**32 - 1])
def test_float_precision_out_of_range(pool, prec):
    with pytest.raises(ValueError) as info:
        pool.float(1.0, prec)
    assert type(info.value) is ValueError
    assert str(info.value) == f"float precision must be between 1 and 16777216 bits, got {prec}"
    assert next_id_is(pool, 0)


@pytest.mark.parametrize("prec,exc", [(-1, OverflowError), (2**32, OverflowError), (2**64, OverflowError),
                                      (1.5, TypeError), ("53", TypeError)])
def test_float_precision_conversion(pool, prec, exc):
    with pytest.raises(exc) as info:
        pool.float(1.0, prec)
    if exc is TypeError:
        assert str(info.value).startswith("argument 'prec': ")
    elif prec == 2**32:
        assert str(info.value) == "float precision must be between 1 and 16777216 bits, got 4294967296"


# --- lists ---------------------------------------------------------------------------

def test_add_and_mul_lists(pool):
    a, b = pool.symbol("a"), pool.symbol("b")
    assert pool.add([b, a]) == pool.add([a, b]) == pool.add((a, b))
    assert pool.add([b, a]).node() == ["add", [a, b]]
    assert pool.mul([b, a]) == pool.mul([a, b])
    assert pool.add([]).node() == ["add", []] and pool.mul([]).node() == ["mul", []]
    assert pool.add([a]).node() == ["add", [a]] and pool.add([a]) != a
    A, B = pool.symbol("A", commutative=False), pool.symbol("B", commutative=False)
    assert pool.mul([B, A]) != pool.mul([A, B])
    assert pool.mul([B, a]).node() == ["mul", [B, a]]

    class Seq:  # any sequence, not only lists
        def __len__(self):
            return 2

        def __getitem__(self, i):
            if i >= 2:
                raise IndexError
            return (a, b)[i]

    assert pool.add(Seq()) == pool.add([a, b])


def test_func_accepts_any_other_name_with_any_arity(pool):
    x, y = pool.symbol("x"), pool.symbol("y")
    assert pool.func("f", []).node() == ["func", "f", []]
    assert pool.func("", [x, y]).node() == ["func", "", [x, y]]
    assert pool.func("Sin", [x, y]).node() == ["func", "Sin", [x, y]]
    assert pool.func("sin", [x]) == qv.sin(x)
    assert pool.func("EllipticE", [x]).node()[2] == [x]
    assert pool.func("EllipticE", [x, y]).node()[2] == [x, y]


@pytest.mark.parametrize("name,count,message", [
    ("sin", 0, "sin takes 1 argument (0 given)"),
    ("sin", 2, "sin takes 1 argument (2 given)"),
    ("exp", 3, "exp takes 1 argument (3 given)"),
    ("atan2", 1, "atan2 takes 2 arguments (1 given)"),
    ("max", 0, "max takes 2 arguments (0 given)"),
    ("EllipticE", 0, "EllipticE takes 1 to 2 arguments (0 given)"),
    ("EllipticE", 3, "EllipticE takes 1 to 2 arguments (3 given)"),
    ("EllipticPi", 2, "EllipticPi takes 3 arguments (2 given)"),
])
def test_func_refuses_a_builtin_with_an_argument_count_it_does_not_take(pool, name, count, message):
    # Such a node used to be accepted and then ended diff, to_lean, printing
    # and export in the internal error.
    x = pool.symbol("x")
    with pytest.raises(ValueError) as e:
        pool.func(name, [x] * count)
    assert type(e.value) is ValueError and str(e.value) == "ExprPool.func(): " + message


def test_empty_sum_and_product_are_zero_and_one_everywhere(pool):
    x = pool.symbol("x")
    for empty, value in ((pool.add([]), 0), (pool.mul([]), 1)):
        assert str(qv.simplify(empty).value) == str(value)
        assert qv.simplify_egraph(empty).value == pool.integer(value)
        assert qv.eval_expr(empty, {}) == value
        assert qv.eval_expr(x + empty, {x: 2.0}) == 2 + value
        assert qv.simplify_egraph(x * (x + empty)).value == qv.simplify_egraph(x * (x + value)).value
        assert f"dense<{value}.0>" in qv.to_stablehlo(empty, [])
        assert qv.diff(x * empty, x).value == qv.diff(x * value, x).value


def test_predicates_and_quantifiers(pool):
    x, y = pool.symbol("x"), pool.symbol("y")
    assert str(pool.lt(x, y)) == "(x < y)"
    assert pool.lt(x, y) != pool.lt(y, x)
    assert pool.pred_and([]).node() == ["predicate", "and", []]
    assert pool.forall(x, pool.gt(x, y)).node() == ["forall", x, pool.gt(x, y)]
    assert pool.exists(x, y) != pool.forall(x, y)
    assert pool.pred_true() == pool.pred_true() != pool.pred_false()


# --- pools ---------------------------------------------------------------------------

def test_builders_refuse_expressions_of_another_pool(pool):
    x = pool.symbol("x")
    other = qv.ExprPool()
    z = other.symbol("z")
    calls = [
        lambda: other.add([z, x]), lambda: other.mul([x]), lambda: other.func("f", [z, x]),
        lambda: other.pred_and([x]), lambda: other.pred_or([z, x]), lambda: other.big_o(x),
        lambda: other.lt(z, x), lambda: other.le(x, z), lambda: other.gt(z, x), lambda: other.ge(z, x),
        lambda: other.pred_eq(z, x), lambda: other.pred_ne(z, x), lambda: other.pred_not(x),
        lambda: other.forall(x, z), lambda: other.exists(z, x),
    ]
    for call in calls:
        with pytest.raises(qv.PoolError) as info:
            call()
        assert str(info.value) == POOL_MISMATCH
    assert next_id_is(other, 1), "a refused builder call reached the pool"


def test_expressions_keep_their_pool_alive():
    def make():
        p = qv.ExprPool()
        return p.symbol("x") + 1

    e = make()
    assert str(e * e) == "((x + 1) * (x + 1))"


def test_context_manager(pool):
    with pool as p:
        assert p is pool
        x = p.symbol("x")
    assert str(pool.symbol("x") + 1) == "(x + 1)"
    with pytest.raises(ValueError, match="inside"):
        with qv.ExprPool() as q:
            q.symbol("y")
            raise ValueError("inside")
    assert str(q.symbol("y") + 1) == "(y + 1)"
    assert pool.__exit__(None, None, None) is False
    assert pool.__exit__(1, 2, 3) is False
