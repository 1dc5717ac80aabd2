"""eval_expr on ordinary doubles, in several builds side by side, beside
mpmath's double-precision context (mpmath.fp) on the same everyday
expressions.

Workloads (rows), each a list of cases (an expression and a point):
  everyday  seven expressions a user evaluates at ordinary points (a
            polynomial, a Gaussian, a norm, log(1 + x^2) + atan, tanh·erf +
            Γ, atan2 + floor, sin + cos), 40 points each
  random    400 seeded random expressions 1 to 5 deep over the built-in
            functions (the regression radar's eval recipe), at points drawn
            from ordinary ranges: small integers, p/q, [-1, 1], 1e-5..1e5
  wide      400 more, at points drawn over the radar's whole range (1e-300
            to 1e300, 1e-20, 1e9..1e20), where some values leave the double
            range and are read again in balls
  on step   step functions of each kind (floor, ceil, round, sign) at
            arguments that lie exactly on a step: log(x)/log(10) at 1000 and
            10^6 is an integer, log(x)/log(4) at 8 a half, sqrt(x)·sqrt(y) at
            2 and 8 is 4, log(x)/log(2) - 10 at 1024 is 0, x/3 at 9 is 3
            (no ball tells the transcendental ones from the step; the exact
            ones have an exact rational reading)
  beside    the same expressions at points next to those, off every step
            (999, 10^6 + 1, 7, 2 and 7, 1023, 8): what an on-step point
            should cost within a few times
  cancelling step functions whose argument's terms, read at distinct
            inputs, cancel near a step without lying on it: sinh(x) - cosh(y)
            at x = y = 45 is -e^-45, cosh(x)/sinh(y) at x = y = 300 is
            1 + 2^-864, a sum of logs at inputs with x*y*z - u*v = -3 lies
            2^-157 below 0; and cosh(x)/cosh(y) at x = y = 300, on its step
            by that identity (what telling them costs where 128 bits do not)

The step rows (on step, beside, cancelling) are printed case by case too.

Each build runs in a worker process of its own interpreter; the workers take
turns (the order rotates each round), so a machine's load falls on all of
them alike; each case is timed in CPU time (time.process_time), repeated so
that it lasts about 50 us in the fastest build. Before
any time counts, every build evaluates every case once and the values are
compared with the first build's: a value that differs is printed (a mend
changes some wide cases on purpose). The figures are CPU microseconds per
call: per round the median over the cases (what an ordinary call costs) and
their mean (which the few cases read again in balls dominate), then the
median over the rounds; "ratio" is a build's figure over the first build's. mpmath's row times the everyday expressions written
with mpmath.fp in the first build's worker.

Run: python3 bench/python/point_eval_builds.py [NAME=PYTHON[:PYTHONPATH] ...] [--rounds N]
With no build named, the interpreter running the script (quorvane on its path).
"""
import json
import math
import os
import random
import statistics
import subprocess
import sys
import time

HERE = os.path.abspath(__file__)

UNARY = ["sin", "cos", "tan", "exp", "log", "sqrt", "sinh", "cosh", "tanh", "asin", "acos", "atan",
         "erf", "erfc", "abs", "sign", "floor", "ceil", "round", "gamma", "elliptic_k"]
BINARY = ["atan2", "min", "max"]


def draw_point(rng, wide):
    """A float: ordinary ranges, or the radar's whole range when `wide`."""
    kinds = ["small", "ratio", "unit", "decade"] + (["tiny", "large"] if wide else [])
    kind = rng.choice(kinds)
    sign = rng.choice([1, -1])
    if kind == "small":
        return float(rng.randint(-9, 9))
    if kind == "ratio":
        return sign * rng.randint(1, 60) / rng.randint(1, 30)
    if kind == "decade":
        return sign * rng.uniform(1, 10) * 10.0 ** (rng.randint(-300, 299) if wide else rng.randint(-5, 4))
    if kind == "tiny":
        return sign * 1e-20 * rng.choice([1, 3, 7.5])
    if kind == "large":
        return sign * 10.0 ** rng.randint(9, 20) * rng.choice([1, 1.5, 3])
    return rng.uniform(-1, 1)


def draw_tree(rng, depth, syms, wide):
    """A random expression tree (nested lists: plain data, built in each worker)."""
    if depth <= 0 or rng.random() < 0.2:
        if rng.random() < 0.65:
            return ["sym", rng.choice(syms)]
        kind = rng.choice(["int", "rat", "flt"] + (["huge"] if wide else []))
        if kind == "int":
            return ["int", rng.randint(-9, 9) or 2]
        if kind == "rat":
            return ["rat", rng.randint(-30, 30) or 1, rng.randint(2, 30)]
        if kind == "huge":
            return ["int", rng.choice([1, -1]) * (10 ** rng.choice([309, 400]) + rng.randint(0, 99))]
        return ["flt", draw_point(rng, wide)]
    r = rng.random()
    if r < 0.5:
        return ["fn", rng.choice(UNARY), draw_tree(rng, depth - 1, syms, wide)]
    if r < 0.58:
        return ["fn", rng.choice(BINARY), draw_tree(rng, depth - 1, syms, wide), draw_tree(rng, depth - 1, syms, wide)]
    if r < 0.9:
        return ["op", rng.choice("+-*/"), draw_tree(rng, depth - 1, syms, wide), draw_tree(rng, depth - 1, syms, wide)]
    return ["pow", draw_tree(rng, depth - 1, syms, wide), rng.choice([-2, -1, 2, 3, 5])]


def random_cases(seed, count, wide):
    rng = random.Random(seed)
    cases = []
    for _ in range(count):
        syms = ["x"] if rng.random() < 0.7 else ["x", "y"]
        tree = draw_tree(rng, rng.randint(1, 5), syms, wide)
        cases.append((tree, {s: draw_point(rng, wide) for s in syms}))
    return cases


def everyday_cases():
    rng = random.Random(4242)
    forms = ["poly", "gauss", "norm", "logatan", "special", "steps", "trig"]
    return [(["everyday", f], {"x": rng.uniform(0.1, 3.0), "y": rng.uniform(-2.0, 2.0)}) for f in forms for _ in range(40)]


def step_cases():
    """(on step, beside) lists: each expression at a point where its argument
    lies exactly on a step, and at one next to it."""
    sym = lambda s: ["sym", s]
    log = lambda a: ["fn", "log", a]
    div = lambda a, b: ["op", "/", a, b]
    logb = lambda b: div(log(sym("x")), log(["int", b]))
    forms = [
        (["fn", "floor", logb(10)], [{"x": 1000.0}, {"x": 1e6}, {"x": 1e15}], [{"x": 999.0}, {"x": 1e6 + 1}, {"x": 9e14}]),
        (["fn", "ceil", logb(10)], [{"x": 1e5}], [{"x": 99999.0}]),
        (["fn", "floor", logb(2)], [{"x": 1024.0}, {"x": 2.0 ** 60}], [{"x": 1023.0}, {"x": 2.0 ** 60 * 1.5}]),
        (["fn", "round", logb(4)], [{"x": 8.0}, {"x": 32.0}], [{"x": 7.0}, {"x": 31.0}]),
        (["fn", "floor", div(log(sym("x")), log(sym("y")))], [{"x": 243.0, "y": 3.0}], [{"x": 242.0, "y": 3.0}]),
        (["fn", "floor", ["op", "*", ["fn", "sqrt", sym("x")], ["fn", "sqrt", sym("y")]]], [{"x": 2.0, "y": 8.0}],
         [{"x": 2.0, "y": 7.0}]),
        (["fn", "floor", ["op", "-", logb(2), ["int", 1]]], [{"x": 1024.0}], [{"x": 1023.0}]),
        (["fn", "sign", ["op", "-", logb(2), ["int", 10]]], [{"x": 1024.0}], [{"x": 1023.0}]),
        (["fn", "sign", log(sym("x"))], [{"x": 1.0}], [{"x": 2.0}]),
        (["fn", "floor", ["fn", "sqrt", sym("x")]], [{"x": 16.0}], [{"x": 15.0}]),
        (["fn", "ceil", div(sym("x"), ["int", 3])], [{"x": 9.0}], [{"x": 8.0}]),
        (["fn", "round", ["op", "*", sym("x"), ["flt", 0.1]]], [{"x": 5.0}, {"x": 15.0}], [{"x": 4.0}, {"x": 14.0}]),
    ]
    on = [(tree, point) for tree, points, _ in forms for point in points]
    beside = [(tree, point) for tree, _, points in forms for point in points]
    return on, beside


def cancelling_cases():
    """Step functions whose argument's terms cancel among distinct inputs."""
    sym = lambda s: ["sym", s]
    fn = lambda f, a: ["fn", f, a]
    op = lambda o, a, b: ["op", o, a, b]
    x, y = sym("x"), sym("y")
    logs = op("-", op("-", op("+", op("+", fn("log", x), fn("log", y)), fn("log", sym("z"))), fn("log", sym("u"))),
              fn("log", sym("v")))
    roots = op("/", op("*", op("*", fn("sqrt", x), fn("sqrt", y)), fn("sqrt", sym("z"))),
               op("*", fn("sqrt", sym("u")), fn("sqrt", sym("v"))))
    relation = {"x": 7717278040182271.0, "y": 7620794181466543.0, "z": 3486911866039789.0,
                "u": 8183705236531465.0 * 2.0 ** 53, "v": 2782054297073399.0}
    return [
        (fn("sign", op("-", fn("sinh", x), fn("cosh", y))), {"x": 45.0, "y": 45.0}),
        (fn("sign", op("-", fn("sinh", x), fn("cosh", y))), {"x": 80.0, "y": 80.0}),
        (fn("ceil", op("-", op("*", ["int", 2], fn("cosh", x)), fn("exp", y))), {"x": 60.0, "y": 60.0}),
        (fn("ceil", op("/", fn("cosh", x), fn("sinh", y))), {"x": 60.0, "y": 60.0}),
        (fn("ceil", op("/", fn("cosh", x), fn("sinh", y))), {"x": 300.0, "y": 300.0}),
        (fn("round", op("*", fn("cosh", x), fn("exp", op("-", ["int", 0], y)))), {"x": 60.0, "y": 60.0}),
        (fn("sign", logs), relation),
        (fn("floor", roots), relation),
        (fn("floor", op("/", fn("cosh", x), fn("cosh", y))), {"x": 300.0, "y": 300.0}),
    ]


ON_STEP, BESIDE_STEP = step_cases()
WORKLOADS = {
    "everyday": everyday_cases(),
    "random": random_cases(7103, 400, False),
    "wide": random_cases(7104, 400, True),
    "on step": ON_STEP,
    "beside": BESIDE_STEP,
    "cancelling": cancelling_cases(),
}
STEP_ROWS = ("on step", "beside", "cancelling")


def tree_text(tree):
    """A case's expression as text, for the rows printed case by case."""
    tag = tree[0]
    if tag == "sym":
        return tree[1]
    if tag in ("int", "flt"):
        return repr(tree[1])
    if tag == "fn":
        return tree[1] + "(" + ", ".join(tree_text(a) for a in tree[2:]) + ")"
    if tag == "op":
        return "(" + tree_text(tree[2]) + " " + tree[1] + " " + tree_text(tree[3]) + ")"
    return str(tree)

# ---------------------------------------------------------------------------
# The worker: builds the cases with its own quorvane, times batches on request
# ---------------------------------------------------------------------------


def build(qv, pool, syms, tree):
    tag = tree[0]
    if tag == "sym":
        return syms[tree[1]]
    if tag == "int":
        return pool.integer(tree[1])
    if tag == "rat":
        return pool.rational(tree[1], tree[2])
    if tag == "flt":
        return pool.float(tree[1])
    if tag == "fn":
        return getattr(qv, tree[1])(*(build(qv, pool, syms, a) for a in tree[2:]))
    if tag == "op":
        a, b = build(qv, pool, syms, tree[2]), build(qv, pool, syms, tree[3])
        return {"+": a + b, "-": a - b, "*": a * b, "/": a / b}[tree[1]]
    if tag == "pow":
        return build(qv, pool, syms, tree[1]) ** tree[2]
    x, y = syms["x"], syms["y"]
    I, R = pool.integer, pool.rational
    return {
        "poly": lambda: ((I(3) * x - I(2)) * x + R(1, 7)) * x - I(1) / (I(1) + y ** 2),
        "gauss": lambda: qv.exp(-x ** 2 / I(2)) / qv.sqrt(I(2) * pool.float(math.pi)) * y,
        "norm": lambda: qv.sqrt(x * x + y * y),
        "logatan": lambda: qv.log(I(1) + x * x) + qv.atan(y),
        "special": lambda: qv.tanh(x) * qv.erf(y) + qv.gamma(x + I(2)),
        "steps": lambda: qv.atan2(y, x) + qv.floor(x * y),
        "trig": lambda: qv.sin(x) + qv.cos(y),
    }[tree[1]]()


def peer_everyday(mp):
    """The everyday forms with mpmath.fp (doubles through mpmath's calls)."""
    fp = mp.fp
    forms = {
        "poly": lambda x, y: ((3 * x - 2) * x + 1 / 7) * x - 1 / (1 + y ** 2),
        "gauss": lambda x, y: fp.exp(-x ** 2 / 2) / fp.sqrt(2 * math.pi) * y,
        "norm": lambda x, y: fp.sqrt(x * x + y * y),
        "logatan": lambda x, y: fp.log(1 + x * x) + fp.atan(y),
        "special": lambda x, y: fp.tanh(x) * fp.erf(y) + fp.gamma(x + 2),
        "steps": lambda x, y: math.atan2(y, x) + fp.floor(x * y),
        "trig": lambda x, y: fp.sin(x) + fp.cos(y),
    }
    return [(forms[tree[1]], point["x"], point["y"]) for tree, point in WORKLOADS["everyday"]]


def worker():
    import quorvane as qv
    try:
        import mpmath
    except ImportError:
        mpmath = None
    pool = qv.ExprPool()
    syms = {s: pool.symbol(s) for s in ("x", "y", "z", "u", "v")}
    built = {}
    values = {}
    for name, cases in WORKLOADS.items():
        built[name] = []
        values[name] = []
        for tree, point in cases:
            e = build(qv, pool, syms, tree)
            bindings = {syms[s]: v for s, v in point.items()}
            built[name].append((e, bindings))
            try:
                v = qv.eval_expr(e, bindings)
                values[name].append(repr(v))
            except Exception as exc:  # an absent value: its type is the answer
                values[name].append(type(exc).__name__)
    peer = peer_everyday(mpmath) if mpmath is not None else None
    print(json.dumps(values), flush=True)
    clock = time.process_time
    ev = qv.eval_expr
    for line in sys.stdin:
        request = json.loads(line)
        name, reps = request["workload"], request["reps"]
        if name == "peer":
            if peer is None:
                print(json.dumps(None), flush=True)
                continue
            start = clock()
            for _ in range(reps):
                for f, x, y in peer:
                    f(x, y)
            print(json.dumps((clock() - start) / (reps * len(peer))), flush=True)
            continue
        # CPU seconds per call, case by case, each case repeated reps[i] times,
        # after one untimed call of the first (the first batch after a pause ran
        # several times slower in every build).
        times = []
        try:
            ev(*built[name][0])
        except ValueError:
            pass
        for (e, bindings), k in zip(built[name], reps):
            start = clock()
            for _ in range(k):
                try:
                    ev(e, bindings)
                except ValueError:
                    pass
            times.append((clock() - start) / k)
        print(json.dumps(times), flush=True)


# ---------------------------------------------------------------------------
# The driver
# ---------------------------------------------------------------------------


class Build:
    def __init__(self, given):
        name, _, rest = given.partition("=")
        python, _, path = rest.partition(":")
        self.name = name
        env = dict(os.environ)
        if path:
            env["PYTHONPATH"] = path + (os.pathsep + env["PYTHONPATH"] if env.get("PYTHONPATH") else "")
        self.proc = subprocess.Popen([python, HERE, "--worker"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     env=env, text=True)
        self.values = json.loads(self.proc.stdout.readline())

    def time(self, workload, reps):
        self.proc.stdin.write(json.dumps({"workload": workload, "reps": reps}) + "\n")
        self.proc.stdin.flush()
        return json.loads(self.proc.stdout.readline())

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def main(argv):
    rounds = 15
    specs = []
    it = iter(argv)
    for arg in it:
        if arg == "--rounds":
            rounds = int(next(it))
        else:
            specs.append(arg)
    if not specs:
        specs = ["this=" + sys.executable]
    builds = [Build(s) for s in specs]
    first = builds[0]
    for b in builds[1:]:
        for name in WORKLOADS:
            differ = [(i, first.values[name][i], b.values[name][i]) for i in range(len(WORKLOADS[name]))
                      if first.values[name][i] != b.values[name][i]]
            if differ:
                print(f"{b.name} differs from {first.name} on {len(differ)} {name} case(s):")
                for i, was, now in differ[:10]:
                    print(f"  case {i}: {was} -> {now}   {WORKLOADS[name][i]}")
    # Each case repeated so that its batch lasts about 50 us in the fastest build: a case one build takes
    # 100 times longer on (a step read up the whole ladder) would otherwise be timed one call at a time
    # in the others, where the clock's own cost dominates.
    reps = {}
    for name in WORKLOADS:
        fastest = [min(ts) for ts in zip(*(b.time(name, [3] * len(WORKLOADS[name])) for b in builds))]
        reps[name] = [max(1, min(1000, int(5e-5 / max(t, 1e-9)))) for t in fastest]
    # mpmath's row where the first build's interpreter has mpmath.
    peer_once = first.time("peer", 1)
    peer_reps = max(1, int(0.02 / max(peer_once, 1e-9) / len(WORKLOADS["everyday"]))) if peer_once is not None else 0
    # Per round and build: the median and the mean over the cases of the CPU time per call.
    medians = {(b.name, name): [] for b in builds for name in WORKLOADS}
    means = {(b.name, name): [] for b in builds for name in WORKLOADS}
    # The step rows case by case: per build and row, each case's times over the rounds.
    per_case = {(b.name, name): [[] for _ in WORKLOADS[name]] for b in builds for name in STEP_ROWS}
    peer = []
    for r in range(rounds):
        order = builds[r % len(builds):] + builds[:r % len(builds)]
        for name in WORKLOADS:
            for b in order:
                times = b.time(name, reps[name])
                medians[(b.name, name)].append(statistics.median(times))
                means[(b.name, name)].append(statistics.fmean(times))
                if name in STEP_ROWS:
                    for i, t in enumerate(times):
                        per_case[(b.name, name)][i].append(t)
        if peer_reps:
            peer.append(first.time("peer", peer_reps))
    print(f"per call, CPU us (median over {rounds} rounds of the median / the mean over the cases); ratio to {first.name}")
    print(f"{'row':10} " + " ".join(f"{b.name + ' median':>16} {'ratio':>6} {'mean':>9} {'ratio':>6}" for b in builds))
    for name in WORKLOADS:
        base_median = statistics.median(medians[(first.name, name)])
        base_mean = statistics.median(means[(first.name, name)])
        cells = []
        for b in builds:
            md = statistics.median(medians[(b.name, name)])
            mn = statistics.median(means[(b.name, name)])
            cells.append(f"{md * 1e6:16.2f} {md / base_median:6.3f} {mn * 1e6:9.2f} {mn / base_mean:6.3f}")
        print(f"{name:10} " + " ".join(cells))
    print(f"\nthe step rows case by case, CPU us per call (median over {rounds} rounds)")
    print(f"{'case':44} {'point':28} " + " ".join(f"{b.name:>10}" for b in builds))
    for name in STEP_ROWS:
        for i, (tree, point) in enumerate(WORKLOADS[name]):
            cells = " ".join(f"{statistics.median(per_case[(b.name, name)][i]) * 1e6:10.2f}" for b in builds)
            where = ", ".join(f"{k}={v:g}" for k, v in point.items())
            print(f"{tree_text(tree)[:44]:44} {(name + ': ' + where)[:28]:28} {cells}")
    if peer:
        m = statistics.median(peer)
        base = statistics.median(means[(first.name, "everyday")])
        print(f"{'mpmath.fp':10} {'':16} {'':6} {m * 1e6:9.2f} {m / base:6.3f}   (the everyday forms, in {first.name}'s worker)")
    for b in builds:
        b.close()


if __name__ == "__main__":
    if "--worker" in sys.argv:
        worker()
    else:
        main(sys.argv[1:])
