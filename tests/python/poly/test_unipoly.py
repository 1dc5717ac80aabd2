"""UniPoly, its factorisation records and factor_univariate_mod_p."""
import random

import pytest

import quorvane as qv


def from_ints(pool, x, coeffs):
    """The UniPoly with these exact int coefficients (any size), via an expression."""
    expr = pool.integer(0)
    for k, c in enumerate(coeffs):
        expr = expr + pool.integer(c) * x ** k
    return qv.UniPoly.from_symbolic(expr, x)


def random_coeffs(rng, degree, bits):
    c = [rng.randint(-(2**bits), 2**bits) for _ in range(degree + 1)]
    c[-1] = c[-1] or 1
    return c


def expand(factorization, x, pool):
    """unit * prod(f ** m) as a UniPoly."""
    product = from_ints(pool, x, [int(factorization.unit)])
    for f, m in factorization.factor_list():
        product = product * f**m
    return product


# --- construction and queries -------------------------------------------------------------


def test_from_coefficients_queries(pool, x):
    zero = qv.UniPoly.from_coefficients([], x)
    assert (zero.degree(), zero.coefficients(), zero.is_zero(), str(zero), repr(zero)) == (
        -1, [], True, "0", "UniPoly(0)")
    p = qv.UniPoly.from_coefficients([pool.integer(-1), pool.integer(0), pool.integer(1)], x)
    assert (p.degree(), p.coefficients(), p.is_zero()) == (2, [-1, 0, 1], False)
    assert qv.UniPoly.from_coefficients([pool.integer(1), pool.integer(0)], x).degree() == 0
    assert qv.UniPoly.from_coefficients([pool.integer(-(2**63))], x).coefficients() == [-(2**63)]


@pytest.mark.parametrize(
    "make, exc, text",
    [
        (lambda p, x: [p.integer(1), p.integer(2**63)], OverflowError,
         "UniPoly.from_coefficients: coefficient at index 1 overflows i64"),
        (lambda p, x: [p.rational(1, 2)], TypeError,
         "UniPoly.from_coefficients: coefficient at index 0 is not an integer expression"),
        (lambda p, x: [p.integer(3), x - x], TypeError,
         "UniPoly.from_coefficients: coefficient at index 1 is not an integer expression"),
    ],
)
def test_from_coefficients_refusals(pool, x, make, exc, text):
    with pytest.raises(exc) as info:
        qv.UniPoly.from_coefficients(make(pool, x), x)
    assert str(info.value) == text


def test_argument_errors_name_the_parameter(pool, x):
    p = qv.UniPoly.from_symbolic(x + 1, x)
    with pytest.raises(TypeError, match="argument 'other'"):
        p.gcd(3)
    with pytest.raises(TypeError, match="argument 'coefficients'"):
        qv.UniPoly.from_coefficients("12", x)
    # Both wrong: the first parameter is reported.
    with pytest.raises(TypeError, match="argument 'coefficients'"):
        qv.UniPoly.from_coefficients("12", 3)
    with pytest.raises(TypeError, match="argument 'coeffs'"):
        qv.factor_univariate_mod_p("12", 7)
    with pytest.raises(TypeError, match="argument 'coeffs'"):
        qv.factor_univariate_mod_p([1, 2.0], 7)
    with pytest.raises(OverflowError):
        qv.factor_univariate_mod_p([2**63], 7)
    with pytest.raises(OverflowError):
        qv.factor_univariate_mod_p([1, 1], -7)
    with pytest.raises(TypeError, match="No constructor defined"):
        qv.UniPoly()
    with pytest.raises(TypeError, match="No constructor defined"):
        qv.UniPolyFactorization()
    with pytest.raises(TypeError, match="No constructor defined"):
        qv.UniPolyFactorModP()


class _Index:
    """An integer-like object (as NumPy's scalars are): it has __index__ but is not an int."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


def test_mod_p_coefficients_take_the_integer_protocol():
    # Each coefficient converts like any int parameter: __index__ objects are
    # accepted, and a refusal carries the interpreter's integer wording.
    assert qv.factor_univariate_mod_p([_Index(-1), _Index(1)], _Index(5)).factor_list() == [([4, 1], 1)]
    with pytest.raises(TypeError) as info:
        qv.factor_univariate_mod_p([1, "a"], 7)
    assert str(info.value) == "argument 'coeffs': 'str' object cannot be interpreted as an integer"
    with pytest.raises(OverflowError):
        qv.factor_univariate_mod_p([_Index(2**63)], 7)


def test_expressions_of_another_pool_are_refused(pool, x):
    other = qv.ExprPool()
    with pytest.raises(qv.PoolError):
        qv.UniPoly.from_symbolic(x + 1, other.symbol("x"))
    with pytest.raises(qv.PoolError):
        qv.UniPoly.from_coefficients([other.integer(1)], x)


def test_coefficients_are_exact_beyond_64_bits(pool, x):
    big = 3**200
    p = from_ints(pool, x, [-big, 1, big * 7])
    assert p.coefficients() == [-big, 1, 7 * big]
    # Products and powers grow past 64 bits as well.
    q = qv.UniPoly.from_symbolic((2**40 * x + 1) ** 3, x)
    assert q.coefficients() == [1, 3 * 2**40, 3 * 2**80, 2**120]


def test_text_uses_x_for_any_variable(pool):
    y = pool.symbol("y")
    assert str(qv.UniPoly.from_symbolic(y**2 - 1, y)) == "x^2-1"


def test_docstrings_carry_signatures():
    assert qv.UniPoly.gcd.__text_signature__ == "($self, other)"
    assert qv.UniPoly.from_symbolic.__text_signature__ == "(expr, var)"
    assert qv.factor_univariate_mod_p.__text_signature__ == "(coeffs, modulus)"


# --- operators ----------------------------------------------------------------------------------


def test_arithmetic_matches_expression_arithmetic(pool, x):
    a_expr, b_expr = 3 * x**3 - x + 5, x**2 + 2 * x - 7
    a, b = qv.UniPoly.from_symbolic(a_expr, x), qv.UniPoly.from_symbolic(b_expr, x)
    for got, expr in [(a + b, a_expr + b_expr), (a - b, a_expr - b_expr), (a * b, a_expr * b_expr),
                      (a**3, a_expr**3)]:
        assert got.coefficients() == qv.UniPoly.from_symbolic(expr, x).coefficients()
    assert (a**0).coefficients() == [1]
    assert (qv.UniPoly.from_coefficients([], x) ** 0).coefficients() == [1]


def test_pseudo_division_identity(pool, x):
    rng = random.Random(11)
    for trial in range(20):
        a = from_ints(pool, x, random_coeffs(rng, rng.randint(0, 8), 20))
        b = from_ints(pool, x, random_coeffs(rng, rng.randint(0, 4), 20))
        q, r = a // b, a % b
        assert r.degree() < b.degree()
        lc = b.coefficients()[-1]
        lhs_options = [(from_ints(pool, x, [lc**d]) * a).coefficients() for d in range(a.degree() + 2)]
        assert (b * q + r).coefficients() in lhs_options, trial


def test_pseudo_division_by_non_monic(pool, x):
    a = qv.UniPoly.from_symbolic(x**2 + 1, x)
    b = qv.UniPoly.from_symbolic(2 * x, x)
    # FLINT picks the smallest power: 2 (x^2 + 1) = 2x * x + 2.
    assert ((a // b).coefficients(), (a % b).coefficients()) == ([0, 1], [2])


def test_division_by_zero_polynomial_raises(pool, x):
    a = qv.UniPoly.from_symbolic(x + 1, x)
    zero = qv.UniPoly.from_symbolic(x - x, x)
    with pytest.raises(ZeroDivisionError):
        a % zero
    with pytest.raises(ZeroDivisionError):
        a // zero
    with pytest.raises(ZeroDivisionError):
        zero // zero
    # The operands are untouched and the process alive.
    assert a.coefficients() == [1, 1]


def test_variable_mismatch(pool, x):
    y = pool.symbol("y")
    p, q = qv.UniPoly.from_symbolic(x + 1, x), qv.UniPoly.from_symbolic(y + 1, y)
    for op, text in [(lambda: p.gcd(q), "gcd: variable mismatch"), (lambda: p % q, "%: variable mismatch"),
                     (lambda: p // q, "//: variable mismatch")]:
        with pytest.raises(ValueError, match=f"^{text}$"):
            op()
    # +, - and * refuse the mismatch as a bad argument, not as a broken contract.
    for op in [lambda: p + q, lambda: p - q, lambda: q * p]:
        with pytest.raises(ValueError, match="^UniPoly arithmetic requires both operands to share the same variable "
                                             r"\(ExprId\(\d+\) and ExprId\(\d+\)\)$"):
            op()
    assert p.coefficients() == [1, 1] and q.coefficients() == [1, 1]


def test_foreign_operands_and_exponents_are_type_errors(pool, x):
    p = qv.UniPoly.from_symbolic(x + 1, x)
    for op in [lambda: 2 * p, lambda: p + 1, lambda: p ** -1, lambda: p ** 2.0, lambda: p ** (2**32), lambda: -p]:
        with pytest.raises(TypeError):
            op()
    # An integer-like exponent is an int exponent.
    assert (p ** _Index(3)).coefficients() == [1, 3, 3, 1]
    with pytest.raises(TypeError):
        p ** _Index(-1)


def test_pow_with_modulus_is_refused(pool, x):
    p = qv.UniPoly.from_symbolic(x + 1, x)
    with pytest.raises(TypeError, match="modulus"):
        pow(p, 3, 5)
    assert pow(p, 3, None).coefficients() == [1, 3, 3, 1]


@pytest.mark.parametrize("exponent", [4294967295, 10**6])
def test_pow_beyond_the_degree_cap_is_a_conversion_error(pool, x, exponent):
    p = qv.UniPoly.from_symbolic(x + 1, x)
    with pytest.raises(qv.ConversionError) as info:
        p**exponent
    assert info.value.code == "E-POLY-004"


def test_huge_exponent_in_an_expression_is_refused(pool, x):
    with pytest.raises(qv.ConversionError) as info:
        qv.UniPoly.from_symbolic(x**4294967295, x)
    assert info.value.code == "E-POLY-004"
    one = qv.UniPoly.from_symbolic(pool.integer(1) ** pool.integer(4294967295), x)
    assert one.coefficients() == [1]


# --- gcd and factorisation -----------------------------------------------------------------------


def test_gcd_divides_both_and_cofactors_are_coprime(pool, x):
    rng = random.Random(22)
    for trial in range(20):
        common = from_ints(pool, x, random_coeffs(rng, trial % 4, 10))
        a = common * from_ints(pool, x, random_coeffs(rng, 1 + trial % 5, 10))
        b = common * from_ints(pool, x, random_coeffs(rng, 1 + trial % 3, 10))
        g = a.gcd(b)
        assert g.coefficients()[-1] > 0
        assert (a % g).is_zero() and (b % g).is_zero()
        # Pseudo-quotients differ from the true cofactors only by a constant.
        ca, cb = a // g, b // g
        assert ca.gcd(cb).degree() == 0
    zero = qv.UniPoly.from_coefficients([], x)
    assert zero.gcd(zero).is_zero()


def test_factor_z_examples(pool, x):
    f = qv.UniPoly.from_symbolic(2 * x**2 - 2, x).factor_z()
    assert f.unit == "2"
    assert sorted(p.coefficients() for p, m in f.factor_list()) == [[-1, 1], [1, 1]]
    assert all(m == 1 for _, m in f.factor_list())
    g = qv.UniPoly.from_symbolic(-x, x).factor_z()
    assert g.unit == "-1"
    assert [(p.coefficients(), m) for p, m in g.factor_list()] == [([0, 1], 1)]
    c = qv.UniPoly.from_symbolic(pool.integer(-6), x).factor_z()
    assert (c.unit, c.factor_list()) == ("-6", [])
    # Every call builds new factor objects.
    assert f.factor_list()[0][0] is not f.factor_list()[0][0]


def test_factor_z_multiplies_back_on_random_inputs(pool, x):
    rng = random.Random(33)
    for trial in range(15):
        a = from_ints(pool, x, random_coeffs(rng, 1 + trial % 3, 70))
        b = from_ints(pool, x, random_coeffs(rng, 2, 70))
        p = a ** (1 + trial % 3) * b * from_ints(pool, x, [rng.choice([-1, 1]) * rng.randint(1, 2**80)])
        f = p.factor_z()
        assert expand(f, x, pool).coefficients() == p.coefficients(), trial
        for factor, m in f.factor_list():
            assert m >= 1 and factor.coefficients()[-1] > 0
            assert len(factor.factor_z().factor_list()) == 1


@pytest.mark.parametrize("factor, text", [
    # Lifting keeps about degree * (degree + coefficient bits) bits: FLINT's
    # allocation for x^(10^7) - 1 (1.7 GB) stopped the process.
    (lambda pool, x, y: qv.UniPoly.from_symbolic(x**(10**7) - 1, x).factor_z(), "factor over Z: degree 10000000 "),
    (lambda pool, x, y: qv.UniPoly.from_symbolic(x**40000 - 2, x).factor_z(), "factor over Z: degree 40000 "),
    (lambda pool, x, y: qv.MultiPoly.from_symbolic(x**(10**7) - 1, [x, y]).factor_z(),
     "MultiPoly::factor_z: degree 10000000 "),
])
def test_factoring_past_the_size_cap_is_refused_before_flint(pool, x, y, factor, text):
    with pytest.raises(ValueError) as err:
        factor(pool, x, y)
    assert str(err.value).startswith(text) and "above the cap of 1073741824 bits" in str(err.value)
    # The pool and FLINT stay usable; the cap follows the least degree, so
    # a polynomial of degree 2 in y factors whatever its degree in x.
    assert len(qv.UniPoly.from_symbolic(x**2 - 1, x).factor_z().factor_list()) == 2
    wide = qv.MultiPoly.from_symbolic((x**(10**5) * y + 1) * (y - 2), [x, y])
    assert len(wide.factor_z().factor_list()) == 2
    # A power of x splits off before lifting: only the span above it counts.
    shifted = qv.UniPoly.from_symbolic(x**(10**6) * (x**2 - 1), x).factor_z()
    assert sorted((str(g), m) for g, m in shifted.factor_list()) == [("x", 10**6), ("x+1", 1), ("x-1", 1)]


def mul_mod(a, b, p):
    out = [0] * (len(a) + len(b) - 1)
    for i, u in enumerate(a):
        for j, v in enumerate(b):
            out[i + j] = (out[i + j] + u * v) % p
    return out


def reduce_mod(coeffs, p):
    r = [c % p for c in coeffs]
    while r and r[-1] == 0:
        r.pop()
    return r


def test_factor_mod_p_multiplies_back(pool):
    rng = random.Random(44)
    for p in [2, 3, 13, 65537, 4294967291, 2**61 - 1, 2**64 - 59]:
        for trial in range(6):
            a = random_coeffs(rng, rng.randint(1, 3), 20)
            b = random_coeffs(rng, rng.randint(1, 3), 20)
            coeffs = mul_mod(mul_mod(a, a, 2**200), b, 2**200)  # (a^2 b) over Z
            coeffs = [c if c < 2**199 else c - 2**200 for c in coeffs]
            if any(abs(c) >= 2**63 for c in coeffs):
                continue
            reduced = reduce_mod(coeffs, p)
            if not reduced:
                continue
            f = qv.factor_univariate_mod_p(coeffs, p)
            assert f.modulus == p
            product = [reduced[-1]]
            for factor, m in f.factor_list():
                assert factor[-1] == 1 and all(0 <= c < p for c in factor) and m >= 1
                for _ in range(m):
                    product = mul_mod(product, factor, p)
            assert product == reduced, (p, trial)


def test_factor_mod_p_examples():
    assert qv.factor_univariate_mod_p([1, 0, 1], 2).factor_list() == [([1, 1], 2)]
    assert qv.factor_univariate_mod_p([-1, 1], 5).factor_list() == [([4, 1], 1)]
    assert qv.factor_univariate_mod_p([2, 2], 5).factor_list() == [([1, 1], 1)]
    assert qv.factor_univariate_mod_p([3], 7).factor_list() == []


@pytest.mark.parametrize("modulus", [0, 1, 4, 15, 561, 2**32, 3825123056546413051, 2**64 - 1])
def test_factor_mod_p_refuses_non_prime_moduli(modulus):
    with pytest.raises(qv.FactorError) as info:
        qv.factor_univariate_mod_p([1, 0, 1], modulus)
    assert info.value.code == "E-POLY-009"


@pytest.mark.parametrize("coeffs", [[], [0, 0], [5, 10]])
def test_factor_mod_p_refuses_the_zero_polynomial(coeffs):
    with pytest.raises(qv.FactorError) as info:
        qv.factor_univariate_mod_p(coeffs, 5)
    assert info.value.code == "E-POLY-008"


def test_registration_order():
    names = qv.__all__
    assert names.index("Expr") < names.index("UniPoly") < names.index("UniPolyFactorization") < names.index(
        "UniPolyFactorModP")
    assert names.index("factor_univariate_mod_p") < names.index("QuorvaneError")


def test_sum_built_in_a_loop_converts(pool, x):
    # 10^5 nested Add levels: the conversion must not recurse on depth.
    expr = pool.integer(0)
    for k in range(1, 100001):
        expr = expr + (k % 3) * x ** (k % 10)
    p = qv.UniPoly.from_symbolic(expr, x)
    expected = [0] * 10
    for k in range(1, 100001):
        expected[k % 10] += k % 3
    assert p.coefficients() == expected


def _squaring_chain(x, levels):
    """e_{k+1} = e_k * e_k + x: a DAG of 3 nodes a level, degree 2^levels."""
    e = x + 1
    for _ in range(levels):
        e = e * e + x
    return e


def test_product_squared_level_by_level_converts_exactly(pool, x):
    # The dense products of a shared squaring chain go to FLINT (the schoolbook
    # product took half a minute at degree 8192). The polynomial must agree
    # with the expression at several points.
    levels = 11
    p = qv.UniPoly.from_symbolic(_squaring_chain(x, levels), x)
    assert p.degree() == 2**levels
    coeffs = p.coefficients()
    for point in (-3, -1, 0, 2, 5):
        v = point + 1
        for _ in range(levels):
            v = v * v + point
        horner = 0
        for c in reversed(coeffs):
            horner = horner * point + c
        assert horner == v


def test_product_squared_beyond_the_size_cap_is_a_conversion_error(pool, x):
    # Each level doubles the degree and the coefficient size: 20 levels would
    # need terabytes, and used to exhaust memory instead of being refused.
    with pytest.raises(qv.ConversionError, match="product would need about"):
        qv.UniPoly.from_symbolic(_squaring_chain(x, 20), x)


def test_horner_chains_convert_like_their_coefficients(pool, x):
    """Chains e <- e*m + c for monomials m (x, -2x^3, 5) and constants c,
    with repeated subterms: the pending power of x each level carries must
    land every coefficient at its exponent."""
    rng = random.Random(28)
    for _ in range(20):
        e, ref = pool.integer(1), [1]
        for _ in range(rng.randint(1, 40)):
            k, a, c = rng.choice([0, 1, 1, 3]), rng.choice([1, -2, 5]), rng.randint(-3, 3)
            e = e * (a * x**k if k else pool.integer(a)) + c
            ref = [0] * k + [a * v for v in ref]
            ref[0] += c
        while ref and ref[-1] == 0:
            ref.pop()
        assert qv.UniPoly.from_symbolic(e, x).coefficients() == ref
        flat = sum((v * x**i for i, v in enumerate(ref)), pool.integer(0))
        assert str(qv.MultiPoly.from_symbolic(e, [x])) == str(qv.MultiPoly.from_symbolic(flat, [x]))
