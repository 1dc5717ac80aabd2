"""Conversion of a Horner chain ((...(x + 1) x + 1) x ...) + 1 of depth n to
UniPoly, MultiPoly, poly_normal and simplify_expanded, against the conversion
of the same polynomial written from its coefficients (1 + x + x^2 + ... + x^n,
one flat sum) in the same run, and SymPy's Poly of the flat sum as a peer.
integrate (depth 1000, its degree cap) reads the chain as a polynomial over Q.
The chain in two variables multiplies by x and y in turn,
((...((x + 1) y + 1) x + 1) y ...) + 1, against its own flat sum.

The chain is the shape every Horner-form expression takes: each level
multiplies the polynomial so far by x and adds a constant. Target: linear in
n, within 2x of the conversion from coefficients. Every answer is checked
(degree n, every coefficient 1) before it is timed; timings are medians.
Run with the module on the path:
    PYTHONPATH=build/bench/python python3 bench/python/horner_conversion.py [depths...]
"""
import statistics
import sys
import time

import quorvane as qv

try:
    import sympy
except ImportError:  # the peer is optional
    sympy = None


def median_time(fn, repeats=3):
    samples = []
    for _ in range(repeats):
        start = time.perf_counter()
        fn()
        samples.append(time.perf_counter() - start)
    return statistics.median(samples)


def chain(pool, x, n):
    e = x + 1
    for _ in range(n - 1):
        e = e * x + 1
    return e


def flat(pool, x, n):
    return sum((x ** k for k in range(2, n + 1)), pool.integer(1) + x)


def chain2(pool, x, y, n):
    e = x + 1
    for i in range(n - 1):
        e = e * (y if i % 2 == 0 else x) + 1
    return e


def flat2(pool, x, y, n):
    # level k of the chain contributes the monomial of its last k factors
    terms, a, b = [pool.integer(1)], 0, 0
    for i in reversed(range(n)):
        if i == 0:
            a += 1
        elif (i - 1) % 2 == 0:
            b += 1
        else:
            a += 1
        terms.append(x ** a * y ** b if a and b else x ** a if a else y ** b)
    return pool.add(terms)


def main():
    depths = [int(a) for a in sys.argv[1:]] or [1000, 5000, 10000, 20000]
    print(f"{'depth':>7} {'form':>12} {'chain s':>10} {'flat s':>10} {'chain/flat':>11} {'sympy flat s':>13}")
    for n in depths:
        pool = qv.ExprPool()
        x = pool.symbol("x")
        horner, written = chain(pool, x, n), flat(pool, x, n)
        peer = None
        if sympy is not None and n <= 10000:
            sx = sympy.Symbol("x")
            sflat = sympy.Add(*[sx ** k for k in range(n + 1)])
            peer = median_time(lambda: sympy.Poly(sflat, sx), repeats=1)
        x2, y2 = pool.symbol("x2"), pool.symbol("y2")
        horner2, written2 = chain2(pool, x2, y2, n), flat2(pool, x2, y2, n)
        rows = (
            ("UniPoly", horner, written, lambda e: qv.UniPoly.from_symbolic(e, x)),
            ("MultiPoly", horner, written, lambda e: qv.MultiPoly.from_symbolic(e, [x])),
            ("MultiPoly2", horner2, written2, lambda e: qv.MultiPoly.from_symbolic(e, [x2, y2])),
            ("poly_normal2", horner2, written2, lambda e: qv.poly_normal(e, [x2, y2])),
            ("expanded", horner, written, lambda e: qv.simplify_expanded(e).value),
            ("expanded2", horner2, written2, lambda e: qv.simplify_expanded(e).value),
        )
        if n <= 1000:
            # integrate reads the polynomial over Q; its degree cap is 1000
            rows += (("integrate", horner, written, lambda e: qv.integrate(e, x).value),)
        for form, h, w, convert in rows:
            a, b = convert(h), convert(w)
            if form == "integrate":
                # the flat sum takes the rule route, the chain the rational one
                back = qv.simplify_expanded(qv.diff(a, x).value).value
                assert str(qv.UniPoly.from_symbolic(back, x)) == str(qv.UniPoly.from_symbolic(w, x))
            else:
                assert str(a) == str(b), f"{form}: chain and flat sum disagree"
                assert str(a).count("+") == n, f"{form}: a coefficient is missing"
            t_chain = median_time(lambda: convert(h))
            t_flat = median_time(lambda: convert(w))
            ptxt = f"{peer:13.4f}" if peer is not None and form in ("UniPoly", "MultiPoly") else f"{'-':>13}"
            print(f"{n:>7} {form:>12} {t_chain:10.4f} {t_flat:10.4f} {t_chain / t_flat:11.2f} {ptxt}")


if __name__ == "__main__":
    main()
