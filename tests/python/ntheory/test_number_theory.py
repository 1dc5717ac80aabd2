"""The nt_* functions and DirichletChi: fixed cases, identities, and SymPy as
an independent reference."""
import collections
import math
import os
import random
import subprocess
import sys
import textwrap

import pytest

import quorvane as qv

sympy = pytest.importorskip("sympy")


def nt_error(call):
    with pytest.raises(qv.NumberTheoryError) as info:
        call()
    e = info.value
    return e.code, str(e).split("\nRemediation: ")[0]


NON_NEGATIVE = ("E-NT-002", "expected a non-negative integer")
POSITIVE = ("E-NT-002", "expected a positive integer")
BAD_TEXT = ("E-NT-001", "invalid decimal integer string")
NO_SOLUTION = ("E-NT-003", "no discrete logarithm or modular root exists")
NOT_PRIME = ("E-NT-004", "operation requires a prime modulus")


# --- fixed cases ------------------------------------------------------------------------


@pytest.mark.parametrize("call, expected", [
    (lambda: qv.nt_jacobi(2, 15), 1), (lambda: qv.nt_jacobi(5, 15), 0), (lambda: qv.nt_jacobi(-1, 7), -1),
    (lambda: qv.nt_isprime(1), False), (lambda: qv.nt_isprime(2), True), (lambda: qv.nt_isprime("97"), True),
    (lambda: qv.nt_isprime(" +97 "), True), (lambda: qv.nt_totient(1), "1"), (lambda: qv.nt_totient(10), "4"),
    (lambda: qv.nt_factorint(-12), (-1, [("2", 2), ("3", 1)])), (lambda: qv.nt_factorint(1), (1, [])),
    (lambda: qv.nt_factorint(-1), (-1, [])), (lambda: qv.nt_nextprime(7), "11"),
    (lambda: qv.nt_nextprime(n=7, proved=False), "11"), (lambda: qv.nt_nextprime(-5), "2"),
    (lambda: qv.nt_discrete_log(1, 3, 7), "0"), (lambda: qv.nt_discrete_log(6, 3, 7), "3"),
    (lambda: qv.nt_discrete_log(-1, 3, 7), "3"), (lambda: qv.nt_discrete_log(0, 0, 7), "1"),
    # 0^0 = 1: the least exponent is 0, for any residue congruent to 1.
    (lambda: qv.nt_discrete_log(1, 0, 7), "0"), (lambda: qv.nt_discrete_log(8, 14, 7), "0"),
    (lambda: qv.nt_discrete_log(1, 0, 2), "0"),
    (lambda: qv.nt_discrete_log(residue=4, base=2, modulus=7), "2"), (lambda: qv.nt_nthroot_mod(3, 5, 7), "5"),
    (lambda: qv.nt_nthroot_mod(0, 3, 2), "0"),
])
def test_fixed_values(call, expected):
    assert call() == expected


@pytest.mark.parametrize("call, expected", [
    (lambda: qv.nt_jacobi(1, 2), ("E-NT-002", "Jacobi denominator must be odd and greater than 1")),
    (lambda: qv.nt_jacobi(1, 1), ("E-NT-002", "Jacobi denominator must be odd and greater than 1")),
    (lambda: qv.nt_jacobi(1, 0), POSITIVE), (lambda: qv.nt_jacobi(1, -3), NON_NEGATIVE),
    (lambda: qv.nt_isprime(0), ("E-NT-002", "isprime expects a positive integer")),
    (lambda: qv.nt_isprime(-7), ("E-NT-002", "isprime expects a positive integer")),
    (lambda: qv.nt_isprime(97.0), ("E-NT-001", "expected an int or a decimal integer string, not 'float'")), (lambda: qv.nt_isprime("\ud800"), BAD_TEXT),
    (lambda: qv.nt_isprime("9\x007"), BAD_TEXT), (lambda: qv.nt_totient(0), POSITIVE),
    (lambda: qv.nt_factorint(0), ("E-NT-002", "factorint(0) is undefined")),
    (lambda: qv.nt_nthroot_mod(3, 2, 7), NO_SOLUTION),
    (lambda: qv.nt_nthroot_mod(2, 3, 7), ("E-NT-005", "nth root modulo p requires k=2 or gcd(k,p\u22121)=1")),
    (lambda: qv.nt_nthroot_mod(2, 0, "not a number"), ("E-NT-001", "root degree must be \u2265 1")),
    (lambda: qv.nt_nthroot_mod(2, 2, 9), NOT_PRIME), (lambda: qv.nt_nthroot_mod(1, 3, -7), NON_NEGATIVE),
    (lambda: qv.nt_discrete_log(5, 0, 7), NO_SOLUTION), (lambda: qv.nt_discrete_log(3, 2, 7), NO_SOLUTION),
    (lambda: qv.nt_discrete_log(1, 2, 1), ("E-NT-002", "modulus must be at least 2")),
    (lambda: qv.nt_discrete_log(1, 2, 8), NOT_PRIME),
    (lambda: qv.nt_discrete_log("x", "y", 1), ("E-NT-002", "modulus must be at least 2")),
    # The texts are read into integers in the order the checks need them: the
    # modulus first and judged, then the others.
    (lambda: qv.nt_discrete_log("x", "y", 7), BAD_TEXT),
    (lambda: qv.nt_nthroot_mod("x", 3, "y"), BAD_TEXT), (lambda: qv.nt_nthroot_mod("x", 3, 9), NOT_PRIME),
    (lambda: qv.nt_nthroot_mod("x", 3, 7), BAD_TEXT), (lambda: qv.nt_nthroot_mod(1, 3, 1), NOT_PRIME),
    (lambda: qv.nt_nthroot_mod(1, 3, 0), POSITIVE), (lambda: qv.nt_jacobi("q", 8), BAD_TEXT),
    (lambda: qv.nt_jacobi(1, "q"), BAD_TEXT), (lambda: qv.DirichletChi(15).eval("2.0"), BAD_TEXT),
    (lambda: qv.DirichletChi(9), ("E-NT-002", "conductor must be square-free")),
    (lambda: qv.DirichletChi(4), ("E-NT-002", "quadratic Dirichlet conductor must be odd and \u2265 3")),
    (lambda: qv.DirichletChi(1), ("E-NT-002", "quadratic Dirichlet conductor must be odd and \u2265 3")),
    (lambda: qv.DirichletChi(0), POSITIVE), (lambda: qv.DirichletChi("fifteen"), BAD_TEXT),
])
def test_errors(call, expected):
    assert nt_error(call) == expected


def test_error_attributes_and_message_carry_the_remediation():
    with pytest.raises(qv.NumberTheoryError) as info:
        qv.nt_nthroot_mod(2, 3, 7)
    e = info.value
    assert isinstance(e, qv.QuorvaneError) and isinstance(e, ValueError)
    assert e.code == "E-NT-005" and e.span is None
    assert e.remediation == "use sqrt (k=2) or primes with gcd(k,p\u22121)=1; Tonelli\u2013Shanks chains are deferred"
    assert str(e) == "nth root modulo p requires k=2 or gcd(k,p\u22121)=1\nRemediation: " + e.remediation


def test_argument_conversion():
    # Anything whose str() is an integer is accepted; str() errors pass unchanged.
    class Text:
        def __str__(self):
            return " 1_009 "

    class Raises:
        def __str__(self):
            raise KeyError("boom")

    assert qv.nt_isprime(Text()) is True
    with pytest.raises(KeyError):
        qv.nt_isprime(Raises())
    # An exact int of any size needs no str(): no digit limit applies.
    assert qv.nt_factorint(3 ** 12000) == (1, [("3", 12000)])
    with pytest.raises(TypeError, match="argument 'proved'"):
        qv.nt_nextprime(7, proved=1)
    with pytest.raises(TypeError, match="argument 'k'"):
        qv.nt_nthroot_mod(4, "2", 7)
    with pytest.raises(OverflowError):
        qv.nt_nthroot_mod(4, -2, 7)
    # k is read before a and p are converted.
    with pytest.raises(TypeError, match="argument 'k'"):
        qv.nt_nthroot_mod(Raises(), None, Raises())
    assert qv.nt_nextprime.__text_signature__ == "(n, proved=True)"
    assert qv.nt_discrete_log.__text_signature__ == "(residue, base, modulus)"


def test_dirichlet_chi():
    chi = qv.DirichletChi(15)
    assert (repr(chi), str(chi), chi.conductor) == ("DirichletChi(15)", "DirichletChi(15)", "15")
    assert (chi.eval(2), chi.eval(3), chi.eval(7), chi.eval(n="-2")) == (1, 0, -1, -1)
    assert qv.DirichletChi.__text_signature__ == "(conductor)"
    with pytest.raises(AttributeError):
        chi.conductor = "21"
    big = qv.DirichletChi(2**127 - 1)
    rng = random.Random(5)
    for _ in range(100):
        a, b = rng.randrange(1, 10**12), rng.randrange(1, 10**12)
        assert big.eval(a * b) == big.eval(a) * big.eval(b)
        assert big.eval(a) == sympy.jacobi_symbol(a, 2**127 - 1)


# --- identities and the independent reference ---------------------------------------------


def test_factorint_multiplies_back_and_matches_sympy():
    rng = random.Random(41)
    for digits in [1, 5, 12, 20, 25, 30]:
        for _ in range(4):
            n = rng.randrange(1, 10**digits) * rng.choice([1, -1])
            sign, factors = qv.nt_factorint(n)
            product = sign
            for p, e in factors:
                product *= int(p) ** e
            assert product == n
            assert [int(p) for p, _ in factors] == sorted(int(p) for p, _ in factors)
            assert {int(p): e for p, e in factors} == sympy.factorint(abs(n))


def test_factorint_of_hard_shapes_matches_flint():
    # Balanced products, prime squares and cubes, three balanced primes and
    # p^2 q, 20 to 50 digits: every factoring path (ECM, our sieve, FLINT's
    # ECM before it) against python-flint, factors proved prime by SymPy.
    flint = pytest.importorskip("flint")
    rng = random.Random(45)

    def prime(digits):
        return int(qv.nt_nextprime(rng.randrange(10 ** (digits - 1), 10**digits)))

    cases = []
    for digits in [20, 24, 28, 32, 36, 40, 44]:
        cases.append(prime(digits // 2) * prime(digits - digits // 2))
    cases += [prime(25) ** 2, prime(17) ** 3, prime(7) * prime(16) ** 2, prime(12) * prime(12) ** 2]
    cases += [prime(10) * prime(10) * prime(10), prime(14) * prime(14) * prime(14), prime(16) * prime(16) * prime(16)]
    cases += [prime(11) * prime(29), prime(16) * prime(24)]
    for n in cases:
        sign, factors = qv.nt_factorint(n)
        product = sign
        for p, e in factors:
            assert sympy.isprime(int(p)), (n, p)
            product *= int(p) ** e
        assert product == n
        assert [int(p) for p, _ in factors] == sorted(int(p) for p, _ in factors)
        assert [(int(p), e) for p, e in factors] == sorted((int(p), e) for p, e in flint.fmpz(n).factor()), n


def test_factorisation_beyond_its_reach_is_refused_at_once_and_the_rest_answers():
    # What the sieve splits (up to 200 bits) and, above it, primes of up to 48
    # bits answer; a larger composite part without one (a 100-digit
    # semiprime) is refused, where FLINT's complete factoriser would run for
    # hours without answering Ctrl-C. Every function that factors says so.
    rng = random.Random(54)

    def prime(digits):
        return int(qv.nt_nextprime(rng.randrange(10 ** (digits - 1), 10**digits)))

    semiprime = prime(50) * prime(50)
    for call in (qv.nt_factorint, qv.nt_totient, qv.DirichletChi):
        with pytest.raises(qv.NumberTheoryError, match="^factorisation is capped: a composite part above 200 bits "
                                                       "has no prime factor below 2\\^48") as info:
            call(semiprime)
        assert info.value.code == "E-NT-002"
    answered = [(prime(100),), (prime(60),) * 3, (prime(14), prime(14), prime(100)), (prime(25), prime(26)),
                (2,) * 400 + (3,) * 50 + (prime(9), prime(80))]
    for primes in answered:
        n = math.prod(primes)
        expected = sorted(collections.Counter(primes).items())
        assert qv.nt_factorint(n) == (1, [(str(p), e) for p, e in expected])
        assert int(qv.nt_totient(n)) == math.prod((p - 1) * p ** (e - 1) for p, e in expected)


@pytest.mark.parametrize("factors", [
    [(2**127 - 1, 9)], [(2**127 - 1, 70)], [(2**89 - 1, 12)], [(2**521 - 1, 2)], [(2**607 - 1, 2)],
    [(3, 1000), (2**127 - 1, 9)], [(2, 100), (2**521 - 1, 2)], [(2**4423 - 1, 2)],
    # Above 32768 bits the power test was skipped and these refused, though
    # it takes a third of a second at 65536 bits.
    [(2**4423 - 1, 8)], [(2**127 - 1, 300)], [(2**127 - 1, 516)],
], ids=range(11))
def test_a_power_of_a_large_prime_splits_through_its_root_whatever_its_size(factors):
    # Past the caps on the size of a composite part (8192 bits for a
    # primality test) these were refused, though the root of a perfect power
    # is cheap and its prime in reach.
    n = math.prod(p**e for p, e in factors)
    assert qv.nt_factorint(n) == (1, [(str(p), e) for p, e in factors])
    digits = sys.get_int_max_str_digits()
    sys.set_int_max_str_digits(0)
    try:
        assert int(qv.nt_totient(n)) == math.prod((p - 1) * p ** (e - 1) for p, e in factors)
    finally:
        sys.set_int_max_str_digits(digits)


def test_small_primes_come_out_of_composites_of_thousands_of_bits():
    # ECM searched no composite part above 1024 bits, so these were refused
    # at once though a 40- or 45-bit prime is a few curves away; a rest that
    # shrinks goes round again (the 40 primes take several rounds).
    q = 549755826239  # the prime after 2^39 + 12345
    rng = random.Random(5)
    primes_25 = [sympy.nextprime(rng.getrandbits(45)) for _ in range(25)]
    primes_40 = [sympy.nextprime(rng.getrandbits(45)) for _ in range(40)]
    # A 46-bit prime beside 2^1279 - 1 was missed: the expected number of
    # curves for 48-bit primes finds one about two times in three, twice that
    # number about six times in seven.
    for primes in ([2**1279 - 1, q], [2**1279 - 1, 44360759679823], primes_25, primes_40):
        n = math.prod(primes)
        expected = sorted(collections.Counter(primes).items())
        assert qv.nt_factorint(n) == (1, [(str(p), e) for p, e in expected]), n.bit_length()


def test_isprime_nextprime_totient_match_sympy():
    rng = random.Random(42)
    for _ in range(300):
        n = rng.randrange(1, 10 ** rng.randrange(1, 40))
        assert qv.nt_isprime(n) == sympy.isprime(n), n
    for _ in range(40):
        n = rng.randrange(-10, 10**30)
        assert int(qv.nt_nextprime(n, proved=rng.random() < 0.5)) == sympy.nextprime(n), n
        m = rng.randrange(1, 10**18)
        assert int(qv.nt_totient(m)) == sympy.totient(m), m


def chernick_carmichael(bits):
    """(6k+1)(12k+1)(18k+1) with all three prime: a Carmichael number of about `bits` bits."""
    k = 2 ** ((bits - 10) // 3)
    while not all(sympy.isprime(m * k + 1) for m in (6, 12, 18)):
        k += 1
    return (6 * k + 1) * (12 * k + 1) * (18 * k + 1)


def test_isprime_and_proved_nextprime_past_145_bits_match_sympy():
    # Past 144 bits primes are proved by BPSW and APR-CL rather than FLINT's
    # n - 1 / n + 1 route: the answers stay those of an independent prover.
    rng = random.Random(44)
    cases = [2**521 - 1, 2**607 - 1, 2**255 - 19, 3 * 2**189 + 1, chernick_carmichael(200),
             chernick_carmichael(300), (2**127 - 1) * (2**61 - 1), (2**89 - 1) ** 2]
    for bits in (145, 146, 200, 256, 330):
        p = sympy.nextprime(rng.getrandbits(bits))
        q = sympy.nextprime(rng.getrandbits(bits // 2))
        cases += [p, p * q, p + 2, 2 * p + 1, p * p]
    for n in cases:
        assert qv.nt_isprime(n) == sympy.isprime(n), n
    for bits in (150, 220):
        n = rng.getrandbits(bits)
        assert int(qv.nt_nextprime(n)) == sympy.nextprime(n), n


def test_jacobi_is_multiplicative_and_matches_sympy():
    rng = random.Random(43)
    for _ in range(500):
        a, b = rng.randrange(-10**30, 10**30), rng.randrange(-10**9, 10**9)
        n = rng.randrange(3, 10**25) | 1
        assert qv.nt_jacobi(a * b, n) == qv.nt_jacobi(a, n) * qv.nt_jacobi(b, n)
        assert qv.nt_jacobi(a, n) == sympy.jacobi_symbol(a, n)


def test_nthroot_mod_results_raised_to_k_give_the_input():
    rng = random.Random(44)
    for p in [2, 3, 7, 101, 65537, 2**61 - 1, 2**127 - 1]:
        for _ in range(20):
            a, k = rng.randrange(0, p), rng.choice([2, 3, 5, 7, 11, 13, 17, 65537])
            try:
                x = int(qv.nt_nthroot_mod(a, k, p))
            except qv.NumberTheoryError as e:
                if k == 2:
                    assert e.code == "E-NT-003" and not sympy.is_quad_residue(a, p)
                else:
                    assert e.code == "E-NT-005" and math.gcd(k, p - 1) > 1
                continue
            assert 0 <= x < p and pow(x, k, p) == a % p


def test_discrete_log_exponentiates_back_and_is_the_least_exponent():
    rng = random.Random(45)
    for p in [2, 3, 101, 65537, 1000003, 2**31 - 1, 2**61 - 1]:
        for _ in range(10):
            b = rng.randrange(1, p)
            e = rng.randrange(0, p)
            r = pow(b, e, p)
            x = int(qv.nt_discrete_log(r, b, p))
            assert pow(b, x, p) == r and x <= e
            assert x == sympy.discrete_log(p, r, b)


def test_discrete_log_of_large_smooth_group_and_beyond_the_bound():
    # p - 1 = 2^4 * 3^... smooth: a 100-digit prime answers at once.
    rng = random.Random(46)
    while True:
        m = 2
        while m.bit_length() < 330:
            m *= rng.choice([2, 3, 5, 7, 11, 13, 101, 65537])
        if sympy.isprime(m + 1):
            p = m + 1
            break
    b = rng.randrange(2, p)
    e = rng.randrange(0, p)
    x = int(qv.nt_discrete_log(pow(b, e, p), b, p))
    assert pow(b, x, p) == pow(b, e, p)
    # A safe prime with a 50-bit q: a generator's order has q, refused with the bound.
    q = sympy.nextprime(2**50)
    while not sympy.isprime(2 * q + 1):
        q = sympy.nextprime(q)
    p = 2 * q + 1
    g = sympy.primitive_root(p)
    assert nt_error(lambda: qv.nt_discrete_log(pow(g, 12345, p), g, p)) == (
        "E-NT-002", "discrete_log: the order of the base has a prime factor above 2^40")
    # Still decided without a search: a non-residue is no power of a residue.
    nonresidue = next(a for a in range(2, 100) if sympy.jacobi_symbol(a, p) == -1)
    assert nt_error(lambda: qv.nt_discrete_log(nonresidue, 4, p)) == NO_SOLUTION


def test_factorisation_survives_a_removed_working_directory(tmp_path):
    # FLINT 2's quadratic sieve kept its relations in the working directory
    # and crashed the interpreter when it could not write there.
    script = textwrap.dedent("""
        import os, tempfile, quorvane as qv
        d = tempfile.mkdtemp()
        os.chdir(d)
        os.rmdir(d)
        p, q = 100000000000031, 1000000000000037
        print(qv.nt_factorint(p * q), qv.nt_totient(p * q))
    """)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=env, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["(1,", "[('100000000000031',", "1),", "('1000000000000037',", "1)])",
                                   str((100000000000031 - 1) * (1000000000000037 - 1))]


@pytest.mark.parametrize("a, k, p", [
    (5, 2**64 + 1, 11), (3, 2**64 + 3, 101), (7, 5**200, 1000003), (2, 2**64 + 13, 2**127 - 1),
])
def test_root_degrees_of_any_size(a, k, p):
    x = int(qv.nt_nthroot_mod(a, k, p))
    assert 0 <= x < p and pow(x, k, p) == a % p


def test_even_root_degree_beyond_64_bits_is_unsupported_not_an_overflow():
    with pytest.raises(qv.NumberTheoryError) as info:
        qv.nt_nthroot_mod(5, 2**64 + 2, 11)
    assert info.value.code == "E-NT-005"


# --- sizes past what FLINT's primality tests can take ----------------------------------


def test_primality_input_past_the_cap_is_refused_before_flint_sees_it():
    # FLINT's tests keep a table of as many primes as their input has bits:
    # a number of 10^9 bits asked it for 16 GB and aborted the process.
    big = 2**66000 + 15
    for call in (lambda: qv.nt_isprime(big), lambda: qv.nt_nextprime(big, proved=False)):
        code, message = nt_error(call)
        assert code == "E-NT-002"
        assert message.startswith("primality test input has ") and message.endswith(" above the cap of 65536 bits")
    # The factoriser tests no part past 8192 bits for primality at all.
    for call in (lambda: qv.nt_factorint(big), lambda: qv.nt_totient(big)):
        code, message = nt_error(call)
        assert code == "E-NT-002"
        assert message.startswith("factorisation is capped: ")
    assert int(qv.nt_nextprime(2**1000, proved=False)) == sympy.nextprime(2**1000)


def test_primality_proofs_past_the_cap_are_refused_at_once():
    # A proof past 1536 bits is one FLINT call of minutes that Ctrl-C cannot stop.
    code, message = nt_error(lambda: qv.nt_nextprime(2**4000))  # proved by default
    assert code == "E-NT-002"
    assert message.startswith("proving primality is capped at 1536 bits (this number has 4001 bits); "
                              "proved=False gives a BPSW probable prime")


def test_primes_past_the_proof_cap_are_answered_as_probable_primes():
    # Past the proof cap a BPSW probable prime counts as prime (as FLINT's own
    # undecided answer does), so isprime and a prime modulus still answer.
    mersenne = 2**2203 - 1
    for n in (mersenne, 2**4423 - 1, sympy.nextprime(2**1536)):  # two Mersenne primes
        assert qv.nt_isprime(n) is True
    root = int(qv.nt_nthroot_mod(4, 2, mersenne))
    assert root in (2, mersenne - 2)
    # A root of a non-square residue: the modulus is accepted, the residue is not.
    assert nt_error(lambda: qv.nt_nthroot_mod(-1, 2, mersenne))[0] == "E-NT-003"


def test_composites_past_the_proof_cap_are_still_recognised():
    for n in (2**1607 - 1, 2**4000 + 1, 3 * (2**2203 - 1)):
        assert qv.nt_isprime(n) is False
