"""Texts that read as the expression they print, rules that keep values, and
builders that refuse what they cannot represent.

Each row of the rendering table is a text that used to read as another
expression (-3^2 for (-3)^2, x^2^3 for (x^2)^3, "y -x" for y·(-x)); each
text is also checked by value through SymPy where it is installed.
"""
import math
import re
from fractions import Fraction

import pytest

import quorvane as qv
from quorvane import ArbBall


@pytest.fixture
def p():
    return qv.ExprPool()


def render_cases(p):
    x, y = p.symbol("x"), p.symbol("y")
    i, r, f = p.integer, p.rational, p.float
    return [
        # (expression, plain, LaTeX, Unicode)
        (i(-3) ** 2, "(-3)^2", r"\left(-3\right)^2", "(-3)²"),
        (r(-1, 2) ** 2, "(-1/2)^2", r"\left(-\frac{1}{2}\right)^2", "(-½)²"),
        (r(7, 4) ** 2, "(7/4)^2", r"\left(\frac{7}{4}\right)^2", "(7/4)²"),
        (r(2, 3) ** y, "(2/3)^y", r"\left(\frac{2}{3}\right)^y", "(⅔)^(y)"),
        (f(-2.5) ** x, "(-2.5000000000000000)^x", r"\left(-2.5000000000000000\right)^x",
         "(-2.5000000000000000)^(x)"),
        ((x ** 2) ** 3, "(x^2)^3", r"\left(x^2\right)^3", "(x²)³"),
        (x ** (i(2) ** 3), "x^(2^3)", "x^{2^3}", "x^(2³)"),
        ((x ** -1) ** -1, "(x^-1)^-1", r"\frac{1}{\left(\frac{1}{x}\right)}", "(x⁻¹)⁻¹"),
        (x ** r(1, 2), "x^(1/2)", r"\sqrt{x}", "√x"),
        # A root sign covers one glyph: ∛9/5 would read as (∛9)/5.
        (r(9, 5) ** r(1, 3), "(9/5)^(1/3)", r"\sqrt[3]{\frac{9}{5}}", "∛(9/5)"),
        (r(1, 2) ** r(1, 2), "(1/2)^(1/2)", r"\sqrt{\frac{1}{2}}", "√½"),
        (x ** r(1, 3), "x^(1/3)", r"\sqrt[3]{x}", "∛x"),
        (x ** r(-2, 3), "x^(-2/3)", r"x^{-\frac{2}{3}}", "x^(-⅔)"),
        (qv.exp(x) ** 2, "exp(x)^2", r"\left(e^x\right)^2", "(e^(x))²"),
        (qv.exp(i(2)) ** 3, "exp(2)^3", r"\left(e^2\right)^3", "(e²)³"),
        (y * -x, "(y * (x * -1))", r"y \left(-x\right)", "y·-x"),
        (x * f(-2.5), "(x * -2.5000000000000000)", r"x \left(-2.5000000000000000\right)",
         "x·-2.5000000000000000"),
        (p.mul([i(2), p.mul([i(-3), x])]), "(2 * (x * -3))", r"2 \left(-3 x\right)", "2·-3·x"),
        (x + p.mul([i(2), -y]), "(x + (2 * (y * -1)))", r"x + 2 \left(-y\right)", "x + 2·-y"),
        (p.mul([i(5), p.mul([i(5), x])]), "(5 * (x * 5))", r"5 \cdot 5 x", "5·5·x"),
        (p.mul([i(5), f(5.0)]), "(5 * 5.0000000000000000)", r"5 \cdot 5.0000000000000000",
         "5·5.0000000000000000"),
        (p.mul([x, f(3.0)]), "(x * 3.0000000000000000)", r"x \cdot 3.0000000000000000", "x·3.0000000000000000"),
        (-(-i(4)), "(-1 * (-1 * 4))", r"-\left(-4\right)", "-(-4)"),
        (x - f(-4.0), "(x + (-1 * -4.0000000000000000))", r"x - \left(-4.0000000000000000\right)",
         "x - (-4.0000000000000000)"),
        (p.add([]), "0", "0", "0"),
        (p.mul([]), "1", "1", "1"),
        # Forms that were already faithful stay exactly as they were.
        (x / y, "(x * y^-1)", r"\frac{x}{y}", "x/y¹"),
        (x - y, "(x + (y * -1))", "x - y", "x - y"),
        ((x + 1) ** 2, "(x + 1)^2", r"\left(x + 1\right)^2", "(x + 1)²"),
        (x ** -2, "x^-2", "x^{-2}", "x⁻²"),
        (x + f(-2.5), "(x + -2.5000000000000000)", "x + -2.5000000000000000", "x + -2.5000000000000000"),
        # A float with a decimal exponent: 5.0e-1 would read as 5·e - 1, so it
        # is a power of ten, kept whole wherever a product would be split.
        (f(0.5), "5.0000000000000000e-1", r"5.0000000000000000 \cdot 10^{-1}", "5.0000000000000000·10⁻¹"),
        (f(-2.5e20), "-2.5000000000000000e20", r"-2.5000000000000000 \cdot 10^{20}", "-2.5000000000000000·10²⁰"),
        (f(0.5) ** 2, "5.0000000000000000e-1^2", r"\left(5.0000000000000000 \cdot 10^{-1}\right)^2",
         "(5.0000000000000000·10⁻¹)²"),
        (f(-0.5) ** 2, "(-5.0000000000000000e-1)^2", r"\left(-5.0000000000000000 \cdot 10^{-1}\right)^2",
         "(-5.0000000000000000·10⁻¹)²"),
        (p.mul([i(2), f(0.5)]), "(2 * 5.0000000000000000e-1)", r"2 \left(5.0000000000000000 \cdot 10^{-1}\right)",
         "2·(5.0000000000000000·10⁻¹)"),
        # (w is made after the float, so the product keeps the float first.)
        (p.mul([f(0.5), p.symbol("w")]), "(5.0000000000000000e-1 * w)",
         r"\left(5.0000000000000000 \cdot 10^{-1}\right) w", "(5.0000000000000000·10⁻¹)·w"),
        (-f(0.5), "(-1 * 5.0000000000000000e-1)", r"-\left(5.0000000000000000 \cdot 10^{-1}\right)",
         "-(5.0000000000000000·10⁻¹)"),
        (x - f(-0.5), "(x + (-1 * -5.0000000000000000e-1))", r"x - \left(-5.0000000000000000 \cdot 10^{-1}\right)",
         "x - (-5.0000000000000000·10⁻¹)"),
        (x * f(0.5) ** -1, "(x * 5.0000000000000000e-1^-1)", r"\frac{x}{\left(5.0000000000000000 \cdot 10^{-1}\right)}",
         "x/(5.0000000000000000·10⁻¹)¹"),
        (f(0.5) ** r(1, 2), "5.0000000000000000e-1^(1/2)", r"\sqrt{\left(5.0000000000000000 \cdot 10^{-1}\right)}",
         "√(5.0000000000000000·10⁻¹)"),
        (x ** f(0.5), "x^5.0000000000000000e-1", r"x^{5.0000000000000000 \cdot 10^{-1}}", "x^(5.0000000000000000·10⁻¹)"),
        (qv.exp(f(0.5)), "exp(5.0000000000000000e-1)", r"e^{5.0000000000000000 \cdot 10^{-1}}",
         "e^(5.0000000000000000·10⁻¹)"),
        # TeX would set inf and NaN as products of letters.
        (f(math.inf), "inf", r"\infty", "inf"),
        (f(-math.inf) ** 2, "(-inf)^2", r"\left(-\infty\right)^2", "(-inf)²"),
        (x * f(math.nan), "(x * NaN)", r"x \mathrm{NaN}", "x·NaN"),
    ]


def test_rendering_table(p):
    for e, plain, latex, uni in render_cases(p):
        assert (str(e), e.display_latex(), e.display_unicode()) == (plain, latex, uni), plain


def _sympy():
    try:
        import sympy as sp
        from sympy.parsing.sympy_parser import convert_xor, parse_expr, standard_transformations
    except ImportError:
        return None
    return sp, parse_expr, standard_transformations + (convert_xor,)


def test_rendering_table_texts_have_the_expression_value(p):
    found = _sympy()
    if found is None:
        pytest.skip("sympy is not installed")
    sp, parse_expr, transformations = found
    try:
        from sympy.parsing.latex import parse_latex
        parse_latex("x")
    except Exception:  # the reader needs antlr4-python3-runtime of its own version
        parse_latex = None
    point = {"x": Fraction(3, 7), "y": Fraction(5, 2), "w": Fraction(4, 3)}
    env = {sp.Symbol(k): sp.Rational(v.numerator, v.denominator) for k, v in point.items()}
    for e, plain, latex, _ in render_cases(p):
        want = qv.eval_expr(e, {p.symbol(k): float(v) for k, v in point.items()})
        if not math.isfinite(want):
            continue  # (-2.5)^x at x = 3/7 is not real
        got = float(parse_expr(plain, local_dict={**{str(k): k for k in env}, "exp": sp.exp},
                               transformations=transformations).subs(env).evalf())
        assert math.isclose(got, want, rel_tol=1e-12), plain
        if parse_latex is not None:
            # SymPy's reader takes "y \left(" as a call of y; \cdot spells out the product.
            read = parse_latex(re.sub(r"(?<=\b[xyw]) (?=\\left\()", r" \\cdot ", latex))
            got = float(read.doit().subs(sp.Symbol("e"), sp.E).subs(env).evalf())
            assert math.isclose(got, want, rel_tol=1e-12), latex


# --- rules --------------------------------------------------------------------------------------


def test_rule_with_a_false_side_condition_does_not_fire(p):
    x = p.symbol("x")
    e = qv.log(p.mul([p.integer(-2), p.integer(-3)]))
    r = qv.simplify_log_exp(e)
    assert r.value == e
    assert all(s["rule"] != "log_of_product" for s in r.steps)
    # A condition that is true, or unknown, still lets the rule fire.
    assert [s["rule"] for s in qv.simplify_log_exp(qv.log(p.mul([p.integer(2), x]))).steps] == ["log_of_product"]
    # log((-2)^2) would become 2·log(-2) under "-2 > 0": it stays.
    assert qv.simplify_log_exp(qv.log(p.integer(-2) ** 2)).steps == []


@pytest.mark.parametrize("base", [
    lambda p: p.integer(-2) + 1,
    lambda p: p.mul([p.integer(-2), p.integer(3)]),
    lambda p: p.integer(-2) ** 3,
    lambda p: p.float(-2.5) + 1,
    lambda p: qv.sin(p.integer(5)),
    lambda p: qv.exp(p.integer(1)) - 3,
])
def test_rule_with_a_false_condition_on_a_written_constant_does_not_fire(p, base):
    # log(b^2) = 2·log(b) only for b > 0; b is a negative constant however it
    # is written, so the rewrite would turn a finite value into NaN.
    e = qv.log(base(p) ** 2)
    r = qv.simplify_log_exp(e)
    assert r.value == e, str(r.value)
    assert math.isfinite(qv.eval_expr(e, {}))


def test_rule_with_a_true_or_unknown_condition_on_a_constant_fires(p):
    x = p.symbol("x")
    for base in (qv.sin(p.integer(1)), qv.exp(p.integer(1)) - 2, x + 1, p.integer(-8) ** p.rational(1, 3)):
        r = qv.simplify_log_exp(qv.log(base ** 2))
        assert [s["rule"] for s in r.steps] == ["log_of_pow"], str(base)


@pytest.mark.parametrize("build", [
    lambda p: p.float(math.inf) - p.float(math.inf),
    lambda p: p.float(math.nan) - p.float(math.nan),
    lambda p: p.float(math.nan) * 0,
    lambda p: p.float(math.inf) * 0,
    lambda p: p.mul([p.integer(0), p.integer(2), p.float(math.inf)]),
    lambda p: p.float(math.inf) * p.float(math.inf) ** -1,
    lambda p: (p.symbol("x") + p.float(math.inf)) * 0,
    # The infinity far below the cancelled term.
    lambda p: qv.sin(qv.cos(p.symbol("x") + p.float(math.inf))) * 0,
    lambda p: qv.sin(p.symbol("x") + p.float(math.inf)) - qv.sin(p.symbol("x") + p.float(math.inf)),
    lambda p: qv.exp(qv.sin(p.float(math.nan) * p.symbol("x"))) * qv.exp(qv.sin(p.float(math.nan) * p.symbol("x"))) ** -1,
    lambda p: nested(p, 200) * 0,
    lambda p: nested(p, 200) - nested(p, 200),
    lambda p: qv.sin(p.float(math.inf) * p.symbol("x")) ** 2 + qv.cos(p.float(math.inf) * p.symbol("x")) ** 2,
])
def test_non_finite_floats_are_not_cancelled(p, build):
    e = build(p)
    at = {p.symbol("x"): 1.0}
    assert math.isnan(qv.eval_expr(e, at))
    for simplify in (qv.simplify, qv.simplify_trig, qv.simplify_expanded, qv.simplify_egraph):
        r = simplify(e)
        assert math.isnan(qv.eval_expr(r.value, at)), (simplify.__name__, str(r.value))


def nested(p, depth):
    """sin(sin(...sin(x + inf)...)) + 1, `depth` calls deep."""
    e = p.symbol("x") + p.float(math.inf)
    for _ in range(depth):
        e = qv.sin(e)
    return e + 1


def test_non_finite_float_under_a_deep_shared_dag_is_seen(p):
    # Each level uses the one below twice: 10^4 levels, a tree of 2^10000
    # nodes. The check must neither walk the tree nor recurse.
    x = p.symbol("x")
    e = x + p.float(math.inf)
    for _ in range(10000):
        e = qv.sin(e + e)
    at = {x: 1.0}
    for cancelled in (e * 0, e - e, e * e ** -1):
        assert math.isnan(qv.eval_expr(cancelled, at))
        r = qv.simplify(cancelled)
        assert math.isnan(qv.eval_expr(r.value, at))
    # The same depth without an infinity still cancels.
    f = x
    for _ in range(10000):
        f = qv.sin(f + f)
    assert str(qv.simplify(f - f).value) == "0"


def test_distribution_keeps_an_infinite_factor_whole(p):
    # inf·(2 - x) is inf at x = 1; inf·2 - inf·x would be inf - inf.
    x = p.symbol("x")
    e = p.float(math.inf) * (2 - x)
    r = qv.simplify_expanded(e)
    assert qv.eval_expr(r.value, {x: 1.0}) == math.inf, str(r.value)


def random_expr_with_non_finite(p, rng, depth, special):
    """A random expression over x, y, small numbers and the float `special`
    (which stands wherever a non-finite float may), with the like terms,
    zero factors and reciprocals the rules cancel made likely by reusing
    subterms."""
    x, y = p.symbol("x"), p.symbol("y")
    made = []

    def leaf():
        k = rng.randrange(6)
        if k < 2:
            return rng.choice((x, y))
        if k < 4:
            return p.integer(rng.randint(-2, 2))
        if k == 4:
            return p.float(2.5)
        return special

    def gen(d):
        if made and rng.random() < 0.3:
            return rng.choice(made)
        if d <= 0 or rng.random() < 0.2:
            e = leaf()
        else:
            k = rng.randrange(7)
            if k < 2:
                e = p.add([gen(d - 1), gen(d - 1)])
            elif k < 4:
                e = p.mul([gen(d - 1), gen(d - 1)])
            elif k == 4:
                e = gen(d - 1) ** rng.choice((-1, 0, 2))
            elif k == 5:
                e = -gen(d - 1)
            else:
                e = rng.choice((qv.sin, qv.cos))(gen(d - 1))
        made.append(e)
        return e

    return gen(depth)


def value_class(v):
    return "nan" if math.isnan(v) else "inf" if math.isinf(v) else "finite"


@pytest.mark.parametrize("simplify", [qv.simplify, qv.simplify_expanded, qv.simplify_trig, qv.simplify_egraph],
                         ids=lambda f: f.__name__)
def test_simplified_value_is_non_finite_exactly_when_the_input_is(simplify):
    # Where the same expression with a finite float in place of the special
    # one has a finite value, any NaN or infinity comes from that float and
    # must survive simplification; a finite value must stay finite.
    import random
    rng = random.Random(4242)
    checked = {"nan": 0, "inf": 0}
    for n in range(1500):
        p = qv.ExprPool()
        seed = rng.randrange(1 << 30)
        special = rng.choice((math.inf, -math.inf, math.nan))
        e = random_expr_with_non_finite(p, random.Random(seed), 1 + n % 4, p.float(special))
        finite = random_expr_with_non_finite(p, random.Random(seed), 1 + n % 4, p.float(1.5))
        at = {p.symbol("x"): 0.7, p.symbol("y"): 1.3}
        try:
            if not math.isfinite(qv.eval_expr(finite, at)):
                continue
            want = value_class(qv.eval_expr(e, at))
        except ValueError:
            continue
        got = value_class(qv.eval_expr(simplify(e).value, at))
        assert got == want, (str(e), str(simplify(e).value))
        checked[want] = checked.get(want, 0) + 1
    assert checked["nan"] > 100 and checked["inf"] > 50, checked


def test_finite_floats_and_symbols_still_cancel(p):
    x = p.symbol("x")
    assert str(qv.simplify(x - x).value) == "0"
    assert str(qv.simplify(x * 0).value) == "0"
    assert str(qv.simplify(p.float(2.5) * 0).value) == "0"


# --- builders and operators -------------------------------------------------------------------


def test_quantifiers_bind_only_symbols(p):
    x = p.symbol("x")
    body = p.gt(x, p.integer(0))
    assert p.forall(x, body).node()[0] == "forall"
    for make in (p.forall, p.exists):
        for var in (x + 1, p.integer(3), body):
            with pytest.raises(TypeError, match="bound variable must be a Symbol"):
                make(var, body)


def test_negative_power_of_a_ball_holding_zero_has_no_enclosure(p):
    x = p.symbol("x")
    for ball in (ArbBall(0.0), ArbBall(0.0, 1.0), ArbBall(1.0, 2.0)):
        for e in (x / x, x ** -1, x ** -2):
            with pytest.raises(ValueError, match="could not be evaluated with ball arithmetic"):
                qv.interval_eval(e, {x: ball})
    assert qv.interval_eval(x / x, {x: ArbBall(2.0, 0.5)}).contains(1.0)
    assert qv.interval_eval(x ** -2, {x: ArbBall(2.0)}).contains(0.25)


def test_unipoly_arithmetic_across_pools_is_refused():
    p, q = qv.ExprPool(), qv.ExprPool()
    x, big_x = p.symbol("x"), q.symbol("X")  # both are id 0 of their pools
    a, b = qv.UniPoly.from_symbolic(x + 1, x), qv.UniPoly.from_symbolic(big_x + 1, big_x)
    for op in (lambda: a + b, lambda: a - b, lambda: a * b, lambda: a % b, lambda: a // b, lambda: a.gcd(b),
               lambda: qv.RationalFunction(a, b)):
        with pytest.raises(qv.PoolError):
            op()
    # Same pool, results and factors keep working together.
    c = a * a
    assert str(c + a) == str(qv.UniPoly.from_symbolic(x ** 2 + 3 * x + 2, x))
    factor = c.factor_z().factor_list()[0][0]
    assert str(factor * a) == str(c)
    with pytest.raises(qv.PoolError):
        factor + b


def test_deep_negations_and_coefficients_frame_every_level(p):
    x = p.symbol("x")
    e, f = x, x
    for _ in range(100000):
        e, f = -e, 5 * f
    latex = e.display_latex()
    assert latex.count(r"\left(") == latex.count(r"\right)") == 99999
    assert latex == r"-\left(" * 99999 + "-x" + r"\right)" * 99999
    assert e.display_unicode().count("(") == 99999
    assert f.display_latex().count(r"\cdot") == 99999
