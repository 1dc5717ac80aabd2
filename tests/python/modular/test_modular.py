"""The modular_* functions: rational reconstruction and the choice of lucky
primes, with decimal strings for integers of any size."""
import math
import random

import pytest

import quorvane as qv


@pytest.mark.parametrize("n, m, expected", [
    ("68", "101", ("2", "3")), ("33", "101", ("-2", "3")), ("50", "101", ("-1", "2")), ("0", "101", ("0", "1")),
    ("5", "1", None), ("5", "0", None), ("5", "-7", None), (" 6_8 ", "1_01", ("2", "3")),
    # 3 mod 8 used to come back as -2/2, which is -1 = 7 mod 8.
    ("3", "8", None), ("4", "10", None),
])
def test_rational_reconstruction_cases(n, m, expected):
    assert qv.modular_rational_reconstruction(n, m) == expected
    assert qv.modular_rational_reconstruction(n_str=n, m_str=m) == expected


def test_rational_reconstruction_inverts_reduction_within_the_bound():
    rng = random.Random(51)
    for _ in range(300):
        m = math.prod(rng.choice([101, 65537, 2**31 - 1, 2**61 - 1, 1000003]) for _ in range(rng.randint(1, 6)))
        bound = math.isqrt(m // 2)
        while True:
            a, b = rng.randint(-bound, bound), rng.randint(1, bound)
            if math.gcd(a, b) == 1 and math.gcd(b, m) == 1:
                break
        n = a * pow(b, -1, m) % m
        expected = (str(a), str(b)) if a != 0 else ("0", "1")
        assert qv.modular_rational_reconstruction(str(n), str(m)) == expected


def test_rational_reconstruction_never_returns_a_wrong_fraction():
    for m in range(2, 200):
        for n in range(m):
            got = qv.modular_rational_reconstruction(str(n), str(m))
            if got is not None:
                a, b = map(int, got)
                assert b > 0 and math.gcd(b, m) == 1 and (a - b * n) % m == 0, (n, m, got)


@pytest.mark.parametrize("args, expected", [
    (("0", []), 2), (("30", []), 7), (("6", [5]), 7), (("1_0", []), 3), (("-30", (2, 7)), 11),
    ((" 0 ", [2, 3, 5]), 7), ((str(2 * 3 * 5 * 7 * 11 * 13 * 2**64), []), 17),
])
def test_select_lucky_prime_cases(args, expected):
    assert qv.modular_select_lucky_prime(*args) == expected


@pytest.mark.parametrize("call, exc, text", [
    (lambda: qv.modular_select_lucky_prime("ten", []), ValueError, "invalid integer for avoid_divisor"),
    (lambda: qv.modular_select_lucky_prime(10, []), TypeError, "argument 'avoid_divisor_str'"),
    (lambda: qv.modular_select_lucky_prime("0", "23"), TypeError, "argument 'used'"),
    (lambda: qv.modular_select_lucky_prime("0", [-1]), OverflowError, ""),
    (lambda: qv.modular_select_lucky_prime("0", [2**64]), OverflowError, ""),
    (lambda: qv.modular_rational_reconstruction("x", "y"), ValueError, "invalid integer for n"),
    (lambda: qv.modular_rational_reconstruction("1", "1.5"), ValueError, "invalid integer for m"),
    (lambda: qv.modular_rational_reconstruction(1, "5"), TypeError, "argument 'n_str'"),
])
def test_argument_errors(call, exc, text):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value).startswith(text)


@pytest.mark.parametrize("avoid, used", [
    ("0", [2] + list(range(3, 1_000_001, 2))),
    ("0", list(range(10**6))),
    # The last prime left divides avoid.
    ("-1999966", [2] + list(range(3, 999_983, 2))),
])
def test_select_lucky_prime_with_no_prime_left_is_a_value_error(avoid, used):
    with pytest.raises(ValueError) as info:
        qv.modular_select_lucky_prime(avoid, used)
    assert str(info.value) == "select_lucky_prime: no suitable prime found below 1_000_000"
    assert type(info.value) is ValueError


# --- reduction, lifting and the coefficient bound ------------------------------------------


def modular_error(call):
    with pytest.raises(qv.ModularError) as info:
        call()
    return info.value.code, str(info.value).split("\nRemediation: ")[0]


@pytest.fixture
def xy(pool):
    return pool.symbol("x"), pool.symbol("y")


def test_modular_reduce(pool, xy):
    x, y = xy
    f = qv.MultiPoly.from_symbolic(3 * x - 5, [x])
    r = qv.modular_reduce(f, 7)
    assert (r.terms, r.modulus, str(r), repr(r)) == ({(): 2, (1,): 3}, 7, "2 + 3*x0 (mod 7)",
                                                     "MultiPolyFp(2 + 3*x0 (mod 7))")
    assert qv.modular_reduce(poly=qv.MultiPoly.from_symbolic(5 * x + 10, [x]), p=5).is_zero()
    g = qv.MultiPoly.from_symbolic(x * y**2 - 1, [x, y])
    assert qv.modular_reduce(g, 2**64 - 59).terms == {(): 2**64 - 60, (1, 2): 1}
    for p in (0, 1, 9, 3215031751):
        assert modular_error(lambda: qv.modular_reduce(f, p)) == (
            "E-MOD-001", f"invalid modulus {p}: must be prime \u2265 2")
    for p in (-1, 2**64):
        with pytest.raises(OverflowError):
            qv.modular_reduce(f, p)
    with pytest.raises(TypeError, match="argument 'poly'"):
        qv.modular_reduce(3 * x, 7)


def test_modular_lift_crt_cases(pool, xy):
    x, y = xy
    c = qv.MultiPoly.from_symbolic(pool.integer(-3) + 0 * x, [x])
    lifted = qv.modular_lift_crt([qv.modular_reduce(c, 7), qv.modular_reduce(c, 11)], [7, 11])
    assert str(lifted) == "-3"
    # The paired prime counts, not the image's own modulus: 4 read modulo 7 and 8 modulo 11.
    four = qv.modular_reduce(qv.MultiPoly.from_symbolic(4 + 0 * x, [x]), 13)
    eight = qv.modular_reduce(qv.MultiPoly.from_symbolic(8 + 0 * x, [x]), 13)
    assert str(qv.modular_lift_crt(polys=[four, eight], primes=[7, 11])) == "-3"
    # The first image's pool names the variables.
    f = qv.MultiPoly.from_symbolic(x * y - 2, [x, y])
    assert str(qv.modular_lift_crt([qv.modular_reduce(f, 5), qv.modular_reduce(f, 7)], [5, 7])) == "-2 + xy"


@pytest.mark.parametrize("images, primes, expected", [
    ([], [], ("E-MOD-003", "CRT lifting requires at least one modular image")),
    ("xy", [5, 7], ("E-MOD-002", "polynomials have incompatible variable lists or moduli")),
    # These used to lift silently to a wrong polynomial (or divide by zero).
    ("xx", [7, 7], ("E-MOD-002", "polynomials have incompatible variable lists or moduli")),
    ("xxx", [6, 35, 9], ("E-MOD-002", "polynomials have incompatible variable lists or moduli")),
    ("xx", [7, 1], ("E-MOD-001", "invalid modulus 1: must be prime \u2265 2")),
    ("xx", [0, 7], ("E-MOD-001", "invalid modulus 0: must be prime \u2265 2")),
])
def test_modular_lift_crt_errors(pool, xy, images, primes, expected):
    x, y = xy
    fx = qv.modular_reduce(qv.MultiPoly.from_symbolic(x + 1, [x]), 5)
    fyx = qv.modular_reduce(qv.MultiPoly.from_symbolic(x + 1, [y, x]), 5)
    polys = [fx if v == "x" else fyx for v in images]
    assert modular_error(lambda: qv.modular_lift_crt(polys, primes)) == expected


def test_modular_lift_crt_argument_errors(pool, xy):
    x, _ = xy
    fx = qv.modular_reduce(qv.MultiPoly.from_symbolic(x + 1, [x]), 5)
    with pytest.raises(ValueError, match="^polys and primes must have the same length$"):
        qv.modular_lift_crt([fx, fx], [7])
    with pytest.raises(TypeError, match="argument 'polys'"):
        qv.modular_lift_crt([fx, x], [5, 7])
    with pytest.raises(TypeError, match="argument 'primes'"):
        qv.modular_lift_crt([fx], "7")
    with pytest.raises(OverflowError):
        qv.modular_lift_crt([fx], [-7])


def random_poly_and_terms(rng, pool, xs, terms, bits):
    """A random MultiPoly and its terms as a dict exponent tuple -> int."""
    expr, reference = pool.integer(0), {}
    for _ in range(terms):
        c = rng.randint(-(2**bits), 2**bits)
        exps = tuple(rng.randint(0, 4) for _ in xs)
        term = pool.integer(c)
        for v, e in zip(xs, exps):
            term = term * v**e
        expr = expr + term
        reference[exps] = reference.get(exps, 0) + c
    return qv.MultiPoly.from_symbolic(expr, xs), {k: c for k, c in reference.items() if c}


def random_poly(rng, pool, xs, terms, bits):
    return random_poly_and_terms(rng, pool, xs, terms, bits)[0]


def primes_from(start, count):
    out, n = [], start
    while len(out) < count:
        n = int(qv.nt_nextprime(n))
        out.append(n)
    return out


def test_lift_then_reduce_gives_back_every_image_and_recovers_the_polynomial(pool, xy):
    rng = random.Random(52)
    xs = list(xy)
    for _ in range(15):
        f = random_poly(rng, pool, xs, rng.randint(1, 12), rng.randint(1, 300))
        primes = primes_from(rng.randrange(2**40, 2**62), 12)
        images = [qv.modular_reduce(f, p) for p in primes]
        lifted = qv.modular_lift_crt(images, primes)
        for p, image in zip(primes, images):
            assert qv.modular_reduce(lifted, p).terms == image.terms
        # 12 primes above 2^40 exceed twice any 300-bit coefficient: the lift is f itself.
        assert (lifted - f).is_zero()


def test_lift_agrees_with_sympy_crt():
    sympy = pytest.importorskip("sympy")
    from sympy.ntheory.modular import crt

    pool = qv.ExprPool()
    x = pool.symbol("x")
    rng = random.Random(53)
    primes = primes_from(2**61, 40)
    for _ in range(10):
        residues = [rng.randrange(p) for p in primes]
        images = [qv.modular_reduce(qv.MultiPoly.from_symbolic(pool.integer(r) + 0 * x, [x]), p)
                  for r, p in zip(residues, primes)]
        value, modulus = crt(primes, residues)
        value = int(value)
        if value > int(modulus) // 2:
            value -= int(modulus)
        assert str(qv.modular_lift_crt(images, primes)) == str(value)


def test_mignotte_bound(pool, xy):
    x, y = xy
    assert qv.modular_mignotte_bound(qv.MultiPoly.from_symbolic(0 * x, [x])) == "1"
    assert qv.modular_mignotte_bound(qv.MultiPoly.from_symbolic(x**2 - 3, [x])) == "16"
    assert qv.modular_mignotte_bound(poly=qv.MultiPoly.from_symbolic(x**2 - 3 * x + 2, [x])) == "24"
    rng = random.Random(54)
    for _ in range(10):
        f, terms = random_poly_and_terms(rng, pool, [x, y], rng.randint(1, 8), 100)
        degree = max((sum(k) for k in terms), default=0)
        expected = 2**degree * sum(abs(c) for c in terms.values()) if terms else 1
        assert qv.modular_mignotte_bound(f) == str(expected)
    # A bound past 2^30 bits is refused before it is built.
    with pytest.raises(ValueError, match="mignotte_bound"):
        qv.modular_mignotte_bound(qv.MultiPoly.from_symbolic(x ** (2**32 - 1), [x]))
