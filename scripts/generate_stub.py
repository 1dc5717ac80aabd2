#!/usr/bin/env python3
"""Writes quorvane.pyi, the type stub of the built extension module.

The binding layer makes every text signature of the module from its parameter
tables, and every class from its class table (constructor, methods, static
methods, properties, slots). This script imports the freshly built module and
writes those tables out as a stub in registration order (`__all__`), so that
editors and type checkers see the whole surface: parameter names, kinds and
defaults, and the doc texts. The build runs it after linking the module, and
the stub is installed beside the module.

The tables carry no types, so the stub annotates only what the protocol fixes:
the results of str, repr, hash, bool, int and equality, the arithmetic slots
(an instance of the class), the attributes of the exceptions the module
raises, and the constants.

Usage: generate_stub.py MODULE_DIR OUTPUT
"""
import importlib
import inspect
import sys
import types

HEADER = """\
# The type stub of the quorvane extension module, written from the module's own
# signature and class tables by scripts/generate_stub.py when it is built.
# Do not edit: change the tables and rebuild.
from typing import Any, ClassVar, final
"""

# Slots whose result the protocol fixes.
FIXED_RESULTS = {
    "__str__": "str", "__repr__": "str", "__hash__": "int", "__bool__": "bool", "__int__": "int",
    "__float__": "float", "__index__": "int", "__eq__": "bool", "__ne__": "bool", "__len__": "int",
}
ARITHMETIC = {
    "add", "sub", "mul", "truediv", "floordiv", "mod", "pow", "matmul", "neg", "pos", "abs", "invert",
    "and", "or", "xor", "lshift", "rshift",
}
# tp_richcompare brings all six comparison wrappers; the module's classes
# compare for equality only (ordering answers NotImplemented), so the four
# ordering wrappers would promise what is not there.
ORDERING = {"__lt__", "__le__", "__gt__", "__ge__"}
# What every class has and the stub does not restate (__new__ comes from the
# class's own text signature).
SKIPPED = {"__doc__", "__module__", "__new__", "__dict__", "__weakref__"}
Py_TPFLAGS_BASETYPE = 1 << 10
# Set on every instance the module raises (the error conversion protocol).
EXCEPTION_ATTRIBUTES = ["code: str", "remediation: str | None", "span: tuple[int, int] | None"]


def docstring(doc, indent):
    """A doc text as stub lines, or none."""
    if not doc:
        return []
    text = doc.replace("\\", "\\\\").replace('"""', '\\"\\"\\"')
    if text.endswith('"'):
        text += " "
    lines = [indent + line if line else "" for line in text.split("\n")]
    lines[0] = indent + '"""' + lines[0][len(indent):]
    lines[-1] += '"""'
    return lines


def parameter_list(obj, receiver=None):
    """The parameters of `obj` as stub text, from its text signature. A leading
    self of the text signature is replaced by `receiver` (None: dropped)."""
    params = list(inspect.signature(obj).parameters.values())
    if params and params[0].name in ("self", "$self"):
        params = params[1:]
    out = [receiver] if receiver else []
    star = False
    for i, p in enumerate(params):
        if p.kind is p.KEYWORD_ONLY and not star:
            out.append("*")
            star = True
        text = {p.VAR_POSITIONAL: "*", p.VAR_KEYWORD: "**"}.get(p.kind, "") + p.name
        if p.default is not p.empty:
            text += "=" + repr(p.default)
        out.append(text)
        if p.kind is p.POSITIONAL_ONLY and (i + 1 == len(params) or params[i + 1].kind is not p.POSITIONAL_ONLY):
            out.append("/")
    return ", ".join(out)


def slot_result(name, class_name):
    if name in FIXED_RESULTS:
        return FIXED_RESULTS[name]
    bare = name.strip("_")
    if bare not in ARITHMETIC and bare.startswith("r"):
        bare = bare[1:]
    return class_name if bare in ARITHMETIC else None


def def_lines(name, params, doc, indent="", result=None, decorator=None):
    lines = [f"{indent}@{decorator}"] if decorator else []
    head = f"{indent}def {name}({params})" + (f" -> {result}" if result else "") + ":"
    body = docstring(doc, indent + "    ")
    return lines + ([head] + body if body else [head + " ..."])


def class_lines(attribute, cls):
    body = docstring(inspect.cleandoc(cls.__doc__) if cls.__doc__ else None, "    ")
    if getattr(cls, "__text_signature__", None) is not None:
        body += def_lines("__new__", parameter_list(cls, "cls"), None, "    ", attribute)
    for name, value in vars(cls).items():
        if name in SKIPPED or name in ORDERING:
            continue
        if isinstance(value, staticmethod):
            function = getattr(cls, name)
            body += def_lines(name, parameter_list(function), function.__doc__, "    ", decorator="staticmethod")
        elif isinstance(value, types.GetSetDescriptorType):
            body += def_lines(name, "self", value.__doc__, "    ", "Any", decorator="property")
        elif isinstance(value, types.MethodDescriptorType):
            body += def_lines(name, parameter_list(value, "self"), value.__doc__, "    ")
        elif isinstance(value, types.WrapperDescriptorType):
            body += def_lines(name, parameter_list(value, "self"), None, "    ", slot_result(name, attribute))
        elif value is None:
            body.append(f"    {name}: ClassVar[None]  # type: ignore[assignment]")
        elif isinstance(value, cls):
            body.append(f"    {name}: ClassVar[{attribute}]")
        else:
            body.append(f"    {name}: ClassVar[{type(value).__name__}]")
    # A class the module does not let Python subclass is final.
    head = [] if cls.__flags__ & Py_TPFLAGS_BASETYPE else ["@final"]
    return head + [f"class {attribute}:"] + (body or ["    ..."])


def exception_lines(attribute, exc, attribute_of):
    """An exception type under its module attribute (its own name differs)."""
    base = exc.__bases__[0]
    if base in attribute_of:
        return [f"class {attribute}({attribute_of[base]}): ..."]
    return [f"class {attribute}({base.__name__}):"] + [f"    {a}" for a in EXCEPTION_ATTRIBUTES]


def stub(module):
    attribute_of = {}
    for name in module.__all__:
        obj = getattr(module, name)
        if isinstance(obj, type) and issubclass(obj, BaseException):
            attribute_of[obj] = name
    out = [HEADER, "__all__ = ["] + [f"    {name!r}," for name in module.__all__] + ["]"]
    for name in module.__all__:
        obj = getattr(module, name)
        if isinstance(obj, type) and issubclass(obj, BaseException):
            out += ["", ""] + exception_lines(name, obj, attribute_of)
        elif isinstance(obj, type):
            out += ["", ""] + class_lines(name, obj)
        elif callable(obj):
            out += [""] + def_lines(name, parameter_list(obj), obj.__doc__)
        else:
            out += ["", f"{name}: {type(obj).__name__}"]
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) != 3:
        print("usage: generate_stub.py MODULE_DIR OUTPUT", file=sys.stderr)
        return 2
    sys.path.insert(0, argv[1])
    module = importlib.import_module("quorvane")
    text = stub(module)
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
