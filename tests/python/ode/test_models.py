"""ODE, DAE, hybrid and acausal models from Python: the classes, their texts,
the errors with their codes, and the faults mended (generated names that
collided, Pantelides that matched an equation to a state, flattening without
Kirchhoff's laws, autonomy blind to Piecewise, Expr of another pool read in
the wrong pool)."""
import pytest

import quorvane as qv

P = qv.ExprPool()
T, X, Y, Z, A, B = (P.symbol(n) for n in ("t", "x", "y", "z", "a", "b"))
DX, DY = P.symbol("dx/dt"), P.symbol("dy/dt")


def strs(exprs):
    return [str(e) for e in exprs]


def raises_code(exc, code, fn, *args, **kwargs):
    with pytest.raises(exc) as info:
        fn(*args, **kwargs)
    assert info.value.code == code
    assert isinstance(info.value, ValueError)
    return info.value


# --- ODE ----------------------------------------------------------------------------


def test_ode_construction_lists_and_text():
    ode = qv.ODE([X, Y], [Y, -X], T)
    assert strs(ode.state_vars()) == ["x", "y"]
    assert strs(ode.derivatives()) == ["dx/dt", "dy/dt"]
    assert ode.order() == 2
    assert strs(qv.ODE.new([X], [Y], T).rhs()) == ["y"]
    empty = qv.ODE([], [], T)
    assert (empty.order(), empty.is_autonomous(), repr(empty)) == (0, True, "ODE(\n\n)")
    with_ic = qv.ODE([X], [Y], T).with_ic(X, Z)
    assert repr(with_ic) == "ODE(\n  dx/dt = y\n  x(0) = z\n)"
    base = qv.ODE([X], [Y], T)
    base.with_ic(X, Z)
    assert repr(base) == "ODE(\n  dx/dt = y\n)"
    assert qv.ODE.__text_signature__ == "(state_vars, rhs, time_var)"
    assert qv.ODE.__doc__.startswith("Symbolic system of first-order ordinary differential equations.")


def test_ode_errors_carry_codes():
    err = raises_code(qv.OdeError, "E-ODE-001", qv.ODE, [X, Y], [Y], T)
    assert str(err).startswith("variable and RHS count mismatch\nRemediation: ")
    raises_code(qv.OdeError, "E-ODE-002", qv.lower_to_first_order, X, Y, 0, T)
    # A state that is not a symbol would share "d?/dt" with every other one.
    err = raises_code(qv.OdeError, "E-ODE-004", qv.ODE, [X + Y], [Y], T)
    assert str(err).startswith("state variable is not a symbol: (x + y)")
    raises_code(qv.OdeError, "E-ODE-004", qv.ODE, [X, P.symbol("x", domain="positive")], [Y, Y], T)
    with pytest.raises(TypeError, match="argument 'state_vars'"):
        qv.ODE("xy", [Y], T)
    with pytest.raises(TypeError, match="argument 'order'"):
        qv.lower_to_first_order(X, Y, 1.5, T)
    with pytest.raises(OverflowError):
        qv.lower_to_first_order(X, Y, -1, T)
    with pytest.raises(ValueError, match="exceeds the limit"):
        qv.lower_to_first_order(X, Y, 2**40, T)


def test_lowering():
    one = qv.lower_to_first_order(X, Y, 1, T)
    assert (strs(one.state_vars()), strs(one.rhs())) == (["x"], ["y"])
    three = qv.lower_to_first_order(X, Y, 3, T)
    assert strs(three.state_vars()) == ["x", "x_1", "x_2"]
    assert strs(three.rhs()) == ["x_1", "x_2", "y"]
    assert strs(three.derivatives()) == ["dx/dt", "dx_1/dt", "dx_2/dt"]
    # The variable itself is the first state, whatever its domain.
    h = P.symbol("h", domain="positive")
    assert qv.lower_to_first_order(h, -h, 2, T).state_vars()[0] == h


def test_autonomy_sees_every_node_kind():
    assert not qv.ODE([X], [T], T).is_autonomous()
    assert not qv.ODE([X], [X * T], T).is_autonomous()
    assert qv.ODE([X], [X], T).is_autonomous()
    # t inside a BigO, a predicate or a quantifier counts too.
    for rhs in (X + P.big_o(T), P.lt(T, X), P.forall(Y, P.lt(Y, T))):
        assert not qv.ODE([X], [rhs], T).is_autonomous(), rhs
    # A quantifier over t binds a t of its own: such a rhs does not depend on
    # time (it was taken for one that does).
    for rhs in (P.forall(T, P.lt(T, X)), X + qv.piecewise([(P.exists(T, P.lt(X, T)), P.integer(1))], P.integer(0))):
        assert qv.ODE([X], [rhs], T).is_autonomous(), rhs


def test_simplify_rhs_makes_a_new_system():
    ode = qv.ODE([X], [X + X], T)
    assert strs(ode.simplify_rhs().rhs()) == ["(x * 2)"]
    assert strs(ode.rhs()) == ["(x + x)"]


def test_sensitivity_system():
    ode = qv.ODE([X, Y], [A * Y, B * X], T)
    s = qv.sensitivity_system(ode, [A, B])
    assert repr(s) == "SensitivitySystem(dim=2, n_params=2)"
    assert (s.original_dim, s.n_params) == (2, 2)
    ext = s.extended_ode
    assert ext is not s.extended_ode
    assert strs(ext.state_vars()) == ["x", "y", "dS_x_a", "dS_y_a", "dS_x_b", "dS_y_b"]
    assert strs(ext.derivatives())[2] == "ddS_x_a/dt"
    # dS_x_a' = a * dS_y_a + y, checked at a point.
    point = {A: 2.0, Y: 3.0, ext.state_vars()[3]: 5.0}
    assert qv.eval_expr(ext.rhs()[2], point) == pytest.approx(13.0)
    none = qv.sensitivity_system(ode, [])
    assert (none.n_params, repr(none.extended_ode)) == (0, repr(ode))


def test_sensitivity_names_stay_apart():
    ab, bc = P.symbol("a_b"), P.symbol("b_c")
    ode = qv.ODE([ab, A], [Z * ab, bc * A], T)
    names = strs(qv.sensitivity_system(ode, [Z, bc]).extended_ode.state_vars())[2:]
    assert names == ["dS_{a_b}_z", "dS_a_z", "dS_{a_b}_b_c", "dS_a_b_c"]
    # Two parameters of one name (in two domains) get sensitivities of their
    # own, the second under a fallback name that avoids the model's symbols.
    p1, a_pos = P.symbol("p1"), P.symbol("a", domain="positive")
    ode = qv.ODE([X], [A * X + a_pos * p1], T)
    assert strs(qv.sensitivity_system(ode, [A, a_pos]).extended_ode.state_vars())[1:] == ["dS_x_a", "dS_x_p1_1"]


def test_adjoint_system():
    ode = qv.ODE([X], [A * X], T)
    adj = qv.adjoint_system(ode, [Y, Z])
    lam = adj.state_vars()[0]
    assert (str(lam), strs(adj.derivatives())) == ("lambda_x", ["dlambda_x/dt"])
    assert qv.eval_expr(adj.rhs()[0], {A: 2.0, lam: 3.0}) == -6.0
    assert repr(adj).endswith("\n  lambda_x(0) = y\n)")
    assert "(0)" not in repr(qv.adjoint_system(ode, []))
    bad = qv.ODE([X], [qv.abs(X)], T)
    err = raises_code(qv.OdeError, "E-ODE-003", qv.adjoint_system, bad, [])
    assert str(err).startswith("differentiation error: cannot differentiate abs: the function has no derivative rule")
    raises_code(qv.OdeError, "E-ODE-003", qv.sensitivity_system, bad, [A])


@pytest.mark.parametrize("where", ["state", "parameter", "time", "gradient", "derivative"])
def test_adjoint_names_never_capture_a_symbol_of_the_system(where):
    # The adjoint of x is named lambda_x; a symbol of that name already in the
    # system would be the same node, and the adjoint right-hand side would mix
    # the user's quantity with the adjoint variable.
    taken = P.symbol("dlambda_x/dt" if where == "derivative" else "lambda_x")
    ode = {
        "state": lambda: qv.ODE([X, taken], [A * X * taken, -X], T),
        "parameter": lambda: qv.ODE([X], [taken * X], T),
        "time": lambda: qv.ODE([X], [A * X], taken),
        "gradient": lambda: qv.ODE([X], [A * X], T),
        "derivative": lambda: qv.ODE([X], [taken * X], T),
    }[where]()
    gradient = [taken] if where == "gradient" else []
    err = raises_code(qv.OdeError, "E-ODE-004", qv.adjoint_system, ode, gradient)
    assert f"'{taken}' is already a symbol of the system" in str(err)


@pytest.mark.parametrize("where", ["state", "rhs", "parameter", "time", "derivative"])
def test_sensitivity_names_never_capture_a_symbol_of_the_system(where):
    # The sensitivity of x to a is named dS_x_a; a symbol of that name already
    # in the system would be the same node, and the sensitivity equations
    # would read the user's quantity as the sensitivity.
    taken = P.symbol("ddS_x_a/dt" if where == "derivative" else "dS_x_a")
    ode = {
        "state": lambda: qv.ODE([X, taken], [A * X, -X], T),
        "rhs": lambda: qv.ODE([X], [taken * X], T),
        "parameter": lambda: qv.ODE([X], [A * X], T),
        "time": lambda: qv.ODE([X], [A * X], taken),
        "derivative": lambda: qv.ODE([X], [A * X + taken], T),
    }[where]()
    params = [A, taken] if where == "parameter" else [A]
    err = raises_code(qv.OdeError, "E-ODE-004", qv.sensitivity_system, ode, params)
    assert f"'{taken}' is already a symbol of the system" in str(err)
    # Free names are kept as documented.
    sens = qv.sensitivity_system(qv.ODE([X], [A * X], T), [A])
    assert strs(sens.extended_ode.state_vars()) == ["x", "dS_x_a"]


def test_adjoint_names_are_kept_when_free():
    # A look-alike name does not block the documented one.
    near = P.symbol("lambda_y")
    adj = qv.adjoint_system(qv.ODE([X], [near * X], T), [])
    assert strs(adj.state_vars()) == ["lambda_x"]
    assert qv.eval_expr(adj.rhs()[0], {near: 2.0, adj.state_vars()[0]: 3.0}) == -6.0


def test_other_pools_are_refused():
    q = qv.ExprPool()
    w = q.symbol("w")
    ode = qv.ODE([X], [Y], T)
    for call in (lambda: qv.ODE([X], [w], T), lambda: ode.with_ic(w, X), lambda: qv.sensitivity_system(ode, [w]),
                 lambda: qv.adjoint_system(ode, [w]), lambda: qv.lower_to_first_order(X, w, 2, T),
                 lambda: qv.DAE.new([w], [X], [DX], T), lambda: qv.AcausalSystem(P).flatten(w),
                 lambda: qv.Event.new("e", X, [(w, X)]),
                 lambda: qv.HybridODE.new(ode).add_event(qv.Event.new("e", w, []))):
        with pytest.raises(qv.PoolError):
            call()


# --- DAE ----------------------------------------------------------------------------


def index_two():
    return qv.DAE.new([DX - Y, X - T], [X, Y], [DX, DY], T)


def test_dae_basics():
    empty = qv.DAE.new([], [], [], T)
    assert (empty.n_equations(), empty.n_variables(), repr(empty)) == (0, 0, "DAE(\n\n)")
    d = qv.DAE.new([DX - Y, X + Y], [X], [], T)
    assert (d.n_equations(), d.n_variables()) == (2, 1)
    assert repr(d) == "DAE(\n  (dx/dt + (y * -1)) = 0\n  (x + y) = 0\n)"
    assert qv.DAE.__doc__.startswith("Symbolic differential-algebraic equation system.")


def test_pantelides_reduces_the_index():
    # Index 1 is matched at once.
    semi = qv.DAE.new([DX - Y, X + Y], [X, Y], [DX, DY], T)
    assert repr(qv.pantelides(semi)) == repr(semi)
    # Index 2 needs one differentiation: x' = 1 joins the system.
    reduced = qv.pantelides(index_two())
    # (the index-1 property of the result is checked by the C++ tests, which read the equations)
    assert reduced.n_equations() == 3 and repr(reduced).splitlines()[-2] in ("  (dx/dt + -1) = 0", "  (-1 + dx/dt) = 0")
    assert reduced.n_variables() == 3  # dx/dt promoted
    # A variable listed twice contributes its chain-rule term once, not 2·dx/dt.
    twice = qv.pantelides(qv.DAE.new([DX - Y, X - T], [X, X, Y], [DX, DX, DY], T))
    assert repr(twice).splitlines()[-2] in ("  (dx/dt + -1) = 0", "  (-1 + dx/dt) = 0")
    # The index-3 pendulum: the constraint twice, x' = u and y' = v once.
    u, v, lam, g, length = (P.symbol(n) for n in ("u", "v", "lambda", "g", "L"))
    du, dv, dlam = (P.symbol(n) for n in ("du/dt", "dv/dt", "dlambda/dt"))
    pendulum = qv.DAE.new([DX - u, DY - v, du - lam * X, dv - lam * Y + g, X**2 + Y**2 - length**2],
                          [X, Y, u, v, lam], [DX, DY, du, dv, dlam], T)
    assert qv.pantelides(pendulum).n_equations() == 9
    assert repr(qv.dae_index_reduce(pendulum)) == "DaeIndexReduction(pantelides, differentiation_steps=4)"


def test_dae_errors_are_dae_errors():
    # Structurally singular systems are no matter of the index: they used to
    # be reported as "structural index too high (> 10)".
    for equations, variables, derivatives, text in [
            ([DX - Y, A - 1], [X, Y], [DX, DY], "1 equation involves 0 variables"),
            ([X - Y], [], [], "1 equation involves 0 variables"),
            ([X, X], [X], [DX], "2 equations involve 1 variable"),
            ([DX - Y, X + Y, 2 * X + 2 * Y], [X, Y], [DX, DY], "3 equations involve 2 variables")]:
        err = raises_code(qv.DaeError, "E-DAE-007", qv.pantelides, qv.DAE.new(equations, variables, derivatives, T))
        assert str(err).startswith(f"DAE is structurally singular: {text} (with their derivatives)\nRemediation: ")
    # A determined system of index 12 runs out of rounds.
    xs = [P.symbol(f"x{i}") for i in range(12)]
    dxs = [P.symbol(f"dx{i}/dt") for i in range(12)]
    chain = qv.DAE.new([xs[0] - T] + [dxs[i] - xs[i + 1] for i in range(11)], xs, dxs, T)
    err = raises_code(qv.DaeError, "E-DAE-002", qv.pantelides, chain)
    assert str(err).startswith("DAE structural index too high (> 10)")
    bad = qv.DAE.new([DX - Y, X - qv.abs(T)], [X, Y], [DX, DY], T)
    err = raises_code(qv.DaeError, "E-DAE-001", qv.pantelides, bad)
    assert str(err).startswith("differentiation error: cannot differentiate abs: the function has no derivative rule")
    raises_code(qv.DaeError, "E-DAE-001", qv.dae_index_reduce, bad)


def test_dae_index_reduce():
    r = qv.dae_index_reduce(index_two())
    assert repr(r) == "DaeIndexReduction(pantelides, differentiation_steps=1)"
    assert (r.used_pantelides, r.used_rosenfeld_groebner, r.rosenfeld_groebner_result()) == (True, False, None)
    assert r.dae().n_equations() == 3
    assert qv.DaeIndexReduction.dae.__doc__.endswith(
        "Pantelides-reduced DAE if Pantelides succeeded; else Rosenfeld working DAE.")
    # Past ten rounds the elimination serves, in the order given (any case).
    stuck = qv.DAE.new([DX - Y, A**2 - 2], [X, Y], [DX, DY], T)
    r = qv.dae_index_reduce(stuck, order="LEX")
    assert repr(r) == "DaeIndexReduction(rosenfeld_groebner)"
    assert (r.used_pantelides, r.used_rosenfeld_groebner) == (False, True)
    rg = r.rosenfeld_groebner_result()
    assert (rg.consistent, rg.truncated, rg.prolongation_rounds) == (True, True, 8)
    assert repr(r.dae()) == repr(stuck)
    # The fallback's failures are DaeError too.
    not_poly = qv.DAE.new([DX - Y, qv.sin(A)], [X, Y], [DX, DY], T)
    err = raises_code(qv.DaeError, "E-DAE-001", qv.dae_index_reduce, not_poly)
    assert str(err).startswith("differentiation error: not a polynomial: function 'sin' is not a polynomial\n")
    with pytest.raises(TypeError, match="argument 'order'"):
        qv.dae_index_reduce(stuck, order=3)


def test_rosenfeld_groebner():
    d = qv.DAE.new([DX - X], [X], [DX], T)
    r = qv.rosenfeld_groebner(d, max_prolong_rounds=0)
    assert (r.truncated, r.prolongation_rounds, r.consistent) == (True, 0, True)
    assert repr(r) == "RosenfeldGroebnerResult(consistent=true, truncated=true)"
    basis = r.final_basis()
    assert type(basis) is qv.GroebnerBasis and len(basis) == 1
    r = qv.rosenfeld_groebner(d, "nonsense", 3)
    assert (r.truncated, r.prolongation_rounds) == (True, 3)
    assert r.working_dae() is not r.working_dae()
    assert r.working_dae().n_variables() == 4
    inconsistent = qv.rosenfeld_groebner(qv.DAE.new([DX - X, P.integer(1)], [X], [DX], T))
    assert (inconsistent.consistent, inconsistent.truncated, inconsistent.prolongation_rounds) == (False, False, 0)
    assert inconsistent.final_basis() is None
    assert repr(inconsistent) == "RosenfeldGroebnerResult(consistent=false, truncated=false)"
    # x' + y = 0 with y = t^2 is consistent (x = -t^3/3): the prolongation
    # x'' + y' keeps x' in its chain, so the next one is x''' + y'', not y''.
    assert qv.rosenfeld_groebner(qv.DAE.new([DX + Y, Y - T**2], [X, Y], [DX, DY], T)).consistent
    saturated = qv.rosenfeld_groebner(qv.DAE.new([A**2 - 2], [X], [DX], T))
    assert (saturated.truncated, saturated.prolongation_rounds) == (False, 0)
    raises_code(qv.DaeError, "E-DAE-006", qv.rosenfeld_groebner, qv.DAE.new([], [], [], T))
    err = raises_code(qv.DaeError, "E-DAE-005", qv.rosenfeld_groebner, qv.DAE.new([qv.sin(X)], [X], [DX], T))
    assert str(err).startswith("not a polynomial: not a polynomial: ")
    with pytest.raises(ValueError, match="exceed the limit"):
        qv.rosenfeld_groebner(d, None, 65)


# --- hybrid -------------------------------------------------------------------------


def test_events_and_hybrid_systems():
    h, v, w = P.symbol("h"), P.symbol("v"), P.symbol("w")
    ev = qv.Event.new("bounce", h, [])
    assert repr(ev) == "Event(name='bounce', direction=0)"
    assert ev.falling() is None
    assert repr(ev) == "Event(name='bounce', direction=-1)"
    ev.rising()
    assert repr(ev) == "Event(name='bounce', direction=1)"
    ode = qv.ODE([h, v], [v, P.integer(-10)], T)
    hy = qv.HybridODE.new(ode)
    assert (hy.n_events(), hy.guards()) == (0, [])
    assert repr(hy) == "Continuous dynamics:\n  dh/dt = v\n  dv/dt = -10"
    drop = qv.Event.new("bounce", h, [(v, w)])
    drop.falling()
    two = qv.Event.new("two", v, [(v, w), (h, P.integer(0))])
    hy2 = hy.add_event(drop).add_event(two)
    assert hy.n_events() == 0 and hy2.n_events() == 2
    assert strs(hy2.guards()) == ["h", "v"]
    lines = repr(hy2).splitlines()
    assert lines[3:] == ["Events:", "  event 'bounce' \u2193 [h]: v := w", "  event 'two' \u2195 [v]: v := w, h := 0"]
    # The hybrid keeps a copy of the event.
    drop.rising()
    assert "\u2193" in repr(hy2)
    with pytest.raises(TypeError, match="argument 'name'"):
        qv.Event.new(3, h, [])


# --- acausal ------------------------------------------------------------------------


def test_acausal_surface():
    q = qv.ExprPool()
    r = q.symbol("r")
    # The resistor's equations are Ohm's law and p.i + n.i = 0.
    assert qv.resistor("R1", r) == {"name": "R1", "n_equations": 2, "n_ports": 2}
    assert list(qv.resistor("R1", r)) == ["name", "n_equations", "n_ports"]
    assert qv.resistor("", r)["n_ports"] == 2
    flat = qv.AcausalSystem(q).flatten(q.symbol("t"))
    assert (flat.n_equations(), flat.n_variables(), repr(flat)) == (0, 0, "DAE(\n\n)")
    assert qv.AcausalSystem.__text_signature__ == "(pool)"
    with pytest.raises(TypeError):
        qv.Port()
    with pytest.raises(TypeError, match="argument 'pool'"):
        qv.AcausalSystem(X)


# --- subclasses of the model classes -----------------------------------------------


def test_ode_and_acausal_system_constructors_honour_subclasses():
    import gc
    import weakref

    class Model(qv.ODE):
        def state_names(self):
            return strs(self.state_vars())

    m = Model([X, Y], [Y, -X], T)
    assert type(m) is Model and isinstance(m, qv.ODE)
    assert m.state_names() == ["x", "y"] and m.order() == 2
    assert repr(m) == repr(qv.ODE([X, Y], [Y, -X], T))
    m.label = "oscillator"  # a subclass instance has its own attributes
    assert m.label == "oscillator"
    # Transforms build plain ODEs, as the static new does.
    assert type(m.with_ic(X, Z)) is qv.ODE and type(Model.new([X], [Y], T)) is qv.ODE

    class Network(qv.AcausalSystem):
        pass

    n = Network(P)
    assert type(n) is Network and n.flatten(T).n_equations() == 0

    # Instances are freed, also in a reference cycle; a failing constructor leaves nothing.
    m.me = m
    gone = weakref.ref(m)
    del m
    gc.collect()
    assert gone() is None
    with pytest.raises(qv.OdeError):
        Model([X], [], T)


# --- inputs that have no meaning as a model -------------------------------------------


@pytest.mark.parametrize("call,exc,message", [
    # the time variable as a state: its derivative would be 1, not a right-hand side
    (lambda: qv.ODE([X], [X], X), qv.OdeError, "the time variable 'x' is also a state variable"),
    (lambda: qv.ODE([Y, T], [X, X], T), qv.OdeError, "the time variable 't' is also a state variable"),
    (lambda: qv.lower_to_first_order(X, Y, 2, X), qv.OdeError, "the time variable 'x' is also a state variable"),
    # a state named by the empty text would have the derivative symbol "d/dt"
    (lambda: qv.ODE([P.symbol("")], [X], T), qv.OdeError, "a state variable has the empty name"),
    (lambda: qv.ODE([X], [X], T + 1), ValueError, "argument 'time_var' must be a Symbol, got (t + 1)"),
    (lambda: qv.sensitivity_system(qv.ODE([X], [A * X], T), [A + 1]), ValueError,
     "argument 'params' must be a Symbol, got (a + 1)"),
    (lambda: qv.sensitivity_system(qv.ODE([X], [A * X], T), [A, B, A]), ValueError,
     "argument 'params' lists a more than once"),
    # a state or the time is no parameter: its "sensitivity" would take the
    # state's own partial derivative for a parameter's
    (lambda: qv.sensitivity_system(qv.ODE([X, Y], [A * X, Y], T), [A, Y]), ValueError,
     "argument 'params' lists the state variable y"),
    (lambda: qv.sensitivity_system(qv.ODE([X], [A * X * T], T), [T]), ValueError,
     "argument 'params' lists the time variable t"),
    (lambda: qv.Event.new("e", X, [(X + 1, Y)]), ValueError,
     "argument 'reset_map': a reset assigns a state variable (a Symbol), not (x + 1)"),
    (lambda: qv.Event.new("e", X, [(Y,)]), TypeError,
     "argument 'reset_map': a reset is a (variable, value) tuple, not a tuple of length 1"),
    (lambda: qv.Event.new("e", X, [(Y, X, X)]), TypeError,
     "argument 'reset_map': a reset is a (variable, value) tuple, not a tuple of length 3"),
    (lambda: qv.AcausalSystem(P).flatten(X + 1), ValueError, "argument 'time_var' must be a Symbol, got (x + 1)"),
])
def test_meaningless_models_are_refused(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value).split("\nRemediation")[0] == message
    if exc is qv.OdeError:
        assert info.value.code == "E-ODE-004"


def test_flatten_at_a_large_expression_quotes_only_its_start():
    # A sum of 10^5 terms in place of the time variable was quoted whole: a
    # megabyte of text.
    big = P.add([P.symbol(f"s{i}") for i in range(100_000)])
    with pytest.raises(ValueError) as info:
        qv.AcausalSystem(P).flatten(big)
    text = str(info.value)
    assert text.startswith("argument 'time_var' must be a Symbol, got (s") and text.endswith("\u2026")
    assert len(text.encode()) < 300
