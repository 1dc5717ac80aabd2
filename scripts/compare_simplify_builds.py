"""Side-by-side check of two builds of the module on the default simplifier.

Runs simplify, diff, grad and integrate on the same random expressions (fixed seed)
in each build and compares the printed values, the step lists (rule, before,
after, side conditions), the error of a call that fails, and the bytes of the
pool file after each batch: the pool file fixes which nodes were interned in
which order, so two builds that agree there gave every node the same id.
A speed-up of the simplifier must leave all of it unchanged.

    python3 scripts/compare_simplify_builds.py BASE_PYTHON_DIR NEW_PYTHON_DIR [--count N] [--seed S]

Each directory holds a built quorvane module (build/<dir>/python). Exit
status 1 on the first difference (printed), 0 when everything agrees.
"""
import argparse
import hashlib
import json
import os
import random
import subprocess
import sys
import tempfile

BATCH = 25


def random_expr(rng, pool, syms, depth):
    import quorvane as qv

    if depth == 0 or rng.random() < 0.2:
        r = rng.random()
        if r < 0.55:
            return rng.choice(syms)
        if r < 0.78:
            return pool.integer(rng.choice([-3, -2, -1, 0, 1, 2, 3, 5]))
        if r < 0.8:  # at and beyond the word range: the folds' wide paths
            return pool.integer(rng.choice([2**62, -2**63, 2**63 - 1, 3**40, -(5**30)]))
        return pool.rational(rng.choice([-3, -1, 1, 2, 5]), rng.choice([2, 3, 4]))
    r = rng.random()
    sub = lambda: random_expr(rng, pool, syms, depth - 1)
    if r < 0.3:
        return pool.add([sub() for _ in range(rng.randint(2, 4))])
    if r < 0.6:
        return pool.mul([sub() for _ in range(rng.randint(2, 4))])
    if r < 0.75:
        return sub() ** pool.integer(rng.choice([-2, -1, 0, 1, 2, 3])) if rng.random() < 0.8 else \
            sub() ** pool.rational(rng.choice([1, -1, 3]), 2)
    f = rng.choice([qv.sin, qv.cos, qv.exp, qv.log, qv.sqrt, qv.tan, qv.atan])
    return f(sub())


def fixed_expr(i, pool, syms):
    """The benchmark's shapes first: nested sin (differentiated four times) and long sin chains."""
    import quorvane as qv

    x = syms[0]
    if i == 0:
        e = qv.sin(qv.sin(qv.sin(qv.sin(x))))
        for _ in range(3):
            e = qv.diff(e, x).value
        return e
    if i in (1, 2):
        e = x
        for _ in range(300 * i):
            e = qv.sin(e) if i == 1 else qv.cos(e * syms[1])
        return e
    return None


def record(result):
    """The value and the steps of a DerivedResult, as plain data."""
    return [str(result.value),
            [[s["rule"], s["before"], s["after"], [str(c) for c in s["side_conditions"]]] for s in result.steps]]


def run_child(count, seed, out_path):
    """Runs in the build under test; writes one JSON line per case."""
    import quorvane as qv

    rng = random.Random(seed)
    tmp = tempfile.mkdtemp()
    with open(out_path, "w") as out:
        pool = None
        for i in range(count):
            if i % BATCH == 0:
                pool = qv.ExprPool()
                syms = [pool.symbol(n) for n in ("x", "y", "z")]
            e = fixed_expr(i, pool, syms) or random_expr(rng, pool, syms, rng.randint(1, 4))
            x = syms[0]
            row = {"case": i, "expr": str(e)}
            for name, call in (("simplify", lambda: qv.simplify(e)), ("diff", lambda: qv.diff(e, x)),
                               ("diff2", lambda: qv.diff(qv.diff(e, x).value, syms[1])),
                               ("grad", lambda: qv.grad(e, syms)), ("integrate", lambda: qv.integrate(e, x))):
                if name == "integrate" and i % 3 != 0:
                    continue
                try:
                    got = call()
                    row[name] = [str(g) for g in got] if isinstance(got, list) else record(got)
                except Exception as exc:  # the error itself is part of the output
                    row[name] = ["error", type(exc).__name__, str(exc)]
            if i % BATCH == BATCH - 1 or i == count - 1:
                path = os.path.join(tmp, "pool.bin")
                pool.save_to(path)
                with open(path, "rb") as f:
                    row["pool"] = hashlib.sha256(f.read()).hexdigest()
            out.write(json.dumps(row) + "\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("base")
    ap.add_argument("new")
    ap.add_argument("--count", type=int, default=2000)
    ap.add_argument("--seed", type=int, default=45)
    ap.add_argument("--child", help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.child:
        run_child(args.count, args.seed, args.child)
        return 0
    outputs = []
    for d in (args.base, args.new):
        fd, path = tempfile.mkstemp(suffix=".jsonl")
        os.close(fd)
        env = dict(os.environ, PYTHONPATH=os.path.abspath(d))
        subprocess.run([sys.executable, os.path.abspath(__file__), args.base, args.new, "--count", str(args.count),
                        "--seed", str(args.seed), "--child", path], env=env, check=True)
        with open(path) as f:
            outputs.append([json.loads(line) for line in f])
        os.unlink(path)
    base, new = outputs
    counts = {}
    for a, b in zip(base, new, strict=True):
        for key in a:
            if a[key] != b.get(key):
                print(f"case {a['case']} differs in {key}: {a['expr']}")
                print("  base:", json.dumps(a[key])[:2000])
                print("  new: ", json.dumps(b.get(key))[:2000])
                return 1
            counts[key] = counts.get(key, 0) + 1
    errors = {k: sum(1 for r in base if k in r and r[k][0] == "error")
              for k in ("simplify", "diff", "diff2", "grad", "integrate")}
    steps = sum(len(r[k][1]) for r in base for k in ("simplify", "diff", "diff2", "integrate")
                if k in r and r[k][0] != "error")
    print(f"identical: {counts.get('simplify', 0)} simplify, {counts.get('diff', 0)} diff, "
          f"{counts.get('diff2', 0)} second diff, {counts.get('grad', 0)} grad, {counts.get('integrate', 0)} integrate "
          f"({errors} raised the same error), {steps} steps, {counts.get('pool', 0)} pool files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
