"""The 27 elementary-function constructors."""
import pytest

import quorvane as qv
from conftest import next_id_is

POOL_MISMATCH = ("expressions belong to different ExprPool instances; combine only symbols and values created "
                 "from the same pool")

# Python name, Func node name, parameter names.
CONSTRUCTORS = [(n, n, ("expr",)) for n in (
    "sin", "cos", "tan", "exp", "log", "sqrt", "sinh", "cosh", "tanh", "asin", "acos", "atan", "erf", "erfc",
    "abs", "sign", "floor", "ceil", "round", "gamma")] + [
    ("atan2", "atan2", ("y", "x")), ("min", "min", ("a", "b")), ("max", "max", ("a", "b")),
    ("elliptic_k", "EllipticK", ("m",)), ("elliptic_e", "EllipticE", ("arg1", "arg2")),
    ("elliptic_f", "EllipticF", ("phi", "m")), ("elliptic_pi", "EllipticPi", ("n", "phi", "m")),
]


@pytest.fixture
def args(pool):
    return [pool.symbol(s) for s in ("a", "b", "c")]


@pytest.mark.parametrize("name,node_name,params", CONSTRUCTORS)
def test_builds_one_func_node(pool, args, name, node_name, params):
    f = getattr(qv, name)
    used = args[:len(params)]
    e = f(*used)
    assert isinstance(e, qv.Expr)
    assert e.node() == ["func", node_name, used]
    # Interned: an equal call is the same node, and the pool's own builder agrees.
    assert f(*used) == e and hash(f(*used)) == hash(e)
    assert pool.func(node_name, used) == e
    # Keyword use under the parameter names.
    assert f(**dict(zip(params, used))) == e
    assert e.node_tag() == "other"


def test_does_not_evaluate(pool):
    zero = pool.integer(0)
    e = qv.sin(zero)
    assert e.node() == ["func", "sin", [zero]]
    assert str(e) == "sin(0)"
    assert str(qv.sqrt(pool.integer(4))) == "sqrt(4)"
    assert qv.abs(pool.integer(-3)).node()[1] == "abs"


def test_argument_order_is_kept(pool, x, y):
    assert qv.min(x, y) != qv.min(y, x)
    assert qv.atan2(y, x).node()[2] == [y, x]
    assert qv.atan2(x=x, y=y) == qv.atan2(y, x)
    assert qv.elliptic_pi(phi=y, m=x, n=x).node()[2] == [x, y, x]


def test_elliptic_e_forms(pool):
    m, phi = pool.symbol("m"), pool.symbol("phi")
    complete = qv.elliptic_e(m)
    assert complete.node() == ["func", "EllipticE", [m]]
    assert qv.elliptic_e(m, None) == complete
    assert qv.elliptic_e(arg1=m) == complete
    assert qv.elliptic_e(arg1=m, arg2=None) == complete
    incomplete = qv.elliptic_e(phi, m)
    assert incomplete.node() == ["func", "EllipticE", [phi, m]]
    assert incomplete != complete
    assert qv.elliptic_e(arg2=m, arg1=phi) == incomplete


def test_result_lives_in_the_first_arguments_pool(x):
    e = qv.sin(x)
    assert e + x == x + e  # same pool: no PoolError
    other = qv.ExprPool()
    with pytest.raises(qv.PoolError):
        e + other.symbol("x")


@pytest.mark.parametrize("name,node_name,params", [c for c in CONSTRUCTORS if len(c[2]) > 1])
def test_mixed_pools_are_refused(pool, name, node_name, params):
    other = qv.ExprPool()
    mine = [pool.symbol(s) for s in params]
    theirs = other.symbol("t")
    f = getattr(qv, name)
    for i in range(1, len(params)):
        call = list(mine)
        call[i] = theirs
        with pytest.raises(qv.PoolError) as info:
            f(*call)
        assert str(info.value) == POOL_MISMATCH
    assert next_id_is(pool, len(params)), "a refused call built a node"


INT_HINT = "; the Expr of a Python int is pool.integer(2) (pool: the ExprPool in use)"
FLOAT_HINT = "; the Expr of a Python float is pool.float(2.0) (pool: the ExprPool in use)"


@pytest.mark.parametrize("value,type_name,hint", [(2, "int", INT_HINT), (2.0, "float", FLOAT_HINT),
                                                  (True, "bool", ""), ("x", "str", ""), (None, "NoneType", ""),
                                                  ([], "list", ""), (qv.Domain.Real, "Domain", "")])
def test_non_expr_arguments(value, type_name, hint):
    with pytest.raises(TypeError) as info:
        qv.sin(value)
    assert str(info.value) == f"argument 'expr': '{type_name}' object cannot be converted to 'Expr'{hint}"
    assert isinstance(info.value.__cause__, TypeError)
    assert str(info.value.__cause__) == f"'{type_name}' object cannot be converted to 'Expr'{hint}"


def test_first_bad_argument_in_parameter_order_is_reported(x):
    with pytest.raises(TypeError, match=r"^argument 'm': 'int' object cannot be converted to 'Expr'; .*integer\(3\)"):
        qv.elliptic_pi(x, x, 3)
    with pytest.raises(TypeError, match="^argument 'n': "):
        qv.elliptic_pi(1, 2, 3)
    with pytest.raises(TypeError, match="^argument 'arg2': 'int' object"):
        qv.elliptic_e(x, 2)
    with pytest.raises(TypeError, match="^argument 'y': 'float' object"):
        qv.atan2(1.0, x)


def test_abs_is_not_the_builtin(x):
    assert qv.abs is not abs
    assert qv.abs(x).node() == ["func", "abs", [x]]
    with pytest.raises(TypeError):
        abs(x)  # Expr defines no absolute value
