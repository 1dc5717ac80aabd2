"""Expr.display_latex / display_unicode and plot_dot: the renderings reach Python intact."""
import pytest

import quorvane as qv


@pytest.fixture
def p():
    return qv.ExprPool()


def test_method_table_order():
    names = [n for n in qv.Expr.__dict__ if not n.startswith("_")]
    assert names == ["display_latex", "display_unicode", "pow_expr", "node_tag", "node"]
    assert qv.Expr.display_latex.__text_signature__ == "($self)"


def test_renderings_of_operator_built_expressions(p):
    x, y = p.symbol("x"), p.symbol("y")
    alpha = p.symbol("alpha")
    cases = [
        (x - y, "x - y", "x - y"),
        (x / y, r"\frac{x}{y}", "x/y¹"),
        ((x + 1) ** 2, r"\left(x + 1\right)^2", "(x + 1)²"),
        (x ** p.rational(1, 2), r"\sqrt{x}", "√x"),
        (qv.exp(x + 1), "e^{x + 1}", "e^(x + 1)"),
        (qv.exp(p.integer(2)), "e^2", "e²"),
        (qv.log(alpha), r"\ln\!\left(\alpha\right)", "ln(α)"),
        (-x, "-x", "-x"),
        (x + p.rational(-1, 2), r"x - \frac{1}{2}", "x - ½"),
        (x * 10**30, "1" + "0" * 30 + " x", "1" + "0" * 30 + "·x"),
        # A root sign covers one glyph: √9/5 would read as (√9)/5.
        (qv.sqrt(p.rational(9, 5)), r"\sqrt{\frac{9}{5}}", "√(9/5)"),
        (p.rational(9, 5) ** p.rational(1, 3), r"\sqrt[3]{\frac{9}{5}}", "∛(9/5)"),
        (qv.sqrt(p.rational(1, 2)), r"\sqrt{\frac{1}{2}}", "√½"),
    ]
    for e, latex, uni in cases:
        assert e.display_latex() == latex, str(e)
        assert e.display_unicode() == uni, str(e)


def test_methods_take_no_arguments(p):
    x = p.symbol("x")
    with pytest.raises(TypeError, match=r"Expr.display_latex\(\) takes 0 positional arguments but 1 was given"):
        x.display_latex(1)
    with pytest.raises(TypeError):
        x.display_unicode(flag=True)


def test_loop_built_sum_renders_everywhere(p):
    x = p.symbol("x")
    e = x
    for i in range(100000):
        e = e + x
    assert e.display_latex().count("+") == 100000
    assert e.display_unicode().count("+") == 100000
    dot = qv.plot_dot(e)
    assert dot.count("->") == 200000  # two edges per sum, shared x drawn once
    assert dot.count("sym\\nx") == 1


def test_text_cap_is_a_value_error(p):
    # 2^60 leaves of a 1 MiB name: the cap is reached after a few dozen leaves.
    e = p.symbol("x" * 2**20) + 1
    for _ in range(60):
        e = e * e
    for render in (lambda: e.display_latex(), lambda: e.display_unicode()):
        with pytest.raises(ValueError, match="printing limit"):
            render()
    # The DOT graph of the same DAG is tiny: one node per distinct id.
    assert qv.plot_dot(e).count("label=") == 63


def test_plot_dot_text_and_arguments(p):
    x = p.symbol("x")
    one = p.integer(1)
    s = x + one
    ids = {n: int(line.split()[0][1:]) for line in qv.plot_dot(s).splitlines() if "label" in line
           for n in [line.split('"')[1]]}
    assert set(ids) == {"Add", "sym\\nx", "int\\n1"}
    assert qv.plot_dot(s).endswith("}\n")
    assert qv.plot_dot(expr=x).startswith('digraph expr {\n  node [shape=box fontname="Courier" fontsize=10];\n')
    with pytest.raises(TypeError, match=r"argument 'expr': 'int' object cannot be converted to 'Expr'"):
        qv.plot_dot(3)
    with pytest.raises(TypeError, match=r"plot_dot\(\) missing 1 required positional argument: 'expr'"):
        qv.plot_dot()
