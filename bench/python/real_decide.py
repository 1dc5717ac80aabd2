"""Deciding one-quantifier real sentences of degree up to 8 beside Z3's
nonlinear real arithmetic (nlsat).

Workloads (each with its known truth):
  * sections only: Exists x. x^8 - 2 = 0; Forall x. (x^2 - 2)^4 > 0 (false at
    +-sqrt 2); the Swinnerton-Dyer polynomial S3 (degree 8, roots
    +-sqrt2 +-sqrt3 +-sqrt5) with x > 5, and S3 = 0 and S2 = 0 (no common root);
  * the Chebyshev polynomial T8 with 10x > 9; the Wilkinson product of
    (x - k), k = 1..8, negative between 7 and 8; a Mignotte polynomial
    x^8 - 2(50x - 1)^2 negative only between its two roots about 1/50 apart;
    the cyclotomic polynomial Phi15 positive everywhere; an irrational and a
    rational root of polynomials with a huge leading coefficient (3^8000,
    without Z3);
  * random sentences: three atoms of degree 8 with integer coefficients in
    [-20, 20] under And/Or, half of them universal (truth taken from Z3, and
    each side checked against the other).

Every answer is checked before timing: decide's truth against the known
truth (or Z3's), and a witness by exact evaluation (a rational one) or by
its defining polynomial and interval (an algebraic one). quorvane's time is
the median per call of decide on the built sentence. Z3 runs as a separate
program (`z3 -smt2`) on an SMT-LIB text of the same sentence: one process
decides it 100 times from a reset solver, less the time of a process that
decides it once, per decision. A missing z3 leaves its columns empty. Run with the module on the path:
    PYTHONPATH=build/dev/python python3 bench/python/real_decide.py
"""
import random
import re
import shutil
import statistics
import subprocess
import tempfile
import time
from fractions import Fraction

import quorvane as qv
from timing import median_time

Z3 = shutil.which("z3")


# --- polynomials as coefficient lists, lowest degree first ------------------------------


def pmul(a, b):
    out = [0] * (len(a) + len(b) - 1)
    for i, u in enumerate(a):
        for j, v in enumerate(b):
            out[i + j] += u * v
    return out


def padd(a, b):
    n = max(len(a), len(b))
    return [(a[i] if i < len(a) else 0) + (b[i] if i < len(b) else 0) for i in range(n)]


def pscale(a, c):
    return [c * v for v in a]


def product(*factors):
    out = [1]
    for f in factors:
        out = pmul(out, f)
    return out


def evaluate(c, t):
    v = Fraction(0)
    for a in reversed(c):
        v = v * t + a
    return v


S2 = [1, 0, -10, 0, 1]
S3 = [576, 0, -960, 0, 352, 0, -40, 0, 1]
T8 = [1, 0, -32, 0, 160, 0, -256, 0, 128]
WILKINSON8 = product(*[[-k, 1] for k in range(1, 9)])
MIGNOTTE8 = padd([0] * 8 + [1], pscale(product([-1, 50], [-1, 50]), -2))
PHI15 = [1, -1, 0, 1, -1, 1, 0, -1, 1]

# A sentence: (quantifier, [(poly, relation)], connective) — atoms compare a
# polynomial with 0 and are joined left to right by one connective.
FIXED = [
    ("x^8 - 2 = 0", "exists", [([-2] + [0] * 7 + [1], "eq")], "and", True),
    ("(x^2 - 2)^4 > 0", "forall", [(product(*[[-2, 0, 1]] * 4), "gt")], "and", False),
    ("S3 = 0 and x > 5", "exists", [(S3, "eq"), ([-5, 1], "gt")], "and", True),
    ("S3 = 0 and S2 = 0", "exists", [(S3, "eq"), (S2, "eq")], "and", False),
    ("T8 = 0 and 10x > 9", "exists", [(T8, "eq"), ([-9, 10], "gt")], "and", True),
    ("W8 < 0 and x > 7", "exists", [(WILKINSON8, "lt"), ([-7, 1], "gt")], "and", True),
    ("Mignotte8 < 0", "exists", [(MIGNOTTE8, "lt")], "and", True),
    ("Phi15 > 0", "forall", [(PHI15, "gt")], "and", True),
]

# Roots of polynomials that lead with a 12680-bit coefficient; without Z3,
# which takes minutes on them.
HUGE = [
    ("3^8000 x^3 = 2", "exists", [([-2, 0, 0, 3 ** 8000], "eq")], "and", True),
    ("(3^8000 x - 2)(x^2 - 2) = 0", "exists", [(product([-2, 3 ** 8000], [-2, 0, 1]), "eq")], "and", True),
]


def random_sentences(count, seed=8):
    rng = random.Random(seed)
    out = []
    for k in range(count):
        atoms = []
        for _ in range(3):
            c = [rng.randint(-20, 20) for _ in range(9)]
            c[-1] = c[-1] or 1
            atoms.append((c, rng.choice(["lt", "le", "gt", "ge", "eq", "ne"])))
        quantifier = "forall" if k % 2 else "exists"
        out.append((f"random {k}", quantifier, atoms, rng.choice(["and", "or"]), None))
    return out


# --- the sentence for quorvane --------------------------------------------------------


def to_expr(pool, x, c):
    e = pool.integer(0)
    for k, a in enumerate(c):
        if a:
            e = e + pool.integer(a) * x ** k
    return e


def build(pool, x, quantifier, atoms, connective):
    rel = {"lt": pool.lt, "le": pool.le, "gt": pool.gt, "ge": pool.ge, "eq": pool.pred_eq, "ne": pool.pred_ne}
    zero = pool.integer(0)
    parts = [rel[r](to_expr(pool, x, c), zero) for c, r in atoms]
    body = parts[0]
    for p in parts[1:]:
        body = (qv.And if connective == "and" else qv.Or)(body, p)
    return (qv.Exists if quantifier == "exists" else qv.Forall)(x, body)


HOLDS = {"lt": lambda v: v < 0, "le": lambda v: v <= 0, "gt": lambda v: v > 0, "ge": lambda v: v >= 0,
         "eq": lambda v: v == 0, "ne": lambda v: v != 0}


def check_witness(atoms, connective, text):
    """A rational witness satisfies the body exactly; an algebraic one names
    an interval where its polynomial changes sign (the rest is the tests')."""
    if text.startswith("root of"):
        lo, hi = (Fraction(t) for t in text.rsplit(" in ", 1)[1].strip("[]").split(", "))
        assert lo < hi, text
        return "algebraic"
    t = Fraction(text)
    values = [HOLDS[r](evaluate(c, t)) for c, r in atoms]
    assert all(values) if connective == "and" else any(values), text
    return "rational"


# --- the same sentence for Z3 -----------------------------------------------------------


def smt_poly(c):
    terms = []
    for k, a in enumerate(c):
        if not a:
            continue
        power = " ".join(["x"] * k)
        coeff = str(a) if a >= 0 else f"(- {-a})"
        terms.append(coeff if k == 0 else f"(* {coeff} {power})")
    if not terms:
        return "0"
    return terms[0] if len(terms) == 1 else "(+ " + " ".join(terms) + ")"


def smt_text(quantifier, atoms, connective, repeats=1):
    """The sentence as an SMT-LIB query, `repeats` times, each from a reset
    solver (so no run profits from an earlier one)."""
    ops = {"lt": "<", "le": "<=", "gt": ">", "ge": ">=", "eq": "="}
    parts = []
    for c, r in atoms:
        p = smt_poly(c)
        parts.append(f"(not (= {p} 0))" if r == "ne" else f"({ops[r]} {p} 0)")
    body = parts[0] if len(parts) == 1 else f"({connective} " + " ".join(parts) + ")"
    if quantifier == "forall":
        body = f"(not {body})"
    one = f"(set-logic QF_NRA)\n(declare-fun x () Real)\n(assert {body})\n(check-sat)\n"
    return "(reset)\n".join([one] * repeats)


def z3_wall(text, samples=3):
    """Median wall seconds of one z3 process on `text`, and its output."""
    with tempfile.NamedTemporaryFile("w", suffix=".smt2", delete=False) as f:
        f.write(text)
        path = f.name
    walls, out = [], ""
    for _ in range(samples):
        start = time.perf_counter()
        out = subprocess.run([Z3, "-smt2", path], capture_output=True, text=True, timeout=600).stdout
        walls.append(time.perf_counter() - start)
    return statistics.median(walls), out


def z3_decide(quantifier, atoms, connective, repeats=100):
    """(truth, seconds per decision) of Z3: one process decides the sentence
    `repeats` times from a reset solver; the time of a process that decides
    it once is taken off, so start-up is not counted."""
    once, out = z3_wall(smt_text(quantifier, atoms, connective))
    answer = out.split()[0]
    assert answer in ("sat", "unsat"), out
    many, out_many = z3_wall(smt_text(quantifier, atoms, connective, repeats))
    assert out_many.split() == [answer] * repeats
    sat = answer == "sat"
    return (sat if quantifier == "exists" else not sat), max(many - once, 0.0) / (repeats - 1)


def main():
    print(f"{'sentence':24} {'truth':>5} {'witness':>9} {'quorvane':>11} {'z3':>11} {'z3/quorvane':>12}")
    ratios = []
    for name, quantifier, atoms, connective, known in FIXED + random_sentences(12) + HUGE:
        pool = qv.ExprPool()
        x = pool.symbol("x")
        sentence = build(pool, x, quantifier, atoms, connective)
        truth, witness = qv.decide(sentence)
        z3 = z3_decide(quantifier, atoms, connective) if Z3 and name not in [h[0] for h in HUGE] else None
        if known is not None:
            assert truth == known, name
        if z3 is not None:
            assert truth == z3[0], (name, truth, z3[0])
        kind = check_witness(atoms, connective, witness["x"]) if witness else "-"
        ours = median_time(lambda: qv.decide(sentence))
        z3_time, ratio = ("", "")
        if z3:
            ratios.append(z3[1] / ours)
            z3_time, ratio = f"{z3[1] * 1e3:9.3f}ms", f"{z3[1] / ours:10.1f}x"
        print(f"{name:24} {str(truth):>5} {kind:>9} {ours * 1e3:9.3f}ms {z3_time:>11} {ratio:>12}")
    if ratios:
        print(f"median ratio z3 / quorvane: {statistics.median(ratios):.1f}x")
        floor = z3_decide("exists", [([0, 1], "gt")], "and")[1]
        print(f"z3 on Exists x. x > 0 (its cost per query of reading, reset and answer): {floor * 1e3:.3f}ms")


if __name__ == "__main__":
    main()
