#!/usr/bin/env python3
"""Checks that core/ outside the kernel makes no symbol from fixed text.

A symbol an algorithm makes under a fixed name is the user's symbol of that
name whenever the user has one: the answer then mixes the two (a parameter
that is also a variable). Generated symbols come from ExprPool::fresh_symbol,
which picks a name no symbol of the pool has. This check finds every
`symbol(...)` call and every `SymbolNode{...}` / `SymbolNode(...)` built in
core/ outside core/kernel whose name argument holds a string literal or a
named constant (kName), and fails unless the construction is listed below
with the reason its name is deliberate.

Helpers are followed: a function that passes one of its parameters to
`symbol(...)` (real_symbol(pool, name)) is a construction itself, checked at
every call by that argument; and a function returning std::string built
from fixed text (sensitivity_symbol_name) is fixed text wherever a name
argument calls it.

Usage: check_symbol_names.py [repository root] | --self-test; exits 1 and
names each construction that is not allowed.
"""
import pathlib
import re
import sys

# (file, name argument as written, whitespace removed) -> why the fixed name
# is right there.
ALLOWED = {
    ("core/simplify/algebra_rules.cpp", '"ImagUnit"'):
        "the Pauli rules' imaginary unit: the rules are defined on that name",
    ("core/simplify/algebra_rules.cpp", '"sx"'): "a Pauli matrix: the rule matches its factors by these names",
    ("core/simplify/algebra_rules.cpp", '"sy"'): "a Pauli matrix: the rule matches its factors by these names",
    ("core/simplify/algebra_rules.cpp", '"sz"'): "a Pauli matrix: the rule matches its factors by these names",
    ("core/primitive/registry.cpp", '"_probe"'): "made in the registry's own private pool, which holds nothing else",
    ("core/primitive/registry.cpp", '"_probe_y"'): "made in the registry's own private pool, which holds nothing else",
    ("core/primitive/registry.cpp", '"_probe_z"'): "made in the registry's own private pool, which holds nothing else",
    ("core/ode/ode.cpp", 'base+"_"+std::to_string(i)'):
        "lowered states {x}_k: the right-hand side is written in them, so the user's {x}_k is that state",
    ("core/ode/ode.cpp", "derivative_symbol_name(pool,id)"):
        "the derivative symbol d{x}/dt of a state: models are written in it, so the user's dx/dt is that derivative",
    ("core/ode/sensitivity.cpp", "sensitivity_symbol_name(snames[j],pnames[k])"):
        "the documented sensitivity names dS_{x}_{p}: a name the system already holds is refused",
    ("core/ode/sensitivity.cpp", '"lambda_"+name'):
        "the documented adjoint names lambda_{x}: a name the system already holds is refused",
    ("core/acausal/acausal.cpp", 'name+".v"'): "a port's potential, named after its port for the model's reader",
    ("core/acausal/acausal.cpp", 'name+".i"'): "a port's flow, named after its port for the model's reader",
    ("core/acausal/acausal.cpp", '"d"+vc_name+"/dt"'):
        "the derivative symbol of a capacitor's state, named as every derivative symbol is (d{x}/dt)",
    ("core/sum/characteristic_roots.cpp", '"C"+std::to_string(j)'):
        "a recurrence's arbitrary constants C0, C1, ...: callers rely on these names, and a name the input holds is "
        "counted past",
    ("core/solver/diophantine/diophantine_solution.cpp", "kName"):
        "the parameter _t, used only when neither the equation nor its variables name a symbol _t",
}

# Being mended to take fresh symbols; each leaves this list with its mend.
PENDING: set = set()

CONSTRUCTION = re.compile(r"(?:\.|->)\s*symbol\s*\(|\bSymbolNode\s*[({]")
DEFINITION = re.compile(r"(?:^|\n)([\w:<>,\s*&]*?)\b(\w+)\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)\s*(?:const\s*)?(?:noexcept\s*)?\{")
NAMED_CONSTANT = re.compile(r"\bk[A-Z]\w*")
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/|("(?:\\.|[^"\\\n])*")', re.S)


def strip_comments(text: str) -> str:
    # Keeps string literals (group 1) and the line count.
    return COMMENT.sub(lambda m: m.group(1) or (m.group(0).count("\n") * "\n" or " "), text)


def first_argument(text: str, start: int) -> str:
    """The text of the argument that starts at `start`, up to the comma or
    closing bracket at depth 0, string literals skipped whole."""
    depth, i, out = 0, start, []
    while i < len(text):
        c = text[i]
        if c == '"':
            j = i + 1
            while j < len(text) and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif c == "," and depth == 0:
            break
        out.append(c)
        i += 1
    return re.sub(r"\s+", "", "".join(out))


def argument(text: str, start: int, index: int) -> str:
    """The argument number `index` (from 0) of the call whose arguments start
    at `start`, as first_argument writes it; empty when there are fewer."""
    i = start
    for _ in range(index):
        arg = first_argument(text, i)
        depth, j = 0, i
        # Skip to the comma that ends this argument.
        while j < len(text):
            c = text[j]
            if c == '"':
                j += 1
                while j < len(text) and text[j] != '"':
                    j += 2 if text[j] == "\\" else 1
            elif c in "([{":
                depth += 1
            elif c in ")]}":
                if depth == 0:
                    return ""
                depth -= 1
            elif c == "," and depth == 0:
                break
            j += 1
        del arg
        i = j + 1
    return first_argument(text, i)


def body_end(text: str, open_brace: int) -> int:
    depth = 0
    for i in range(open_brace, len(text)):
        depth += text[i] == "{"
        depth -= text[i] == "}"
        if depth == 0:
            return i
    return len(text)


def parameter_names(params: str) -> list:
    names = []
    for p in params.split(","):
        m = re.search(r"(\w+)\s*(?:=[^,]*)?$", p.strip())
        names.append(m.group(1) if m else "")
    return names


def helpers(sources: dict) -> tuple:
    """({function: parameter index} of the functions that make a symbol of a
    parameter, {names of functions returning std::string built from fixed
    text})."""
    makers, name_makers = {}, set()
    for text in sources.values():
        for d in DEFINITION.finditer(text):
            ret, name, params = d.group(1), d.group(2), d.group(3)
            if name in ("if", "for", "while", "switch", "catch", "return"):
                continue
            start = d.end() - 1
            body = text[start:body_end(text, start) + 1]
            if re.search(r"\bstd::string\s*$", ret.strip() + " ") or ret.strip().endswith("std::string"):
                if '"' in body:
                    name_makers.add(name)
            names = parameter_names(params)
            for m in CONSTRUCTION.finditer(body):
                arg = first_argument(body, m.end())
                if arg in names and arg:
                    makers[name] = names.index(arg)
    return makers, name_makers


def fixed_text(arg: str, name_makers: set) -> bool:
    if '"' in arg or NAMED_CONSTANT.search(arg):
        return True
    return any(re.search(r"\b" + re.escape(f) + r"\(", arg) for f in name_makers)


def check(root: pathlib.Path) -> list:
    problems = []
    sources = {}
    for src in sorted((root / "core").rglob("*")):
        if src.suffix not in (".hpp", ".cpp", ".h"):
            continue
        rel = src.relative_to(root).as_posix()
        if rel.startswith("core/kernel/") or rel in PENDING:
            continue
        sources[rel] = strip_comments(src.read_text(encoding="utf-8"))
    makers, name_makers = helpers(sources)
    calls = re.compile(r"(?:(?:\.|->)\s*symbol|\bSymbolNode)\s*[({]()|(?<![\w.>:])(" +
                       "|".join(map(re.escape, makers)) + r")\s*\(" if makers else
                       r"(?:(?:\.|->)\s*symbol|\bSymbolNode)\s*[({]()")
    for rel, text in sources.items():
        for m in calls.finditer(text):
            helper = m.group(2) if m.lastindex and m.lastindex >= 2 else None
            if helper is not None and re.match(r"\s*(?:const\s*)?(?:noexcept\s*)?\{",
                                               text[body_close(text, m.end()):]):
                continue  # the helper's own definition
            arg = argument(text, m.end(), makers[helper]) if helper else first_argument(text, m.end())
            if not fixed_text(arg, name_makers):
                continue  # a name the caller passed in
            if (rel, arg) in ALLOWED:
                continue
            line = text.count("\n", 0, m.start()) + 1
            problems.append(f"{rel}:{line}: symbol made from fixed text {arg}: take it from ExprPool::fresh_symbol, "
                            "or list it in scripts/check_symbol_names.py with the reason the name is deliberate")
    return problems


def body_close(text: str, start: int) -> int:
    """The index just past the bracket that closes the call opened before `start`."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] in "([{":
            depth += 1
        elif text[i] in ")]}":
            if depth == 0:
                return i + 1
            depth -= 1
    return len(text)


def self_test() -> int:
    """The check must flag a literal or constant name and pass an allowed,
    fresh or passed-in one."""
    import tempfile
    with tempfile.TemporaryDirectory() as d:
        root = pathlib.Path(d)
        for rel, text in {
            "core/limit/a.cpp": 'ExprId t = pool.symbol("_u", Domain::Real);\n'
                                '// pool.symbol("in a comment")\n'
                                'ExprId s = pool.symbol(\n    kHelperName, Domain::Real);\n',
            "core/sum/b.cpp": 'ExprId c = p->symbol("C" + std::to_string(i), Domain::Real);\n'
                              'ExprNode n = SymbolNode{"z", Domain::Complex, true};\n',
            "core/ode/ode.cpp": 'states.push_back(pool.symbol(base + "_" + std::to_string(i), Domain::Real));\n',
            "core/parse/c.cpp": 'ExprId id = pool_.symbol(key, Domain::Real);\n'
                                'ExprId f = pool.fresh_symbol("__x", Domain::Real);\n',
            "core/kernel/d.cpp": 'ExprId i = symbol("\\u221e", Domain::Positive);\n',
            # Helpers: one that makes a symbol of its parameter, called with
            # fixed text; one that builds a name from fixed text.
            "core/dae/e.cpp": 'ExprId named(ExprPool& pool, const std::string& text) {\n'
                              '  return pool.symbol(text, Domain::Real);\n}\n'
                              'std::string state_label(int k) { return "s" + std::to_string(k); }\n'
                              'ExprId a = named(pool, "x_" + base);\n'
                              'ExprId b = named(pool, key);\n'
                              'ExprId c = pool.symbol(state_label(3), Domain::Real);\n',
            # A file still waiting for its mend is passed over.
            **({min(PENDING): 'ExprId t = pool.symbol("__lt_inf", Domain::Real, true);\n'} if PENDING else {}),
        }.items():
            (root / rel).parent.mkdir(parents=True, exist_ok=True)
            (root / rel).write_text(text)
        problems = [p.split(": symbol made")[0] for p in check(root)]
    expected = ["core/dae/e.cpp:5", "core/dae/e.cpp:7", "core/limit/a.cpp:1", "core/limit/a.cpp:3",
                "core/sum/b.cpp:1", "core/sum/b.cpp:2"]
    if problems != expected:
        print("self-test failed:", problems)
        return 1
    return 0


def main(argv: list) -> int:
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    problems = check(root)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
