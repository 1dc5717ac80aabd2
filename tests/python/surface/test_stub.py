"""quorvane.pyi: the type stub the build writes beside the module.

The stub must parse, name every entry of __all__ in registration order, and
give every function, constructor, method, static method and property the
parameters (names, kinds, defaults) the module itself reports.
"""
import ast
import inspect
import pathlib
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


def test_stub_names_every_entry_of_all_in_registration_order(tree):
    defined = [name for name in definitions(tree.body)]
    assert defined == qv.__all__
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


def test_constants_are_annotated(tree):
    node = definitions(tree.body)["HAS_EGRAPH"]
    assert isinstance(node, ast.AnnAssign) and node.annotation.id == "bool"
