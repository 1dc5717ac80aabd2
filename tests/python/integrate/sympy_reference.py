"""SymPy as the independent reference of the integration tests: an answer's
printed text read back, and its derivative compared with the integrand."""
import random

import sympy
from sympy.parsing.sympy_parser import convert_xor, parse_expr, standard_transformations

SX = sympy.Symbol("x")


# The elliptic integrals in the parameter convention, as quorvane prints them.
NAMES = {"x": SX, "EllipticF": sympy.elliptic_f, "EllipticE": sympy.elliptic_e, "EllipticPi": sympy.elliptic_pi}


def to_sympy(e):
    return parse_expr(str(e), local_dict=NAMES, transformations=standard_transformations + (convert_xor,))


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


def real_derivative_matches(F, f, digits=20, tolerance=1e-6, least=3):
    """d/dx F − f vanishes at real points where F and f are real, relative to
    1 + |f|, at `least` points at the least. For answers in elliptic
    integrals, whose amplitudes are real on intervals and meet their branch
    cuts elsewhere, and whose fitted coefficients hold about 8 digits."""
    g = sympy.diff(F, SX) - f
    checked = 0
    for k in range(-12, 13):
        t = sympy.Float(k, digits) / 3 + sympy.Float("0.013", digits)
        value, want = complex(F.evalf(digits, subs={SX: t})), complex(f.evalf(digits, subs={SX: t}))
        if abs(value.imag) > 1e-12 or abs(want.imag) > 1e-12:
            continue
        if abs(complex(g.evalf(digits, subs={SX: t}))) > tolerance * (1 + abs(want)):
            return False
        checked += 1
    return checked >= least
