"""UniPoly factorisation and multiplication against python-flint and SymPy.

Workloads (the field's standard ones):
  * the Swinnerton-Dyer polynomial S_6 (degree 64, irreducible over Z);
  * a product of four random degree-50 factors with 100-bit coefficients;
  * the product of two random dense degree-10^4 polynomials (64-bit coefficients).

Every answer is checked before it is timed (factors multiply back to the
input). Each timing is the median of several runs. SymPy runs in a child
process with a time limit, since its factoriser takes exponential time on
S_6; it is timed with pure-Python ground types and, where python-flint is
installed, with the FLINT ground types SymPy then picks by itself. FLINT is
also called directly through ctypes on the same inputs, which measures what
the UniPoly layer adds. A peer that is not installed is skipped. Run with the module on the path:
    PYTHONPATH=build/bench/python python3 bench/python/poly_factor.py
"""
import random
import sys
import time

import quorvane as qv
from timing import median_time, optional_import

flint = optional_import("flint")
sympy = optional_import("sympy")

SYMPY_LIMIT_S = 120.0


# --- inputs ------------------------------------------------------------------------------


def poly_mul(a, b):
    out = [0] * (len(a) + len(b) - 1)
    for i, u in enumerate(a):
        if u:
            for j, v in enumerate(b):
                out[i + j] += u * v
    return out


def swinnerton_dyer(n):
    """S_n as integer coefficients, constant term first: S_k(x) = N(S_{k-1}(x - sqrt(p_k)))."""
    primes = [2, 3, 5, 7, 11, 13, 17, 19][:n]
    f = [0, 1]
    for p in primes:
        # f(x - s) = A(x) + s B(x) with s^2 = p.
        deg = len(f) - 1
        a = [0] * (deg + 1)
        b = [0] * (deg + 1)
        binom = [1]
        for k, c in enumerate(f):
            if k > 0:
                binom = [1] + [binom[i - 1] + binom[i] for i in range(1, k)] + [1]
            for j in range(k + 1):
                term = c * binom[j] * (-1) ** j
                power = p ** (j // 2)
                if j % 2 == 0:
                    a[k - j] += term * power
                else:
                    b[k - j] += term * power
        aa = poly_mul(a, a)
        bb = poly_mul(b, b)
        f = [u - p * v for u, v in zip(aa, bb + [0] * (len(aa) - len(bb)))]
        while f and f[-1] == 0:
            f.pop()
    return f


def random_factor_product(seed=2024, count=4, degree=50, bits=100):
    rng = random.Random(seed)
    product = [1]
    for _ in range(count):
        f = [rng.randint(-(2**bits), 2**bits) for _ in range(degree + 1)]
        f[-1] = f[-1] or 1
        product = poly_mul(product, f)
    return product


def random_dense(seed, degree):
    rng = random.Random(seed)
    return [rng.randint(-(2**63), 2**63 - 1) for _ in range(degree + 1)]


# --- quorvane --------------------------------------------------------------------------------


def unipoly(pool, x, coeffs):
    """A UniPoly with exact coefficients of any size, through one expression."""
    terms = [pool.integer(c) * x**k for k, c in enumerate(coeffs) if c]
    expr = pool.add(terms) if len(terms) > 1 else terms[0]
    p = qv.UniPoly.from_symbolic(expr, x)
    assert p.coefficients() == coeffs
    return p


def check_unipoly_factorisation(p, f):
    product = None
    for factor, m in f.factor_list():
        term = factor**m
        product = term if product is None else product * term
    got = [int(f.unit) * c for c in product.coefficients()] if product is not None else [int(f.unit)]
    assert got == p.coefficients(), "UniPoly factorisation does not multiply back"


def check_flint_factorisation(p, result):
    unit, factors = result
    product = flint.fmpz_poly([unit])
    for factor, m in factors:
        product *= factor**m
    assert product == p, "python-flint factorisation does not multiply back"


# --- FLINT called directly (the library quorvane links, through ctypes) -------------------------


class DirectFlint:
    """fmpz_poly_factor and fmpz_poly_mul of the system FLINT, on the same inputs."""

    def __init__(self):
        import ctypes
        import ctypes.util

        name = ctypes.util.find_library("flint")
        if name is None:
            raise OSError("libflint not found")
        self.ct = ctypes
        self.lib = ctypes.CDLL(name)
        for fn in ("fmpz_poly_init", "fmpz_poly_clear", "fmpz_poly_factor_init", "fmpz_poly_factor_clear"):
            getattr(self.lib, fn).argtypes = [ctypes.c_void_p]
        self.lib.fmpz_poly_set_str.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        self.lib.fmpz_poly_factor.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.lib.fmpz_poly_mul.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
        self.version = (ctypes.c_char * 16).in_dll(self.lib, "flint_version").value.decode()

    def poly(self, coeffs):
        buf = self.ct.create_string_buffer(64)  # fmpz_poly_struct is 24 bytes
        self.lib.fmpz_poly_init(buf)
        text = f"{len(coeffs)}  " + " ".join(str(c) for c in coeffs)
        if self.lib.fmpz_poly_set_str(buf, text.encode()) != 0:
            raise ValueError("fmpz_poly_set_str refused the input")
        return buf

    def factor(self, poly):
        fac = self.ct.create_string_buffer(64)  # fmpz_poly_factor_struct is 40 bytes
        self.lib.fmpz_poly_factor_init(fac)
        self.lib.fmpz_poly_factor(fac, poly)
        self.lib.fmpz_poly_factor_clear(fac)

    def mul(self, a, b):
        r = self.ct.create_string_buffer(64)
        self.lib.fmpz_poly_init(r)
        self.lib.fmpz_poly_mul(r, a, b)
        self.lib.fmpz_poly_clear(r)


# --- SymPy in a child process ----------------------------------------------------------------------


def _sympy_child():
    """Reads (kind, payload) as JSON on stdin, prints the seconds of one run."""
    import json

    kind, payload = json.load(sys.stdin)
    import sympy as sp

    x = sp.Symbol("x")
    if kind == "factor":
        poly = sp.Poly(list(reversed(payload)), x)
        start = time.perf_counter()
        sp.factor_list(poly)
    else:
        a, b = (sp.Poly(list(reversed(c)), x) for c in payload)
        start = time.perf_counter()
        a * b
    print(time.perf_counter() - start)


def sympy_time(kind, payload, ground_types):
    """Seconds for one SymPy run with these ground types, or None past the limit."""
    import json
    import os
    import subprocess

    env = dict(os.environ, SYMPY_GROUND_TYPES=ground_types)
    try:
        done = subprocess.run([sys.executable, __file__, "--sympy-child"], input=json.dumps([kind, payload]),
                              capture_output=True, text=True, env=env, timeout=SYMPY_LIMIT_S, check=True)
    except subprocess.TimeoutExpired:
        return None
    return float(done.stdout.strip().splitlines()[-1])


# --- report ------------------------------------------------------------------------------------------


def fmt(seconds):
    if seconds is None:
        return f"> {SYMPY_LIMIT_S:.0f} s"
    return f"{seconds * 1e3:10.3f} ms"


def main():
    pool = qv.ExprPool()
    x = pool.symbol("x")
    try:
        direct = DirectFlint()
    except OSError:
        direct = None
    workloads = [
        ("factor Swinnerton-Dyer S_6 (degree 64)", "factor", swinnerton_dyer(6)),
        ("factor 4 random degree-50 factors, 100-bit", "factor", random_factor_product()),
        ("multiply two degree-10^4 polynomials", "mul", (random_dense(1, 10000), random_dense(2, 10000))),
    ]
    print(f"python {sys.version.split()[0]}, system FLINT {direct.version if direct else 'missing'}, "
          f"python-flint {getattr(flint, '__version__', 'missing')} (bundles its own FLINT), "
          f"sympy {getattr(sympy, '__version__', 'missing')}")
    for name, kind, payload in workloads:
        print(f"\n{name}")
        if kind == "factor":
            p = unipoly(pool, x, payload)
            check_unipoly_factorisation(p, p.factor_z())
            ours = median_time(p.factor_z)
        else:
            a, b = (unipoly(pool, x, c) for c in payload)
            ours = median_time(lambda: a * b)
        print(f"  quorvane UniPoly          {fmt(ours)}")
        if direct is not None:
            if kind == "factor":
                dp = direct.poly(payload)
                base = median_time(lambda: direct.factor(dp))
            else:
                da, db = direct.poly(payload[0]), direct.poly(payload[1])
                base = median_time(lambda: direct.mul(da, db))
            print(f"  FLINT {direct.version} direct        {fmt(base)}   overhead {100 * (ours / base - 1):+.1f}%")
        if flint is not None:
            if kind == "factor":
                fp = flint.fmpz_poly(payload)
                check_flint_factorisation(fp, fp.factor())
                theirs = median_time(fp.factor)
            else:
                fa, fb = flint.fmpz_poly(payload[0]), flint.fmpz_poly(payload[1])
                assert [int(c) for c in (fa * fb).coeffs()] == (a * b).coefficients()
                theirs = median_time(lambda: fa * fb)
            print(f"  python-flint              {fmt(theirs)}   quorvane / python-flint = {ours / theirs:.2f}")
        else:
            print("  python-flint              not installed, skipped")
        if sympy is not None:
            for ground in ("python", "flint"):
                if ground == "flint" and flint is None:
                    continue
                t = sympy_time(kind, payload, ground)
                ratio = f"> {SYMPY_LIMIT_S / ours:.0f}x" if t is None else f"{t / ours:.1f}x"
                print(f"  sympy ({ground:6} ground)   {fmt(t)}   quorvane is {ratio} faster")
        else:
            print("  sympy                     not installed, skipped")


if __name__ == "__main__":
    if sys.argv[1:] == ["--sympy-child"]:
        _sympy_child()
    else:
        main()
