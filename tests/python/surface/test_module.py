"""The module object: import, registration order, signatures and docstrings."""
import importlib
import importlib.util
import inspect
import re
import subprocess
import sys
import textwrap
import types

import pytest

import quorvane as qv

# The whole module surface in registration order. The module registers only
# what exists, each name in its place, so __all__ is always an ordered
# subsequence of this list.
FULL_ORDER = """
version _derived_result_context_simplify simplify simplify_egraph simplify_egraph_with EgraphConfig
simplify_with simplify_expanded simplify_trig simplify_log_exp diff diff_forward integrate series limit
sum_indefinite sum_definite product_indefinite product_definite solve_linear_recurrence_homogeneous rsolve
verify_wz_pair match_pattern make_rule subs sin cos exp log sqrt tan sinh cosh tanh asin acos atan erf erfc
abs sign floor ceil round gamma atan2 min max elliptic_k elliptic_e elliptic_f elliptic_pi
Domain ExprPool Expr DerivedResult Series UniPoly MultiPoly UniPolyFactorization MultiPolyFactorization
UniPolyFactorModP RationalFunction RewriteRule grad jacobian Matrix ODE lower_to_first_order DAE pantelides
Port AcausalSystem resistor SensitivitySystem sensitivity_system adjoint_system Event HybridODE compile_expr
eval_expr jit_is_available CompiledFn CompileCache ArbBall interval_eval simplify_par horner emit_c
collect_like_terms simplify_pauli simplify_clifford_orthogonal poly_normal PrimitiveRegistry piecewise
satisfiable And Or Not Forall Exists decide cad_project cad_lift to_lean to_stablehlo GbPoly GroebnerBasis
RosenfeldGroebnerResult DaeIndexReduction PrimaryComponent RegularChain CertifiedSolution DiophantineSolution
solve_numerical diophantine solve triangularize primary_decomposition radical rosenfeld_groebner
dae_index_reduce resultant subresultant_prs sparse_interp_univariate sparse_interp gcd_sparse RootInterval
real_roots refine_root factor_univariate_mod_p lat_lll_reduce_rows guess_relation MultiPolyFp modular_reduce
modular_lift_crt modular_rational_reconstruction modular_mignotte_bound modular_select_lucky_prime
DirichletChi nt_isprime nt_factorint nt_nextprime nt_totient nt_jacobi nt_nthroot_mod nt_discrete_log
plot_svg plot_dot QuorvaneError ConversionError DomainError DiffError PoolError IntegrationError SeriesError
LimitError MatrixError EigenError LinearAlgebraError ModularError OdeError DaeError JitError SolverError
HomotopyError CudaError IoError ParseError FactorError ResultantError SparseInterpError SparseGcdError
RealRootError LatticeError PslqError CadError SumError ProductError NumberTheoryError LinearRecurrenceError
RsolveError DiophantineError HAS_EGRAPH
""".split()

ELEMENTARY = FULL_ORDER[FULL_ORDER.index("sin"): FULL_ORDER.index("elliptic_pi") + 1]
EXCEPTIONS = FULL_ORDER[FULL_ORDER.index("QuorvaneError"): FULL_ORDER.index("DiophantineError") + 1]
# What this layer of the module provides itself.
CORE_NAMES = ["version", *ELEMENTARY, "Domain", "ExprPool", "Expr", *EXCEPTIONS, "HAS_EGRAPH"]


def test_full_order_is_the_documented_surface():
    # A typo in the reference list would make the order checks below vacuous.
    assert len(FULL_ORDER) == 184 == len(set(FULL_ORDER))
    assert (FULL_ORDER[0], FULL_ORDER[5], FULL_ORDER[25], FULL_ORDER[52]) == ("version", "EgraphConfig", "sin",
                                                                             "Domain")
    assert (FULL_ORDER[148], FULL_ORDER[149], FULL_ORDER[182], FULL_ORDER[183]) == (
        "plot_dot", "QuorvaneError", "DiophantineError", "HAS_EGRAPH")
    assert len(ELEMENTARY) == 27 and len(EXCEPTIONS) == 34


def test_all_lists_the_registered_names_in_registration_order():
    names = qv.__all__
    assert isinstance(names, list)
    assert len(names) == len(set(names)), "a name registered twice"
    unknown = [n for n in names if n not in FULL_ORDER]
    assert unknown == []
    positions = [FULL_ORDER.index(n) for n in names]
    assert positions == sorted(positions), "registered out of order"
    for name in CORE_NAMES:
        assert name in names
    for name in names:
        assert hasattr(qv, name)


def test_the_whole_surface_is_registered_in_order():
    # Whatever is registered stands in its place (above); once every name is
    # in, __all__ is exactly the documented surface.
    names = qv.__all__
    missing = [n for n in FULL_ORDER if n not in names]
    if missing:
        pytest.skip(f"{len(missing)} names not registered yet: {' '.join(missing)}")
    assert names == FULL_ORDER
    assert len(names) == 184
    assert (names[0], names[5], names[25], names[52], names[148], names[149], names[182], names[183]) == (
        "version", "EgraphConfig", "sin", "Domain", "plot_dot", "QuorvaneError", "DiophantineError", "HAS_EGRAPH")


def test_every_public_attribute_is_registered():
    # Nothing reaches the module except through the registration body; beside
    # __all__ only the binding layer's own exception classes, so that a
    # traceback's quorvane.X is an attribute (test_exceptions.py).
    public = {n for n in dir(qv) if not n.startswith("__")}
    assert public - set(qv.__all__) == {"IndexOverflowError", "IntegerTypeError", "IntegerValueError",
                                        "InternalError"}
    assert set(qv.__all__) <= public


def test_has_egraph_and_version():
    assert qv.HAS_EGRAPH is True
    v = qv.version()
    assert isinstance(v, str) and re.fullmatch(r"\d+\.\d+\.\d+", v)
    assert qv.version.__text_signature__ == "()"
    assert qv.version.__doc__ == "Returns the quorvane-core version string."
    with pytest.raises(TypeError):
        qv.version(1)


def test_module_docstring_is_empty_not_absent():
    assert qv.__doc__ == ""


def test_reimport_gives_the_same_module_object():
    first = sys.modules["quorvane"]
    pool_type = first.ExprPool
    del sys.modules["quorvane"]
    try:
        again = importlib.import_module("quorvane")
        assert again is first
        assert again.ExprPool is pool_type
        assert again.__all__.count("ExprPool") == 1, "the registration body ran twice"
    finally:
        sys.modules["quorvane"] = first
    assert importlib.reload(first) is first


def test_second_interpreter_is_refused():
    # Python 3.13 renamed the module (_interpreters) and reports a failure of
    # run_string as its result; its default interpreters are isolated, whose
    # refusal of a single-phase module is the interpreter's own, so a legacy
    # one reaches the module's check.
    script = textwrap.dedent("""
        import quorvane
        try:
            import _interpreters as si
        except ImportError:
            import _xxsubinterpreters as si
            interp = si.create()
            try:
                si.run_string(interp, "import quorvane")
            except Exception as e:
                print("refused:", e)
        else:
            interp = si.create("legacy")
            failure = si.run_string(interp, "import quorvane")
            print("refused:", failure.formatted if failure is not None else None)
        print("first still works:", quorvane.ExprPool().symbol("x"))
    """)
    if importlib.util.find_spec("_interpreters") is None:
        pytest.importorskip("_xxsubinterpreters")
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60,
                         env=None, cwd=None)
    assert out.returncode == 0, out.stderr
    assert "refused:" in out.stdout and "ImportError" in out.stdout
    assert "sub-interpreters" in out.stdout
    assert "first still works: x" in out.stdout


@pytest.mark.parametrize("name", ["version", *ELEMENTARY])
def test_functions_are_bound_to_the_module(name):
    f = getattr(qv, name)
    assert f.__module__ == "quorvane"
    assert f.__self__ is qv
    assert f.__name__ == name


SIGNATURES = {
    **{n: "(expr)" for n in ELEMENTARY[:20]},
    "atan2": "(y, x)", "min": "(a, b)", "max": "(a, b)", "elliptic_k": "(m)",
    "elliptic_e": "(arg1, arg2=None)", "elliptic_f": "(phi, m)", "elliptic_pi": "(n, phi, m)",
}


@pytest.mark.parametrize("name,signature", sorted(SIGNATURES.items()))
def test_function_text_signatures(name, signature):
    f = getattr(qv, name)
    assert f.__text_signature__ == signature
    assert str(inspect.signature(f)) == signature


def test_function_docstrings():
    for name in ELEMENTARY[:23]:
        assert getattr(qv, name).__doc__ is None, name
    assert qv.elliptic_k.__doc__ == "Complete elliptic integral of the first kind, `EllipticK(m)`."
    assert qv.elliptic_e.__doc__ == (
        "Elliptic integral of the second kind.\n\n"
        "`elliptic_e(m)` is the *complete* integral `EllipticE(m)`.\n"
        "`elliptic_e(phi, m)` is the *incomplete* integral `EllipticE(phi, m)`.")
    assert qv.elliptic_f.__doc__ == "Incomplete elliptic integral of the first kind, `EllipticF(phi, m)`."
    assert qv.elliptic_pi.__doc__ == "Incomplete elliptic integral of the third kind, `EllipticPi(n, phi, m)`."


POOL_METHODS = [
    ("__enter__", "($self)", None),
    ("__exit__", "($self, _exc_type, _exc_val, _exc_tb)", None),
    ("symbol", "($self, name, domain=None, commutative=None)", "The symbol `name` of this pool"),
    ("integer", "($self, n)", "The exact Integer `n`"),
    ("rational", "($self, p, q)", "The exact Rational p/q"),
    ("func", "($self, name, args)",
     'Apply a named primitive or symbolic function: ``pool.func("sin", [x])``, ``pool.func("f", [n])``.'),
    ("add", "($self, args)",
     "Build an addition node: ``pool.add([x, y, z])`` \u2192 `x + y + z`.\n\n"
     "Children are sorted canonically so ``pool.add([b, a]) == pool.add([a, b])``."),
    ("mul", "($self, args)", "Build a multiplication node: ``pool.mul([x, y, z])`` \u2192 `x * y * z`."),
    ("float", "($self, value, prec=None)", "A binary Float of `prec` bits"),
    ("big_o", "($self, arg)", "`O(arg)` \u2014 Landau remainder bound"),
    ("pos_infinity", "($self)", "Canonical `+\u221e` for ``limit(..., oo)``"),
    ("lt", "($self, a, b)", "The predicate a < b."), ("le", "($self, a, b)", "The predicate a \u2264 b."),
    ("gt", "($self, a, b)", "The predicate a > b."), ("ge", "($self, a, b)", "The predicate a \u2265 b."),
    ("pred_eq", "($self, a, b)", "The predicate a = b."), ("pred_ne", "($self, a, b)", "The predicate a \u2260 b."),
    ("pred_and", "($self, args)", "The conjunction And(args)"), ("pred_or", "($self, args)", "The disjunction Or(args)"),
    ("pred_not", "($self, a)", "The negation Not(a) of a predicate."),
    ("pred_true", "($self)", "The predicate True."), ("pred_false", "($self)", "The predicate False."),
    ("forall", "($self, var, body)", "Universal quantifier: ``\u2200 var . body`` (first-order logic)."),
    ("exists", "($self, var, body)", "Existential quantifier: ``\u2203 var . body``."),
]


@pytest.mark.parametrize("name,signature,doc", POOL_METHODS)
def test_pool_method_signatures_and_docs(name, signature, doc):
    method = qv.ExprPool.__dict__[name]
    assert method.__text_signature__ == signature
    if doc is None:
        assert method.__doc__ is None
    elif name in ("big_o", "pos_infinity"):
        # The parenthesised note that follows is free wording; the sentence ends with ".".
        assert method.__doc__.startswith(doc + " (") and method.__doc__.endswith(").")
    elif not doc.endswith("."):
        assert method.__doc__.startswith(doc)
    else:
        assert method.__doc__ == doc


def test_class_method_order():
    methods = [n for n, v in qv.ExprPool.__dict__.items() if callable(v) and not n.startswith("__new")]
    core = [m for m in methods if m in {name for name, _, _ in POOL_METHODS}]
    assert core == [name for name, _, _ in POOL_METHODS]
    expr_methods = [n for n in qv.Expr.__dict__ if n in ("display_latex", "display_unicode", "pow_expr",
                                                         "node_tag", "node")]
    assert expr_methods[-3:] == ["pow_expr", "node_tag", "node"]


@pytest.mark.parametrize("name,signature", [("pow_expr", "($self, exp)"), ("node_tag", "($self)"),
                                            ("node", "($self)")])
def test_expr_method_signatures(name, signature):
    method = qv.Expr.__dict__[name]
    assert method.__text_signature__ == signature
    assert method.__doc__


def test_classes():
    assert qv.ExprPool.__text_signature__ == "()"
    assert qv.ExprPool.__name__ == "ExprPool" and qv.ExprPool.__module__ == "quorvane"
    assert not qv.ExprPool.__doc__
    assert qv.Expr.__doc__ is None
    assert qv.Domain.__doc__.startswith("Python-visible symbol domain (")
    assert isinstance(qv.ExprPool(), qv.ExprPool)
    for cls in (qv.Expr, qv.Domain):
        with pytest.raises(TypeError, match="^No constructor defined$"):
            cls()
    # No subclassing: every instance is exactly what the bindings expect.
    for cls in (qv.Expr, qv.ExprPool, qv.Domain):
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})


# (class, constructor signature, first docstring line); None: no docstring.
CLASS_TABLE = [
    ("Domain", None, "Python-visible symbol domain ("),
    ("ExprPool", "()", None),
    ("Expr", None, None),
    ("DerivedResult", None, None),
    ("Series", None, None),
    ("UniPoly", None, None),
    ("MultiPoly", None, None),
    ("UniPolyFactorization", None, None),
    ("MultiPolyFactorization", None, None),
    ("UniPolyFactorModP", None, None),
    ("RationalFunction", "(numer, denom)", None),
    ("MultiPolyFp", None, None),
    ("RewriteRule", None, None),
    ("ArbBall", "(mid, rad=0.0, prec=128)", None),
    ("PrimitiveRegistry", "()", "Python-visible wrapper around [`PrimitiveRegistry`]."),
]


@pytest.mark.parametrize("name, signature, doc", CLASS_TABLE)
def test_class_signatures_and_docstrings(name, signature, doc):
    cls = getattr(qv, name)
    assert cls.__name__ == name and cls.__module__ == "quorvane"
    assert cls.__text_signature__ == signature
    if doc is None:
        assert not cls.__doc__
    else:
        assert cls.__doc__.splitlines()[0].startswith(doc)
    if signature is None:
        with pytest.raises(TypeError, match="^No constructor defined$"):
            cls()


# The functions and classes the registration order leaves without a docstring:
# the elementary-function constructors from sin to max, the classes its
# table lists without one and the 34 exception types (made without one).
# Everything else public says what it does.
UNDOCUMENTED = set(ELEMENTARY[:23]) | {
    "ExprPool", "Expr", "DerivedResult", "Series", "UniPoly", "MultiPoly", "UniPolyFactorization",
    "MultiPolyFactorization", "UniPolyFactorModP", "RationalFunction", "RewriteRule", "Port", "SensitivitySystem",
    "Event", "CompiledFn", "ArbBall", "DaeIndexReduction", "MultiPolyFp",
} | {name for name in qv.__all__
     if isinstance(getattr(qv, name), type) and issubclass(getattr(qv, name), BaseException)}


def public_surface():
    """(name, object) of every public function, class, method, static method and property."""
    for name in qv.__all__:
        obj = getattr(qv, name)
        if isinstance(obj, type) and issubclass(obj, BaseException):
            yield name, obj
        elif isinstance(obj, type):
            yield name, obj
            for member, value in vars(obj).items():
                attribute = getattr(obj, member)
                if not member.startswith("_") and (callable(attribute) or isinstance(value, types.GetSetDescriptorType)):
                    yield f"{name}.{member}", attribute
        elif callable(obj):
            yield name, obj


def test_every_public_function_class_and_method_has_a_docstring():
    missing = [name for name, obj in public_surface() if not obj.__doc__ and name not in UNDOCUMENTED]
    assert missing == []
    # The registration order keeps these without one.
    assert [name for name in UNDOCUMENTED if getattr(qv, name).__doc__] == []
