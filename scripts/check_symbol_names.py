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


def check(root: pathlib.Path) -> list:
    problems = []
    for src in sorted((root / "core").rglob("*")):
        if src.suffix not in (".hpp", ".cpp", ".h"):
            continue
        rel = src.relative_to(root).as_posix()
        if rel.startswith("core/kernel/") or rel in PENDING:
            continue
        text = strip_comments(src.read_text(encoding="utf-8"))
        for m in CONSTRUCTION.finditer(text):
            arg = first_argument(text, m.end())
            if '"' not in arg and not NAMED_CONSTANT.search(arg):
                continue  # a name the caller passed in
            if (rel, arg) in ALLOWED:
                continue
            line = text.count("\n", 0, m.start()) + 1
            problems.append(f"{rel}:{line}: symbol made from fixed text {arg}: take it from ExprPool::fresh_symbol, "
                            "or list it in scripts/check_symbol_names.py with the reason the name is deliberate")
    return problems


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
            # A file still waiting for its mend is passed over.
            **({min(PENDING): 'ExprId t = pool.symbol("__lt_inf", Domain::Real, true);\n'} if PENDING else {}),
        }.items():
            (root / rel).parent.mkdir(parents=True, exist_ok=True)
            (root / rel).write_text(text)
        problems = [p.split(": symbol made")[0] for p in check(root)]
    expected = ["core/limit/a.cpp:1", "core/limit/a.cpp:3", "core/sum/b.cpp:1", "core/sum/b.cpp:2"]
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
