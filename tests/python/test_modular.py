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


def test_select_lucky_prime_with_every_prime_used_ends_with_the_documented_failure():
    used = [2] + list(range(3, 1_000_001, 2))
    with pytest.raises(BaseException) as info:
        qv.modular_select_lucky_prime("0", used)
    assert str(info.value) == "select_lucky_prime: no suitable prime found below 1_000_000"
    assert not isinstance(info.value, Exception)
