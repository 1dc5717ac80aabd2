"""Malformed calls: every one ends in its exact exception, never a crash.

Each row is (call, exception type, message); a tuple of types is the bases
of the class raised (one under both). A message ending in "..." is a
prefix: the rest is the interpreter's own wording, which varies by version.
"""
import pytest

import quorvane as qv
from conftest import IndexOnly


class Floaty:
    def __float__(self):
        return 1.5


class BadIndex:
    def __index__(self):
        raise ArithmeticError("bad __index__")


class BadLen:
    def __len__(self):
        raise TypeError("no length today")

    def __getitem__(self, i):
        raise IndexError


class BadItem:
    def __len__(self):
        return 1

    def __getitem__(self, i):
        raise KeyError("no item")


p = qv.ExprPool()
x = p.symbol("x")
EXPR = "object cannot be converted to 'Expr'"


def expr_of(number):
    """The conversion message of a Python number where an Expr is expected."""
    kind, make = ("float", "float") if isinstance(number, float) else ("int", "integer")
    return f"'{kind}' {EXPR}; the Expr of a Python {kind} is pool.{make}({number}) (pool: the ExprPool in use)"


CASES = [
    # argument count and keywords: the binding layer's own texts
    (lambda: qv.sin(), TypeError, "sin() missing 1 required positional argument: 'expr'"),
    (lambda: qv.atan2(), TypeError, "atan2() missing 2 required positional arguments: 'y' and 'x'"),
    (lambda: qv.elliptic_pi(), TypeError,
     "elliptic_pi() missing 3 required positional arguments: 'n', 'phi', and 'm'"),
    (lambda: qv.elliptic_pi(x, m=x), TypeError, "elliptic_pi() missing 1 required positional argument: 'phi'"),
    (lambda: qv.sin(x, x), TypeError, "sin() takes 1 positional arguments but 2 were given"),
    (lambda: qv.elliptic_e(x, x, x), TypeError,
     "elliptic_e() takes from 1 to 2 positional arguments but 3 were given"),
    (lambda: qv.sin(x, foo=1), TypeError, "sin() got an unexpected keyword argument 'foo'"),
    (lambda: qv.sin(x, expr=x), TypeError, "sin() got multiple values for argument 'expr'"),
    (lambda: qv.atan2(x, y=x), TypeError, "atan2() got multiple values for argument 'y'"),
    (lambda: qv.ExprPool(1), TypeError, "ExprPool.__new__() takes 0 positional arguments but 1 was given"),
    (lambda: qv.ExprPool(1, 2), TypeError, "ExprPool.__new__() takes 0 positional arguments but 2 were given"),
    (lambda: qv.ExprPool(size=1), TypeError, "ExprPool.__new__() got an unexpected keyword argument 'size'"),
    (lambda: p.symbol(), TypeError, "ExprPool.symbol() missing 1 required positional argument: 'name'"),
    (lambda: p.symbol("x", None, None, None), TypeError,
     "ExprPool.symbol() takes from 1 to 3 positional arguments but 4 were given"),
    (lambda: p.rational(1), TypeError, "ExprPool.rational() missing 1 required positional argument: 'q'"),
    (lambda: p.rational(q=1), TypeError, "ExprPool.rational() missing 1 required positional argument: 'p'"),
    (lambda: p.rational(1, 2, p=1), TypeError, "ExprPool.rational() got multiple values for argument 'p'"),
    (lambda: p.pred_true(1), TypeError, "ExprPool.pred_true() takes 0 positional arguments but 1 was given"),
    (lambda: p.pos_infinity(sign=1), TypeError,
     "ExprPool.pos_infinity() got an unexpected keyword argument 'sign'"),
    (lambda: p.__exit__(None, None), TypeError,
     "ExprPool.__exit__() missing 1 required positional argument: '_exc_tb'"),
    (lambda: p.lt(), TypeError, "ExprPool.lt() missing 2 required positional arguments: 'a' and 'b'"),
    (lambda: x.pow_expr(), TypeError, "Expr.pow_expr() missing 1 required positional argument: 'exp'"),
    (lambda: x.node(1), TypeError, "Expr.node() takes 0 positional arguments but 1 was given"),
    (lambda: x.node_tag(a=1), TypeError, "Expr.node_tag() got an unexpected keyword argument 'a'"),
    (lambda: qv.Expr(), TypeError, "No constructor defined"),
    (lambda: qv.Domain(), TypeError, "No constructor defined"),
    (lambda: qv.version(1), TypeError, "..."),
    # wrong types: the conversion message with the argument prefix
    (lambda: qv.sin(None), TypeError, f"argument 'expr': 'NoneType' {EXPR}"),
    (lambda: qv.sin("x"), TypeError, f"argument 'expr': 'str' {EXPR}"),
    (lambda: qv.sin(2**200), TypeError, f"argument 'expr': {expr_of('n')}"),
    (lambda: qv.sin(True), TypeError, f"argument 'expr': 'bool' {EXPR}"),
    (lambda: qv.sin(IndexOnly(1)), TypeError, f"argument 'expr': 'IndexOnly' {EXPR}"),
    (lambda: qv.sin(p), TypeError, f"argument 'expr': 'ExprPool' {EXPR}"),
    (lambda: qv.elliptic_e(x, 0), TypeError, f"argument 'arg2': {expr_of(0)}"),
    (lambda: p.symbol(1), TypeError, "argument 'name': 'int' object cannot be converted to 'PyString'"),
    (lambda: p.symbol(b"x"), TypeError, "argument 'name': 'bytes' object cannot be converted to 'PyString'"),
    (lambda: p.symbol(None), TypeError, "argument 'name': 'NoneType' object cannot be converted to 'PyString'"),
    (lambda: p.symbol("x", commutative=1), TypeError,
     "argument 'commutative': 'int' object cannot be converted to 'PyBool'"),
    (lambda: p.symbol("x", commutative="yes"), TypeError,
     "argument 'commutative': 'str' object cannot be converted to 'PyBool'"),
    (lambda: p.symbol("x", domain=1.5), TypeError, "domain must be a str (e.g. 'real') or quorvane.Domain"),
    (lambda: p.symbol("x", domain=qv.Domain), TypeError, "domain must be a str (e.g. 'real') or quorvane.Domain"),
    (lambda: p.rational(1.5, 2), TypeError, "argument 'p': 'float' object cannot be interpreted as an integer"),
    (lambda: p.rational("1", 2), TypeError, "argument 'p': 'str' object cannot be interpreted as an integer"),
    (lambda: p.rational(1, None), TypeError,
     "argument 'q': 'NoneType' object cannot be interpreted as an integer"),
    (lambda: p.rational(Floaty(), 1), TypeError, "argument 'p': ..."),
    (lambda: p.rational(BadIndex(), 1), ArithmeticError, "bad __index__"),
    (lambda: p.float("1.0"), TypeError, "argument 'value': ..."),
    (lambda: p.float(None), TypeError, "argument 'value': ..."),
    (lambda: p.float(x), TypeError, "argument 'value': ..."),
    (lambda: p.float(10**400), OverflowError, "..."),
    (lambda: p.float(1.0, 1.5), TypeError, "argument 'prec': 'float' object cannot be interpreted as an integer"),
    (lambda: p.float(1.0, -1), OverflowError, "..."),
    (lambda: p.float(1.0, 2**32), OverflowError, "float precision must be between 1 and 16777216 bits, got 4294967296"),
    (lambda: p.float(1.0, 0), ValueError, "float precision must be between 1 and 16777216 bits, got 0"),
    (lambda: p.float(1.0, 2**31), ValueError,
     "float precision must be between 1 and 16777216 bits, got 2147483648"),
    (lambda: p.rational(1, 0), ZeroDivisionError, "division by zero"),
    (lambda: p.rational(0, 0), ZeroDivisionError, "division by zero"),
    # a class under both types: these were OverflowErrors once
    (lambda: p.integer("x"), (ValueError, OverflowError), "invalid decimal integer: 'x'"),
    (lambda: p.integer(1.5), (TypeError, OverflowError), "expected an int or a decimal integer text, not 'float'"),
    (lambda: p.integer(x), (TypeError, OverflowError), "expected an int or a decimal integer text, not 'Expr'"),
    (lambda: p.add("xy"), TypeError, "argument 'args': Can't extract `str` to `Vec`"),
    (lambda: p.add(5), TypeError, "argument 'args': 'int' object cannot be converted to 'Sequence'"),
    (lambda: p.add(None), TypeError, "argument 'args': 'NoneType' object cannot be converted to 'Sequence'"),
    (lambda: p.add({x: 1}), TypeError, "argument 'args': 'dict' object cannot be converted to 'Sequence'"),
    (lambda: p.add(iter([x])), TypeError,
     "argument 'args': 'list_iterator' object cannot be converted to 'Sequence'"),
    (lambda: p.add([x, 1]), TypeError, f"argument 'args': {expr_of(1)}"),
    (lambda: p.mul([x, None]), TypeError, f"argument 'args': 'NoneType' {EXPR}"),
    (lambda: p.mul([[x]]), TypeError, f"argument 'args': 'list' {EXPR}"),
    (lambda: p.add(x), TypeError, "argument 'args': 'Expr' object cannot be converted to 'Sequence'"),
    (lambda: p.add(BadLen()), TypeError, "argument 'args': no length today"),
    (lambda: p.add(BadItem()), KeyError, "'no item'"),
    (lambda: p.func(1, []), TypeError, "argument 'name': 'int' object cannot be converted to 'PyString'"),
    (lambda: p.func("f", "ab"), TypeError, "argument 'args': Can't extract `str` to `Vec`"),
    (lambda: p.lt(x, 1), TypeError, f"argument 'b': {expr_of(1)}"),
    (lambda: p.forall(1, x), TypeError, f"argument 'var': {expr_of(1)}"),
    (lambda: p.big_o(0.5), TypeError, f"argument 'arg': {expr_of(0.5)}"),
    (lambda: p.pred_not(None), TypeError, f"argument 'a': 'NoneType' {EXPR}"),
    (lambda: x.pow_expr(2), TypeError, f"argument 'exp': {expr_of(2)}"),
    (lambda: x.pow_expr(exp=None), TypeError, f"argument 'exp': 'NoneType' {EXPR}"),
    # texts that are not valid Unicode scalar sequences
    (lambda: p.symbol("\ud800"), UnicodeEncodeError, "..."),
    (lambda: p.func("\udfff", []), UnicodeEncodeError, "..."),
    (lambda: qv.sin(x, **{"\ud800": 1}), UnicodeEncodeError, "..."),
    (lambda: p.symbol("x", "\ud800"), UnicodeEncodeError, "..."),
    # foreign receivers through the class
    (lambda: qv.ExprPool.symbol(x, "a"), TypeError, "..."),
    (lambda: qv.Expr.node(p), TypeError, "..."),
    (lambda: qv.Expr.pow_expr(p, x), TypeError, "..."),
]


@pytest.mark.parametrize("call,exc,message", CASES, ids=range(len(CASES)))
def test_bad_call(call, exc, message):
    with pytest.raises(BaseException) as info:
        call()
    if isinstance(exc, tuple):
        assert type(info.value).__bases__ == exc, repr(info.value)
    else:
        assert type(info.value) is exc, repr(info.value)
    text = str(info.value)
    if message.endswith("..."):
        assert text.startswith(message[:-3])
    else:
        assert text == message


def test_argument_prefix_keeps_the_first_error_as_cause():
    with pytest.raises(TypeError) as info:
        p.rational(1.5, 2)
    cause = info.value.__cause__
    assert type(cause) is TypeError
    assert str(cause) == "'float' object cannot be interpreted as an integer"
    # Other exception types pass without the prefix and without a cause.
    with pytest.raises(OverflowError) as info:
        qv.plot_svg(p.symbol("x"), p.symbol("x"), 0.0, 1.0, width=2**64)
    assert not str(info.value).startswith("argument")


def test_the_interpreter_survives_everything():
    # After the whole table the module still builds and prints.
    for call, _, _ in CASES:
        try:
            call()
        except BaseException:
            pass
    q = qv.ExprPool()
    assert str(q.symbol("x") + 1) == "(x + 1)"


def test_a_type_error_inside_a_sequence_argument_names_it_once():
    # The item's own conversion names the argument; the sequence around it
    # must not name it again ("argument 'reset_map': argument 'reset_map': ...").
    x = qv.ExprPool().symbol("x")
    calls = [
        (lambda: qv.Event.new("e", x, [(x, 5)]), "reset_map"),
        (lambda: qv.Event.new("e", x, [(5, x)]), "reset_map"),
        (lambda: qv.piecewise([(x, 5)], x), "branches"),
    ]
    for call, name in calls:
        with pytest.raises(TypeError) as info:
            call()
        assert str(info.value) == (f"argument '{name}': 'int' object cannot be converted to 'Expr'; the Expr of a "
                                   "Python int is pool.integer(5) (pool: the ExprPool in use)")


# Every precision argument goes through one check: past 32 bits the
# interpreter's OverflowError, inside them but past the cap a ValueError, and
# both name the range in one message (the OverflowError used to run the
# interpreter's text and the range together).
PRECISION_CALLS = [
    ("float precision", 1, 16777216, lambda p, x, v: p.float(1.0, v)),
    ("ball precision", 1, 16777216, lambda p, x, v: qv.ArbBall(1.0, 0.0, v)),
    ("ball precision", 1, 16777216, lambda p, x, v: qv.interval_eval(x, {x: qv.ArbBall(1.0)}, prec=v)),
    # validated before anything is solved: with no solution as with one
    ("certify_prec_bits", 1, 16777216, lambda p, x, v: qv.solve_numerical([x - 1], [x], certify_prec_bits=v)),
    ("certify_prec_bits", 1, 16777216, lambda p, x, v: qv.solve_numerical([x**2 + 1], [x], certify_prec_bits=v)),
    ("precision_bits", 0, 4294967295, lambda p, x, v: qv.guess_relation(["3.25", "1"], v)),
]


@pytest.mark.parametrize("what, low, high, call", PRECISION_CALLS,
                         ids=["float", "ArbBall", "interval_eval", "solve_numerical", "solve_numerical-none",
                              "guess_relation"])
def test_precision_out_of_range_names_the_range(what, low, high, call):
    p = qv.ExprPool()
    x = p.symbol("x")
    for value in (-1, 2**32, 10**30):
        with pytest.raises(OverflowError) as info:
            call(p, x, value)
        assert str(info.value) == f"{what} must be between {low} and {high} bits, got {value}"
    for value in (low - 1, high + 1) if low > 0 and high < 2**32 - 1 else ():
        with pytest.raises(ValueError, match=f"^{what} must be between {low} and {high} bits, got {value}$"):
            call(p, x, value)
    if high < 2**32 - 1:
        with pytest.raises(ValueError, match=f"^{what} must be between {low} and {high} bits, got {high + 1}$"):
            call(p, x, high + 1)


# A negative count or size names its argument and the rule, an OverflowError
# as the interpreter's conversion to an unsigned int gives ("can't convert
# negative int to unsigned", which named neither).
def negative_count_calls():
    p = qv.ExprPool()
    x, t = p.symbol("x"), p.symbol("t")
    m = qv.MultiPoly.from_symbolic(x**2 + 1, [x])
    dx = p.symbol("dx")
    dae = qv.DAE.new([dx - x], [x], [dx], t)
    return [
        ("width", lambda v: qv.plot_svg(x, x, 0.0, 1.0, width=v)),
        ("n_pts", lambda v: qv.plot_svg(x, x, 0.0, 1.0, n_pts=v)),
        ("shrink_iters", lambda v: qv.EgraphConfig(shrink_iters=v)),
        ("order", lambda v: qv.lower_to_first_order(x, x, v, t)),
        ("term_bound", lambda v: qv.sparse_interp(lambda _: 0, [x], v, 3, 101)),
        ("prime", lambda v: qv.sparse_interp_univariate(lambda _: 0, 3, v)),
        ("term_bound", lambda v: qv.gcd_sparse(m, m, v, 3)),
        ("p", lambda v: qv.modular_reduce(m, v)),
        ("modulus", lambda v: qv.factor_univariate_mod_p([1, 0, 1], v)),
        ("n_points", lambda v: qv.compile_expr(x + 1, [x]).call_batch_raw([1.0], 1, v)),
        ("max_prolong_rounds", lambda v: qv.rosenfeld_groebner(dae, None, v)),
        ("k", lambda v: qv.nt_nthroot_mod(2, v, 7)),
        ("max_abs_coeff", lambda v: qv.guess_relation(["3.25", "1"], 64, v)),
    ]


@pytest.mark.filterwarnings("ignore:JIT compilation \\(LLVM\\) is not available:RuntimeWarning")
def test_a_negative_count_names_its_argument_and_the_rule():
    for name, call in negative_count_calls():
        for value, shown in ((-1, "-1"), (-(2**70), "a negative int past 64 bits")):
            with pytest.raises(OverflowError) as info:
                call(value)
            assert type(info.value) is OverflowError
            assert str(info.value) == f"argument '{name}' must be >= 0, got {shown}", name


def test_a_negative_item_of_a_list_of_counts_names_its_argument():
    with pytest.raises(OverflowError, match=r"^argument 'used' must hold ints >= 0, got -3$"):
        qv.modular_select_lucky_prime("6", [5, -3])
    with pytest.raises(OverflowError, match=r"^argument 'primes' must hold ints >= 0, got -7$"):
        qv.modular_lift_crt([], [-7])
