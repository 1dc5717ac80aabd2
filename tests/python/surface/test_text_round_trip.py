"""Random expressions printed and read back by an independent reader.

Expressions mix sums, products, integer and rational powers (powers of
powers, negative and fractional bases), negation, numbers of every sign and
function calls, built without simplification. The plain text read by
SymPy's expression parser and the LaTeX text read by SymPy's LaTeX parser
must have the expression's value at random rational points; every LaTeX text
must also be well-formed TeX (balanced groups, no double superscript), and
when a TeX engine is installed it typesets every text without an error.
The infix parser of this library reads the plain texts back in
tests/cpp/parse/test_plain_round_trip.cpp.
"""
import math
import random
import re
import shutil
import subprocess
from fractions import Fraction

import pytest

import quorvane as qv
from conftest import fold_expr

SYMBOLS = ("x", "y", "z")
# Both decimal forms of a float: positional (2.5000000000000000) and with a
# negative exponent, which LaTeX writes as a power of ten. (A positive one
# needs a magnitude of 1e17, beyond these texts' 17 digits beside x and y;
# test_faithful_texts reads one back.)
FLOATS = (2.5, -1.25, 3.0, -4.5, 0.375, -6.25e-3, 1.5e-7)


def random_expr(p, rng, depth, functions):
    def leaf():
        k = rng.randrange(5)
        if k < 2:
            return p.symbol(rng.choice(SYMBOLS))
        if k == 2:
            return p.integer(rng.randint(-5, 5))
        if k == 3:
            den = rng.randint(2, 5)
            num = rng.choice([n for n in range(-7, 8) if n % den])
            return p.rational(num, den)
        return p.float(rng.choice(FLOATS))

    def gen(d):
        if d <= 0 or rng.random() < 0.2:
            return leaf()
        k = rng.randrange(10)
        if k < 2:
            return p.add([gen(d - 1) for _ in range(rng.randint(2, 3))])
        if k < 4:
            return p.mul([gen(d - 1) for _ in range(2)])
        if k == 4:
            return gen(d - 1) ** rng.randint(-3, 3)
        if k == 5:
            return leaf() ** p.rational(rng.choice([1, -1, 3, -3, 2]), rng.choice([2, 3]))
        if k == 6:
            return leaf() ** (p.integer(rng.randint(1, 2)) ** rng.randint(-1, 2))
        if k == 7:
            return -gen(d - 1)
        if k == 8:
            return (gen(d - 1) ** rng.randint(-2, 2)) ** rng.randint(-2, 2)
        return rng.choice(functions)(gen(d - 1))

    return gen(depth)


def random_point(rng):
    return {s: Fraction(rng.randint(1, 40), rng.randint(1, 9)) for s in SYMBOLS}


def reference_value(sp, e, point):
    """The expression's value at `point`, built from its nodes (Expr.node) in
    SymPy and evaluated to 30 digits, so an ill-conditioned expression is not
    judged by double rounding; None where it is not a finite real number."""
    def combine(view, values):
        kind = view[0]
        if kind == "symbol":
            q = point[view[1]]
            return sp.Rational(q.numerator, q.denominator)
        if kind == "integer":
            return sp.Integer(int(view[1]))
        if kind == "rational":
            return sp.Rational(int(view[1]), int(view[2]))
        if kind == "float":
            return sp.Rational(Fraction(float(view[1])))  # the float's exact value
        if kind == "add":
            return sp.Add(*values)
        if kind == "mul":
            return sp.Mul(*values)
        if kind == "pow":
            return sp.Pow(*values)
        return getattr(sp, view[1])(values[0])

    value = fold_expr(e, combine)
    v = complex(value.evalf(30)) if value.is_finite is not False else complex("nan")
    if not (math.isfinite(v.real) and math.isfinite(v.imag)) or abs(v.imag) > 1e-12 * max(1.0, abs(v.real)):
        return None
    return v.real if abs(v.real) < 1e12 else None


def close(a, b):
    return math.isclose(a, b, rel_tol=1e-9, abs_tol=1e-12)


def cases(seed, count, functions, depth=4):
    rng = random.Random(seed)
    p = qv.ExprPool()
    for n in range(count):
        yield p, random_expr(p, rng, 1 + n % depth, functions), random_point(rng)


# --- plain text ------------------------------------------------------------------------------


def test_plain_text_has_the_expression_value():
    sp = pytest.importorskip("sympy")
    from sympy.parsing.sympy_parser import convert_xor, parse_expr, standard_transformations

    transformations = standard_transformations + (convert_xor,)
    names = {s: sp.Symbol(s) for s in SYMBOLS}
    names.update(sin=sp.sin, cos=sp.cos, exp=sp.exp, log=sp.log)
    checked = 0
    for p, e, point in cases(1214, 3000, (qv.sin, qv.cos, qv.exp, qv.log)):
        text = str(e)
        read = parse_expr(text, local_dict=names, transformations=transformations)
        want = reference_value(sp, e, point)
        if want is None:
            continue
        got = complex(read.subs({names[s]: sp.Rational(q.numerator, q.denominator) for s, q in point.items()}).evalf(30))
        assert abs(got.imag) <= 1e-9 * max(1.0, abs(want)) and close(got.real, want), text
        checked += 1
    assert checked > 2000


# --- LaTeX -----------------------------------------------------------------------------------


def tex_shape_error(text):
    """Why `text` is not well-formed math-mode TeX, or None.

    Checks that braces and \\left/\\right pair up and that no atom takes a
    second superscript (TeX's "Double superscript"): after x^2 a further ^
    must follow a closing group or delimiter that starts a new atom.
    """
    stack = [False]  # per group: does the last atom carry a superscript?
    lefts = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            j = i + 1
            while j < len(text) and text[j].isalpha():
                j += 1
            name = text[i + 1:j] if j > i + 1 else text[i + 1:i + 2]
            i = j if j > i + 1 else i + 2
            if name == "left":
                lefts.append(len(stack))
                stack.append(False)
                i += 1  # the delimiter
            elif name == "right":
                if not lefts or lefts.pop() != len(stack) - 1:
                    return "unbalanced \\right"
                stack.pop()
                stack[-1] = False
                i += 1
            elif name not in ("!", ","):
                stack[-1] = False
            continue
        if c == "{":
            stack.append(False)
        elif c == "}":
            if len(stack) == 1:
                return "unbalanced }"
            stack.pop()
            stack[-1] = False  # the group is a new atom
        elif c == "^":
            if stack[-1]:
                return "double superscript"
            # The superscript is the next token or group; the atom then has one.
            j = i + 1
            if j < len(text) and text[j] == "{":
                depth = 0
                while True:
                    depth += {"{": 1, "}": -1}.get(text[j], 0)
                    if depth == 0:
                        break
                    j += 1
            i = j + 1
            stack[-1] = True
            continue
        elif c != " ":
            stack[-1] = False
        i += 1
    if len(stack) != 1 or lefts:
        return "unclosed group"
    return None


@pytest.mark.parametrize("text,error", [
    ("x^2^3", "double superscript"),
    ("x^{2}^{3}", "double superscript"),
    (r"\left(x^2\right)^3", None),
    ("x^{2^3}", None),
    (r"e^x^2", "double superscript"),
    (r"\left(x", "unclosed group"),
    ("{x", "unclosed group"),
])
def test_tex_shape_checker(text, error):
    assert tex_shape_error(text) == error


def latex_cases(count=3000):
    return cases(2026, count, (qv.sin, qv.cos, qv.exp), depth=3)


def test_latex_is_well_formed():
    for _, e, _ in latex_cases():
        text = e.display_latex()
        assert tex_shape_error(text) is None, text


def test_latex_typesets_without_error(tmp_path):
    tex = shutil.which("tex")
    if tex is None:
        pytest.skip("no TeX engine installed")
    # Plain TeX with the two LaTeX macros the printer uses that it lacks.
    preamble = (r"\def\frac#1#2{{#1\over#2}}"
                r"\let\plainsqrt\sqrt\def\sqrt{\futurelet\next\sqrtroot}"
                r"\def\sqrtroot{\ifx\next[\expandafter\sqrtindex\else\expandafter\plainsqrt\fi}"
                r"\def\sqrtindex[#1]#2{\root #1\of{#2}}" "\n")
    texts = [e.display_latex() for _, e, _ in latex_cases()]
    body = "".join(f"${t}$\\par\n" for t in texts)
    (tmp_path / "t.tex").write_text(preamble + body + "\\bye\n")
    subprocess.run([tex, "-interaction=batchmode", "t.tex"], cwd=tmp_path, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    log = (tmp_path / "t.log").read_text(errors="replace")
    errors = [line for line in log.splitlines() if line.startswith("! ")]
    assert not errors, (errors[:3], log[log.find("! "):][:400])


def test_latex_has_the_expression_value():
    sp = pytest.importorskip("sympy")
    try:
        from sympy.parsing.latex import parse_latex
        parse_latex("x")
    except Exception as e:  # the reader needs antlr4-python3-runtime of its own version
        pytest.skip(f"SymPy's LaTeX reader is unavailable: {e}")
    e_symbol = sp.Symbol("e")
    checked = 0
    # SymPy's LaTeX reader takes some 20 ms a text: the first 600 cases (all
    # 3000 are checked for well-formed TeX above).
    for p, e, point in latex_cases(600):
        text = e.display_latex()
        want = reference_value(sp, e, point)
        if want is None:
            continue
        # SymPy's reader takes "z \left(...\right)" as a call of z; a reader
        # of the text takes the product, which \cdot spells out for it.
        read = parse_latex(re.sub(r"(?<=\b[xyz]) (?=\\left\()", r" \\cdot ", text))
        read = read.doit().subs(e_symbol, sp.E)  # the reader leaves powers such as 2^0 unevaluated
        subs = {sp.Symbol(s): sp.Rational(q.numerator, q.denominator) for s, q in point.items()}
        got = complex(read.subs(subs).evalf(30))
        assert abs(got.imag) <= 1e-9 * max(1.0, abs(want)) and close(got.real, want), text
        checked += 1
    assert checked > 350
