"""quorvane.pyi: the type stub the build writes beside the module.

The stub must parse, name every entry of __all__ in registration order, and
give every function, constructor, method, static method and property the
parameters (names, kinds, defaults) the module itself reports, with their
types; mypy must find it and check scripts against it.
"""
import ast
import inspect
import os
import pathlib
import runpy
import site
import subprocess
import sys
import types

import pytest

import quorvane as qv

STUB = pathlib.Path(qv.__file__).with_name("quorvane.pyi")


@pytest.fixture(scope="module")
def tree():
    assert STUB.is_file(), f"the build writes the stub beside the module: {STUB}"
    return ast.parse(STUB.read_text(encoding="utf-8"), filename=str(STUB))


def definitions(body):
    """name -> node of the functions, classes and annotated names of a body."""
    out = {}
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            out[node.name] = node
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            out[node.target.id] = node
    return out


def stub_parameters(fn, receiver):
    """(name, kind, default) of a stub function, without its receiver."""
    a = fn.args
    positional = [(p, inspect.Parameter.POSITIONAL_ONLY) for p in a.posonlyargs]
    positional += [(p, inspect.Parameter.POSITIONAL_OR_KEYWORD) for p in a.args]
    defaults = [None] * (len(positional) - len(a.defaults)) + list(a.defaults)
    out = [(p.arg, kind, None if d is None else ast.literal_eval(d)) for (p, kind), d in zip(positional, defaults)]
    if a.vararg:
        out.append((a.vararg.arg, inspect.Parameter.VAR_POSITIONAL, None))
    out += [(p.arg, inspect.Parameter.KEYWORD_ONLY, None if d is None else ast.literal_eval(d))
            for p, d in zip(a.kwonlyargs, a.kw_defaults)]
    if a.kwarg:
        out.append((a.kwarg.arg, inspect.Parameter.VAR_KEYWORD, None))
    if receiver:
        assert out and out[0][0] == receiver, f"{fn.name}: the stub's first parameter is not {receiver}"
        out = out[1:]
    return out


def runtime_parameters(obj, receiver):
    # A method's text signature names its receiver; a class's does not.
    params = list(inspect.signature(obj).parameters.values())
    if receiver and params and params[0].name == "self":
        params = params[1:]
    return [(p.name, p.kind, None if p.default is p.empty else p.default) for p in params]


def check_same_parameters(node, obj, receiver=None):
    assert isinstance(node, ast.FunctionDef), node
    assert stub_parameters(node, receiver) == runtime_parameters(obj, receiver), node.name


BINDING_CLASSES = ["IndexOverflowError", "IntegerTypeError", "IntegerValueError", "InternalError"]


def test_stub_names_every_entry_of_all_in_registration_order(tree):
    # Then the binding layer's own exception classes, which are no part of __all__.
    defined = [name for name in definitions(tree.body)]
    assert defined == qv.__all__ + BINDING_CLASSES
    listed = next(node.value for node in tree.body
                  if isinstance(node, ast.Assign) and node.targets[0].id == "__all__")
    assert ast.literal_eval(listed) == qv.__all__


def test_stub_defines_every_public_name_of_the_module(tree):
    # __all__ could miss a name the module sets by another way; the stub must not.
    stub = definitions(tree.body)
    public = [name for name in dir(qv) if not name.startswith("_")]
    assert len(public) > 100
    assert [name for name in public if name not in stub] == []


def test_functions_carry_their_parameters(tree):
    stub = definitions(tree.body)
    functions = [n for n in qv.__all__ if isinstance(getattr(qv, n), types.BuiltinFunctionType)]
    assert "sin" in functions and "match_pattern" in functions and "plot_svg" in functions
    for name in functions:
        check_same_parameters(stub[name], getattr(qv, name))
    # A keyword-only parameter stays keyword-only.
    assert stub["match_pattern"].args.kwonlyargs[0].arg == "wildcards"


CLASSES = [n for n in qv.__all__ if isinstance(getattr(qv, n), type) and not issubclass(getattr(qv, n), BaseException)]


@pytest.mark.parametrize("name", CLASSES)
def test_classes_carry_their_constructor_methods_and_properties(tree, name):
    cls = getattr(qv, name)
    node = definitions(tree.body)[name]
    assert isinstance(node, ast.ClassDef)
    members = definitions(node.body)
    if cls.__text_signature__ is not None:
        check_same_parameters(members["__new__"], cls, receiver="cls")
    else:
        assert "__new__" not in members
    for attr, value in vars(cls).items():
        if isinstance(value, staticmethod):
            assert [d.id for d in members[attr].decorator_list] == ["staticmethod"], attr
            check_same_parameters(members[attr], getattr(cls, attr))
        elif isinstance(value, types.MethodDescriptorType):
            check_same_parameters(members[attr], value, receiver="self")
        elif isinstance(value, types.GetSetDescriptorType):
            assert [d.id for d in members[attr].decorator_list] == ["property"], attr
        elif isinstance(value, types.WrapperDescriptorType) and attr in ("__add__", "__neg__", "__str__"):
            check_same_parameters(members[attr], value, receiver="self")


def test_exceptions_keep_their_hierarchy(tree):
    stub = definitions(tree.body)
    for name in qv.__all__:
        obj = getattr(qv, name)
        if not (isinstance(obj, type) and issubclass(obj, BaseException)):
            continue
        bases = [b.id for b in stub[name].bases]
        expected = "ValueError" if obj is qv.QuorvaneError else next(
            n for n in qv.__all__ if getattr(qv, n) is obj.__bases__[0])
        assert bases == [expected], name
    # The attributes the error conversion sets are declared on the root.
    assert {"code", "remediation", "span"} <= set(definitions(stub["QuorvaneError"].body))
    # The binding layer's own classes under their builtin bases.
    for name in BINDING_CLASSES:
        assert [b.id for b in stub[name].bases] == [b.__name__ for b in getattr(qv, name).__bases__], name


def test_constants_are_annotated(tree):
    node = definitions(tree.body)["HAS_EGRAPH"]
    assert isinstance(node, ast.AnnAssign) and node.annotation.id == "bool"


# --- types ------------------------------------------------------------------------

def stub_script_module():
    """scripts/generate_stub.py, which reads the types file."""
    path = pathlib.Path(__file__).resolve().parents[3] / "scripts" / "generate_stub.py"
    return types.SimpleNamespace(**runpy.run_path(str(path)))


def test_types_name_only_what_the_module_has():
    assert stub_script_module().stale_types(qv) == []


def test_every_parameter_and_result_is_typed(tree):
    untyped = []
    for node in ast.walk(tree):
        if not isinstance(node, ast.FunctionDef):
            continue
        a = node.args
        params = a.posonlyargs + a.args + a.kwonlyargs
        if params and params[0].arg in ("self", "cls"):
            params = params[1:]
        untyped += [f"{node.name}({p.arg})" for p in params if p.annotation is None]
        if node.returns is None:
            untyped.append(f"{node.name} -> ?")
    assert untyped == []


def test_the_stub_package_beside_the_module_is_the_stub():
    # PEP 561: type checkers find the stub-only package quorvane-stubs.
    here = pathlib.Path(qv.__file__).parent
    assert (here / "quorvane-stubs" / "__init__.pyi").read_text() == STUB.read_text()


TYPED = '''\
from fractions import Fraction

import quorvane as qv

with qv.ExprPool() as pool:
    x = pool.symbol("x")
    y: qv.Expr = pool.symbol("y", domain="positive", commutative=True)
    e: qv.Expr = qv.sin(x) ** 2 + 3 * x - Fraction(1, 2) / y + 0.5
    d: qv.DerivedResult = qv.diff(e, x)
    text: str = d.derivation + d.value.display_latex()
    at: float = qv.eval_expr(d, {x: 1.0}) + qv.compile_expr(e, [x, y])([1.0, 2.0])
    grads: list[qv.Expr] = qv.grad(e, [x, y])
    s: qv.Expr = qv.subs(e, {x: 1, y: Fraction(1, 3)})
    m = qv.Matrix([[x, pool.integer(1)], [pool.integer(0), y]])
    size: int = m.rows * m.cols + m.rank()
    lower, upper, perm = m.lu()
    first: int = perm[0]
    det: qv.Expr = (m @ m + lower).det()
    p = qv.UniPoly.from_symbolic(x ** 2 - 1, x)
    factors: list[tuple[qv.UniPoly, int]] = p.factor_z().factor_list()
    roots: list[qv.RootInterval] = qv.real_roots(x ** 2 - 2, x)
    ball: qv.ArbBall = qv.refine_root(x ** 2 - 2, roots[1], x)
    width: float = ball.hi - ball.lo
    prime: str = qv.nt_nextprime(10 ** 20)
    sign, pairs = qv.nt_factorint("-360")
    holds: bool = qv.decide(qv.Exists(x, pool.pred_eq(x * x, pool.integer(2))))[0]
    terms: list[tuple[int, int]] = qv.sparse_interp_univariate(lambda t: (t * t + 1) % 101, 2, 101)
    fp: dict[tuple[int, ...], int] = qv.sparse_interp(lambda pt: (pt[0] + 1) % 101, [x], 2, 2, 101).terms
    try:
        qv.Matrix([[x, y]]).inverse()
    except qv.MatrixError as err:
        code: str | None = err.code
        remediation: str | None = err.remediation
        span: tuple[int, int] | None = err.span
    # A coded error always has its code; these classes always a remediation.
    try:
        qv.sum_definite(1 / x, x, pool.integer(1), pool.integer(5))
    except qv.SumError as err:
        assert err.code.startswith("E-SUM-") and err.remediation.split()
    try:
        qv.integrate(qv.exp(x ** 2), x)
    except qv.IntegrationError as err:
        assert err.code.startswith("E-INT-")
    # A class a traceback names is the module's, and the stub's.
    try:
        pool.integer("abc")
    except qv.IntegerValueError as err:
        why: str = str(err)
    try:
        m.get(-1, 0)
    except qv.IndexOverflowError:
        pass
'''

# Each line marked "# error" is one mypy must refuse.
MISTYPED = '''\
import quorvane as qv

pool = qv.ExprPool()
x = pool.symbol("x")
qv.diff(x, "x")  # error
n: int = qv.nt_nextprime(7)  # error
m = qv.Matrix([[x]])
m.rows()  # error
qv.sin(2)  # error
pool.symbol(1)  # error
y = 2 ** x  # error
qv.subs(x, [(x, 1)])  # error
qv.Matrix([[x]]) + 1  # error
d: qv.Expr = qv.simplify(x)  # error
qv.compile_expr(x, (x,))  # error
qv.CompileCache().contains(x, (x,))  # error
try:
    qv.integrate(x, x)
except qv.IntegrationError as err:
    err.remediation.split()  # error
except qv.QuorvaneError as err:
    err.code.startswith("E-")  # error
'''


def test_mypy_checks_scripts_against_the_stub(tmp_path):
    try:
        import mypy  # noqa: F401
    except ImportError:
        if os.environ.get("QUORVANE_REQUIRE_PEERS"):
            pytest.fail("mypy is not installed (it is one of the test extras)")
        pytest.skip("mypy is not installed")
    (tmp_path / "typed.py").write_text(TYPED)
    (tmp_path / "mistyped.py").write_text(MISTYPED)
    env = dict(os.environ)
    here = pathlib.Path(qv.__file__).parent
    if str(here) not in site.getsitepackages():
        env["MYPYPATH"] = str(here)  # a build folder: its stub, by path
    out = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-error-summary", "--cache-dir",
                          str(tmp_path / "cache"), "typed.py", "mistyped.py"],
                         cwd=tmp_path, env=env, capture_output=True, text=True, timeout=300)
    errors = [line for line in out.stdout.splitlines() if ": error:" in line]
    assert [line for line in errors if line.startswith("typed.py")] == []
    flagged = {int(line.split(":")[1]) for line in errors if line.startswith("mistyped.py")}
    marked = {i for i, line in enumerate(MISTYPED.splitlines(), 1) if line.endswith("# error")}
    assert flagged == marked, out.stdout
    # What the stub promises holds when the typed script runs.
    subprocess.run([sys.executable, "typed.py"], cwd=tmp_path, check=True, timeout=120,
                   env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)})
