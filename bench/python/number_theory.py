"""Primality and integer factorisation against PARI/GP, python-flint and SymPy.

Workloads, 20 to 60 decimal digits:
  * nt_isprime on primes (the proving path) and on composites with no small
    factor (n = p*q, decided by the probable-prime test); and on three
    60-digit primes together, the proof at that size (BPSW and APR-CL);
  * nt_factorint on balanced semiprimes p*q (the hard case: the second prime
    has half the digits) and on random integers of that size.
  * nt_factorint on five balanced semiprimes at every even size from 20 to
    50 digits, the total time beside PARI's in the same run: where ECM hands
    over to our quadratic sieve (about 19 digits), and that sieve's
    parameter table row by row.
Every answer is checked before it is timed (factors multiply back and agree
with python-flint's). Each timing is the median of several batches. PARI runs
in one gp process started by this script, which times its own loops with
getabstime(); SymPy's factor cache is emptied before each of its calls, and
its semiprimes past 40 digits and random integers past 50 are skipped
(minutes each). A peer that is not
installed is skipped. Run with the module on the path:
    PYTHONPATH=build/dev/python python3 bench/python/number_theory.py [--sizes | --three-primes]
(--sizes: the semiprime table alone; --three-primes: the three 60-digit primes alone).
"""
import random
import shutil
import statistics
import subprocess
import sys
import time

import quorvane as qv
from timing import median_time, optional_import

flint = optional_import("flint")
sympy = optional_import("sympy")

DIGITS = [20, 30, 40, 50, 60]


def next_prime(n):
    return int(qv.nt_nextprime(n))


def inputs(seed=2024):
    rng = random.Random(seed)
    rows = []
    for d in DIGITS:
        prime = next_prime(rng.randrange(10 ** (d - 1), 10**d))
        p = next_prime(rng.randrange(10 ** (d // 2 - 1), 10 ** (d // 2)))
        q = next_prime(rng.randrange(10 ** (d - d // 2 - 1), 10 ** (d - d // 2)))
        randoms = [rng.randrange(10 ** (d - 1), 10**d) for _ in range(5)]
        rows.append((d, prime, p * q, randoms))
    return rows


def three_primes(digits=60, seed=55):
    rng = random.Random(seed)
    return [next_prime(rng.randrange(10 ** (digits - 1), 10**digits)) for _ in range(3)]


def check_factorisation(n, result):
    sign, factors = result
    product = sign
    for p, e in factors:
        assert qv.nt_isprime(p)
        product *= int(p) ** e
    assert product == n, "factorisation does not multiply back"
    if flint is not None:
        theirs = {int(p): e for p, e in flint.fmpz(abs(n)).factor()} if abs(n) > 1 else {}
        assert {int(p): e for p, e in factors} == theirs


# --- PARI/GP in one child process ------------------------------------------------------------


def pari_times(jobs):
    """Seconds per call of each (kind, n) job as timed inside gp, or None."""
    gp = shutil.which("gp")
    if gp is None:
        return None
    lines = ["default(parisize, 10^8);"]
    for kind, n in jobs:
        call = {"isprime": f"isprime({n})", "factor": f"factor({n})",
                "factor_all": "vector(#V, i, factor(V[i]))", "isprime_all": "vector(#V, i, isprime(V[i]))"}[kind]
        if kind.endswith("_all"):
            lines.append(f"V = [{','.join(str(v) for v in n)}];")
        # Repeat until a batch lasts 200 ms; report the median of five batches.
        lines.append(f"b = 1; while(1, t = getabstime(); for(i = 1, b, {call}); t = getabstime() - t;"
                     f" if(t >= 40 || b > 10^6, break); b *= 4);"
                     f" s = vector(5, j, t0 = getabstime(); for(i = 1, b, {call}); getabstime() - t0);"
                     f" printf(\"%.9f\\n\", vecsort(s)[3] / b / 1000.);")
    done = subprocess.run([gp, "-q", "-f"], input="\n".join(lines) + "\nquit\n", capture_output=True,
                          text=True, check=True, timeout=3600)
    values = [float(v) for v in done.stdout.split()]
    return values if len(values) == len(jobs) else None


def sympy_time(fn):
    """Median of three calls, each with SymPy's factor cache emptied first."""
    cache = getattr(getattr(sympy.ntheory, "factor_", None), "factor_cache", None)
    samples = []
    for _ in range(3):
        if cache is not None:
            cache.clear()
        start = time.perf_counter()
        fn()
        samples.append(time.perf_counter() - start)
        if samples[-1] > 5:
            break
    return statistics.median(samples)


def fmt(seconds):
    return "  skipped  " if seconds is None else f"{seconds * 1e3:9.3f} ms"


def main():
    rows = inputs()
    jobs = []
    for d, prime, semi, randoms in rows:
        jobs += [("isprime", prime), ("isprime", semi), ("factor", semi), ("factor_all", randoms)]
    pari = pari_times(jobs)
    pari_version = subprocess.run(["gp", "--version-short"], capture_output=True, text=True).stdout.strip() \
        if shutil.which("gp") else "missing"
    print(f"python {sys.version.split()[0]}, PARI/GP {pari_version}, "
          f"python-flint {getattr(flint, '__version__', 'missing')}, sympy {getattr(sympy, '__version__', 'missing')}")
    print(f"{'workload':34} {'quorvane':>12} {'PARI':>12} {'python-flint':>12} {'sympy':>12}   PARI/ours  sympy/ours")
    k = 0
    for d, prime, semi, randoms in rows:
        work = [
            (f"isprime, {d}-digit prime", lambda n=prime: qv.nt_isprime(n),
             lambda n=prime: flint.fmpz(n).is_prime(), lambda n=prime: sympy.isprime(n), True),
            (f"isprime, {d}-digit p*q", lambda n=semi: qv.nt_isprime(n),
             lambda n=semi: flint.fmpz(n).is_prime(), lambda n=semi: sympy.isprime(n), False),
            (f"factorint, {d}-digit p*q", lambda n=semi: qv.nt_factorint(n),
             lambda n=semi: flint.fmpz(n).factor(), lambda n=semi: sympy.factorint(n), None),
            (f"factorint, 5 random {d}-digit", lambda v=randoms: [qv.nt_factorint(n) for n in v],
             lambda v=randoms: [flint.fmpz(n).factor() for n in v],
             lambda v=randoms: [sympy.factorint(n) for n in v], None),
        ]
        for name, ours_fn, flint_fn, sympy_fn, expected in work:
            result = ours_fn()
            if expected is not None:
                assert result is expected
            elif isinstance(result, list):
                for n, r in zip(randoms, result):
                    check_factorisation(n, r)
            else:
                check_factorisation(semi, result)
            ours = median_time(ours_fn, long_call=2)
            theirs = median_time(flint_fn, long_call=2) if flint is not None else None
            # SymPy's factoriser takes minutes on semiprimes past 40 digits and random integers past 50.
            slow = "factorint" in name and d > (40 if "p*q" in name else 50)
            sym = sympy_time(sympy_fn) if sympy is not None and not slow else None
            par = pari[k] if pari else None
            k += 1
            ratio = f"{par / ours:8.2f}" if par else "       -"
            sratio = f"{sym / ours:9.1f}x" if sym else "         -"
            print(f"{name:34} {fmt(ours)} {fmt(par)} {fmt(theirs)} {fmt(sym)}   {ratio}  {sratio}")
    three_primes_row()


def three_primes_row():
    """Three 60-digit primes proved together: ours, python-flint's fmpz_is_prime
    and PARI timed in turn, three rounds, each figure the median of its rounds."""
    primes = three_primes()
    assert all(qv.nt_isprime(p) for p in primes)
    if flint is not None:
        assert all(flint.fmpz(p).is_prime() for p in primes)
    samples = {"ours": [], "flint": [], "pari": []}
    for _ in range(3):
        samples["ours"].append(median_time(lambda: [qv.nt_isprime(p) for p in primes]))
        if flint is not None:
            samples["flint"].append(median_time(lambda: [flint.fmpz(p).is_prime() for p in primes]))
        pari = pari_times([("isprime_all", primes)])
        if pari:
            samples["pari"].append(pari[0])
    ours, theirs, par = (statistics.median(v) if v else None for v in samples.values())
    ratio = f"{par / ours:8.2f}" if par else "       -"
    fratio = f"   python-flint/ours {theirs / ours:.2f}" if theirs else ""
    print(f"{'isprime, three 60-digit primes':34} {fmt(ours)} {fmt(par)} {fmt(theirs)} {fmt(None)}   {ratio}{fratio}")


def balanced_semiprimes(seed=2025, per_size=5):
    rng = random.Random(seed)
    rows = []
    for d in range(20, 51, 2):
        values = []
        for _ in range(per_size):
            p = next_prime(rng.randrange(10 ** (d // 2 - 1), 10 ** (d // 2)))
            q = next_prime(rng.randrange(10 ** (d - d // 2 - 1), 10 ** (d - d // 2)))
            values.append(p * q)
        rows.append((d, values))
    return rows


def semiprime_sizes():
    """Five balanced semiprimes per size, all factored: ours and PARI's totals."""
    rows = balanced_semiprimes()
    pari = pari_times([("factor_all", values) for _, values in rows])
    print(f"\nnt_factorint, 5 balanced semiprimes per size (total per size)")
    print(f"{'digits':>6} {'quorvane':>12} {'PARI':>12}   ours/PARI")
    for k, (d, values) in enumerate(rows):
        for n in values:
            check_factorisation(n, qv.nt_factorint(n))
        ours = median_time(lambda v=values: [qv.nt_factorint(n) for n in v], long_call=2)
        par = pari[k] if pari else None
        ratio = f"{ours / par:9.2f}" if par else "        -"
        print(f"{d:>6} {fmt(ours)} {fmt(par)}   {ratio}")


if __name__ == "__main__":
    if "--three-primes" in sys.argv[1:]:
        three_primes_row()
        sys.exit()
    if "--sizes" not in sys.argv[1:]:
        main()
    semiprime_sizes()
