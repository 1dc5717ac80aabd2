"""Integer solutions of two-variable equations against SymPy's diophantine and
PARI/GP.

Workloads:
  * linear a*x + b*y + c = 0 with 100-digit coefficients (a family in t);
  * x^2 + y^2 = n for n of 30 to 80 digits, products of primes = 1 mod 4
    (small ones to powers and one large prime, so that factoring is quick for
    everyone): every representation;
  * x^2 - D*y^2 = 1 (the fundamental unit) and x^2 - D*y^2 = N (a solution
    from every class and the unit) for D from 10^3 to 10^9.
Every answer is checked before it is timed: families and points by
substitution, the number of representations against the factorisation,
Pell solutions and units by their norm, the unit against PARI's (modulo a
large prime) and the classes' count against PARI's. The peers do the same
work: SymPy's diophantine(equation) (each call in a child process, given 60
s); in PARI, gcdext and the family's four numbers, qfbsolve(Qfb(1,0,1), n, 3),
quadunit(4D) squared when its norm is -1, and qfbsolve(Qfb(1,0,-D), N, 3)
with quadunit. PARI runs in one gp process started by this script, which
times its own loops with getabstime(). Each timing is the median of several
batches. A peer that is not installed is skipped. Run with the module on the
path:
    PYTHONPATH=build/dev/python python3 bench/python/diophantine.py
"""
import math
import random
import shutil
import statistics
import subprocess
import sys
import time

import quorvane as qv
from timing import median_time, optional_import, run_in_child

sympy = optional_import("sympy")
SYMPY_LIMIT_S = 60
MODULUS = 1000000007  # units are compared with PARI's modulo this prime

sys.set_int_max_str_digits(0)


def next_prime(n):
    return int(qv.nt_nextprime(n))


def prime_1_mod_4(rng, digits):
    p = next_prime(rng.randrange(10 ** (digits - 1), 10**digits))
    while p % 4 != 1:
        p = next_prime(p)
    return p


def workloads(seed=31):
    rng = random.Random(seed)
    rows = []
    for i in range(3):
        a, b = rng.randrange(10**99, 10**100), rng.randrange(10**99, 10**100)
        g = math.gcd(a, b)
        c = g * rng.randrange(10**98, 10**99) * (-1) ** i
        rows.append(("linear", f"linear, 100 digits #{i + 1}", (a, b, c)))
    for digits in (30, 40, 50, 60, 70, 80):
        small = 5**3 * 13**2 * 17 * 29 * prime_1_mod_4(rng, 6) * prime_1_mod_4(rng, 8)
        big = prime_1_mod_4(rng, digits - len(str(small)) + 1)
        rows.append(("squares", f"x^2+y^2=n, {len(str(small * big))} digits", small * big))
    for d in (1009, 100003, 10000019, 999999937, 999999929):
        rows.append(("pell1", f"x^2-Dy^2=1, D={d}", d))
    for d, x0, y0 in ((1009, 355, 7), (100003, 12345, 31), (10000019, 987654, 211), (999999937, 123456789, 3777)):
        rows.append(("pellN", f"x^2-Dy^2=N, D={d}", (d, x0 * x0 - d * y0 * y0)))
    return rows


# --- ours ---------------------------------------------------------------------------


P = qv.ExprPool()
X, Y = P.symbol("x"), P.symbol("y")


def val(e):
    kind, v = e.node()
    assert kind == "integer"
    return int(v)


def equation(kind, data):
    if kind == "linear":
        a, b, c = data
        return a * X + b * Y + c
    if kind == "squares":
        return X * X + Y * Y - data
    if kind == "pell1":
        return X * X - data * Y * Y - 1
    d, n = data
    return X * X - d * Y * Y - n


def representation_count(n):
    count = 1
    for p, e in qv.nt_factorint(n)[1]:
        p = int(p)
        if p % 4 == 3 and e % 2:
            return 0
        if p % 4 == 1:
            count *= e + 1
    return count + (math.isqrt(n) ** 2 == n)


def check_ours(kind, data, s):
    """The answer, checked; returns what PARI's answer is compared with."""
    if kind == "linear":
        a, b, c = data
        for t in (0, 1, -7):
            # The family at t, by substitution and the simplifier's folding.
            x, y = (val(qv.simplify(qv.subs(e, {s.parameter: t})).value) for e in s.parametric)
            assert a * x + b * y + c == 0
        return None
    if kind == "squares":
        pairs = [(val(p[0]), val(p[1])) for p in s.points]
        assert all(x * x + y * y == data for x, y in pairs) and len(set(pairs)) == len(pairs)
        assert len(pairs) == representation_count(data)
        return len(pairs) - (math.isqrt(data) ** 2 == data)  # PARI lists (√n, 0) and (0, √n) once
    if kind == "pell1":
        x1, y1 = (val(v) for v in s.fundamental)
        assert x1 * x1 - data * y1 * y1 == 1
        return x1 % MODULUS, y1 % MODULUS
    d, n = data
    x1, y1 = (val(v) for v in s.pell_unit)
    assert x1 * x1 - d * y1 * y1 == 1
    classes = [(val(p[0]), val(p[1])) for p in s.pell_particulars]
    assert all(x * x - d * y * y == n for x, y in classes)
    return len(classes)


# --- PARI/GP --------------------------------------------------------------------------


def pari_call(kind, data):
    if kind == "linear":
        a, b, c = data
        return f"lin({a},{b},{c})"
    if kind == "squares":
        return f"qfbsolve(Qfb(1,0,1),{data},3)"
    if kind == "pell1":
        return f"unit({data})"
    d, n = data
    return f"[qfbsolve(Qfb(1,0,-{d}),{n},3), unit({d})]"


def pari_check(kind, data):
    """A gp expression printing what check_ours returns."""
    if kind == "squares":
        return f"print(#qfbsolve(Qfb(1,0,1),{data},3));"
    if kind == "pell1":
        return f"u=unit({data}); print(lift(Mod(real(u),{MODULUS}))); print(lift(Mod(imag(u),{MODULUS})));"
    if kind == "pellN":
        d, n = data
        # Classes up to ±1: qfbsolve lists them up to the action of SO(Q).
        return f"print(#qfbsolve(Qfb(1,0,-{d}),{n},3));"
    return "print(0);"


def pari_results(rows):
    """For each row: (seconds per call, the check's printed values), or None."""
    gp = shutil.which("gp")
    if gp is None:
        return None
    lines = ["default(parisize, 2*10^8); default(parisizemax, 4*10^9);",
             "lin(a,b,c)=my(g=gcdext(a,b)); if(c%g[3], 0, my(k=-c/g[3]); [g[1]*k, b/g[3], g[2]*k, -a/g[3]]);",
             "unit(D)=my(u=quadunit(4*D)); if(norm(u)==-1, u^2, u);"]
    for kind, _, data in rows:
        call = pari_call(kind, data)
        lines.append(pari_check(kind, data))
        lines.append(f"b = 1; while(1, t = getabstime(); for(i = 1, b, {call}); t = getabstime() - t;"
                     f" if(t >= 40 || b > 10^6, break); b *= 4);"
                     f" s = vector(5, j, t0 = getabstime(); for(i = 1, b, {call}); getabstime() - t0);"
                     f" printf(\"T %.9f\\n\", vecsort(s)[3] / b / 1000.);")
    done = subprocess.run([gp, "-q", "-f"], input="\n".join(lines) + "\nquit\n", capture_output=True, text=True,
                          check=True, timeout=3600)
    out, current = [], []
    for token in done.stdout.split("\n"):
        token = token.strip()
        if not token:
            continue
        if token.startswith("T "):
            out.append((float(token[2:]), current))
            current = []
        else:
            current.append(int(token))
    return out if len(out) == len(rows) else None


# --- SymPy ----------------------------------------------------------------------------


def sympy_run(kind, data):
    """Seconds of SymPy's diophantine (median of up to three calls)."""
    from sympy import symbols
    from sympy.solvers.diophantine import diophantine

    x, y = symbols("x y", integer=True)
    if kind == "linear":
        a, b, c = data
        eq = a * x + b * y + c
    elif kind == "squares":
        eq = x**2 + y**2 - data
    elif kind == "pell1":
        eq = x**2 - data * y**2 - 1
    else:
        d, n = data
        eq = x**2 - d * y**2 - n
    samples = []
    for _ in range(3):
        start = time.perf_counter()
        diophantine(eq)
        samples.append(time.perf_counter() - start)
        if sum(samples) > 5:
            break
    return statistics.median(samples)


def fmt(seconds):
    if seconds is None:
        return "  skipped  "
    if seconds == math.inf:
        return f" >{SYMPY_LIMIT_S:3d} s    "
    return f"{seconds * 1e3:9.3f} ms"


def main():
    rows = workloads()
    pari = pari_results(rows)
    pari_version = subprocess.run(["gp", "--version-short"], capture_output=True, text=True).stdout.strip() \
        if shutil.which("gp") else "missing"
    print(f"python {sys.version.split()[0]}, PARI/GP {pari_version}, sympy {getattr(sympy, '__version__', 'missing')}")
    print(f"{'workload':30} {'quorvane':>12} {'PARI':>12} {'sympy':>12}   ours/PARI  sympy/ours")
    for i, (kind, name, data) in enumerate(rows):
        eq = equation(kind, data)
        reference = check_ours(kind, data, qv.diophantine(eq, [X, Y]))
        par = None
        if pari is not None:
            par, printed = pari[i]
            if kind == "pell1":
                assert tuple(printed) == reference, f"{name}: the unit differs from PARI's"
            elif kind in ("squares", "pellN"):
                assert printed[0] == reference, f"{name}: {reference} classes, PARI {printed[0]}"
        ours = median_time(lambda: qv.diophantine(eq, [X, Y]), long_call=2)
        sym = None
        if sympy is not None:
            sym = run_in_child(sympy_run, (kind, data), SYMPY_LIMIT_S)
            sym = math.inf if sym is None else sym
        pratio = f"{ours / par:9.2f}" if par else "        -"
        sratio = f"{sym / ours:10.1f}x" if sym else "          -"
        print(f"{name:30} {fmt(ours)} {fmt(par)} {fmt(sym)}   {pratio}  {sratio}")


if __name__ == "__main__":
    main()
