"""integrate on elementary genus-1 integrands whose logarithm sits over
conjugate places, in several builds side by side.

Family: the derivative of c1·log(a + b·y) (whole, or its odd part
(c1/2)·log((a + b·y)/(a − b·y))) with generic polynomials a (degree 1 to 3)
and b (degree 0 to 2), whose divisor sits over the irrational roots of
a^2 − b^2·P, beside c2·log((y − s)/(y + s)), a log over rational places: P =
s^2 + k·(x − r1)···(x − rn) with rational roots r_i, so that P − s^2 splits.
y = sqrt(P), P of degree 3 (s of degree ≤ 1) or 4 (s of degree ≤ 2),
squarefree. The coefficients of a, b, s, k and the roots come from one of
three ranges: small integers, p/q with p, q up to 30, and ±m·10^e with e in
−6..6 (written as rationals); c1 and c2 are small p/q.

Each integrand is integrated once per build, in a worker process of that
build's interpreter (a call past --limit seconds is stopped and counted as
"timeout"), and timed in CPU time. Every answer is checked: its derivative,
taken by mpmath at 50 digits, equals the integrand at five points where
P > 0 (a refusal is "refused", an answer that fails the check is "wrong").
The table gives per build and range the counts and the slowest calls; then
each integrand that a build answers right and the last build named does
not, and each call past 2 s.

Run: python3 bench/python/genus1_conjugate_logs.py [NAME=PYTHON[:PYTHONPATH] ...]
       [--count N] [--seed S] [--limit SECONDS] [--jobs J] [--json FILE]
With no build named, the interpreter running the script (quorvane on its path).
The workers need mpmath: for a build whose environment lacks it, PYTHONPATH
names a folder that holds it (and no other quorvane).

Figures (seed 2025, 447 integrands, limit 60 s, CPU seconds, 8 shared cores):
  build     answered refused wrong timeout  slowest calls          all calls
  8a2cf5f6         0     447     0       0  0.79 0.69 0.64 0.56       64
  0d6bbc92       393      38     0      16  60 (16 times), 43.5 36.3  1606
  genus1         409      38     0       0  1.07 1.00 0.99 0.97       63
8a2cf5f6 had no logarithm over conjugate places; the 38 refusals are
quartics without a model, the same in both later builds; every integrand
0d6bbc92 answers, the last answers too.
"""
import json
import os
import queue
import random
import subprocess
import sys
import threading
import time
from fractions import Fraction as Q

from timing import mpmath_value

HERE = os.path.abspath(__file__)
RANGES = ("small", "pq", "wide")

# --- polynomials over Q as coefficient lists, lowest degree first -------------------------------


def trim(p):
    p = list(p)
    while p and p[-1] == 0:
        p.pop()
    return p


def add(p, q):
    n = max(len(p), len(q))
    return trim([(p[i] if i < len(p) else 0) + (q[i] if i < len(q) else 0) for i in range(n)])


def scale(p, c):
    return trim([c * v for v in p])


def mul(p, q):
    if not p or not q:
        return []
    out = [Q(0)] * (len(p) + len(q) - 1)
    for i, u in enumerate(p):
        for j, v in enumerate(q):
            out[i + j] += u * v
    return trim(out)


def deriv(p):
    return trim([i * p[i] for i in range(1, len(p))])


def rem(p, q):
    p = list(p)
    while len(p) >= len(q):
        c = p[-1] / q[-1]
        for i in range(len(q)):
            p[len(p) - len(q) + i] -= c * q[i]
        p = trim(p[:-1]) if p[-1] == 0 else trim(p)
    return p


def gcd_degree(p, q):
    while q:
        p, q = q, rem(p, q)
    return len(p) - 1


def evalp(p, t):
    acc = 0
    for c in reversed(p):
        acc = acc * t + c
    return acc


# --- the family ---------------------------------------------------------------------------------


def coefficient(rng, kind):
    sign = rng.choice((1, -1))
    if kind == "small":
        return Q(rng.randint(-9, 9))
    if kind == "pq":
        return sign * Q(rng.randint(1, 30), rng.randint(1, 30))
    return sign * Q(rng.randint(1, 99)) * Q(10) ** rng.randint(-6, 6)


def nonzero(rng, kind):
    while True:
        c = coefficient(rng, kind)
        if c:
            return c


def small_ratio(rng):
    return rng.choice((1, -1)) * Q(rng.choice((1, 1, 2, 3, 5)), rng.choice((1, 1, 2, 3)))


def log_derivative(c, a, b, p, odd_only):
    """c·d/dx log(a + b·y) on y^2 = p as (A, num, den): A + num/(den·y).
    The odd part alone is (c/2)·d/dx log((a + b·y)/(a − b·y))."""
    da, db, dp = deriv(a), deriv(b), deriv(p)
    norm = add(mul(a, a), scale(mul(mul(b, b), p), Q(-1)))
    # (a + b·y)′/(a + b·y) = [N′/2 + (2P(a·b′ − a′·b) + a·b·P′)/(2y)] / N.
    num = scale(add(scale(mul(p, add(mul(a, db), scale(mul(da, b), Q(-1)))), Q(2)), mul(mul(a, b), dp)), c)
    even = [] if odd_only else scale(deriv(norm), c)
    return even, num, scale(norm, Q(2))


def draw(rng, kind):
    """(P, parts): the integrand is Σ A/D + num/(den·y) over the parts."""
    while True:
        degree = rng.choice((3, 4))
        roots = set()
        while len(roots) < degree:
            roots.add(coefficient(rng, kind) if kind != "wide" else Q(rng.randint(-20, 20), rng.choice((1, 1, 2, 10))))
        s = trim([coefficient(rng, kind) for _ in range(degree // 2 + 1)])
        k = nonzero(rng, kind)
        prod = [Q(1)]
        for r in roots:
            prod = mul(prod, [-r, Q(1)])
        p = add(mul(s, s), scale(prod, k))
        if len(p) - 1 != degree or gcd_degree(p, deriv(p)) > 0 or not s:
            continue
        a = trim([coefficient(rng, kind) for _ in range(rng.randint(2, 4))])
        b = trim([coefficient(rng, kind) for _ in range(rng.randint(1, 3))])
        if not a or not b:
            continue
        norm = add(mul(a, a), scale(mul(mul(b, b), p), Q(-1)))
        if len(norm) < 3 or gcd_degree(norm, p) > 0:
            continue
        parts = [log_derivative(small_ratio(rng), a, b, p, rng.random() < 0.5),
                 log_derivative(small_ratio(rng), scale(s, Q(-1)), [Q(1)], p, True)]
        return p, parts


def cases(seed, count):
    rng = random.Random(seed)
    return [(RANGES[i % 3],) + draw(rng, RANGES[i % 3]) for i in range(count)]


def encode(p):
    return [[c.numerator, c.denominator] for c in p]


def decode(p):
    return [Q(n, d) for n, d in p]


# --- the worker: integrate, time, check -----------------------------------------------------------


def integrand(qv, pool, x, p, parts):
    def poly(q):
        terms = [pool.rational(c.numerator, c.denominator) * x**i for i, c in enumerate(q) if c]
        return pool.add(terms) if len(terms) > 1 else terms[0]

    y = qv.sqrt(poly(p))
    terms = []
    for even, num, den in parts:
        if even:
            terms.append(poly(even) / poly(den))
        terms.append(poly(num) / (y * poly(den)))
    return pool.add(terms)


def check(mpmath, F, f, p, seed):
    """"answered" when F′ = f at five points where P > 0, to 30 digits of
    |f| + 1. An answer of large coefficients loses digits to cancellation:
    a point that fails at 50 digits is taken again at 200, 1000, 4000. The points are
    off the small rationals, where the places of the logs sit."""
    rng = random.Random(seed)
    points, tries = [], 0
    while len(points) < 5 and tries < 2000:
        tries += 1
        t = Q(rng.randint(-400, 400), 20) * Q(10) ** rng.randint(-2, 2) + Q(1, 997)
        if evalp(p, t) > 0:
            points.append(t)
    if len(points) < 3:
        return "unchecked"
    for t in points:
        for dps in (50, 200, 1000, 4000):
            with mpmath.workdps(dps):
                z = mpmath.mpf(t.numerator) / t.denominator
                want = mpmath_value(mpmath, f, z)
                got = mpmath.diff(lambda u: mpmath_value(mpmath, F, u), z)
                if abs(got - want) <= mpmath.mpf(10) ** -30 * (1 + abs(want)):
                    break
        else:
            return "wrong"
    return "answered"


def worker():
    import mpmath
    import quorvane as qv

    for line in sys.stdin:
        job = json.loads(line)
        p, parts = decode(job["p"]), [tuple(decode(q) for q in part) for part in job["parts"]]
        pool = qv.ExprPool()
        x = pool.symbol("x")
        f = integrand(qv, pool, x, p, parts)
        start = time.process_time()
        try:
            F = qv.integrate(f, x).value
            seconds = time.process_time() - start
            try:
                verdict = check(mpmath, F, f, p, job["seed"])
            except Exception:  # an answer the check cannot evaluate is no right answer
                verdict = "wrong"
            said = str(F)[:200]
        except qv.IntegrationError as e:
            seconds = time.process_time() - start
            verdict, said = "refused", str(e).splitlines()[0][:300]
        print(json.dumps({"verdict": verdict, "seconds": seconds, "said": said}), flush=True)


# --- the driver ---------------------------------------------------------------------------------


class Worker:
    def __init__(self, python, path):
        env = dict(os.environ)
        if path:
            env["PYTHONPATH"] = path + (os.pathsep + env["PYTHONPATH"] if env.get("PYTHONPATH") else "")
        self.proc = subprocess.Popen([python, HERE, "--worker"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, env=env)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def run(self, job, limit):
        """The worker's verdict; "timeout" past `limit`, "crash" where the
        worker died (the worker is then to be replaced)."""
        try:
            self.proc.stdin.write(json.dumps(job) + "\n")
            self.proc.stdin.flush()
            line = self.lines.get(timeout=limit)
        except OSError:
            line = None
        except queue.Empty:
            return {"verdict": "timeout", "seconds": limit, "said": ""}
        if line is None:
            return {"verdict": "crash", "seconds": 0.0, "said": ""}
        return json.loads(line)

    def close(self):
        self.proc.kill()
        self.proc.wait()


def run_build(python, path, jobs, limit, n_jobs):
    results = [None] * len(jobs)
    todo = queue.Queue()
    for i in range(len(jobs)):
        todo.put(i)

    def loop():
        w = Worker(python, path)
        while True:
            try:
                i = todo.get_nowait()
            except queue.Empty:
                break
            r = w.run(jobs[i], limit)
            if r["verdict"] in ("timeout", "crash"):
                w.close()
                w = Worker(python, path)
            results[i] = r
        w.close()

    threads = [threading.Thread(target=loop) for _ in range(n_jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results


def main(argv):
    builds, opts, i = [], {"--count": "447", "--seed": "2025", "--limit": "60", "--jobs": "2", "--json": ""}, 0
    while i < len(argv):
        if argv[i] in opts:
            opts[argv[i]] = argv[i + 1]
            i += 2
            continue
        name, _, rest = argv[i].partition("=")
        python, _, path = rest.partition(":")
        builds.append((name, python, path))
        i += 1
    if not builds:
        builds = [("this", sys.executable, "")]
    count, seed, limit = int(opts["--count"]), int(opts["--seed"]), float(opts["--limit"])
    drawn = cases(seed, count)
    jobs = [{"p": encode(p), "parts": [[encode(q) for q in part] for part in parts], "seed": seed + n}
            for n, (_, p, parts) in enumerate(drawn)]
    all_results = {}
    for name, python, path in builds:
        all_results[name] = run_build(python, path, jobs, limit, int(opts["--jobs"]))
    if opts["--json"]:
        with open(opts["--json"], "w") as out:
            json.dump({"seed": seed, "count": count, "results": all_results}, out)
    print(f"{count} integrands (seed {seed}), limit {limit:.0f} s per call")
    print(f"{'build':10} {'range':6} {'answered':>8} {'refused':>8} {'wrong':>6} {'timeout':>8} {'crash':>6}"
          "   slowest (CPU s)")
    for name, _, _ in builds:
        res = all_results[name]
        for kind in RANGES + ("all",):
            rows = [r for (k, _, _), r in zip(drawn, res) if kind in ("all", k)]
            counts = {v: sum(r["verdict"] == v for r in rows)
                      for v in ("answered", "refused", "wrong", "timeout", "crash")}
            slow = sorted((r["seconds"] for r in rows), reverse=True)[:4]
            print(f"{name:10} {kind:6} {counts['answered']:8} {counts['refused']:8} {counts['wrong']:6} "
                  f"{counts['timeout']:8} {counts['crash']:6}   " + " ".join(f"{t:6.2f}" for t in slow))
    names = [b[0] for b in builds]
    print(f"\nper integrand that a build answers and {names[-1]} does not, or where a call took over 2 s:")
    for n in range(count):
        row = [all_results[name][n] for name in names]
        lost = row[-1]["verdict"] != "answered" and any(r["verdict"] == "answered" for r in row[:-1])
        if lost or any(r["seconds"] > 2 for r in row):
            print(f"  #{n:<4} {drawn[n][0]:6} " + "  ".join(f"{name}: {r['verdict']} {r['seconds']:.2f}s"
                                                       for name, r in zip(names, row)))
    for name in names:
        for n, r in enumerate(all_results[name]):
            if r["verdict"] == "wrong":
                print(f"  WRONG {name} #{n}: {r['said']}")


if __name__ == "__main__":
    if sys.argv[1:2] == ["--worker"]:
        worker()
    else:
        main(sys.argv[1:])
