"""Chinese-remainder lifting of 1,000 modular images against PARI/GP and SymPy.

Workloads: a polynomial with random coefficients just below M/2 (M the
product of 1,000 primes near 2^62, a 62,000-bit modulus), reduced modulo each
prime and lifted back by modular_lift_crt, with 1 and with 50 terms. The
peers lift the same residues coefficient by coefficient: PARI's chinese() on
a vector of Mods (in one gp process, timed there with getabstime()), SymPy's
crt(). python-flint has no CRT routine and is not timed. The lift is checked
against the original polynomial before it is timed. Run with the module on
the path:
    PYTHONPATH=build/dev/python python3 bench/python/modular.py
"""
import random
import shutil
import subprocess
import sys

import quorvane as qv
from timing import median_time, optional_import

sympy = optional_import("sympy")

IMAGES = 1000


def primes_near_2_62(count):
    out, n = [], 2**62
    while len(out) < count:
        n = int(qv.nt_nextprime(n, proved=False))
        out.append(n)
    return out


def workload(terms, primes, seed):
    """A MultiPoly in x, y with `terms` coefficients below M/2, its images, and the residues."""
    rng = random.Random(seed)
    m = 1
    for p in primes:
        m *= p
    pool = qv.ExprPool()
    x, y = pool.symbol("x"), pool.symbol("y")
    coefficients = [rng.randrange(-(m // 2) + 1, m // 2) for _ in range(terms)]
    expr = pool.integer(0)
    for k, c in enumerate(coefficients):
        expr = expr + pool.integer(c) * x ** (k % 7) * y ** (k // 7)
    f = qv.MultiPoly.from_symbolic(expr, [x, y])
    images = [qv.modular_reduce(f, p) for p in primes]
    residues = [[c % p for p in primes] for c in coefficients]
    return f, images, residues


def pari_seconds(primes, residues):
    gp = shutil.which("gp")
    if gp is None:
        return None
    script = [
        "default(parisize, 10^8);",
        f"P = [{','.join(map(str, primes))}];",
        f"R = [{','.join('[' + ','.join(map(str, row)) + ']' for row in residues)}];",
        "V = vector(#R, j, vector(#P, i, Mod(R[j][i], P[i])));",
        "b = 1; while(1, t = getabstime(); for(k = 1, b, for(j = 1, #V, chinese(V[j]))); t = getabstime() - t;"
        " if(t >= 200, break); b *= 2);",
        "s = vector(5, i, t0 = getabstime(); for(k = 1, b, for(j = 1, #V, chinese(V[j]))); getabstime() - t0);",
        "printf(\"%.9f\\n\", vecsort(s)[3] / b / 1000.);",
    ]
    done = subprocess.run([gp, "-q", "-f"], input="\n".join(script) + "\nquit\n", capture_output=True, text=True,
                          check=True, timeout=3600)
    return float(done.stdout.split()[-1])


def main():
    primes = primes_near_2_62(IMAGES)
    print(f"python {sys.version.split()[0]}, sympy {getattr(sympy, '__version__', 'missing')}, "
          f"gp {'found' if shutil.which('gp') else 'missing'}; {IMAGES} primes near 2^62")
    print(f"{'workload':36} {'quorvane':>12} {'PARI':>12} {'sympy':>12}   PARI/ours  sympy/ours")
    for terms in (1, 50):
        f, images, residues = workload(terms, primes, seed=terms)
        lifted = qv.modular_lift_crt(images, primes)
        assert (lifted - f).is_zero(), "the lift is not the polynomial"
        ours = median_time(lambda: qv.modular_lift_crt(images, primes))
        pari = pari_seconds(primes, residues)
        sym = None
        if sympy is not None:
            from sympy.ntheory.modular import crt

            assert all(int(crt(primes, row)[0]) % primes[0] == row[0] for row in residues[:1])
            sym = median_time(lambda: [crt(primes, row, check=False) for row in residues], repeats=3,
                              long_call=2)
        fmt = lambda t: "    skipped " if t is None else f"{t * 1e3:9.3f} ms"  # noqa: E731
        ratio = lambda t: "        -" if t is None else f"{t / ours:8.2f}x"  # noqa: E731
        print(f"{f'lift {IMAGES} images, {terms} term(s)':36} {fmt(ours)} {fmt(pari)} {fmt(sym)}   "
              f"{ratio(pari)}  {ratio(sym)}")


if __name__ == "__main__":
    main()
