"""Limits of expressions 10^5 deep: every pass walks the DAG without
recursion, so a chain far deeper than the C stack answers (run in a
subprocess, so that a regression shows as a failed test, not a crash)."""
import subprocess
import sys
import textwrap

SCRIPT = textwrap.dedent("""
    import quorvane as qv
    P = qv.ExprPool()
    x = P.symbol("x")
    inf = P.pos_infinity()
    chain, horner = x, x
    for i in range(100000):
        chain = (chain + 1) * x
        horner = horner * x + P.integer(i % 7 + 1)
    sines = x
    for i in range(2000):
        sines = qv.sin(sines)
    print(qv.limit(chain, x, P.integer(0)), qv.limit(chain, x, inf), qv.limit(horner, x, P.integer(0)),
          qv.limit(horner, x, P.integer(-1) * inf),
          qv.limit(sines, x, P.integer(0)), qv.limit(sines / x, x, P.integer(0)))
    # f(f(... f(x))) 10^5 deep at 0 (exp(exp(... exp(1)))), each node's
    # value at the point folded once (a simplification per node made these
    # quadratic; tan's poles are checked at every node), and series
    # through a chain of roots, each expanded as a power within one walk
    # (each root started a walk of its own, one C++ frame deeper).
    for f in (qv.tan, qv.exp):
        e = x
        for i in range(100000):
            e = f(e)
        value = qv.limit(e, x, P.integer(0))
        print(value if f is qv.tan else str(value).count("(") == 99999)
    roots = x
    for i in range(100000):
        roots = qv.sqrt(roots)
    try:
        qv.series(roots, x, P.integer(0), 3)
    except qv.SeriesError as e:
        print(e.code)
""")


def test_chains_10_to_the_5_deep_answer():
    done = subprocess.run([sys.executable, "-c", SCRIPT], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr[-2000:]
    # 99999 % 7 + 1 = 5 is the Horner chain's last constant; its degree
    # 100001 is odd, so it falls to -oo at -oo.
    assert done.stdout.split() == ["0", "\u221e", "5", "(\u221e", "*", "-1)", "0", "1", "0", "True",
                                   "E-SERIES-003"], done.stdout


# Chains in a 0/0 quotient, and chains whose values at the point are not
# rational numbers: the factors after L'Hopital (cos of every level) and the
# zero questions about every level's value are decided in one shared
# evaluation. Asked level by level, each re-evaluated its whole sub-chain:
# these depths took from minutes to hours.
DEEP_VALUES = textwrap.dedent("""
    import quorvane as qv
    P = qv.ExprPool()
    x = P.symbol("x")
    sines = x
    for i in range(20000):
        sines = qv.sin(sines)
    print(qv.limit(sines / x, x, P.integer(0)))
    for step, depth, at in ((lambda e: (e + 2) ** P.rational(1, 2), 3000, 0),
                            (lambda e: qv.log(e + 2), 5000, 0),
                            (lambda e: qv.log(qv.cos(e) + 2), 3000, 1)):
        e = x
        for i in range(depth):
            e = step(e)
        # Continuous there: the value at the point, every level kept.
        v = str(qv.limit(e, x, P.integer(at)))
        print("x" not in v and v.count("(") >= depth)
    # e <- 1/(e + x) at 0: every other level's value holds a pole, and the
    # values below it; no level's value is asked about on its own.
    e = x
    for i in range(20000):
        e = 1 / (e + x)
    print(qv.limit(e, x, P.integer(0)), qv.limit(1 / (e + x), x, P.integer(0), "+"))
""")


def test_chains_whose_values_are_not_rational_answer_in_near_linear_time():
    done = subprocess.run([sys.executable, "-c", DEEP_VALUES], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.split() == ["1", "True", "True", "True", "0", "\u221e"], done.stdout


# sin(sin(... sin(u)))/u with u = exp(x) at -oo (x -> -x takes it to the
# Gruntz algorithm at +oo) and its mirror u = exp(-x) at +oo: the value is 1
# at every depth. The comparison of growth asked each inner call's argument
# for its limit, and each of those limits asked the same of every call below
# it, on past the first that had none: 25 levels took 6 s, 30 and 1000 ran
# without end. Each depth answers 1 or is refused at once.
NESTED_SINES = textwrap.dedent("""
    import quorvane as qv
    P = qv.ExprPool()
    x = P.symbol("x")
    for depth in (1, 10, 16, 17, 30, 100, 1000):
        for u, point in ((qv.exp(x), P.integer(-1) * P.pos_infinity()), (qv.exp(-x), P.pos_infinity())):
            e = u
            for i in range(depth):
                e = qv.sin(e)
            try:
                print(depth, qv.limit(e / u, x, point))
            except qv.LimitError as err:
                print(depth, err.code)
""")


def test_nested_sines_of_a_vanishing_exponential_answer_or_are_refused_at_once():
    done = subprocess.run([sys.executable, "-c", NESTED_SINES], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr[-2000:]
    lines = done.stdout.splitlines()
    assert len(lines) == 14, done.stdout
    for line in lines:
        depth, value = line.split()
        assert value == "1" or (int(depth) > 10 and value == "E-LIMIT-005"), line
    # What answered before still answers.
    assert all(line.split()[1] == "1" for line in lines if int(line.split()[0]) <= 16), done.stdout


# sin(sin(... sin(1/x)))*x and the same with tan, at -oo and +oo: the value
# is 1 at every depth. Holding no exponential, they take the change of
# variable first (one substitution); the Gruntz algorithm first asked the
# limit of every call's argument, each of which asked the same of the calls
# below it: 20 levels took a second at -oo, 30 ran without end.
NESTED_CALLS_OF_RECIPROCAL = textwrap.dedent("""
    import quorvane as qv
    P = qv.ExprPool()
    x = P.symbol("x")
    for f in (qv.sin, qv.tan):
        for depth in (1, 20, 200, 2000):
            e = 1 / x
            for i in range(depth):
                e = f(e)
            for point in (P.integer(-1) * P.pos_infinity(), P.pos_infinity()):
                print(qv.limit(e * x, x, point))
""")


def test_nested_calls_of_the_reciprocal_answer_at_both_infinities():
    done = subprocess.run([sys.executable, "-c", NESTED_CALLS_OF_RECIPROCAL], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.split() == ["1"] * 16, done.stdout
