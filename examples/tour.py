"""A first look at quorvane: pools, symbols, numbers and expressions."""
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
    print("structure  :", e.node())

    # Python ints stay exact, however large.
    print("2**100 + x =", x + 2**100)
    print("a rational :", pool.rational(6, -4))
    print("a float    :", pool.float(0.1, 64))

    # Functions are built, not evaluated.
    print("sin(0)     =", qv.sin(pool.integer(0)))
    print("EllipticE  =", qv.elliptic_e(x, y))

    # Non-commutative products keep their order.
    print("A*B == B*A :", A * B == B * A)

    # Failures are exceptions with codes.
    try:
        x + qv.ExprPool().symbol("x")
    except qv.PoolError as err:
        print("PoolError  :", err)
