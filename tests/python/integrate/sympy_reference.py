"""SymPy as the independent reference of the integration tests: an answer's
printed text read back, and its derivative compared with the integrand."""
import random

import sympy
from sympy.parsing.sympy_parser import convert_xor, parse_expr, standard_transformations

SX = sympy.Symbol("x")


def to_sympy(e):
    return parse_expr(str(e), local_dict={"x": SX}, transformations=standard_transformations + (convert_xor,))


def derivative_matches(F, f, points=4, seed=7, digits=30, tolerance=1e-12):
    """d/dx F − f vanishes at random complex points (principal branches),
    evaluated at `digits` digits, relative to 1 + |f|."""
    rng = random.Random(seed)
    g = sympy.diff(F, SX) - f
    for _ in range(points):
        z = sympy.Float(rng.uniform(0.3, 2.5), digits) + sympy.I * sympy.Float(rng.uniform(-1.5, 1.5), digits)
        v = complex(g.evalf(digits, subs={SX: z}))
        scale = 1 + abs(complex(f.evalf(digits, subs={SX: z})))
        if abs(v) > tolerance * scale:
            return False
    return True
