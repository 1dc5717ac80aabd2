"""A first look at quorvane: pools, expressions, simplification with its
derivation log, renderings, polynomials over FLINT and rigorous balls."""
import quorvane as qv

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
    print("ball       :", qv.interval_eval(qv.sin(x) * x, {x: qv.ArbBall(0.5)}))

    # Failures are exceptions with codes.
    try:
        x + qv.ExprPool().symbol("x")
    except qv.PoolError as err:
        print("PoolError  :", err)
    try:
        qv.factor_univariate_mod_p([1, 0, 1], 6)
    except qv.FactorError as err:
        print("FactorError", err.code, ":", str(err).splitlines()[0])
