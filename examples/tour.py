"""A first look at quorvane: pools, expressions, calculus (derivatives,
integrals, limits, series) with derivation logs, solving, compiled
functions, simplification, renderings, polynomials over FLINT, rigorous balls
and lattices."""
import warnings
from decimal import ROUND_CEILING, ROUND_FLOOR, Decimal, localcontext

import quorvane as qv


def enclosure(ball):
    """A ball by its ends, which hold the value: lo and hi are doubles rounded
    outward, written here with 17 digits rounded outward too, so the interval
    as read holds it. (A ball's text rounds its midpoint to 6 decimals: it is
    for reading, not a bound.)"""
    with localcontext() as decimals:
        decimals.prec = 17
        decimals.rounding = ROUND_FLOOR
        lo = +Decimal(ball.lo)
        decimals.rounding = ROUND_CEILING
        hi = +Decimal(ball.hi)
    return f"[{lo}, {hi}]"


print("quorvane", qv.version())

with qv.ExprPool() as pool:
    x = pool.symbol("x")
    y = pool.symbol("y", "positive")
    A = pool.symbol("A", commutative=False)
    B = pool.symbol("B", commutative=False)

    # Expressions are hash-consed: equal expressions are one node.
    e = (x + 1) ** 2 - x / y
    print("e          =", e)
    print("same node  :", (x + 1) ** 2 - x / y == e)
    print("LaTeX      :", e.display_latex())
    print("Unicode    :", e.display_unicode())

    # Python ints stay exact, however large; functions are built, not evaluated.
    print("2**100 + x =", x + 2**100)
    print("sin(0)     =", qv.sin(pool.integer(0)))
    print("A*B == B*A :", A * B == B * A)

    # Calculus: every answer is checked against the rules it used, and
    # derivatives and integrals carry their derivation.
    d = qv.diff(qv.sin(x) * x**2, x)
    print("d/dx       =", d.value)
    i = qv.integrate(x * qv.exp(x), x)
    print("integral   =", i.value)
    print(i.derivation)
    print("integral   =", qv.integrate(1 / (x**2 + 1), x).value)
    zero, oo = pool.integer(0), pool.pos_infinity()
    print("limit      =", qv.limit(qv.sin(x) / x, x, zero), "(sin(x)/x at 0)")
    print("limit      =", qv.limit((1 + 1 / x) ** x, x, oo), "((1 + 1/x)^x at infinity)")
    print("series     =", qv.series(qv.sin(x), x, zero, 6))

    # Solving: exact solutions of a polynomial system, and numerical ones
    # with a certificate (Smale's alpha test) and an enclosing ball each.
    print("solve      :", qv.solve([x + y - 3, x - y - 1], [x, y]))
    print("solve      :", qv.solve([x**2 - 2], [x], numeric=True))
    for s in qv.solve_numerical([x**2 + y**2 - 4, x - y], [x, y]):
        print("certified  :", s.smale_certified, [enclosure(b) for b in s.enclosures()])

    # A compiled function evaluates at doubles; this build interprets it and
    # says so with a RuntimeWarning.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        f = qv.compile_expr(x**2 + qv.sin(y), [x, y])
    print("compiled   :", f([3.0, 0.0]), f([1.5, 0.5]))

    # Every rewrite is a named step.
    r = qv.simplify(x * x * 2 + x**2 + 0 * y)
    print("simplified =", r.value)
    print(r.derivation)
    print("expanded   =", qv.simplify_expanded((x + 1) ** 3).value)

    # Exact integer polynomials, factored by FLINT.
    p = qv.UniPoly.from_symbolic(qv.simplify_expanded((x + 1) ** 2 * (x - 2)).value, x)
    f = p.factor_z()
    print("factor", p, "=", f.unit, "*", [(str(q), k) for q, k in f.factor_list()])

    # Numbers: substitution, double evaluation, and a rigorous enclosure.
    print("subs       :", qv.subs(x**2 + y, {x: 3}))
    print("eval_expr  :", qv.eval_expr(qv.sin(x) + y, {x: 1.0, y: 2.0}))
    print("ball       :", enclosure(qv.interval_eval(qv.sin(x) * x, {x: qv.ArbBall(0.5)})))

    # Lattices: exact LLL, and an integer relation among 200-digit constants
    # (pi = 16 atan(1/5) - 4 atan(1/239), Machin's formula).
    print("LLL        :", qv.lat_lll_reduce_rows([[1, 1, 1], [-1, 0, 2], [3, 5, 6]]))
    print("relation   :", qv.guess_relation([
        "3.141592653589793238462643383279502884197169399375105820974944592307816406286208998628034825342117068",
        "0.1973955598498807583700497651947902934475851037878521015176889402410339699782437857326978280372880441",
        "0.004184076002074723864538214959285452741048065307631950827019612887181778341422893273782605813622909455",
    ], precision_bits=332))

    # Failures are exceptions with codes.
    try:
        x + qv.ExprPool().symbol("x")
    except qv.PoolError as err:
        print("PoolError  :", err)
    try:
        qv.factor_univariate_mod_p([1, 0, 1], 6)
    except qv.FactorError as err:
        print("FactorError", err.code, ":", str(err).splitlines()[0])
