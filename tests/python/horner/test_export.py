"""The code exporters from Python: C Horner source (compiled and run where a C
compiler is installed), Horner forms, StableHLO text (parsed by MLIR's
mlir-opt where installed, and read back by a small evaluator), and Lean 4
certificates (checked structurally: no Lean toolchain runs here)."""
import ctypes
import math
import os
import random
import re
import shutil
import subprocess
from fractions import Fraction

import pytest

import quorvane as qv

# --- emit_c and horner ----------------------------------------------------------


def test_emit_c_text(pool, x):
    p = 3 * x**2 - 2 * x + 1
    assert qv.emit_c(p, x) == "double eval_poly(double x) {\n    return 1.0 + x * (-2.0 + x * (3.0));\n}\n"
    assert qv.emit_c(p, x, var_name="t", fn_name="p") == \
        "double p(double t) {\n    return 1.0 + t * (-2.0 + t * (3.0));\n}\n"
    assert "return 0.0 + x * (0.0 + x * (0.0 + x * (1.0)));" in qv.emit_c(x**3, x)
    assert "return 5.0;" in qv.emit_c(pool.integer(5), x)
    assert "return 0.0;" in qv.emit_c(pool.integer(0), x)
    big = 2**70 + 3
    assert f"return {-big}.0 + x * ({big}.0);" in qv.emit_c(big * x - big, x)
    assert qv.emit_c.__text_signature__ == '(expr, var, var_name="x", fn_name="eval_poly")'


@pytest.mark.parametrize("name", ["", "1x", "x y", "x)", "x; abort()", "double", "return", "_Bool", "int",
                                  "x-1", "λ", "a\nb", "_Pragma", "__attribute__", "asm"])
def test_emit_c_refuses_names_that_are_no_c_identifiers(x, name):
    for kwargs, param in (({"var_name": name}, "var_name"), ({"fn_name": name}, "fn_name")):
        with pytest.raises(ValueError) as e:
            qv.emit_c(x**2, x, **kwargs)
        assert type(e.value) is ValueError
        assert param in str(e.value)


def test_conversion_errors_are_plain_value_errors(pool, x, y):
    for call in (lambda: qv.horner(qv.sin(x), x), lambda: qv.emit_c(x + y, x), lambda: qv.emit_c(x / 2, x)):
        with pytest.raises(ValueError) as e:
            call()
        assert type(e.value) is ValueError
        assert not hasattr(e.value, "code")


def test_horner_forms(pool, x):
    h = qv.horner(x**2, x)
    zero, one = pool.integer(0), pool.integer(1)
    assert h == zero + x * (zero + x * one)
    assert qv.horner(pool.integer(7), x) == pool.integer(7)
    assert qv.horner(pool.integer(0), x) == pool.integer(0)
    big = 2**80 - 1
    assert qv.horner(big * x**2 + 1, x) == pool.integer(1) + x * (zero + x * pool.integer(big))
    with pytest.raises(TypeError, match="argument 'var'"):
        qv.horner(x, 3)
    # Long runs of zero coefficients are one power step: the form follows the
    # terms, not the degree (this took 40 s and 5 GB as 2^24 steps).
    assert qv.horner(x ** (2**24) + 1, x) == one + x ** (2**24) * one
    assert qv.horner(x**17 + 2 * x, x) == zero + x * (pool.integer(2) + x**16 * one)


def test_a_variable_of_another_pool_is_refused(pool, x):
    # Its id would name another node of this pool (here x itself).
    w = qv.ExprPool().symbol("w")
    for call in (lambda: qv.horner(x**2 + 1, w), lambda: qv.emit_c(x**2 + 1, w)):
        with pytest.raises(qv.PoolError):
            call()


def test_horner_is_the_same_polynomial(pool, x):
    rng = random.Random(8)
    for _ in range(10):
        coefficients = [rng.randint(-50, 50) for _ in range(6)]
        p = sum((c * x**k for k, c in enumerate(coefficients)), pool.integer(0))
        h = qv.horner(p, x)
        assert qv.UniPoly.from_symbolic(h, x).coefficients() == qv.UniPoly.from_symbolic(p, x).coefficients()


def c_compiler():
    return shutil.which(os.environ.get("CC", "cc"))


@pytest.mark.skipif(c_compiler() is None, reason="no C compiler")
def test_emitted_c_compiles_and_agrees(pool, x, tmp_path):
    rng = random.Random(77)
    for round_ in range(3):
        coefficients = [rng.randint(-10**25, 10**25) for _ in range(7)]
        p = sum((c * x**k for k, c in enumerate(coefficients)), pool.integer(0))
        name = f"poly_{round_}"
        source = tmp_path / f"{name}.c"
        source.write_text(qv.emit_c(p, x, var_name="t", fn_name=name))
        library = tmp_path / f"{name}.so"
        subprocess.run([c_compiler(), "-std=c99", "-Wall", "-Werror", "-shared", "-fPIC", "-o", str(library),
                        str(source)], check=True)
        fn = getattr(ctypes.CDLL(str(library)), name)
        fn.restype, fn.argtypes = ctypes.c_double, [ctypes.c_double]
        for t in (-1.5, -0.25, 0.0, 0.5, 2.0):
            exact = sum(Fraction(c) * Fraction(t) ** k for k, c in enumerate(coefficients))
            assert fn(t) == pytest.approx(float(exact), rel=1e-12), (round_, t)


# --- StableHLO ------------------------------------------------------------------


def test_stablehlo_text(pool, x, y):
    assert qv.to_stablehlo(qv.sin(x), [x], "f") == (
        "module {\n  func.func @f(%arg0: tensor<f64>) -> tensor<f64> {\n    %v0 = stablehlo.sine %arg0 : "
        "tensor<f64>\n    return %v0 : tensor<f64>\n  }\n}")
    assert "(%arg0: tensor<f64>, %arg1: tensor<f64>)" in qv.to_stablehlo(x + y, [x, y])
    assert "@quorvane_fn(" in qv.to_stablehlo(x, [x])
    assert "dense<0.5>" in qv.to_stablehlo(x ** pool.rational(1, 2), [x])


@pytest.mark.parametrize("build,inputs,message", [
    (lambda p, x, y: qv.tan(x), "x", "the function 'tan' has no StableHLO operation"),
    (lambda p, x, y: x + y, "x", "the symbol 'y' is not among the inputs"),
    (lambda p, x, y: x, "", "the symbol 'x' is not among the inputs"),
    (lambda p, x, y: p.func("f", [x]), "x", "the function 'f' has no StableHLO operation"),
    (lambda p, x, y: p.lt(x, y), "xy", "a Predicate node has no StableHLO form"),
])
def test_stablehlo_refuses_instead_of_computing_zero(pool, x, y, build, inputs, message):
    names = {"x": x, "y": y}
    with pytest.raises(ValueError) as e:
        qv.to_stablehlo(build(pool, x, y), [names[n] for n in inputs])
    assert type(e.value) is ValueError and message in str(e.value)


def test_stablehlo_refuses_the_empty_function_name(x):
    # It used to emit the symbol @"", which MLIR does not read.
    with pytest.raises(ValueError, match="^to_stablehlo: fn_name must not be empty$"):
        qv.to_stablehlo(x, [x], "")
    assert '@"x y"' in qv.to_stablehlo(x, [x], "x y")


def test_stablehlo_argument_errors(x):
    with pytest.raises(TypeError, match="argument 'inputs'"):
        qv.to_stablehlo(x, "x")
    with pytest.raises(TypeError, match="argument 'fn_name'"):
        qv.to_stablehlo(x, [x], 3)
    with pytest.raises(qv.PoolError):
        qv.to_stablehlo(x, [qv.ExprPool().symbol("x")])


LINE = re.compile(r"^(%v\d+) = stablehlo\.(\w+) (.*) : tensor<f64>$")
BINARY = {"add": lambda a, b: a + b, "multiply": lambda a, b: a * b, "divide": lambda a, b: a / b,
          "power": lambda a, b: math.pow(a, b)}
UNARY = {"sine": math.sin, "cosine": math.cos, "exponential": math.exp, "log": math.log, "sqrt": math.sqrt}


def hex_or_decimal(literal):
    if literal.startswith("0x"):
        return {"0x7FF8000000000000": math.nan, "0x7FF0000000000000": math.inf,
                "0xFFF0000000000000": -math.inf}[literal]
    assert "e" not in literal.lower() and "." in literal, literal
    return float(literal)


def run_stablehlo(text, args):
    """Evaluates the emitted module line by line (a reader of this emitter's
    own forms only)."""
    values = {f"%arg{i}": v for i, v in enumerate(args)}
    lines = text.split("\n")
    assert lines[0] == "module {" and lines[-1] == "}" and lines[-2] == "  }"
    for line in lines[2:-3]:
        line = line.strip()
        if not line:
            continue
        name, op, rest = LINE.match(line).groups()
        assert name not in values
        if op == "constant":
            values[name] = hex_or_decimal(re.fullmatch(r"dense<(.*)>", rest).group(1))
        elif op in BINARY:
            a, b = rest.split(", ")
            try:
                values[name] = BINARY[op](values[a], values[b])
            except (ZeroDivisionError, ValueError, OverflowError):
                values[name] = math.nan
        else:
            try:
                values[name] = UNARY[op](values[rest])
            except (ValueError, OverflowError):
                values[name] = math.nan
    result = re.fullmatch(r"    return (%\w+) : tensor<f64>", lines[-3]).group(1)
    return values[result]


def test_stablehlo_computes_what_the_expression_does(pool, x, y):
    rng = random.Random(12)
    leaves = [x, y, pool.integer(3), pool.rational(-2, 7), pool.float(0.125)]
    unary = [qv.sin, qv.cos, qv.exp, qv.log, qv.sqrt]
    for _ in range(40):
        made = list(leaves)
        for _ in range(8):
            a, b = rng.choice(made), rng.choice(made)
            k = rng.randrange(4)
            made.append(a + b if k == 0 else a * b if k == 1 else a ** rng.choice([-1, 0, 2, 3])
                        if k == 2 else rng.choice(unary)(a))
        e = made[-1] * made[-2]
        text = qv.to_stablehlo(e, [x, y])
        for _ in range(3):
            xv, yv = rng.uniform(0.1, 2), rng.uniform(0.1, 2)
            want = qv.eval_expr(e, {x: xv, y: yv})
            got = run_stablehlo(text, [xv, yv])
            if math.isnan(want) or math.isinf(want):
                continue
            assert got == pytest.approx(want, rel=1e-9), str(e)


def mlir_opt():
    for name in ("mlir-opt", "mlir-opt-15", "/usr/lib/llvm-15/bin/mlir-opt"):
        found = shutil.which(name)
        if found:
            return found
    return None


# The upstream dialects have an operation for each StableHLO one emitted here;
# with the mnemonics swapped, MLIR's own parser checks everything else: the
# module and function syntax, the quoting of names, SSA and the literals.
UPSTREAM = {"constant": "arith.constant", "add": "arith.addf", "multiply": "arith.mulf", "divide": "arith.divf",
            "power": "math.powf", "sine": "math.sin", "cosine": "math.cos", "exponential": "math.exp",
            "log": "math.log", "sqrt": "math.sqrt"}


def parse_with_mlir(text):
    upstream = re.sub(r"stablehlo\.(\w+)", lambda m: UPSTREAM[m.group(1)], text)
    run = subprocess.run([mlir_opt()], input=upstream, capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr + upstream
    return run.stdout


@pytest.mark.skipif(mlir_opt() is None, reason="mlir-opt is not installed")
def test_mlir_parses_the_emitted_text(pool, x, y):
    values = [1.0, 0.5, -2.0, 1e20, 1e-300, 5e-324, 2.0**60 + 2.0**8, 1.0 / 3.0, 0.1]
    for v in values:
        out = parse_with_mlir(qv.to_stablehlo(pool.float(v) * x, [x]))
        literal = re.search(r"dense<([^>]*)>", out).group(1)
        assert float(literal) == v, (v, literal)
    for special in (math.nan, math.inf, -math.inf):
        out = parse_with_mlir(qv.to_stablehlo(pool.float(special) + x, [x]))
        assert "dense<0x" in out
    text = qv.to_stablehlo(qv.sqrt(x ** pool.rational(1, 3)) + qv.exp(y) ** -1 + qv.log(x * y) ** 2, [x, y])
    assert "func.func @quorvane_fn" in parse_with_mlir(text)


@pytest.mark.skipif(mlir_opt() is None, reason="mlir-opt is not installed")
@pytest.mark.parametrize("name", ["f", "a.b$c", "1abc", "", "my fn", 'a"b\\c', "λ",
                                  "f(%arg0: tensor<f64>) -> tensor<f64> {\n}\nfunc.func @g"])
def test_no_function_name_changes_the_module(x, name):
    out = parse_with_mlir(qv.to_stablehlo(x + 1, [x], name))
    assert len(re.findall(r"^  func\.func ", out, re.M)) == 1
    symbol = re.search(r"^  func\.func (@\"(?:[^\"\\]|\\.)*\"|@[\w$.]+)\(", out, re.M).group(1)
    text = symbol[1:]
    if text.startswith('"'):
        escapes = {"\\": "\\", '"': '"', "n": "\n", "t": "\t"}
        text = re.sub(r"\\([0-9A-Fa-f]{2}|\\|\"|n|t)",
                      lambda m: escapes.get(m.group(1)) or chr(int(m.group(1), 16)), text[1:-1])
        text = text.encode("latin-1").decode("utf-8")
    assert text == name


# --- Lean -----------------------------------------------------------------------

HEADER = ("import Mathlib.Tactic\nimport Mathlib.Analysis.SpecialFunctions.Trigonometric.Basic\n"
          "import Mathlib.Analysis.SpecialFunctions.Log.Basic\nimport Mathlib.MeasureTheory.Integral.IntervalIntegral\n"
          "\nopen Real MeasureTheory\n\n")


def lines_are_certificate_lines(text):
    """Every line is an import, the open line, a comment, an example's
    statement, an indented tactic or comment, or empty."""
    for line in text.split("\n"):
        assert (line == "" or line.startswith(("import Mathlib.", "open Real", "-- ", "example : ", "example (_ : ", "  ")))


def test_to_lean_of_results_and_expressions(pool, x):
    r = qv.simplify_trig(qv.sin(x) ** 2 + qv.cos(x) ** 2)
    text = qv.to_lean(r)
    assert text == HEADER + (
        "-- Step 1: sin_sq_plus_cos_sq\n"
        "example : ((Real.sin (x : ℝ)) ^ (2 : ℕ) + (Real.cos (x : ℝ)) ^ (2 : ℕ)) = (1 : ℝ) :=\n"
        "  by rw [Real.sin_sq_add_cos_sq]\n\n")
    assert r.certificate == text
    assert qv.to_lean(x) == HEADER + "-- No rewrite steps recorded.\nexample : (x : ℝ) = (x : ℝ) :=\n  rfl\n"
    e = x + x
    assert qv.to_lean(e) == qv.to_lean(qv.simplify(e))
    assert qv.simplify(x).certificate is None
    with pytest.raises(TypeError, match=r"^to_lean\(\) expects an Expr or DerivedResult$"):
        qv.to_lean(3)


def test_every_step_of_a_log_is_certified(pool, x):
    r = qv.diff(qv.sin(x ** 2) * x ** 3, x)
    text = r.certificate
    lines_are_certificate_lines(text)
    for i, step in enumerate(r.steps, 1):
        assert f"-- Step {i}: {step['rule']}\n" in text
    assert text.count("\nexample : ") == len(r.steps)


def test_certificate_of_a_long_log_checks_each_node_once_per_point(pool, x):
    """Each step of d/dx log(log(...log(x))) holds the chain below it; the
    check used to evaluate both whole sides of every step, so this 20,000-deep
    chain took most of an hour. The one stated step is d/dx x = 1: log of a
    real x is differentiable only where x > 0, which no hypothesis says."""
    e = x
    for _ in range(20000):
        e = qv.log(e)
    text = qv.to_lean(qv.diff(e, x))
    assert text.count("\n-- Step ") == 20003
    assert text.count("\nexample") == 1
    assert text.count("-- Not restated") == 20002


def test_lean_applications_keep_their_arguments_together(pool, x):
    text = qv.to_lean(qv.simplify(qv.sin(x ** 2)))
    assert "Real.sin (((x : ℝ)) ^ (2 : ℕ))" in text
    g = pool.func("g", [x ** 2, x])
    assert "g (((x : ℝ)) ^ (2 : ℕ)) (x : ℝ)" in qv.to_lean(g)


def test_lean_names_are_identifiers(pool, x):
    odd = pool.symbol("x : ℝ) = (0")
    text = qv.to_lean(odd)
    assert "example : («x : ℝ) = (0» : ℝ) = («x : ℝ) = (0» : ℝ) :=" in text
    lines_are_certificate_lines(text)
    assert "«sorry»" in qv.to_lean(pool.symbol("sorry"))
    assert "«my f» (x : ℝ)" in qv.to_lean(pool.func("my f", [x]))
    for bad in ("a\nexample : 1 = 2 := rfl", "a»b", "a\rb", ""):
        with pytest.raises(ValueError) as e:
            qv.to_lean(pool.symbol(bad))
        assert type(e.value) is ValueError
    with pytest.raises(ValueError):
        qv.to_lean(pool.func("f»", [x]))


# --- certificates state only true facts ----------------------------------------------

def sympy_of(text, names):
    """A step side's plain text as a SymPy expression."""
    import sympy
    return sympy.sympify(text.replace("^", "**"), locals=names)


SHARED_TERM = re.compile(r'^local notation:max "(ℓ\d+)" => (.*)\n', re.M)
SHARED_BLOCK = "-- Terms the steps share, each written once.\nset_option hygiene false\nset_option hygiene true\n\n"


def without_shared_terms(text):
    """The certificate with its shared terms written out where they are named
    and their declarations dropped: a notation stands for its term as
    written, so this is the text the writer gives without sharing."""
    terms = {}

    def expand(s):
        return re.sub(r"ℓ\d+", lambda m: terms[m.group(0)], s)

    for name, term in SHARED_TERM.findall(text):
        terms[name] = expand(term)
    text = SHARED_TERM.sub("", text).replace(SHARED_BLOCK, "")
    return expand(text)


def stated_blocks(text):
    """(rule, block) per step: the text between one step's header and the next."""
    body = without_shared_terms(text)[len(HEADER):]
    parts = re.split(r"^-- Step \d+: (.*)\n", body, flags=re.M)
    return list(zip(parts[1::2], parts[2::2]))


def agree_at_random_points(lhs, rhs, symbols, rng, positive=False):
    import sympy
    checked = 0
    for _ in range(12):
        at = {s: sympy.Float(rng.uniform(0.3, 1.9) * (1 if positive or rng.random() < 0.5 else -1), 40)
              for s in symbols}
        a, b = complex(lhs.evalf(40, subs=at)), complex(rhs.evalf(40, subs=at))
        if any(math.isnan(v.real) or abs(v.imag) > 1e-30 for v in (a, b)):
            continue
        assert abs(a - b) <= 1e-25 * (1 + abs(a) + abs(b)), (lhs, rhs, at)
        checked += 1
    assert checked >= 3, (lhs, rhs)


# all_stated: whether every step has a statement. Steps through log x, tan x
# or sqrt x of a real x are left out: Lean's deriv is 0 where its function
# is not differentiable (x = 0, the poles of tan), and no hypothesis keeps
# the point away from there.
@pytest.mark.parametrize("make, all_stated", [
    (lambda p, x, y: qv.diff(x ** 3, x), True),
    (lambda p, x, y: qv.diff(qv.sin(x ** 2) * x, x), True),
    (lambda p, x, y: qv.diff(x * y ** 2 + qv.exp(y), x), True),
    (lambda p, x, y: qv.diff(qv.exp(x) * qv.log(x) + qv.tan(x), x), False),
    (lambda p, x, y: qv.diff(x / (1 + x ** 2), x), True),
    (lambda p, x, y: qv.diff(qv.sqrt(x) * qv.atan(x), x), False),
    (lambda p, x, y: qv.integrate(qv.sin(x), x), True),
    (lambda p, x, y: qv.integrate(x ** 2 + qv.exp(x), x), True),
    (lambda p, x, y: qv.integrate(1 / (x ** 2 + 1), x), True),
    (lambda p, x, y: qv.integrate(x * qv.exp(x), x), True),
    (lambda p, x, y: qv.integrate(qv.cos(x) * 3 + 1 / x, x), False),
    (lambda p, x, y: qv.simplify(x + x * 1 + 0), True),
    (lambda p, x, y: qv.simplify_trig(qv.sin(x) ** 2 + qv.cos(x) ** 2 + y), True),
    (lambda p, x, y: qv.simplify_log_exp(qv.log(qv.exp(x)) + y * 0), True),
])
def test_every_statement_of_a_certificate_holds(pool, x, y, make, all_stated):
    import sympy
    r = make(pool, x, y)
    names = {"x": sympy.Symbol("x"), "y": sympy.Symbol("y"), "atan": sympy.atan, "sqrt": sympy.sqrt}
    blocks = stated_blocks(r.certificate)
    assert [rule for rule, _ in blocks] == [s["rule"] for s in r.steps]
    rng = random.Random(54)
    unconfirmed = []
    for step, (rule, block) in zip(r.steps, blocks):
        before, after = sympy_of(step["before"], names), sympy_of(step["after"], names)
        symbols = sorted(before.free_symbols | after.free_symbols, key=str)
        derivative = re.match(r"(-- The result is an antiderivative[^\n]*\n)?example[^\n]*? : deriv \(fun \((\w+) : ℝ\) =>",
                              block)
        if block.startswith("-- Not restated"):
            unconfirmed.append(rule)
            continue
        if derivative is None:
            # An equality: both sides agree.
            assert block.startswith(("example : ", "example (_ : ")), block
            agree_at_random_points(before, after, symbols, rng)
            continue
        v = sympy.Symbol(derivative.group(2))
        f, df = (after, before) if derivative.group(1) else (before, after)
        agree_at_random_points(sympy.diff(f, v), df, symbols or [v], rng, positive=True)
    assert (unconfirmed == []) == all_stated, unconfirmed
    # The faults this mends: no derivative or integral restated as an equality.
    assert "example : ((x : ℝ)) ^ (3 : ℕ) = " not in r.certificate
    assert "example : Real.sin (x : ℝ) = " not in r.certificate
    assert "example : (x : ℝ) = (1 : ℝ)" not in r.certificate


class LeanReal:
    """A real number under Lean's totalised operations: x / 0 = 0, 0⁻¹ = 0,
    log x = log |x| with log 0 = 0, sqrt x = 0 for x < 0, and the real power
    x ^ y (y real) = exp(y log x) cos(yπ) for x < 0, 0 ^ y = 0 for y ≠ 0."""
    def __init__(self, v):
        import mpmath
        self.v = mpmath.mpf(v)

    def __add__(self, o): return LeanReal(self.v + o.v)
    def __sub__(self, o): return LeanReal(self.v - o.v)
    def __neg__(self): return LeanReal(-self.v)
    def __mul__(self, o): return LeanReal(self.v * o.v)
    def __truediv__(self, o): return LeanReal(0 if o.v == 0 else self.v / o.v)

    def inv(self):
        return LeanReal(0 if self.v == 0 else 1 / self.v)

    def __pow__(self, e):
        import mpmath
        if isinstance(e, int):  # a natural exponent, or -1 for ⁻¹
            return LeanReal(0 if self.v == 0 and e < 0 else self.v ** e)
        x, y = self.v, e.v
        if x == 0:
            return LeanReal(1 if y == 0 else 0)
        r = mpmath.exp(y * mpmath.log(abs(x)))
        return LeanReal(r if x > 0 else r * mpmath.cos(y * mpmath.pi))


def lean_log(a):
    import mpmath
    return LeanReal(0 if a.v == 0 else mpmath.log(abs(a.v)))


def lean_sqrt(a):
    import mpmath
    return LeanReal(0 if a.v < 0 else mpmath.sqrt(a.v))


def lean_exp(a):
    import mpmath
    return LeanReal(mpmath.exp(a.v))


def python_of_lean(term):
    """A Lean term of the certificate as Python over LeanReal."""
    term = re.sub(r"\((-?\d+) / (\d+) : ℝ\)", r"(LeanReal(\1) / LeanReal(\2))", term)
    term = re.sub(r"\((-?\d+) : ℝ\)", r"(LeanReal(\1))", term)
    term = re.sub(r"\((\d+) : ℕ\)", r"(\1)", term)
    term = re.sub(r"\((\w+) : ℝ\)", r"(\1)", term)
    # ".inv()" binds before "^", as Lean's ⁻¹ does: "(x)⁻¹ ^ 2" is (x⁻¹)².
    term = term.replace("⁻¹", ".inv()").replace(" ^ ", " ** ")
    for lean, name in (("Real.log", "log"), ("Real.sqrt", "sqrt"), ("Real.exp", "exp"), ("Real.sin", "sin"),
                       ("Real.cos", "cos")):
        term = term.replace(lean, name)
    return term


def split_statement(statement):
    """(hypotheses, lhs, rhs) of "example (_ : h)... : lhs = rhs"."""
    head = re.match(r"example((?: \(_ : [^\n]*?\))*) : ", statement)
    hypotheses = re.findall(r"\(_ : (.*?)\)(?= \(_ : |$)", head.group(1))
    body = statement[head.end():]
    # The statement's "=" is the one outside every parenthesis.
    depth = 0
    for i, ch in enumerate(body):
        depth += ch == "("
        depth -= ch == ")"
        if depth == 0 and body.startswith(" = ", i):
            return hypotheses, body[:i], body[i + 3:]
    raise AssertionError(statement)


def lean_holds(hypothesis, at):
    m = re.fullmatch(r"0 (<|≤) (.*)", hypothesis) or re.fullmatch(r"(.*) (≠) 0", hypothesis)
    assert m, hypothesis
    op, term = (m.group(1), m.group(2)) if hypothesis.startswith("0 ") else (m.group(2), m.group(1))
    v = eval(python_of_lean(term), at).v
    return {"<": v > 0, "≤": v >= 0, "≠": v != 0}[op]


STEP_VALUES = [-2.5, -1, -0.3, 0, 0.7, 1, 2.25]


@pytest.mark.parametrize("make", [
    lambda p, s: qv.simplify_log_exp(qv.log(s["x"] * s["y"])),
    lambda p, s: qv.simplify_log_exp(qv.log(s["xp"] * s["yp"])),
    lambda p, s: qv.simplify_log_exp(qv.log(s["xn"] * s["yp"])),
    lambda p, s: qv.simplify_log_exp(qv.log(s["x"] ** 3)),
    lambda p, s: qv.simplify_log_exp(qv.log(s["xp"] ** 3)),
    lambda p, s: qv.simplify_log_exp(qv.log(s["x"] ** s["a"])),
    lambda p, s: qv.simplify_log_exp(qv.exp(qv.log(s["x"]))),
    lambda p, s: qv.simplify_log_exp(qv.exp(qv.log(s["xp"]))),
    lambda p, s: qv.simplify_log_exp(qv.exp(qv.log(s["xn"]))),
    lambda p, s: qv.simplify_log_exp(qv.log(qv.exp(s["x"]))),
    lambda p, s: qv.simplify_log_exp(qv.sqrt(s["x"] * s["y"])),
    lambda p, s: qv.simplify_log_exp((s["xp"] ** s["a"]) ** s["b"]),
    lambda p, s: qv.simplify(qv.sqrt(s["x"] ** 2)),
    lambda p, s: qv.simplify(s["x"] * s["x"] ** -1),
    lambda p, s: qv.simplify(s["xz"] / s["xz"]),
    lambda p, s: qv.simplify(qv.sqrt(s["x"]) * qv.sqrt(s["x"])),
    lambda p, s: qv.simplify(s["x"] ** p.rational(1, 2) * s["x"] ** p.rational(1, 2)),
    lambda p, s: qv.simplify(qv.log(s["x"]) + 0),
])
def test_every_rewrite_statement_holds_in_lean_where_its_hypotheses_do(pool, make):
    """Each stated rewrite is evaluated as Lean reads it (log 0 = 0, 0⁻¹ = 0,
    ...) at points with negative and zero coordinates: where its hypotheses
    hold, its sides agree."""
    import itertools
    import mpmath
    mpmath.mp.dps = 50
    domains = {"x": "Real", "y": "Real", "a": "Real", "b": "Real", "xp": "Positive", "yp": "Positive",
               "xn": "NonNegative", "xz": "NonZero"}
    symbols = {n: pool.symbol(n, d) for n, d in domains.items()}
    r = make(pool, symbols)
    for _rule, block in stated_blocks(qv.to_lean(r)):
        if block.startswith("-- Not restated"):
            continue
        hypotheses, lhs, rhs = split_statement(block.split(" :=\n")[0])
        names = sorted(set(re.findall(r"\((\w+) : ℝ\)", block)) & set(domains))
        admitted = 0
        for values in itertools.product(STEP_VALUES, repeat=len(names)):
            at = {"LeanReal": LeanReal, "log": lean_log, "sqrt": lean_sqrt, "exp": lean_exp}
            at.update({n: LeanReal(v) for n, v in zip(names, values)})
            if not all(lean_holds(h, at) for h in hypotheses):
                continue
            admitted += 1
            a, b = eval(python_of_lean(lhs), at).v, eval(python_of_lean(rhs), at).v
            assert abs(a - b) <= mpmath.mpf(10) ** -40 * (1 + abs(a) + abs(b)), (block, dict(zip(names, values)))
        assert admitted > 0, block


def test_derivative_and_integral_steps_read_as_such(pool, x):
    text = qv.to_lean(qv.diff(x ** 3, x))
    assert ("example : deriv (fun (x : ℝ) => ((x : ℝ)) ^ (3 : ℕ)) (x : ℝ) = ((3 : ℝ) * ((x : ℝ)) ^ (2 : ℕ)) :=\n"
            "  by simp\n") in text
    text = qv.to_lean(qv.integrate(qv.sin(x), x))
    # (The factors of -cos x print in pool order.)
    assert re.search(r"-- The result is an antiderivative: its derivative is the integrand\.\n"
                     r"example : deriv \(fun \(x : ℝ\) => \(.*Real\.cos \(x : ℝ\).*\)\) \(x : ℝ\) = "
                     r"Real\.sin \(x : ℝ\) :=\n  by simp \[Real\.cos_deriv\]\n", text)
    lines_are_certificate_lines(text)


def lean_function(f):
    import mpmath
    return lambda a: LeanReal(getattr(mpmath, f)(a.v))


def lean_tan(a):
    import mpmath
    return LeanReal(mpmath.sin(a.v)) / LeanReal(mpmath.cos(a.v))


LEAN_NAMES = {"LeanReal": LeanReal, "log": lean_log, "sqrt": lean_sqrt, "tan": lean_tan,
              **{f: lean_function(f) for f in ("exp", "sin", "cos", "atan", "sinh", "cosh")}}


def lean_deriv(body, v, at):
    """deriv (fun v => body) at the point `at` as Lean reads it: the slope where
    the one-sided difference quotients agree at two step sizes, else 0 (Lean's
    deriv of a function not differentiable there)."""
    import mpmath
    code = compile(python_of_lean(body), "f", "eval")

    def f(t):
        return eval(code, dict(at, **{v: LeanReal(t)})).v
    x0 = at[v].v
    f0 = f(x0)
    quotients = []
    for h in (mpmath.mpf(10) ** -20, mpmath.mpf(10) ** -28):
        quotients += [(f0 - f(x0 - h)) / h, (f(x0 + h) - f0) / h]
    if all(abs(q - quotients[-1]) <= mpmath.mpf(10) ** -12 * (1 + abs(q)) for q in quotients):
        return quotients[-1]
    return mpmath.mpf(0)


def derivative_statement(statement):
    """(hypotheses, v, f, g) of "example (_ : h)... : deriv (fun (v : ℝ) => f) (v : ℝ) = g", or None."""
    head = re.match(r"example((?: \(_ : [^\n]*?\))*) : deriv \(fun \((\w+) : ℝ\) => ", statement)
    if head is None:
        return None
    hypotheses = re.findall(r"\(_ : (.*?)\)(?= \(_ : |$)", head.group(1))
    v, rest = head.group(2), statement[head.end():]
    depth = 0
    for i, ch in enumerate(rest):
        depth += (ch == "(") - (ch == ")")
        if depth < 0:
            break
    point = f") ({v} : ℝ) = "
    assert rest[i:].startswith(point), statement
    return hypotheses, v, rest[:i], rest[i + len(point):]


def random_calculus(pool, symbols, rng, depth):
    """A random expression over the symbols through every kind of node a
    derivative step holds: fractional and negative powers, log, sqrt, exp and
    the trigonometric functions."""
    if depth == 0:
        return symbols[rng.choice(["x", "x", "y", "xp", "xz"])] if rng.random() < 0.7 else \
            pool.integer(rng.choice([-2, -1, 1, 2, 3]))
    a, k = random_calculus(pool, symbols, rng, depth - 1), rng.randrange(9)
    if k in (0, 1):
        b = random_calculus(pool, symbols, rng, depth - 1)
        return a + b if k == 0 else a * b
    if k == 2:
        return a / random_calculus(pool, symbols, rng, depth - 1)
    if k == 3:
        return a ** rng.choice([-2, -1, 2, 3])
    if k == 4:
        return a ** pool.rational(rng.choice([1, -1, 3]), rng.choice([2, 3]))
    return rng.choice([qv.log, qv.sqrt, qv.exp, qv.sin, qv.cos, qv.atan, qv.tan])(a)


DERIVATIVE_CASES = [
    # Fractional powers of a real x: Lean's rpow has a value at x < 0.
    lambda p, s: qv.integrate(s["x"] ** p.rational(1, 3), s["x"]),
    lambda p, s: qv.integrate((s["x"] + s["x"]) ** p.rational(-1, 3), s["x"]),
    lambda p, s: qv.integrate(s["x"] * s["x"] ** -1 * (s["x"] ** p.rational(1, 3)) ** -1, s["x"]),
    lambda p, s: qv.integrate(qv.sqrt(s["x"]) - p.rational(1, 4), s["x"]),
    # Functions not differentiable at 0, where Lean's deriv is 0.
    lambda p, s: qv.integrate(1 / s["x"] + 1, s["x"]),
    lambda p, s: qv.integrate(qv.log(s["x"]) + 1, s["x"]),
    lambda p, s: qv.integrate(s["x"] ** -2 - p.integer(2) ** p.rational(3, 2), s["x"]),
    lambda p, s: qv.diff(s["x"] + s["x"] ** p.rational(1, 3), s["x"]),
    lambda p, s: qv.diff(qv.cos(s["x"] ** p.rational(-1, 2)) - s["x"], s["x"]),
    lambda p, s: qv.diff(s["x"] / (1 + s["x"] ** -1), s["x"]),
    # (xz*x⁻¹)⁻¹ is x/xz in Lean, differentiable at 0 with slope 1/xz.
    lambda p, s: qv.diff(qv.exp(s["x"]) / (s["xz"] / s["x"]), s["x"]),
    # Smooth where the hypotheses hold: these stay stated.
    lambda p, s: qv.diff(s["x"] ** 3, s["x"]),
    lambda p, s: qv.integrate(qv.sin(s["x"]), s["x"]),
    lambda p, s: qv.integrate(s["xp"] ** p.rational(1, 3), s["xp"]),
    lambda p, s: qv.diff(qv.log(s["xp"]) * s["xp"] + 1 / s["xz"], s["xp"]),
    lambda p, s: qv.diff(qv.atan(s["x"]) + qv.exp(s["x"] ** 2), s["x"]),
] + [lambda p, s, seed=seed: (qv.diff if seed % 2 else qv.integrate)(
        random_calculus(p, s, random.Random(seed), 1 + seed % 3), s["x"]) for seed in range(40)]

# Steps of these must be stated: leaving out every derivative is no answer.
STATED_DERIVATIVES = {11: 1, 12: 1, 13: 1, 14: 1, 15: 1}


@pytest.mark.parametrize("case", range(len(DERIVATIVE_CASES)))
def test_every_derivative_statement_holds_in_lean_where_its_hypotheses_do(pool, case):
    """Each derivative and antiderivative statement is evaluated as Lean reads
    it, deriv included (0 where its function is not differentiable), at points
    with negative and zero coordinates where its hypotheses hold."""
    import itertools
    import mpmath
    mpmath.mp.dps = 60
    domains = {"x": "Real", "y": "Real", "xp": "Positive", "xz": "NonZero"}
    symbols = {n: pool.symbol(n, d) for n, d in domains.items()}
    try:
        r = DERIVATIVE_CASES[case](pool, symbols)
    except qv.QuorvaneError:
        return
    text = qv.to_lean(r)
    stated = 0
    for _rule, block in stated_blocks(text):
        if block.startswith("-- Not restated"):
            assert block.count("\n") == 2, block
            continue
        parts = derivative_statement(block[block.index("example"):].split(" :=\n")[0])
        if parts is None:
            continue
        stated += 1
        hypotheses, v, f, g = parts
        names = sorted(set(re.findall(r"\((\w+) : ℝ\)", block)))
        for values in itertools.product(STEP_VALUES, repeat=len(names)):
            at = dict(LEAN_NAMES, **{n: LeanReal(value) for n, value in zip(names, values)})
            if not all(lean_holds(h, at) for h in hypotheses):
                continue
            a, b = lean_deriv(f, v, at), eval(python_of_lean(g), at).v
            assert abs(a - b) <= mpmath.mpf(10) ** -9 * (1 + abs(a) + abs(b)), (block, dict(zip(names, values)))
    assert stated >= STATED_DERIVATIVES.get(case, 0), text
