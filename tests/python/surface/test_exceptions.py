"""The 34 exception types: names, hierarchy and attributes."""
import pytest

import quorvane as qv

# (module attribute, base attribute); the type's own name is "Py" + attribute.
TYPES = [
    ("QuorvaneError", None), ("ConversionError", "QuorvaneError"), ("DomainError", "QuorvaneError"),
    ("DiffError", "QuorvaneError"), ("PoolError", "QuorvaneError"), ("IntegrationError", "QuorvaneError"),
    ("SeriesError", "QuorvaneError"), ("LimitError", "QuorvaneError"), ("MatrixError", "QuorvaneError"),
    ("EigenError", "MatrixError"), ("LinearAlgebraError", "MatrixError"), ("ModularError", "QuorvaneError"),
    ("OdeError", "QuorvaneError"), ("DaeError", "QuorvaneError"), ("JitError", "QuorvaneError"),
    ("SolverError", "QuorvaneError"), ("HomotopyError", "QuorvaneError"), ("CudaError", "QuorvaneError"),
    ("IoError", "QuorvaneError"), ("ParseError", "QuorvaneError"), ("FactorError", "QuorvaneError"),
    ("ResultantError", "QuorvaneError"), ("SparseInterpError", "QuorvaneError"),
    ("SparseGcdError", "QuorvaneError"), ("RealRootError", "QuorvaneError"), ("LatticeError", "QuorvaneError"),
    ("PslqError", "QuorvaneError"), ("CadError", "QuorvaneError"), ("SumError", "QuorvaneError"),
    ("ProductError", "QuorvaneError"), ("NumberTheoryError", "QuorvaneError"),
    ("LinearRecurrenceError", "QuorvaneError"), ("RsolveError", "QuorvaneError"),
    ("DiophantineError", "QuorvaneError"),
]


def test_registered_in_order_after_everything_else():
    names = [n for n, _ in TYPES]
    assert len(names) == 34
    start = qv.__all__.index("QuorvaneError")
    assert qv.__all__[start:start + 34] == names
    assert qv.__all__[start + 34:] == ["HAS_EGRAPH"]


@pytest.mark.parametrize("attribute,base", TYPES)
def test_type_identity(attribute, base):
    t = getattr(qv, attribute)
    assert isinstance(t, type) and issubclass(t, BaseException)
    assert t.__name__ == t.__qualname__ == "Py" + attribute
    assert t.__module__ == "quorvane"
    assert t.__doc__ is None
    assert t.__bases__ == ((ValueError,) if base is None else (getattr(qv, base),))
    # The type's own name is not a module attribute.
    assert not hasattr(qv, "Py" + attribute)
    # Reading the attribute twice gives the one cached type.
    assert getattr(qv, attribute) is t
    # No attributes of its own: code, remediation and span belong to instances.
    for attr in ("code", "remediation", "span"):
        assert attr not in vars(t)


def test_hierarchy():
    assert issubclass(qv.EigenError, qv.MatrixError)
    assert issubclass(qv.LinearAlgebraError, qv.MatrixError)
    assert issubclass(qv.MatrixError, qv.QuorvaneError)
    assert issubclass(qv.QuorvaneError, ValueError)
    assert not issubclass(qv.EigenError, qv.IntegrationError)
    assert not issubclass(qv.PoolError, qv.MatrixError)
    assert qv.EigenError.__bases__[0] is qv.MatrixError
    for attribute, _ in TYPES:
        try:
            raise getattr(qv, attribute)("boom")
        except ValueError as e:  # one handler catches all 34
            assert str(e) == "boom"


@pytest.mark.parametrize("attribute", [a for a, _ in TYPES])
def test_instances_made_by_python_lack_protocol_attributes(attribute):
    e = getattr(qv, attribute)("x")
    assert e.args == ("x",)
    for attr in ("code", "remediation", "span"):
        assert not hasattr(e, attr)


def test_pool_error_is_plain(pool):
    other = qv.ExprPool()
    with pytest.raises(qv.PoolError) as info:
        pool.symbol("x") + other.symbol("x")
    e = info.value
    assert type(e) is qv.PoolError
    assert e.args == ("expressions belong to different ExprPool instances; combine only symbols and values "
                      "created from the same pool",)
    for attr in ("code", "remediation", "span"):
        assert not hasattr(e, attr)


def test_no_py_prefixed_names():
    assert not hasattr(qv, "PyIntegrationError")
    assert not hasattr(qv, "PyQuorvaneError")
    assert not [n for n in dir(qv) if n.startswith("Py")]
