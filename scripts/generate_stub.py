#!/usr/bin/env python3
"""Writes quorvane.pyi, the type stub of the built extension module.

The binding layer makes every text signature of the module from its parameter
tables, and every class from its class table (constructor, methods, static
methods, properties, slots). This script imports the freshly built module and
writes those tables out as a stub in registration order (`__all__`), so that
editors and type checkers see the whole surface: parameter names, kinds and
defaults, and the doc texts. The build runs it after linking the module, and
the stub is installed beside the module and as the stub-only package
quorvane-stubs (PEP 561), where mypy looks for it.

The tables carry no types: stub_types.pyi beside this script gives the type of
every parameter and result, by name. A callable it does not cover keeps
untyped parameters (tests/python/surface/test_stub.py names it), and the protocol
still fixes what it can: the results of str, repr, hash, bool, int and
equality, the arithmetic slots (an instance of the class), the attributes of
the exceptions the module raises (those of __all__, then the binding layer's
own classes the module answers to outside it), and the constants.

Usage: generate_stub.py MODULE_DIR OUTPUT
"""
import ast
import importlib
import inspect
import pathlib
import sys
import types

HEADER = """\
# The type stub of the quorvane extension module, written from the module's own
# signature and class tables and the types of scripts/stub_types.pyi by
# scripts/generate_stub.py when it is built.
# Do not edit: change the tables or the types and rebuild.
"""
TYPES_FILE = pathlib.Path(__file__).with_name("stub_types.pyi")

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
# The root type holds the three attributes as None, every coded class code
# and remediation as ""; the error conversion sets them on every instance it
# raises. PoolError (a plain message) keeps the Nones.
EXCEPTION_ATTRIBUTES = ["code: str | None", "remediation: str | None", "span: tuple[int, int] | None"]
ROOT_EXCEPTION_DOC = (
    '"""The base of the module\'s errors. On an error the module raises, `code` is its code ("E-INT-001") and '
    '`remediation` its advice, None only for the variants that have none, on the classes that declare it '
    '`str | None`; both are None on PoolError. An instance made by calling a coded class (SumError("mine")) has '
    'code "" and remediation "", so the declared types hold on every instance and a test such as '
    '`err.code.startswith("E-SUM-")` is simply False for it; QuorvaneError("mine") has None."""')
# The classes some of whose variants have no remediation (and the bases of
# such classes). tests/cpp/errors/test_tables.cpp derives the same set from
# the code tables: a change there fails until this list follows it.
REMEDIATION_MAY_BE_NONE = {
    "ConversionError", "MatrixError", "EigenError", "LinearAlgebraError", "ResultantError", "CadError",
    "JitError", "IoError", "IntegrationError", "ParseError",
}
# Raised with a plain message, no code.
UNCODED_EXCEPTIONS = {"PoolError"}


class Types:
    """The types of stub_types.pyi: its leading statements (imports, type
    variables) and, per qualified name ("subs", "Matrix.get"), the annotation
    text of each parameter and of the result."""

    def __init__(self, path=TYPES_FILE):
        text = path.read_text(encoding="utf-8")
        self.header = []
        self.signatures = {}
        for node in ast.parse(text, filename=str(path)).body:
            if isinstance(node, ast.FunctionDef):
                self.signatures[node.name] = self.signature(node)
            elif isinstance(node, ast.ClassDef):
                for item in node.body:
                    if isinstance(item, ast.FunctionDef):
                        self.signatures[f"{node.name}.{item.name}"] = self.signature(item)
            else:
                self.header.append(ast.get_source_segment(text, node))

    @staticmethod
    def signature(fn):
        a = fn.args
        params = a.posonlyargs + a.args + a.kwonlyargs + [p for p in (a.vararg, a.kwarg) if p]
        annotations = {p.arg: ast.unparse(p.annotation) if p.annotation else None for p in params}
        return annotations, ast.unparse(fn.returns) if fn.returns else None

    def parameters(self, name):
        return self.signatures.get(name, ({}, None))[0]

    def result(self, name):
        return self.signatures.get(name, ({}, None))[1]


def runtime_names(obj, receiver=None):
    """The parameter names of `obj`'s text signature, with `receiver` first
    when it is a method."""
    params = [p.name for p in inspect.signature(obj).parameters.values()]
    if params and params[0] in ("self", "$self"):
        params[0] = "self"
    elif receiver:
        params.insert(0, receiver)
    return params


def surface(module):
    """(qualified name, callable or descriptor, receiver) of everything the
    stub types: functions, constructors, methods, static methods, properties
    and slots."""
    for name in module.__all__:
        obj = getattr(module, name)
        if isinstance(obj, type) and issubclass(obj, BaseException):
            continue
        if isinstance(obj, type):
            if getattr(obj, "__text_signature__", None) is not None:
                yield f"{name}.__new__", obj, "cls"
            for member, value in vars(obj).items():
                if member in SKIPPED or member in ORDERING:
                    continue
                if isinstance(value, staticmethod):
                    yield f"{name}.{member}", getattr(obj, member), None
                elif isinstance(value, (types.MethodDescriptorType, types.WrapperDescriptorType,
                                        types.GetSetDescriptorType)):
                    yield f"{name}.{member}", value, "self"
        elif callable(obj):
            yield name, obj, None


def stale_types(module, types_=None):
    """What stub_types.pyi says that the module does not: entries for no
    callable of the module, and parameter names that differ from the text
    signature's."""
    types_ = types_ or Types()
    problems = []
    known = set()
    for name, obj, receiver in surface(module):
        known.add(name)
        if name not in types_.signatures:
            continue
        names = ["self"] if isinstance(obj, types.GetSetDescriptorType) else runtime_names(obj, receiver)
        if list(types_.parameters(name)) != names:
            problems.append(f"{name}: parameters {list(types_.parameters(name))}, the module has {names}")
    problems += [f"{name}: not in the module" for name in types_.signatures if name not in known]
    return problems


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


def parameter_list(obj, receiver=None, annotations=None):
    """The parameters of `obj` as stub text, from its text signature, each with
    its type from `annotations` (name -> text) where it has one. A leading
    self of the text signature is replaced by `receiver` (None: dropped)."""
    annotations = annotations or {}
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
        annotation = annotations.get(p.name)
        if annotation:
            text += ": " + annotation
        if p.default is not p.empty:
            text += (" = " if annotation else "=") + repr(p.default)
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


def class_lines(attribute, cls, types_):
    body = docstring(inspect.cleandoc(cls.__doc__) if cls.__doc__ else None, "    ")

    def typed(member, obj, receiver, doc, result=None, decorator=None):
        name = f"{attribute}.{member}"
        return def_lines(member, parameter_list(obj, receiver, types_.parameters(name)), doc, "    ",
                         types_.result(name) or result, decorator)

    if getattr(cls, "__text_signature__", None) is not None:
        body += typed("__new__", cls, "cls", None, attribute)
    for name, value in vars(cls).items():
        if name in SKIPPED or name in ORDERING:
            continue
        if isinstance(value, staticmethod):
            function = getattr(cls, name)
            body += typed(name, function, None, function.__doc__, decorator="staticmethod")
        elif isinstance(value, types.GetSetDescriptorType):
            body += def_lines(name, "self", value.__doc__, "    ", types_.result(f"{attribute}.{name}") or "Any",
                              decorator="property")
        elif isinstance(value, types.MethodDescriptorType):
            body += typed(name, value, "self", value.__doc__)
        elif isinstance(value, types.WrapperDescriptorType):
            body += typed(name, value, "self", None, slot_result(name, attribute))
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
    """An exception type with the attributes it always carries when raised."""
    base = exc.__bases__[0]
    if base not in attribute_of:
        return [f"class {attribute}({base.__name__}):", f"    {ROOT_EXCEPTION_DOC}"] + \
            [f"    {a}" for a in EXCEPTION_ATTRIBUTES]
    body = []
    if attribute not in UNCODED_EXCEPTIONS:
        body.append("code: str")
        body.append("remediation: str | None" if attribute in REMEDIATION_MAY_BE_NONE else "remediation: str")
    return [f"class {attribute}({attribute_of[base]}):"] + [f"    {a}" for a in body or ["..."]]


def binding_exceptions(module):
    """The exception classes the module answers to outside __all__ (the
    binding layer's own: InternalError, IntegerValueError, ...), by name."""
    return [name for name in sorted(vars(module)) if not name.startswith("_") and name not in module.__all__
            and isinstance(getattr(module, name), type) and issubclass(getattr(module, name), BaseException)]


def binding_exception_lines(attribute, exc):
    """A class of the binding layer's own, under its builtin bases, with its doc text."""
    bases = ", ".join(base.__name__ for base in exc.__bases__)
    return [f"class {attribute}({bases}):"] + (docstring(exc.__doc__, "    ") or ["    ..."])


def stub(module, types_=None):
    types_ = types_ or Types()
    attribute_of = {}
    for name in module.__all__:
        obj = getattr(module, name)
        if isinstance(obj, type) and issubclass(obj, BaseException):
            attribute_of[obj] = name
    out = [HEADER + "\n".join(types_.header), "", "__all__ = ["] + [f"    {name!r}," for name in module.__all__] + ["]"]
    for name in module.__all__:
        obj = getattr(module, name)
        if isinstance(obj, type) and issubclass(obj, BaseException):
            out += ["", ""] + exception_lines(name, obj, attribute_of)
        elif isinstance(obj, type):
            out += ["", ""] + class_lines(name, obj, types_)
        elif callable(obj):
            out += [""] + def_lines(name, parameter_list(obj, None, types_.parameters(name)), obj.__doc__,
                                    result=types_.result(name))
        else:
            out += ["", f"{name}: {type(obj).__name__}"]
    for name in binding_exceptions(module):
        out += ["", ""] + binding_exception_lines(name, getattr(module, name))
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) != 3:
        print("usage: generate_stub.py MODULE_DIR OUTPUT", file=sys.stderr)
        return 2
    sys.path.insert(0, argv[1])
    module = importlib.import_module("quorvane")
    types_ = Types()
    for problem in stale_types(module, types_):
        print(f"generate_stub: {TYPES_FILE.name}: {problem}", file=sys.stderr)
    text = stub(module, types_)
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
