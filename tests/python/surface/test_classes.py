"""What every class of the module shares: the ceremony one class template gives
them (operators that decline foreign operands, receiver checks, no subclassing
but of the model classes, no constructor unless declared) and the module state that holds their types."""
import gc
import sys

import pytest

import quorvane as qv

P = qv.ExprPool()
X = P.symbol("x")
Y = P.symbol("y")


def unipoly():
    return qv.UniPoly.from_symbolic(X**2 - 1, X)


def multipoly():
    return qv.MultiPoly.from_symbolic(X * Y - 1, [X, Y])


T = P.symbol("t")


def ode():
    return qv.ODE([X, Y], [Y, -X], T)


def dae():
    return qv.DAE.new([P.symbol("dx/dt") - Y, X - T], [X, Y], [P.symbol("dx/dt"), P.symbol("dy/dt")], T)


# One instance of each class of the module, made the way users make them.
SAMPLES = {
    "Domain": lambda: qv.Domain.Real,
    "ExprPool": lambda: P,
    "Expr": lambda: X,
    "DerivedResult": lambda: qv.simplify(X + X),
    "UniPoly": unipoly,
    "UniPolyFactorization": lambda: unipoly().factor_z(),
    "UniPolyFactorModP": lambda: qv.factor_univariate_mod_p([1, 0, 1], 5),
    "MultiPoly": multipoly,
    "MultiPolyFactorization": lambda: multipoly().factor_z(),
    "RationalFunction": lambda: qv.RationalFunction(unipoly(), qv.UniPoly.from_symbolic(X + 2, X)),
    "MultiPolyFp": lambda: qv.modular_reduce(multipoly(), 7),
    "DirichletChi": lambda: qv.DirichletChi(5),
    "RewriteRule": lambda: qv.make_rule(P.symbol("a") + P.symbol("a"), P.symbol("a")),
    "ArbBall": lambda: qv.ArbBall(1.5, 0.25),
    "PrimitiveRegistry": lambda: qv.PrimitiveRegistry(),
    "EgraphConfig": lambda: qv.EgraphConfig(node_limit=9),
    "Matrix": lambda: qv.Matrix([[X, Y], [Y, X]]),
    "RootInterval": lambda: qv.real_roots(X**2 - 2, X)[0],
    "GroebnerBasis": lambda: qv.GroebnerBasis.compute([X * X - 2], [X]),
    "RegularChain": lambda: qv.triangularize([X * X - 2], [X])[0],
    "PrimaryComponent": lambda: qv.primary_decomposition([X * X - 2], [X])[0],
    "CertifiedSolution": lambda: qv.solve_numerical([X * X - 2], [X])[0],
    "GbPoly": lambda: qv.triangularize([X * X - 2], [X])[0].polys()[0],
    "DiophantineSolution": lambda: qv.diophantine(X * X + Y * Y - 5, [X, Y]),
    "ODE": ode,
    "SensitivitySystem": lambda: qv.sensitivity_system(ode(), [X]),
    "DAE": dae,
    "DaeIndexReduction": lambda: qv.dae_index_reduce(dae()),
    "RosenfeldGroebnerResult": lambda: qv.rosenfeld_groebner(dae(), max_prolong_rounds=1),
    "Event": lambda: qv.Event.new("hit", X, [(Y, -Y)]),
    "HybridODE": lambda: qv.HybridODE.new(ode()),
    "AcausalSystem": lambda: qv.AcausalSystem(P),
    "CompiledFn": lambda: qv.CompileCache().compile(X * Y, [X, Y]),
    "CompileCache": lambda: qv.CompileCache(),
}
CLASSES = [n for n in qv.__all__ if isinstance(getattr(qv, n), type) and not issubclass(getattr(qv, n), BaseException)]
BINARY_SLOTS = [f"__{p}{op}__" for op in ("add", "sub", "mul", "truediv", "floordiv", "mod", "pow", "matmul")
                for p in ("", "r")]


class Foreign:
    """An operand no class of the module knows."""


def test_every_registered_class_has_a_sample():
    # Series has no maker in the module yet and no call hands out a Port;
    # every other class must be covered here.
    assert set(CLASSES) - set(SAMPLES) <= {"Series", "Port"}
    for name, make in SAMPLES.items():
        assert type(make()) is getattr(qv, name)


@pytest.mark.parametrize("name", sorted(SAMPLES))
def test_binary_operators_decline_foreign_operands(name):
    cls, obj = getattr(qv, name), SAMPLES[name]()
    others = [Foreign(), "text", None] + [make() for other, make in SAMPLES.items() if other != name]
    for slot in BINARY_SLOTS:
        if slot not in vars(cls):
            continue
        method = getattr(cls, slot)
        for other in others:
            result = method(obj, other)
            assert result is NotImplemented, (name, slot, type(other).__name__, result)


def test_expr_declines_what_does_not_convert_to_a_number():
    # Expr operators take Exprs of the pool, ints, floats and objects with
    # __index__ or __float__; every other operand is declined.
    for other in (Foreign(), "text", None, qv.ArbBall(1.0), unipoly(), qv.simplify(X)):
        assert X.__add__(other) is NotImplemented
        assert X.__rmul__(other) is NotImplemented
        with pytest.raises(TypeError):
            X + other


# The model classes whose constructors honour subclasses.
SUBCLASSABLE = {"ODE", "AcausalSystem"}


@pytest.mark.parametrize("name", sorted(SAMPLES))
def test_classes_are_final_and_constructors_are_declared(name):
    cls = getattr(qv, name)
    if name in SUBCLASSABLE:
        assert issubclass(type("Sub", (cls,), {}), cls)
    else:
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})
    if cls.__text_signature__ is None:
        with pytest.raises(TypeError, match="^No constructor defined$"):
            cls()


@pytest.mark.parametrize("name", sorted(SAMPLES))
def test_methods_and_properties_refuse_a_foreign_receiver(name):
    cls = getattr(qv, name)
    for attr, value in vars(cls).items():
        if attr.startswith("__") or isinstance(value, staticmethod):
            continue
        if hasattr(value, "__get__") and not callable(value):  # property
            with pytest.raises(TypeError):
                value.__get__(Foreign(), cls)
        elif callable(value):
            with pytest.raises(TypeError):
                value(Foreign())


def test_the_module_state_holds_every_type():
    # The module object's references, as the garbage collector sees them: its
    # dict and what its state holds (every class and exception type).
    held = gc.get_referents(sys.modules["quorvane"])
    for name in qv.__all__:
        obj = getattr(qv, name)
        if isinstance(obj, type):
            assert any(r is obj for r in held), name


def test_types_know_their_module():
    # Each class was made for the module object, not for a process-wide cell.
    module = sys.modules["quorvane"]
    for name in CLASSES:
        assert any(r is module for r in gc.get_referents(getattr(qv, name))), name


def test_collection_keeps_types_and_errors_working():
    gc.collect()
    with pytest.raises(qv.PoolError):
        X + qv.ExprPool().symbol("x")
    with pytest.raises(qv.FactorError) as info:
        qv.factor_univariate_mod_p([1, 1], 4)
    assert info.value.code.startswith("E-POLY-")
