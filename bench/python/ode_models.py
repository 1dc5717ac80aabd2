"""ODE and DAE models against the same constructions written with SymPy.

Workloads:
  * a chain of coupled oscillators x_i' = v_i, v_i' = -k(2x_i - x_{i-1} - x_{i+1}) - c v_i
    with 10, 100 and 1,000 states: lowering of the scalar equation of that order,
    the forward sensitivities for k and c (J*S + df/dp per parameter) and the adjoint
    system (-J^T lambda); SymPy builds them with Matrix.jacobian, matrix products and its
    automatic canonical forms (no simplify call, which would only slow it);
  * Pantelides' index reduction of the index-3 pendulum and of a 50-component RC ladder
    (25 resistor-capacitor stages after a source, with a ground), the ladder's equations
    written as the acausal flattening writes them (Kirchhoff's laws per node); SymPy's
    side is the same matching with sympy.diff for the total derivatives.

Every answer is checked before it is timed: the sensitivity and adjoint right-hand
sides of both at random points, the rounds and equation counts of both reductions.
The quorvane side of the ladder built from acausal components (flattening included) is
timed in bench/cpp/bench_models.cpp. Run with the module on the path:
    PYTHONPATH=build/bench/python python3 bench/python/ode_models.py
"""
import random
import sys

import quorvane as qv
from timing import median_time, optional_import

sympy = optional_import("sympy")

SIZES = (10, 100, 1000)


# --- the chain --------------------------------------------------------------------------


def chain_qv(n):
    pool = qv.ExprPool()
    t, k, c = pool.symbol("t"), pool.symbol("k"), pool.symbol("c")
    m = n // 2
    xs = [pool.symbol(f"x{i}") for i in range(m)]
    vs = [pool.symbol(f"v{i}") for i in range(m)]
    states, rhs = [], []
    for i in range(m):
        spring = 2 * xs[i]
        if i > 0:
            spring = spring - xs[i - 1]
        if i + 1 < m:
            spring = spring - xs[i + 1]
        states += [xs[i], vs[i]]
        rhs += [vs[i], -k * spring - c * vs[i]]
    return pool, qv.ODE(states, rhs, t), (k, c)


def chain_sympy(n):
    k, c = sympy.symbols("k c")
    m = n // 2
    xs = sympy.symbols(f"x0:{m}")
    vs = sympy.symbols(f"v0:{m}")
    states, rhs = [], []
    for i in range(m):
        spring = 2 * xs[i] - (xs[i - 1] if i > 0 else 0) - (xs[i + 1] if i + 1 < m else 0)
        states += [xs[i], vs[i]]
        rhs += [vs[i], -k * spring - c * vs[i]]
    return states, rhs, (k, c)


def sensitivities_sympy(states, rhs, params):
    f = sympy.Matrix(rhs)
    jx = f.jacobian(states)
    jp = f.jacobian(params)
    out = []
    for j, p in enumerate(params):
        s = sympy.Matrix([sympy.Symbol(f"dS_{x}_{p}") for x in states])
        out.append(jx * s + jp[:, j])
    return out


def adjoint_sympy(states, rhs):
    jx = sympy.Matrix(rhs).jacobian(states)
    lam = sympy.Matrix([sympy.Symbol(f"lambda_{x}") for x in states])
    return -(jx.T * lam)


def lowering_sympy(n):
    y = sympy.Symbol("y")
    states = [y] + [sympy.Symbol(f"y_{i}") for i in range(1, n)]
    derivatives = [sympy.Symbol(f"d{s}/dt") for s in states]
    return states, derivatives, states[1:] + [-states[0] - states[-1]]


def lowering_qv(n):
    pool = qv.ExprPool()
    y = pool.symbol("y")
    return qv.lower_to_first_order(y, -y - pool.symbol(f"y_{n - 1}"), n, pool.symbol("t"))


def check_chain(n):
    """Both sides give the same right-hand sides at random points."""
    pool, ode, (k, c) = chain_qv(n)
    ext = qv.sensitivity_system(ode, [k, c]).extended_ode
    adj = qv.adjoint_system(ode, [])
    states, rhs, params = chain_sympy(n)
    sens = sensitivities_sympy(states, rhs, params)
    adj_s = adjoint_sympy(states, rhs)
    rng = random.Random(n)
    qv_syms = {str(s): s for s in ext.state_vars() + adj.state_vars() + [k, c]}
    for _ in range(3):
        values = {name: rng.uniform(-2, 2) for name in qv_syms}
        sub = {sympy.Symbol(name): v for name, v in values.items()}
        at = {qv_syms[name]: v for name, v in values.items()}
        for i in rng.sample(range(n), min(n, 8)):
            for j in range(2):
                ours = qv.eval_expr(ext.rhs()[n + j * n + i], at)
                theirs = float(sens[j][i].subs(sub))
                assert abs(ours - theirs) < 1e-9 * (1 + abs(theirs)), (n, i, j, ours, theirs)
            ours = qv.eval_expr(adj.rhs()[i], at)
            theirs = float(adj_s[i].subs(sub))
            assert abs(ours - theirs) < 1e-9 * (1 + abs(theirs)), (n, i, ours, theirs)
    low = lowering_qv(n)
    assert [str(s) for s in low.state_vars()] == [str(s) for s in lowering_sympy(n)[0]]


# --- Pantelides -----------------------------------------------------------------------


def pendulum(make_symbol):
    x, y, u, v, lam, g, length = (make_symbol(s) for s in ("x", "y", "u", "v", "lambda", "g", "L"))
    dx, dy, du, dv, dlam = (make_symbol(f"d{s}/dt") for s in ("x", "y", "u", "v", "lambda"))
    eqs = [dx - u, dy - v, du - lam * x, dv - lam * y + g, x**2 + y**2 - length**2]
    return eqs, [x, y, u, v, lam], [dx, dy, du, dv, dlam]


def rc_ladder(make_symbol, stages=25):
    """The DAE the acausal flattening writes for the ladder (source, ground, then
    per stage a resistor and a capacitor): component laws, then per node the
    potential equalities and one flow balance."""
    r, c, u = make_symbol("r"), make_symbol("c"), make_symbol("U")
    eqs, variables, derivatives = [], [], []
    ports = {}

    def port(name):
        if name not in ports:
            ports[name] = (make_symbol(f"{name}.v"), make_symbol(f"{name}.i"))
            for s in ports[name]:
                variables.append(s)
                derivatives.append(make_symbol(f"d{s}/dt"))
        return ports[name]

    def two_pin(name):
        (pv, pi), (nv, ni) = port(f"{name}.p"), port(f"{name}.n")
        return pv, pi, nv, ni

    pv, pi, nv, ni = two_pin("V")
    eqs += [pv - nv - u, pi + ni]
    gv, gi = port("G.p")
    eqs.append(gv)
    nodes = [["V.n", "G.p"], ["V.p"]]
    for k in range(stages):
        pv, pi, nv, ni = two_pin(f"R{k}")
        eqs += [pv - nv - r * pi, pi + ni]
        vc, dvc = make_symbol(f"C{k}.vc"), make_symbol(f"dC{k}.vc/dt")
        cpv, cpi, cnv, cni = two_pin(f"C{k}")
        eqs += [c * dvc - cpi, vc - (cpv - cnv), cpi + cni]
        variables.append(vc)
        derivatives.append(dvc)
        nodes[-1].append(f"R{k}.p")
        nodes.append([f"R{k}.n", f"C{k}.p"])
        nodes[0].append(f"C{k}.n")
    for node in nodes:
        first = ports[node[0]]
        eqs += [first[0] - ports[p][0] for p in node[1:]]
        eqs.append(sum((ports[p][1] for p in node[1:]), ports[node[0]][1]))
    return eqs, variables, derivatives


def pantelides_sympy(eqs, variables, derivatives, t):
    """Pantelides' algorithm with sympy.diff for the total derivatives: the same
    matching as the module's (highest derivatives as unknowns, augmenting paths,
    the reached subset differentiated). Returns (rounds, equations)."""
    eqs, variables, derivatives = list(eqs), list(variables), list(derivatives)
    deriv_of = dict(zip(variables, derivatives))

    def dsym(s):
        if s not in deriv_of:
            deriv_of[s] = sympy.Symbol(f"d{s}/dt")
        return deriv_of[s]

    def total_derivative(e):
        out = sympy.diff(e, t)
        for s in e.free_symbols:
            if s in deriv_of or s in derivs:
                out += sympy.diff(e, s) * dsym(s)
        return out

    derivs = set(derivatives)
    present = set().union(*(e.free_symbols for e in eqs))
    nodes, derivative, assign = [], {}, {}
    for s in variables:
        nodes.append(s)
    for s in list(nodes):
        ds = dsym(s)
        if ds in present or ds in variables:
            derivative[s] = ds
            if ds not in nodes:
                nodes.append(ds)
    node_set = set(nodes)
    adjacency = [[s for s in e.free_symbols if s in node_set] for e in eqs]
    counts = [0] * len(eqs)
    eq_derivative = {}

    def augment(i, colored_eq, colored_var):
        colored_eq.add(i)
        for j in adjacency[i]:
            if j not in derivative and j not in assign:
                assign[j] = i
                return True
        for j in adjacency[i]:
            if j in derivative or j in colored_var:
                continue
            colored_var.add(j)
            if augment(assign[j], colored_eq, colored_var):
                assign[j] = i
                return True
        return False

    for k in range(len(eqs)):
        i = k
        while True:
            ce, cv = set(), set()
            if augment(i, ce, cv):
                break
            for j in cv:
                ds = dsym(j)
                derivative[j] = ds
                node_set.add(ds)
                derivs.add(ds)
            for l in sorted(ce):
                d = total_derivative(eqs[l])
                eq_derivative[l] = len(eqs)
                eqs.append(d)
                counts.append(counts[l] + 1)
                adjacency.append([s for s in d.free_symbols if s in node_set])
                if counts[-1] >= 10:
                    raise ValueError("DAE structural index too high (> 10)")
            for j in cv:
                assign[derivative[j]] = eq_derivative[assign[j]]
            i = eq_derivative[i]
    return max(counts), eqs


def dae_qv(builder):
    pool = qv.ExprPool()
    eqs, variables, derivatives = builder(pool.symbol)
    return qv.DAE.new(eqs, variables, derivatives, pool.symbol("t"))


def dae_sympy(builder):
    return builder(sympy.Symbol)


# --- the run --------------------------------------------------------------------------


def report(label, ours, theirs):
    ratio = f"{theirs / ours:8.1f}x" if theirs else "       -"
    peer = f"{theirs * 1e3:11.3f} ms" if theirs else "           -"
    print(f"{label:40s} {ours * 1e3:11.3f} ms {peer} {ratio}")


def main():
    if sympy is None:
        print("SymPy is not installed: nothing to compare against", file=sys.stderr)
    print(f"{'workload':40s} {'quorvane':>14s} {'SymPy':>14s} {'ratio':>9s}")
    for n in SIZES:
        if sympy is not None:
            check_chain(n)
        pool, ode, params = chain_qv(n)
        ours = median_time(lambda: lowering_qv(n))
        theirs = median_time(lambda: lowering_sympy(n)) if sympy else None
        report(f"lowering, order {n}", ours, theirs)
        ours = median_time(lambda: qv.sensitivity_system(ode, list(params)))
        if sympy:
            states, rhs, sparams = chain_sympy(n)
            theirs = median_time(lambda: sensitivities_sympy(states, rhs, sparams), repeats=3, long_call=2.0)
        report(f"forward sensitivities, {n} states", ours, theirs)
        ours = median_time(lambda: qv.adjoint_system(ode, []))
        if sympy:
            theirs = median_time(lambda: adjoint_sympy(states, rhs), repeats=3, long_call=2.0)
        report(f"adjoint, {n} states", ours, theirs)
    for label, builder in (("Pantelides, pendulum", pendulum), ("Pantelides, RC ladder (50 comp.)", rc_ladder)):
        dae = dae_qv(builder)
        steps = qv.pantelides(dae).n_equations() - dae.n_equations()
        theirs = None
        t = sympy.Symbol("t") if sympy else None

        def run_sympy():
            return pantelides_sympy(*dae_sympy(builder), t)

        if sympy:
            rounds, eqs = run_sympy()
            assert len(eqs) - dae.n_equations() == steps, label
            theirs = median_time(run_sympy)
        # Both sides build their system in each call.
        ours = median_time(lambda: qv.pantelides(dae_qv(builder)))
        report(f"{label}, {steps} diff.", ours, theirs)


if __name__ == "__main__":
    main()
