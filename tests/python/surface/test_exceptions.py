"""The 34 exception types: names, hierarchy, attributes and pickling; and
the binding layer's own classes, which a traceback names as the module's too."""
import concurrent.futures
import copy
import multiprocessing
import os
import pickle
import subprocess
import sys
import traceback

import pytest

import quorvane as qv

# (module attribute, base attribute); the type's own name is its attribute.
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
    # A traceback, repr and pickle name the class as the documentation does.
    assert t.__name__ == t.__qualname__ == attribute
    assert t.__module__ == "quorvane"
    assert repr(t("boom")) == f"{attribute}('boom')"
    assert t.__doc__ is None
    assert t.__bases__ == ((ValueError,) if base is None else (getattr(qv, base),))
    assert not hasattr(qv, "Py" + attribute)
    # Reading the attribute twice gives the one cached type.
    assert getattr(qv, attribute) is t
    # code, remediation and span are set on the instances the conversion
    # raises; for every other instance the root type holds them as None, and
    # each coded type code and remediation as "" (the str its stub declares).
    for attr in ("code", "remediation", "span"):
        if base is None:
            assert vars(t)[attr] is None
        elif attribute == "PoolError" or attr == "span":
            assert attr not in vars(t)
        else:
            assert vars(t)[attr] == ""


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
def test_instances_made_by_python_read_attributes_of_their_declared_types(attribute):
    # A handler reads e.code whoever raised e: an instance of a coded class
    # made by a caller has "" (no code of the module's, but the str its stub
    # declares, so e.code.startswith("E-") is False rather than an error).
    e = getattr(qv, attribute)("x")
    assert e.args == ("x",)
    made = None if attribute in ("QuorvaneError", "PoolError") else ""
    assert (e.code, e.remediation, e.span) == (made, made, None)
    e.code = "E-X"
    assert e.code == "E-X" and getattr(qv, attribute)("y").code == made


def test_pool_error_is_plain(pool):
    other = qv.ExprPool()
    with pytest.raises(qv.PoolError) as info:
        pool.symbol("x") + other.symbol("x")
    e = info.value
    assert type(e) is qv.PoolError
    assert e.args == ("expressions belong to different ExprPool instances; combine only symbols and values "
                      "created from the same pool",)
    for attr in ("code", "remediation", "span"):
        assert getattr(e, attr) is None


def test_no_py_prefixed_names():
    assert not hasattr(qv, "PyIntegrationError")
    assert not hasattr(qv, "PyQuorvaneError")
    assert not [n for n in dir(qv) if n.startswith("Py")]


def with_protocol_attributes(attribute, span=(3, 7)):
    """An instance as the error conversion leaves it: message and the three attributes."""
    e = getattr(qv, attribute)("bad input\nRemediation: try again")
    e.code, e.remediation, e.span = "E-TEST-001", "try again", span
    return e


def assert_same_exception(got, sent):
    assert type(got) is type(sent)
    assert got.args == sent.args and str(got) == str(sent)
    assert {a: getattr(got, a, "absent") for a in ("code", "remediation", "span")} == \
        {a: getattr(sent, a, "absent") for a in ("code", "remediation", "span")}


@pytest.mark.parametrize("attribute", [a for a, _ in TYPES])
def test_every_type_pickles_with_its_attributes(attribute):
    for e in (with_protocol_attributes(attribute), with_protocol_attributes(attribute, span=None),
              getattr(qv, attribute)("made by Python"), getattr(qv, attribute)()):
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            assert_same_exception(pickle.loads(pickle.dumps(e, protocol)), e)
        assert_same_exception(copy.copy(e), e)


def test_a_raised_error_pickles(pool):
    x = pool.symbol("x")
    with pytest.raises(qv.MatrixError) as info:
        qv.Matrix([[x, x]]).det()
    e = info.value
    assert (e.code, e.span) == ("E-MAT-002", None) and e.remediation
    assert_same_exception(pickle.loads(pickle.dumps(e)), e)


def test_python_subclasses_pickle_as_usual():
    e = LocalMatrixError("sub", 2)
    e.code = "E-X"
    got = pickle.loads(pickle.dumps(e))
    assert type(got) is LocalMatrixError and got.args == ("sub", 2) and got.code == "E-X"


class LocalMatrixError(qv.MatrixError):
    pass


def test_pickles_read_the_type_back_from_the_module():
    data = pickle.dumps(with_protocol_attributes("EigenError"))
    assert b"EigenError" in data and b"PyEigenError" not in data
    assert [n for n in dir(qv) if not n.startswith("__") and n not in qv.__all__] == sorted(BINDING_CLASSES)
    # A fresh interpreter that has not imported quorvane yet reads it too.
    script = ("import pickle, sys; e = pickle.loads(sys.stdin.buffer.read()); "
              "print(type(e).__name__, e.code, e.remediation, e.span, e.args)")
    out = subprocess.run([sys.executable, "-c", script], input=data, capture_output=True, timeout=60,
                         env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)})
    assert out.stdout.decode() == "EigenError E-TEST-001 try again (3, 7) ('bad input\\nRemediation: try again',)\n"


def raise_in_worker(attribute):
    if attribute is None:  # a real failure of the module
        p = qv.ExprPool()
        x = p.symbol("x")
        qv.Matrix([[x, x]]).inverse()
    raise with_protocol_attributes(attribute)


def test_errors_raised_in_a_worker_process_reach_the_parent():
    context = multiprocessing.get_context("fork")
    with concurrent.futures.ProcessPoolExecutor(max_workers=1, mp_context=context) as workers:
        futures = {a: workers.submit(raise_in_worker, a) for a in [a for a, _ in TYPES] + [None]}
        for attribute, future in futures.items():
            got = future.exception(timeout=60)
            if attribute is None:
                assert type(got) is qv.MatrixError and got.code == "E-MAT-002" and got.span is None
            else:
                assert_same_exception(got, with_protocol_attributes(attribute))


# The binding layer's own classes (not among the 34 nor in __all__), with
# their bases: each is the module attribute its traceback names.
BINDING_CLASSES = {
    "IndexOverflowError": (IndexError, OverflowError),
    "IntegerTypeError": (TypeError, OverflowError),
    "IntegerValueError": (ValueError, OverflowError),
    "InternalError": (BaseException,),
}
BINDING_RAISERS = [
    ("IntegerValueError", lambda p: p.integer("abc")),
    ("IntegerTypeError", lambda p: p.integer(2.5)),
    ("IndexOverflowError", lambda p: qv.Matrix([[p.integer(1)]]).get(-1, 0)),
    # A broken internal contract: rational functions over two variable lists.
    ("InternalError", lambda p: qv.RationalFunction.from_symbolic(p.symbol("x"), p.symbol("y"), [p.symbol("x"), p.symbol("y")])
     + qv.RationalFunction.from_symbolic(p.symbol("x"), p.symbol("y"), [p.symbol("y"), p.symbol("x")])),
]


def raised_by(call, pool):
    try:
        call(pool)
    except BaseException as e:  # InternalError is no Exception
        return e
    raise AssertionError("the call raised nothing")


@pytest.mark.parametrize("name,call", BINDING_RAISERS)
def test_a_class_a_traceback_names_is_reachable_by_that_name(pool, name, call):
    e = raised_by(call, pool)
    t = type(e)
    printed = traceback.format_exception_only(t, e)[-1].split(":")[0]
    assert printed == f"quorvane.{name}" == f"{t.__module__}.{t.__qualname__}"
    assert getattr(qv, name) is t and t.__bases__ == BINDING_CLASSES[name]
    assert name not in qv.__all__ and t.__doc__
    with pytest.raises(getattr(qv, name)):
        call(pool)
    got = pickle.loads(pickle.dumps(e))
    assert type(got) is t and got.args == e.args


def test_every_exception_class_of_the_module_is_an_attribute():
    names = {n for n in dir(qv) if isinstance(getattr(qv, n), type) and issubclass(getattr(qv, n), BaseException)}
    assert names == {a for a, _ in TYPES} | set(BINDING_CLASSES)
    assert len(qv.__all__) == 184
