"""The area-error protocol as the polynomial bindings raise it."""
import pytest

import quorvane as qv


@pytest.fixture
def pool():
    return qv.ExprPool()


def raised(fn):
    with pytest.raises(qv.QuorvaneError) as info:
        fn()
    return info.value


def test_conversion_error_carries_code_remediation_and_span(pool):
    x, y = pool.symbol("x"), pool.symbol("y")
    err = raised(lambda: qv.UniPoly.from_symbolic(x + y, x))
    assert type(err) is qv.ConversionError
    assert isinstance(err, qv.QuorvaneError)
    assert err.code == "E-POLY-001"
    assert err.remediation == ("a UniPoly has one variable: MultiPoly.from_symbolic(expr, vars) takes several, or "
                               "substitute values for the other symbols first")
    assert err.span is None
    display = "unexpected free symbol 'y' in polynomial expression"
    assert str(err) == f"{display}\nRemediation: {err.remediation}"
    assert err.args == (str(err),)


@pytest.mark.parametrize(
    "build, code, display",
    [
        (lambda p, x: x ** -1, "E-POLY-003", "negative exponent yields a rational function, not a polynomial"),
        (lambda p, x: x ** 4294967296, "E-POLY-004", "exponent exceeds the largest unsigned 32-bit value (4294967295)"),
        (lambda p, x: x ** p.symbol("n"), "E-POLY-005", "exponent is not a constant integer"),
        (lambda p, x: p.func("sin", [x]), "E-POLY-006", "function 'sin' cannot appear in a polynomial"),
        (lambda p, x: x * p.rational(1, 2), "E-POLY-002", "non-integer coefficient (rational or float) in polynomial"),
        # x / 2 is x·2^-1: its cause is the coefficient 1/2, not a rational
        # function (it used to be reported as a negative exponent)
        (lambda p, x: x / 2, "E-POLY-002", "non-integer coefficient (rational or float) in polynomial"),
        (lambda p, x: 3 * x**2 + x / p.rational(3, 4), "E-POLY-002",
         "non-integer coefficient (rational or float) in polynomial"),
        (lambda p, x: x * p.float(2.0) ** -2, "E-POLY-002", "non-integer coefficient (rational or float) in polynomial"),
        (lambda p, x: x / 0, "E-POLY-007", "division by zero in polynomial"),
        (lambda p, x: x / (x + 1), "E-POLY-003", "negative exponent yields a rational function, not a polynomial"),
    ],
)
def test_conversion_error_variants(pool, build, code, display):
    x = pool.symbol("x")
    err = raised(lambda: qv.UniPoly.from_symbolic(build(pool, x), x))
    assert type(err) is qv.ConversionError
    assert err.code == code
    assert str(err).split("\nRemediation: ") == [display] + ([err.remediation] if err.remediation else [])


def test_negative_powers_of_one_and_minus_one_are_integers(pool):
    x = pool.symbol("x")
    one = pool.integer(1)
    for e, same in [(x / -1, -x), (x * pool.integer(-1) ** -3 + one ** -2, 1 - x), (x**2 / 1, x**2)]:
        assert str(qv.UniPoly.from_symbolic(e, x)) == str(qv.UniPoly.from_symbolic(same, x))
    assert qv.emit_c(x / -1, x) == "double eval_poly(double x) {\n    return 0.0 + x * (-1.0);\n}\n"
    with pytest.raises(ValueError, match="^non-integer coefficient \\(rational or float\\) in polynomial$"):
        qv.emit_c(x / 2, x)


def test_size_cap_refusals_name_the_cap_not_the_32_bit_exponent(pool):
    # The exponents are far below 2^32: the remediation of the exponent variant
    # ("exceeds the largest unsigned 32-bit value") would be false here.
    x = pool.symbol("x")
    u = qv.UniPoly.from_symbolic(x + 1, x)
    for call, display in [
        (lambda: u ** 10**9, "power of degree 1000000000 exceeds the dense degree cap (16777216)"),
        (lambda: qv.UniPoly.from_symbolic((x + 1) ** 10**9, x),
         "power of degree 1000000000 exceeds the dense degree cap (16777216)"),
        (lambda: u ** 16_000_000, "power would need about "),
    ]:
        err = raised(call)
        assert (type(err), err.code) == (qv.ConversionError, "E-POLY-004")
        assert str(err).startswith(display)
        assert "32-bit" not in str(err) and "size cap" in err.remediation
        assert str(err).endswith("\nRemediation: " + err.remediation)


def test_factor_error_zero_polynomial(pool):
    x = pool.symbol("x")
    zero = qv.UniPoly.from_coefficients([], x)
    err = raised(zero.factor_z)
    assert type(err) is qv.FactorError
    assert (err.code, err.span) == ("E-POLY-008", None)
    assert str(err) == (
        "cannot factor the zero polynomial\n"
        "Remediation: factorization is only defined for non-zero polynomials"
    )


def test_factor_error_invalid_modulus_message():
    err = raised(lambda: qv.factor_univariate_mod_p([1, 1], 1))
    assert type(err) is qv.FactorError
    assert err.code == "E-POLY-009"
    assert err.remediation == "use a modulus \u2265 2 that fits in a machine word (FLINT `nmod`)"
    assert str(err) == "modulus must be at least 2\nRemediation: " + err.remediation


@pytest.mark.parametrize("modulus", [2**64 + 13, 2**64, 2**200 + 235])
def test_factor_modulus_beyond_a_word_is_a_factor_error_naming_the_limit(modulus):
    err = raised(lambda: qv.factor_univariate_mod_p([1, 1], modulus))
    assert type(err) is qv.FactorError and err.code == "E-POLY-009"
    assert str(err).startswith(f"modulus {modulus} is not below 2^64")
