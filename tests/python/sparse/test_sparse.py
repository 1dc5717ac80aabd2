"""sparse_interp_univariate, sparse_interp and gcd_sparse from Python: oracle
protocol, refusals before any oracle call, exact reconstruction of random
sparse polynomials, and sparse gcds against the dense gcd."""
import random

import pytest

import quorvane as qv


def test_univariate_documented_case():
    calls = []

    def f(x):
        calls.append(x)
        return (pow(x, 100, 997) + 3 * pow(x, 17, 997) + 5) % 997

    assert qv.sparse_interp_univariate(f, 3, 997) == [(5, 0), (1, 100), (3, 17)]
    assert calls == [pow(7, k, 997) for k in range(6)]
    assert qv.sparse_interp_univariate(eval=f, term_bound=5, prime=997) == [(5, 0), (1, 100), (3, 17)]


def test_oracle_values_are_reduced_modulo_p():
    # The same polynomial plus multiples of p, and as a Python int beyond p.
    assert qv.sparse_interp_univariate(lambda x: (x ** 3 + 2) % 101 + 101 * 7, 2, 101) == [(2, 0), (1, 3)]


@pytest.mark.parametrize("t, p, code", [(1, 9, "E-INTERP-001"), (1, 2, "E-INTERP-002"), (2 ** 63, 1000003, "E-INTERP-002")])
def test_refusals_before_any_call(t, p, code):
    def never(x):
        raise AssertionError("called")

    with pytest.raises(qv.SparseInterpError) as e:
        qv.sparse_interp_univariate(never, t, p)
    assert e.value.code == code


def test_limits_are_value_errors_before_any_call():
    def never(*args):
        raise AssertionError("called")

    with pytest.raises(ValueError, match="term_bound"):
        qv.sparse_interp_univariate(never, 100000, 1000003)
    with pytest.raises(ValueError, match="2\\^40"):
        qv.sparse_interp_univariate(never, 3, 18446744073709551557)


class OracleError(Exception):
    pass


def raising(exception):
    def oracle(v):
        raise exception
    return oracle


class BadIndex:
    """A result whose own __index__ raises: that exception is the oracle's."""

    def __index__(self):
        raise OracleError("from __index__")


# Whatever the oracle raises reaches the caller unchanged, KeyboardInterrupt included.
@pytest.mark.parametrize("oracle, exception", [
    (raising(ZeroDivisionError("boom")), ZeroDivisionError),
    (raising(KeyboardInterrupt()), KeyboardInterrupt),
    (raising(OracleError("mine")), OracleError),
    (lambda v: BadIndex(), OracleError),
    (lambda: 0, TypeError),  # called with one argument it cannot take
    (5, TypeError),  # not callable
])
def test_oracle_exceptions_propagate_unchanged(x, oracle, exception):
    for call in (lambda: qv.sparse_interp_univariate(oracle, 2, 101), lambda: qv.sparse_interp(oracle, [x], 2, 2, 101)):
        with pytest.raises(exception) as info:
            call()
        assert type(info.value) is exception


# A value that is not an int in [0, 2**64) is a TypeError naming the oracle.
@pytest.mark.parametrize("value, got", [
    (None, "'NoneType'"), ("a", "'str'"), (1.5, "'float'"), (-1, "a negative int"), (-2 ** 70, "a negative int"),
    (2 ** 64, "an int of 2\\*\\*64 or more"), (10 ** 400, "an int of 2\\*\\*64 or more"),
], ids=["None", "str", "float", "-1", "-2**70", "2**64", "10**400"])
def test_oracle_values_of_the_wrong_type_are_type_errors(x, value, got):
    for name, call in [("sparse_interp_univariate", lambda: qv.sparse_interp_univariate(lambda v: value, 2, 101)),
                       ("sparse_interp", lambda: qv.sparse_interp(lambda v: value, [x], 2, 2, 101))]:
        with pytest.raises(TypeError, match=rf"^{name}\(\): the oracle 'eval' must return an int in "
                                            rf"\[0, 2\*\*64\), got {got}$"):
            call()


def test_oracle_values_through_the_index_protocol(x):
    class Residue:
        def __init__(self, v):
            self.v = v

        def __index__(self):
            return self.v

    assert qv.sparse_interp_univariate(lambda v: Residue((v ** 3 + 2) % 101), 2, 101) == [(2, 0), (1, 3)]


def test_multivariate_documented_case(pool, x, y):
    r = qv.sparse_interp(lambda pt: (pt[0] * pt[1] + 3) % 1009, [x, y], 4, 3, 1009)
    assert r.modulus == 1009
    assert r.terms == {(): 3, (1, 1): 1}
    assert qv.sparse_interp(lambda pt: (pt[0] * pt[1] + 3) % 1009, [x, y], 4, 3, 1009, seed=0xdeadbeefcafebabe).terms == r.terms


def test_prime_not_above_the_degree_bound_is_refused(pool, x, y):
    with pytest.raises(qv.SparseInterpError) as e:
        qv.sparse_interp(lambda pt: 0, [x, y], 3, 100, 101)
    assert e.value.code == "E-INTERP-005"


def test_random_sparse_polynomials_are_reconstructed():
    rng = random.Random(5)
    pool = qv.ExprPool()
    syms = [pool.symbol(n) for n in "abcd"]
    for p, degree, terms in [(1009, 3, 6), (1000003, 40, 8), (2 ** 61 - 1, 200, 10)]:
        for n in (1, 2, 4):
            want = {}
            while len(want) < min(terms, (degree + 1) ** n):
                want[tuple(rng.randint(0, degree) for _ in range(n))] = rng.randint(1, p - 1)

            def box(pt):
                total = 0
                for key, c in want.items():
                    t = c
                    for v, e in zip(pt, key):
                        t = t * pow(v, e, p) % p
                    total += t
                return total % p

            got = qv.sparse_interp(box, syms[:n], terms, degree, p, seed=rng.randint(0, 2 ** 64 - 1))
            # Keys in the normal form: trailing zero exponents removed.
            trimmed = {}
            for k, v in want.items():
                k = list(k)
                while k and k[-1] == 0:
                    k.pop()
                trimmed[tuple(k)] = v
            assert got.terms == trimmed


# --- gcd_sparse ---------------------------------------------------------------------------


def mp(expr, vars):
    return qv.MultiPoly.from_symbolic(expr, vars)


def test_gcd_documented_cases(pool, x, y):
    f = mp((x - 1) * (x + y), [x, y])
    g = mp((x + 1) * (x + y), [x, y])
    want = mp(x + y, [x, y])
    assert str(qv.gcd_sparse(f, g, 4, 3)) == str(want)
    assert str(qv.gcd_sparse(f, g, term_bound=4, degree_bound=3, seed=0)) == str(want)
    with pytest.raises(qv.SparseGcdError) as e:
        qv.gcd_sparse(f, mp((x + 1) * (x + y), [y, x]), 4, 3)
    assert e.value.code == "E-INTERP-010"
    with pytest.raises(OverflowError):
        qv.gcd_sparse(f, g, -1, 3)
    with pytest.raises(TypeError, match="term_bound"):
        qv.gcd_sparse(f, g, 4.0, 3)


def test_gcd_with_a_non_monic_leading_coefficient(pool, x):
    f = mp((2 * x + 1) * (x + 1), [x])
    g = mp((2 * x + 1) * (x - 1), [x])
    assert str(qv.gcd_sparse(f, g, 4, 3)) == str(mp(2 * x + 1, [x]))


@pytest.mark.parametrize("seed", [0, 1, 7])
def test_gcd_whose_leading_coefficient_vanishes_at_a_small_integer(pool, x, y, seed):
    # lc_x of the gcd is y - 1: the evaluation points of the coefficient
    # interpolation must not all meet y = 1, whatever the prime.
    one = pool.integer(1)
    h = x * (y - one) + one
    f = mp(h * (x + one), [x, y])
    g = mp(h * (x - one), [x, y])
    assert str(qv.gcd_sparse(f, g, 4, 4, seed=seed)) == str(mp(h, [x, y]))
    h2 = x * y * (y - pool.integer(2)) + y + pool.integer(3)
    f2 = mp(h2 * (x * y + one), [x, y])
    g2 = mp(h2 * (x - y), [x, y])
    assert str(qv.gcd_sparse(f2, g2, 8, 6, seed=seed)) == str(mp(h2, [x, y]))


def test_gcd_agrees_with_the_dense_gcd(pool):
    rng = random.Random(9)
    syms = [pool.symbol(n) for n in "uvwxyz"]
    for trial in range(8):
        n = rng.randint(2, 6)
        vs = syms[:n]

        def rand(terms):
            e = pool.integer(0)
            for _ in range(terms):
                t = pool.integer(rng.randint(-9, 9))
                for s in vs:
                    t = t * s ** rng.randint(0, 2)
                e = e + t
            return e

        g, a, b = rand(5), rand(4), rand(4)
        f1, f2 = mp(g * a, vs), mp(g * b, vs)
        if f1.is_zero() or f2.is_zero():
            continue
        dense = f1.gcd(f2).primitive_part()
        got = qv.gcd_sparse(f1, f2, 16, 8, seed=trial)
        assert str(got) == str(dense), (str(got), str(dense))


def test_interpolated_terms_have_the_normal_form_of_a_reduced_polynomial(pool, x, y):
    # 5 + 3x: the x^0 y^0 and x^1 y^0 keys carry no trailing zeros.
    r = qv.sparse_interp(lambda pt: (5 + 3 * pt[0]) % 101, [x, y], 3, 3, 101)
    reduced = qv.modular_reduce(qv.MultiPoly.from_symbolic(5 + 3 * x, [x, y]), 101)
    assert r.terms == reduced.terms == {(): 5, (1,): 3}
    assert str(r) == str(reduced)
