"""Integration against SymPy's integrate.

Families:
  * rational integrands of denominator degree 5, 20 and 50: random integer
    numerators over products of random linear factors and irreducible
    quadratics, one factor squared or cubed (Hermite reduction, rational and
    algebraic residues, arctangents);
  * a table of elementary integrands of the rule table and the log-derivative
    rule;
  * constant factors outside Q (pi, sqrt(2), a parameter, pi^2000 written as
    2000 nested products) and radicands that are squares up to a small
    offset;
  * elementary integrands on curves y^2 = P of genus 1 and 2 (residues above
    infinity, over a rational point, on conjugate places that a quadratic
    twist makes rational).

Every answer is checked before it is timed: its derivative, taken by SymPy
from the printed answer, equals the integrand at random complex points. The
figure per family is the median over its integrands of SymPy's time divided
by ours. quorvane builds the integrand in a fresh pool in every timed call;
SymPy starts from an empty cache. A SymPy call that runs past SYMPY_LIMIT_S
is stopped and counted at the limit, so its ratio is a lower bound (">").
Run with the module on the path:
    PYTHONPATH=build/dev/python python3 bench/python/integrate.py
"""
import random
import statistics
import sys
import time

import quorvane as qv
from timing import median_time, optional_import, run_in_child

sympy = optional_import("sympy")
if sympy is None:
    sys.exit("SymPy is needed for this benchmark")
from sympy.parsing.sympy_parser import convert_xor, parse_expr, standard_transformations  # noqa: E402

SX = sympy.Symbol("x")
SYMPY_LIMIT_S = 60.0


# --- integrands as coefficient data, built in either system ----------------------------------


def random_rational(rng, degree):
    """(numerator coefficients, [(factor coefficients, multiplicity)]): linear
    and irreducible quadratic factors up to the degree, the first repeated."""
    factors, deg = [], 0
    while deg < degree:
        room = degree - deg
        mult = (2 if degree < 20 else 3) if not factors and room >= 4 else 1
        if room >= 2 * mult and rng.random() < 0.6:
            b = rng.randint(-6, 6)
            c = rng.randint(b * b // 4 + 1, b * b // 4 + 9)  # b² < 4c: irreducible
            fac = [c, b, 1]
        else:
            mult = min(mult, room)
            fac = [rng.randint(-9, 9), 1]
        if fac in [f for f, _ in factors]:
            continue
        factors.append((fac, mult))
        deg += (len(fac) - 1) * mult
    num_deg = deg - 1 if rng.random() < 0.5 else deg + 1
    return [rng.randint(-9, 9) for _ in range(num_deg + 1)], factors


def qv_poly(pool, x, coeffs):
    e = pool.integer(coeffs[0])
    for i, c in enumerate(coeffs[1:], 1):
        if c:
            e = e + pool.integer(c) * x**i
    return e


def qv_rational(pool, x, data):
    num, factors = data
    den = pool.integer(1)
    for fac, mult in factors:
        den = den * qv_poly(pool, x, fac) ** mult
    return qv_poly(pool, x, num) / den


def sympy_rational(data):
    num, factors = data
    den = sympy.Integer(1)
    for fac, mult in factors:
        den = den * sympy.Poly(list(reversed(fac)), SX).as_expr() ** mult
    return sympy.Poly(list(reversed(num)), SX).as_expr() / den


ELEMENTARY = [
    ("x^7", lambda q, x: x**7, lambda s: s**7),
    ("3x^2 + 2x + 1", lambda q, x: 3 * x**2 + 2 * x + 1, lambda s: 3 * s**2 + 2 * s + 1),
    ("x^-3", lambda q, x: x**-3, lambda s: s**-3),
    ("sin(x) + cos(x)", lambda q, x: qv.sin(x) + qv.cos(x), lambda s: sympy.sin(s) + sympy.cos(s)),
    ("5 exp(x) - 2 log(x)", lambda q, x: 5 * qv.exp(x) - 2 * qv.log(x), lambda s: 5 * sympy.exp(s) - 2 * sympy.log(s)),
    ("x exp(x)", lambda q, x: x * qv.exp(x), lambda s: s * sympy.exp(s)),
    ("3 exp(2x + 1)", lambda q, x: 3 * qv.exp(2 * x + 1), lambda s: 3 * sympy.exp(2 * s + 1)),
    ("(2x + 3)^-1", lambda q, x: (2 * x + 3) ** -1, lambda s: 1 / (2 * s + 3)),
    ("1/(x log(x))", lambda q, x: 1 / (x * qv.log(x)), lambda s: 1 / (s * sympy.log(s))),
    ("log(x)^3/x", lambda q, x: qv.log(x) ** 3 / x, lambda s: sympy.log(s) ** 3 / s),
    ("x^5 + 4x^3 - x + 7/x", lambda q, x: x**5 + 4 * x**3 - x + 7 * x**-1,
     lambda s: s**5 + 4 * s**3 - s + 7 / s),
    ("sqrt(2) x^2 + y x", lambda q, x: qv.sqrt(q.integer(2)) * x**2 + q.symbol("y") * x,
     lambda s: sympy.sqrt(2) * s**2 + sympy.Symbol("y") * s),
]

# Constant factors outside Q (the disk and shell methods' pi, a parameter)
# and radicands that are squares up to a small offset.
CONSTANT_FACTORS = [
    ("pi (x - 1)^2", lambda q, x: 4 * qv.atan(q.integer(1)) * (x - 1) ** 2, lambda s: sympy.pi * (s - 1) ** 2),
    ("2 pi x (x + 1)^2", lambda q, x: 2 * (4 * qv.atan(q.integer(1))) * x * (x + 1) ** 2,
     lambda s: 2 * sympy.pi * s * (s + 1) ** 2),
    ("sqrt(2)/(x^2 + 1)", lambda q, x: qv.sqrt(q.integer(2)) / (x**2 + 1), lambda s: sympy.sqrt(2) / (s**2 + 1)),
    ("y x/(x^2 + 1)", lambda q, x: q.symbol("y") * x / (x**2 + 1), lambda s: sympy.Symbol("y") * s / (s**2 + 1)),
    ("1/sqrt(x^2 - 10^-12)", lambda q, x: 1 / qv.sqrt(x**2 - q.rational(1, 10**12)),
     lambda s: 1 / sympy.sqrt(s**2 - sympy.Rational(1, 10**12))),
    ("pi^2000 x, nested products", lambda q, x: nested_products(q, 4 * qv.atan(q.integer(1)), x, 2000),
     lambda s: sympy.pi**2000 * s),
    ("sqrt(36x^2 + 24x + 4 + 10^-9)/(x - 4)",
     lambda q, x: qv.sqrt((6 * x + 2) ** 2 + q.rational(1, 10**9)) / (x - 4),
     lambda s: sympy.sqrt((6 * s + 2) ** 2 + sympy.Rational(1, 10**9)) / (s - 4)),
]

def nested_products(pool, c, x, depth):
    """c·(c·(… (c·x))), each product nested in the next."""
    e = x
    for _ in range(depth):
        e = pool.mul([c, e])
    return e


ON_CURVES = [
    ("x/sqrt(x^4 + 1)", lambda q, x: x / qv.sqrt(x**4 + 1), lambda s: s / sympy.sqrt(s**4 + 1)),
    ("1/(x sqrt(x^4 + 1))", lambda q, x: 1 / (x * qv.sqrt(x**4 + 1)), lambda s: 1 / (s * sympy.sqrt(s**4 + 1))),
    ("x/sqrt(1 - x^4)", lambda q, x: x / qv.sqrt(1 - x**4), lambda s: s / sympy.sqrt(1 - s**4)),
    ("x^2/sqrt(x^6 + 1)", lambda q, x: x**2 / qv.sqrt(x**6 + 1), lambda s: s**2 / sympy.sqrt(s**6 + 1)),
    ("1/(x sqrt(x^3 - 1))", lambda q, x: 1 / (x * qv.sqrt(x**3 - 1)), lambda s: 1 / (s * sympy.sqrt(s**3 - 1))),
]

# --- checking ---------------------------------------------------------------------------------


def to_sympy(e):
    return parse_expr(str(e), local_dict={"x": SX, "y": sympy.Symbol("y")},
                      transformations=standard_transformations + (convert_xor,))


def check(answer, integrand, seed):
    rng = random.Random(seed)
    g = sympy.diff(to_sympy(answer), SX) - integrand
    g = g.subs(sympy.Symbol("y"), sympy.Rational(3, 7))
    for _ in range(3):
        z = complex(rng.uniform(0.3, 2.5), rng.uniform(0.2, 1.5))
        v = complex(g.evalf(40, subs={SX: z}))
        scale = 1 + abs(complex(integrand.subs(sympy.Symbol("y"), sympy.Rational(3, 7)).evalf(40, subs={SX: z})))
        if abs(v) > 1e-15 * scale:
            raise AssertionError(f"derivative of {answer} differs from the integrand at {z}: {v}")


# --- timing -----------------------------------------------------------------------------------


def sympy_seconds(integrand):
    sympy.core.cache.clear_cache()
    start = time.perf_counter()
    sympy.integrate(integrand, SX)
    return time.perf_counter() - start


def time_one(label, build_qv, integrand, seed):
    def ours():
        pool = qv.ExprPool()
        x = pool.symbol("x")
        return qv.integrate(build_qv(pool, x), x).value

    check(ours(), integrand, seed)
    t_qv = median_time(ours, repeats=5, min_total=0.2, long_call=1.0)
    t_sp = run_in_child(sympy_seconds, (integrand,), SYMPY_LIMIT_S)
    bound = t_sp is None
    t_sp = SYMPY_LIMIT_S if bound else t_sp
    ratio = t_sp / t_qv
    print(f"  {label:28s} quorvane {t_qv * 1e3:10.3f} ms   sympy {t_sp * 1e3:11.1f} ms   "
          f"{'>' if bound else ' '}{ratio:9.1f}x", flush=True)
    return ratio


def family(name, cases):
    print(f"{name}:")
    ratios = [time_one(label, b, s, seed) for seed, (label, b, s) in enumerate(cases)]
    print(f"  median speed-up over SymPy: {statistics.median(ratios):.1f}x\n", flush=True)
    return statistics.median(ratios)


def main():
    print(f"quorvane vs SymPy {sympy.__version__} (integrate)\n")
    medians = {}
    for degree, count in ((5, 8), (20, 4), (50, 3)):
        rng = random.Random(1000 + degree)
        cases = []
        for i in range(count):
            data = random_rational(rng, degree)
            cases.append((f"degree {degree} #{i}", lambda p, x, d=data: qv_rational(p, x, d), sympy_rational(data)))
        medians[f"rational degree {degree}"] = family(f"rational, denominator degree {degree}", cases)
    elementary = [(label, b, s(SX)) for label, b, s in ELEMENTARY]
    medians["elementary table"] = family("elementary rule-table integrands", elementary)
    constants = [(label, b, s(SX)) for label, b, s in CONSTANT_FACTORS]
    medians["constant factors"] = family("constant factors and near-square radicands", constants)
    curves = [(label, b, s(SX)) for label, b, s in ON_CURVES]
    medians["on curves"] = family("elementary integrands on curves of genus 1 and 2", curves)
    print("medians: " + ", ".join(f"{k} {v:.1f}x" for k, v in medians.items()))


if __name__ == "__main__":
    main()
