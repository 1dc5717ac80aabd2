"""Sums, WZ pairs and products from Python: results with their one step,
S(k+1) − S(k) = t for every antidifference (SymPy), definite sums and
products against the direct ones, the closed forms against SymPy's, and the
errors with their codes."""
import re

import pytest

import quorvane as qv
from conftest import constants_without_a_value

sympy = pytest.importorskip("sympy")

REMEDIATION_SUM = ("sum_indefinite and sum_definite take products of rational functions of k with rational "
                   "coefficients, gamma(a*k + b) with an integer a >= 0 and factors free of k, each to an integer "
                   "power, and give a closed form where Gosper's method finds one; a power with k in its exponent "
                   "(2^k) is not taken")
REMEDIATION_POLE = ("sum_definite sums over a range that holds no pole of the term: split the range around the pole "
                    "and sum the parts on either side of it, or move a bound past it")
REMEDIATION_INFINITE_BOUND = ("sum_definite takes finite bounds: sum to a symbol n and take the limit of that sum as n "
                              "grows")
REMEDIATION_PRODUCT = "supported: ∏ q(k) for q ∈ ℚ(k) factoring into ℤ-linear terms; no irreducible quadratics in k"


@pytest.fixture
def k(pool):
    return pool.symbol("k")


@pytest.fixture
def n(pool):
    return pool.symbol("n")


NAMES = {"k": sympy.Symbol("k"), "n": sympy.Symbol("n"), "gamma": sympy.gamma}


def sym(e):
    return sympy.sympify(str(e).replace("^", "**"), locals=NAMES)


def steps(r):
    return [s["rule"] for s in r.steps]


def nested_chain(k, depth):
    """e = k, then e = (e + 1)·k `depth` times: degree depth + 1 in k."""
    e = k
    for _ in range(depth):
        e = (e + 1) * k
    return e


def binomial(a, b):
    return qv.gamma(a + 1) / (qv.gamma(b + 1) * qv.gamma(a - b + 1))


def terms(p, k, n):
    g = qv.gamma
    return [p.integer(3), k, k**3, n * k * (k + 2), k * g(k + 1), 1 / (k * (k + 1)), g(k + 1) / g(k + 3),
            (k**2 + 1) * g(k + 1), k / g(k + 2), (2 * k + 1) / (k**2 * (k + 1) ** 2), k**4]


def test_antidifferences_telescope(pool, k, n):
    sk = NAMES["k"]
    for t in terms(pool, k, n):
        r = qv.sum_indefinite(t, k)
        assert isinstance(r, qv.DerivedResult) and steps(r) == ["gosper_indefinite"]
        s = sym(r.value)
        assert sympy.simplify(sympy.gammasimp(s.subs(sk, sk + 1) - s - sym(t))) == 0, (str(t), str(r.value))


def test_definite_sums(pool, k, n):
    sk, sn = NAMES["k"], NAMES["n"]
    for t in terms(pool, k, n):
        for lo, hi in [(1, 1), (1, 7), (3, 2)]:
            r = qv.sum_definite(t, k, pool.integer(lo), pool.integer(hi))
            assert steps(r) == ["gosper_definite_telescope"]
            direct = sum((sym(t).subs(sk, j) for j in range(lo, hi + 1)), sympy.Integer(0))
            assert sympy.simplify(sym(r.value) - direct) == 0, (str(t), lo, hi)
    # Symbolic bounds agree with SymPy's summation.
    for t in (k, k**3, 1 / (k * (k + 1))):
        r = qv.sum_definite(expr=t, k=k, lo=pool.integer(1), hi=n)
        assert sympy.simplify(sym(r.value) - sympy.summation(sym(t), (sk, 1, sn))) == 0


@pytest.mark.parametrize(
    "build, code, text",
    [
        (lambda p, k: 1 / k, "E-SUM-002", "sum: term is not Gosper-summable"),
        (lambda p, k: qv.gamma(k + 1), "E-SUM-002", "sum: term is not Gosper-summable"),
        (lambda p, k: qv.sin(k), "E-SUM-001", "sum: not hypergeometric: unsupported hypergeometric factor `sin`"),
        (lambda p, k: p.integer(2) ** k, "E-SUM-001",
         "sum: a power whose exponent depends on k (such as 2^k) is not taken: terms are read as products of "
         "rational functions of k and gamma(a*k + b), each to an integer power"),
        # The first factor that fails, in stored order, is the one reported.
        (lambda p, k: qv.sin(k) * p.integer(2) ** k, "E-SUM-001",
         "sum: not hypergeometric: unsupported hypergeometric factor `sin`"),
        (lambda p, k: qv.gamma(-k), "E-SUM-001",
         "sum: not hypergeometric: gamma linear argument with negative slope not supported"),
        # A fraction in a sum is read; the call beside it is what stops the
        # reading (the fraction was named).
        (lambda p, k: 5 / (k + 3) + k * qv.gamma(k + 1), "E-SUM-001",
         "sum: not hypergeometric: expected a rational function of k: "
         "function 'gamma' cannot appear in a rational function"),
        (lambda p, k: 1 / k + qv.sin(k), "E-SUM-001",
         "sum: not hypergeometric: expected a rational function of k: "
         "function 'sin' cannot appear in a rational function"),
        # A constant outside Q inside the sum in k, shared by no coefficient,
        # whose part alone has no antidifference either (sqrt(2)/k): the
        # constant is the cause, not the function that writes it.
        (lambda p, k: qv.sqrt(p.integer(2)) / k + 1 / (k + 1), "E-SUM-001",
         "sum: not hypergeometric: expected a rational function of k: the constant sqrt(2) is not read as a "
         "rational number, and only a factor free of k that the whole term, or every coefficient of its sum in k, "
         "shares is taken out of it; summed part by part, one part per constant, the part (sqrt(2) * k^-1) is "
         "refused: sum: term is not Gosper-summable"),
    ],
)
def test_sum_errors(pool, k, build, code, text):
    with pytest.raises(qv.SumError) as info:
        qv.sum_indefinite(build(pool, k), k)
    assert info.value.code == code and info.value.span is None
    assert str(info.value) == f"{text}\nRemediation: {REMEDIATION_SUM}"


@pytest.mark.parametrize(
    "call, error, code, text",
    [
        # A ratio asking for a polynomial of degree about 10^6, and powers past
        # the degree cap: refused at once, as the area's error with its code.
        (lambda p, k: qv.sum_indefinite(qv.gamma(k + 1) / qv.gamma(k + 10**6), k), qv.SumError, "E-SUM-004",
         "sum: Gosper's equation asks for a polynomial of degree 999998, above the cap 256"),
        (lambda p, k: qv.sum_indefinite(k ** (2**30), k), qv.SumError, "E-SUM-004",
         "sum: power of a term: degree 1073741824 in k exceeds the cap 4096"),
        (lambda p, k: qv.product_definite(k ** (2**30), k, p.integer(1), p.integer(2)), qv.ProductError,
         "E-PROD-005", "product: power of a term: degree 1073741824 in k exceeds the cap 4096"),
        # A sum's degree is read as written before it is expanded: (e + 1)·k
        # nested 4097 and 10^4 times, (k + 1)^5000 - 1 and a sum of fractions
        # whose denominators multiply out past the cap.
        (lambda p, k: qv.sum_definite(nested_chain(k, 4097), k, p.integer(0), p.integer(3)), qv.SumError,
         "E-SUM-004", "sum: a sum in the term: degree 4097 in k exceeds the cap 4096"),
        (lambda p, k: qv.sum_definite(nested_chain(k, 10**4), k, p.integer(0), p.integer(3)), qv.SumError,
         "E-SUM-004", "sum: a sum in the term: degree 10000 in k exceeds the cap 4096"),
        (lambda p, k: qv.sum_indefinite((k + 1) ** 5000 - 1, k), qv.SumError,
         "E-SUM-004", "sum: a sum in the term: degree 5000 in k exceeds the cap 4096"),
        (lambda p, k: qv.sum_indefinite(p.add([1 / (k + j) ** 2000 for j in range(3)]), k), qv.SumError,
         "E-SUM-004", "sum: a sum in the term: degree 6000 in k exceeds the cap 4096"),
        (lambda p, k: qv.product_definite(nested_chain(k, 4097), k, p.integer(1), p.integer(2)), qv.ProductError,
         "E-PROD-005", "product: a sum in the term: degree 4097 in k exceeds the cap 4096"),
        # Before FLINT's factorisation of the term (refused there by its own cap).
        (lambda p, k: qv.product_indefinite(k**(10**6) + 1, k), qv.ProductError,
         "E-PROD-005", "product: a sum in the term: degree 1000000 in k exceeds the cap 4096"),
        # Gosper's normal form factors the ratio (FLINT, which Ctrl-C cannot
        # stop inside): past degree 1024 it is refused before.
        (lambda p, k: qv.sum_definite(nested_chain(k, 1500), k, p.integer(0), p.integer(3)), qv.SumError,
         "E-SUM-004", "sum: the term ratio has degree 1501, above the cap 1024 of Gosper's normal form"),
        # So are the term's poles (-1 is one, in the range): that cap comes
        # before they are sought.
        (lambda p, k: qv.sum_definite(1 / p.add([k**j for j in range(1102)]), k, p.integer(-5), p.integer(10)),
         qv.SumError, "E-SUM-004", "sum: the term ratio has degree 1101, above the cap 1024 of Gosper's normal form"),
    ],
)
def test_caps_are_typed_errors(pool, k, call, error, code, text):
    with pytest.raises(error) as info:
        call(pool, k)
    assert info.value.code == code and str(info.value).split("\nRemediation: ")[0] == text


def test_wz_pairs(pool, k, n):
    two = pool.integer(2)
    f = binomial(n, k) / two**n
    g = -binomial(n, k - 1) / two ** (n + 1)
    assert qv.verify_wz_pair(f, g, n, k) is True
    assert qv.verify_wz_pair(f, 2 * g, n, k) is False
    c2n = binomial(2 * n, n)
    f2 = binomial(n, k) ** 2 / c2n
    g2 = -binomial(n, k - 1) ** 2 * (3 * n - 2 * k + 3) / (2 * (2 * n + 1) * c2n)
    assert qv.verify_wz_pair(f=f2, g=g2, n=n, k=k) is True
    assert qv.verify_wz_pair(f2, g, n, k) is False
    assert qv.verify_wz_pair(pool.integer(0), pool.integer(0), n, k) is True


# A quotient of sparse powers of degree near 2^24 has nothing to cancel
# that the multivariate gcd does not find at once; the univariate gcd,
# run after it all the same, read both sides densely: hundreds of MB and
# seconds in one FLINT call, out of Ctrl-C's reach (FLINT aborted the
# process where the memory was not there). The child runs with 128 MB of
# room past what it holds once the module is loaded.
SPARSE_WZ = """
import resource
import quorvane as qv
p = qv.ExprPool()
n, k = p.symbol("n"), p.symbol("k")
with open("/proc/self/statm") as f:
    size = int(f.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (size + 2**27, resource.RLIM_INFINITY))
D = 2**24 - 1
r = k ** p.integer(D) / (k ** p.integer(D - 1) + 1)
print(qv.verify_wz_pair(n * r, k * n, n, k), qv.verify_wz_pair(r, p.integer(0), n, k))
"""


def test_wz_pairs_of_sparse_quotients_of_a_huge_degree_are_read_sparsely():
    import subprocess
    import sys

    done = subprocess.run([sys.executable, "-c", SPARSE_WZ], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr[-2000:]
    # F(n+1) - F(n) is r, not G(k+1) - G(k) = n; a term free of n with G = 0
    # is a pair.
    assert done.stdout.split() == ["False", "True"], done.stdout


def test_wz_pair_with_an_undefined_term_is_not_verified(pool, k, n):
    # Both differences of 1/0 simplify to 0, which used to verify the pair.
    zero, one, two = pool.integer(0), pool.integer(1), pool.integer(2)
    trig_zero = (qv.sin(n) ** 2 + qv.cos(n) ** 2 - 1) ** pool.rational(-1, 2)
    for f, g in [(one / zero, one / zero), (zero, one / zero), (n / (k - k), zero), (one / zero + k, k),
                 (pool.float(float("nan")), zero), (zero, pool.float(float("inf")) * k),
                 # a zero Float divides as the Integer 0 does; an infinite
                 # term has no value either (the simplifier cancels oo - oo)
                 (one / pool.float(0.0), zero), (zero, k / pool.float(-0.0)),
                 (pool.pos_infinity(), zero), (pool.pos_infinity() * n, pool.pos_infinity() * k),
                 # a pole of a function or a 0/0 the simplifier would fold
                 # away: log 0, 0·0^-1, gamma at 0, and the same reached
                 # only after simplifying an argument
                 (qv.log(zero), zero), (zero, qv.log(zero) * k), (qv.log(zero), qv.log(zero)),
                 (zero * zero ** -1, zero), (zero, (k - k) / (k - k)), (qv.log(n - n) + k, k),
                 (pool.func("gamma", [zero]), zero), (zero, qv.log(k * 0 + zero) * n),
                 # gamma's poles below 0, where its double value is NaN, not
                 # infinite: an Integer, a Float or a sum that simplifies to one
                 (pool.func("gamma", [pool.integer(-1)]), zero), (zero, pool.func("gamma", [pool.integer(-7)]) * k),
                 (pool.func("gamma", [pool.integer(-1)]) * n, pool.func("gamma", [pool.integer(-1)]) * k),
                 (pool.func("gamma", [-n + n - 2]), zero), (zero, pool.func("gamma", [k - k - 3]) * n),
                 (pool.func("gamma", [pool.float(-1.0)]), zero), (qv.log(pool.func("gamma", [-n + n - 2]) ** 2), zero),
                 # a negative power, of any exponent, of a base the zero test
                 # takes for zero: exactly, over Q(sqrt 2), and at its sample
                 # points only (no exact strength reads sin^2 + cos^2 - 1)
                 (zero ** pool.rational(-1, 2), zero), (zero, k * zero ** pool.float(-0.5)),
                 ((qv.sqrt(two) ** 2 - 2) ** -1, zero), (zero, n * (qv.sqrt(two) ** 2 - 2) ** pool.rational(-1, 3)),
                 ((qv.sin(k) ** 2 + qv.cos(k) ** 2 - 1) ** -1, zero),
                 (n * trig_zero, k * trig_zero)]:
        assert qv.verify_wz_pair(f, g, n, k) is False, (f, g)
    # A large but finite constant is no pole, log(-1) = iπ has a value, and
    # an unknown function has no value to judge.
    assert qv.verify_wz_pair(qv.exp(pool.integer(1000)), qv.exp(pool.integer(1000)), n, k) is True
    assert qv.verify_wz_pair(qv.log(pool.integer(-1)) * n, qv.log(pool.integer(-1)) * k, n, k) is True
    assert qv.verify_wz_pair(qv.log(pool.integer(-1)), qv.log(pool.integer(-1)), n, k) is True
    assert qv.verify_wz_pair(pool.func("h", [zero]), zero, n, k) is True
    # A negative power of a base that is not zero has a value.
    nonzero = (qv.sqrt(two) ** 2 - 1) ** -1
    assert qv.verify_wz_pair(n * nonzero, k * nonzero, n, k) is True
    # gamma has a value between its poles and past them.
    for a in (pool.rational(-3, 2), pool.float(-0.5), pool.integer(1), pool.rational(1, 3)):
        assert qv.verify_wz_pair(pool.func("gamma", [a]) * n, pool.func("gamma", [a]) * k, n, k) is True, a


@pytest.mark.parametrize("name", list(constants_without_a_value(qv.ExprPool())))
def test_wz_pair_holding_a_constant_without_a_value_is_not_verified(name):
    """Γ(log(exp(-3))), K(sin² + cos²), tan(π/2), F(π/2 | 1), atan(i) and
    tanh(iπ/2) have no value (the matrices refused them), yet c·n and c·k were
    verified as a pair: the simplifier cancels c·k − c·k to 0 whatever c is."""
    pool = qv.ExprPool()
    n, k = pool.symbol("n"), pool.symbol("k")
    c = constants_without_a_value(pool)[name]
    assert qv.verify_wz_pair(c * n, c * k, n, k) is False


@pytest.mark.parametrize("name", list(constants_without_a_value(qv.ExprPool())))
def test_a_term_holding_a_constant_without_a_value_has_no_sum(name):
    """Γ(-1)·k summed to Γ(-1)·55, k/0.0 to 0^-1·55, NaN·k to NaN·55 + 0·NaN:
    the antidifference carries the constant as a factor. Such a term has no
    sum, definite or indefinite, whatever else the analysis would say of it."""
    pool = qv.ExprPool()
    k = pool.symbol("k")
    c = constants_without_a_value(pool)[name]
    for term in (c * k, c):
        for summing in (lambda t: qv.sum_definite(t, k, pool.integer(0), pool.integer(10)),
                        lambda t: qv.sum_indefinite(t, k)):
            with pytest.raises(qv.SumError) as info:
                summing(term)
            assert info.value.code == "E-SUM-001"
            assert "has no value" in str(info.value), str(info.value)


def test_a_term_beside_a_pole_is_summed(pool, k):
    """Only a term proven to have no value is refused: Γ(1/2), Γ(-3/2) and
    1/(k(k + 1)) from 1 have values; ∞ in a term is no number to sum."""
    for c in (qv.gamma(pool.rational(1, 2)), qv.gamma(pool.rational(-3, 2))):
        r = qv.sum_definite(c * k, k, pool.integer(0), pool.integer(10))
        assert sympy.simplify(sym(r.value) - 55 * sym(c)) == 0, r.value
    assert sym(qv.sum_definite(1 / (k * (k + 1)), k, pool.integer(1), pool.integer(9)).value) == sympy.Rational(9, 10)
    with pytest.raises(qv.SumError) as info:
        qv.sum_indefinite(pool.pos_infinity() * k, k)
    assert "has no value" in str(info.value)


@pytest.mark.parametrize(
    "term, lo, hi, value, rule",
    [
        (lambda k: k, 0, 3, "0", "product_definite_zero"),
        (lambda k: k, -5, -3, "-60", "product_definite"),
        (lambda k: k + 3, -7, -1, "0", "product_definite_zero"),
        (lambda k: k, 5, 2, "1", "product_definite_empty"),
        (lambda k: k * 0, 5, 2, "1", "product_definite_empty"),
        (lambda k: k**2 / (k + 1), 1, 6, "720/7", "product_definite"),
        # Bounds past 64 bits are Integer bounds too.
        (lambda k: k, -(10**30), -(10**30) + 2, str(-(10**90) + 3 * 10**60 - 2 * 10**30), "product_definite"),
        (lambda k: k, -(10**30), 10**30, "0", "product_definite_zero"),
        (lambda k: k, 10**30, 10**30 - 1, "1", "product_definite_empty"),
    ],
)
def test_products_with_integer_bounds(pool, k, term, lo, hi, value, rule):
    r = qv.product_definite(term(k), k, pool.integer(lo), pool.integer(hi))
    assert str(r.value) == value and steps(r) == [rule]


def test_products_agree_with_direct_products_and_sympy(pool, k, n):
    sk, sn = NAMES["k"], NAMES["n"]
    half = pool.rational(1, 2)
    for t in [k, 2 * k, k * half, 2 * k + 1, k**2 / (k + 3), (k + 2) / (3 * k + 1) ** 2, (k - half) / (k + 5)]:
        closed = sym(qv.product_definite(t, k, pool.integer(1), n).value)
        for hi in range(1, 7):
            direct = sympy.prod([sym(t).subs(sk, j) for j in range(1, hi + 1)])
            assert sympy.simplify(sympy.gammasimp(closed.subs(sn, hi)) - direct) == 0, (str(t), hi)
            exact = qv.product_definite(t, k, pool.integer(1), pool.integer(hi)).value
            assert sympy.Rational(str(exact)) == direct
        f = sym(qv.product_indefinite(t, k).value)
        for kv in (sympy.Rational(13, 10), sympy.Rational(27, 10), 5):
            ratio = (f.subs(sk, kv + 1) / f.subs(sk, kv)).evalf(30)
            assert ratio == pytest.approx(float(sym(t).subs(sk, kv)), rel=1e-20), str(t)


def test_empty_definite_sums_are_zero(pool, k):
    # The antidifference is undefined at the lower bound (Γ at a pole), and
    # the simplifier does not cancel its two equal copies.
    g = qv.gamma
    for t, lo in [((2 * k**3 - 2 * k**2 - 3 * k - 3) * g(k) / (4 * k**4 + 8 * k**3 + 8 * k**2 + 4 * k + 3), 0),
                  ((3 * k + 1) * g(k) / g(k + 3), -1), (k * g(k + 1), 4)]:
        r = qv.sum_definite(t, k, pool.integer(lo), pool.integer(lo - 1))
        assert str(r.value) == "0" and steps(r) == ["gosper_definite_telescope"], str(t)


@pytest.mark.parametrize(
    "term, lo, hi",
    [
        # A factor vanishes (numerator) or has a pole (denominator) at an
        # integer that a symbolic bound may or may not reach: no Gamma
        # quotient holds on the whole range.
        (lambda k: k, -3, "n"),
        (lambda k: -9 * k, -3, "n"),
        (lambda k: (k - 4) / (k + 2), 1, "n"),
        (lambda k: 1 / (k + 2), -5, "n"),
        (lambda k: k, "n", -1),
        (lambda k: k + 1, "n", -4),
    ],
)
def test_products_with_a_symbolic_bound_refuse_gamma_poles(pool, k, n, term, lo, hi):
    bound = {"n": n}
    lo_e = bound[lo] if isinstance(lo, str) else pool.integer(lo)
    hi_e = bound[hi] if isinstance(hi, str) else pool.integer(hi)
    with pytest.raises(qv.ProductError) as info:
        qv.product_definite(term(k), k, lo_e, hi_e)
    assert info.value.code == "E-PROD-004" and "gamma" not in str(info.value)


def test_products_over_long_negative_ranges(pool, k):
    # All factors negative, far too many to multiply out: the sign and a
    # Gamma quotient, never Gamma at a pole.
    r = qv.product_definite(k, k, pool.integer(-(10**30)), pool.integer(-1))
    assert str(r.value) == f"gamma({10**30 + 1})"
    assert str(qv.product_definite(k, k, pool.integer(-(10**5)), pool.integer(-1)).value) == f"gamma({10**5 + 1})"


def test_products_with_a_symbolic_bound_near_zero(pool, k, n):
    # Ranges that start on negative integers but keep away from the zeros
    # and poles of the term still have their Gamma closed form.
    sk, sn = NAMES["k"], NAMES["n"]
    for t, lo in [(k + 3, -2), ((2 * k + 1) / (k + 5), -4), (k - pool.rational(1, 2), -3)]:
        closed = sym(qv.product_definite(t, k, pool.integer(lo), n).value)
        for hi in range(lo, lo + 6):
            direct = sympy.prod([sym(t).subs(sk, j) for j in range(lo, hi + 1)])
            assert sympy.simplify(sympy.gammasimp(closed.subs(sn, hi)) - direct) == 0, (str(t), hi)


@pytest.mark.parametrize(
    "build, code, text",
    [
        (lambda p, k: k**2 + 1, "E-PROD-003", "product: term has a non-linear irreducible factor over ℤ"),
        (lambda p, k: qv.sin(k), "E-PROD-001",
         "product: unsupported term shape: expression is not a rational function of k with integer poly factors"),
        (lambda p, k: k * p.symbol("m"), "E-PROD-001",
         "product: unsupported term shape: free symbol `m` — term must be unary rational in k"),
        (lambda p, k: 1 / k, "E-PROD-004", "product: bound substitution: the term has a pole at k = 0"),
    ],
)
def test_product_errors(pool, k, build, code, text):
    with pytest.raises(qv.ProductError) as info:
        qv.product_definite(build(pool, k), k, pool.integer(-2), pool.integer(2))
    assert info.value.code == code and info.value.span is None
    assert str(info.value) == f"{text}\nRemediation: {REMEDIATION_PRODUCT}"
    with pytest.raises(qv.ProductError, match="indefinite product of zero unsupported"):
        qv.product_indefinite(pool.integer(0), k)


@pytest.mark.parametrize(
    "build, lo, hi, pole, value_past_it",
    [
        # A factor cancelled by another one still leaves the term undefined
        # there as written, so a range holding that point has no product;
        # the reduced form's value (1, 0 and 9/2 here) must not be given.
        (lambda k: (k + 2) * (k - 5) / ((k + 2) * (k - 5)), -2, 4, -2, "1"),
        (lambda k: (k + 1) * (k - 5) / ((k + 1) * (k + 2)), -1, 5, -1, "0"),
        (lambda k: (k + 3) * k / ((k + 2) * k), 0, 6, 0, "3"),
        (lambda k: (k - 3) * (k - 7) / ((k + 2) * (k - 3)), 3, 10, 3, "0"),
    ],
)
def test_products_over_a_cancelled_pole_refuse(pool, k, build, lo, hi, pole, value_past_it):
    with pytest.raises(qv.ProductError) as info:
        qv.product_definite(build(k), k, pool.integer(lo), pool.integer(hi))
    assert info.value.code == "E-PROD-004"
    assert str(info.value).startswith(f"product: bound substitution: the term has a pole at k = {pole}\n")
    # From the next integer on the term is defined everywhere: the product is its direct one.
    sk = NAMES["k"]
    t = sym(build(k))
    r = qv.product_definite(build(k), k, pool.integer(lo + 1), pool.integer(hi))
    direct = sympy.Mul(*(t.subs(sk, j) for j in range(lo + 1, hi + 1)))
    assert sympy.simplify(sym(r.value) - direct) == 0 and str(r.value) == value_past_it
    # A symbolic bound that may reach the point refuses as well.
    n = pool.symbol("n")
    for lo_e, hi_e in [(pool.integer(lo), n), (n, pool.integer(hi))]:
        with pytest.raises(qv.ProductError, match=f"pole at k = {pole}, which the symbolic range may or may not hold"):
            qv.product_definite(build(k), k, lo_e, hi_e)


@pytest.mark.parametrize("term", [lambda k: (k + 1) / (k + 2), lambda k: 2 * k, lambda k: (2 * k + 1) / (2 * k + 3)])
def test_products_to_infinity_refuse(pool, k, term):
    # Substituting ∞ into the Gamma closed form gave Γ(∞ + 2)/Γ(∞ + 3) and 1^∞, not a value.
    for lo, hi in [(pool.integer(1), pool.pos_infinity()), (-pool.pos_infinity(), pool.integer(1))]:
        with pytest.raises(qv.ProductError, match="an infinite bound needs the limit of the partial products") as info:
            qv.product_definite(term(k), k, lo, hi)
        assert info.value.code == "E-PROD-004"


def test_argument_errors(pool, k):
    with pytest.raises(TypeError, match="argument 'k'"):
        qv.sum_indefinite(k, 1)
    with pytest.raises(qv.PoolError):
        qv.product_definite(k, qv.ExprPool().symbol("k"), pool.integer(1), pool.integer(2))


@pytest.mark.parametrize("call", [
    lambda k, n: qv.sum_indefinite(k, k + 1),
    lambda k, n: qv.sum_definite(k, k**2, k, n),
    lambda k, n: qv.product_indefinite(k, 2 * k),
    lambda k, n: qv.product_definite(k, k + n, k, n),
    lambda k, n: qv.verify_wz_pair(k, k, n + 1, k),
    lambda k, n: qv.verify_wz_pair(k, k, n, k - 1),
])
def test_a_summation_variable_that_is_not_a_symbol_is_a_value_error(k, n, call):
    # sum_indefinite(k, k + 1) answered k*(k + 1), the sum of a constant.
    with pytest.raises(ValueError, match=r"argument '\w+' must be a Symbol, got "):
        call(k, n)


def rational_value(e):
    return sympy.Rational(sympy.sympify(str(e).replace("^", "**")))


@pytest.mark.parametrize(
    "build, lo, hi, value",
    [
        # The antidifference has a pole at hi + 1 that the term's zero of R cancels:
        # substituting there gave -1/4, -1/3, -9/40, 1/16.
        (lambda k: 1 / (k**2 - 7 * k + 12), 0, 2, "3/4"),
        (lambda k: 1 / ((k - 2) * (k - 3)), 0, 1, "2/3"),
        (lambda k: 1 / ((k - 3) * (k - 5)), 0, 2, "21/40"),
        (lambda k: (2 * k - 7) / ((k - 3) ** 2 * (k - 4) ** 2), 0, 2, "-15/16"),
        # The same terms summed backwards (hi < lo - 1) and past their poles.
        (lambda k: 1 / ((k - 2) * (k - 3)), 1, -2, "-1/4"),
        (lambda k: 1 / (k**2 - 7 * k + 12), 5, 7, "3/4"),
    ],
)
def test_definite_sums_next_to_a_cancelled_pole(pool, k, build, lo, hi, value):
    r = qv.sum_definite(build(k), k, pool.integer(lo), pool.integer(hi))
    assert rational_value(r.value) == sympy.Rational(value) and steps(r) == ["gosper_definite_telescope"]
    sk = NAMES["k"]
    assert sympy.summation(sym(build(k)), (sk, lo, hi)) == sympy.Rational(value)


@pytest.mark.parametrize(
    "build, lo, hi, text",
    [
        (lambda k: 1 / ((k - 1) * (k - 2)), 0, 5, "the term has a pole at k = 1"),
        # No antidifference either: the pole is what the refusal names, not
        # the advice to add terms of which one divides by zero.
        (lambda k: 1 / (k - 3), 1, 5, "the term has a pole at k = 3"),
        (lambda k: 1 / (k - 3), "n", 5, "the term has a pole at k = 3, which the symbolic range may or may not hold"),
        (lambda k: 1 / (k * (k + 1)), 0, "n", "the term has a pole at k = 0, which the symbolic range may or may not hold"),
        (lambda k: 1 / (k * (k + 1)), "n", 3, "the term has a pole at k = 0, which the symbolic range may or may not hold"),
        (lambda k: k * qv.gamma(k + 1), -3, 2, "the term has a pole at k = -3"),
        (lambda k: 2 * k + 1, 0, "oo", "an infinite bound needs the limit of the antidifference, which is not taken here"),
        (lambda k: qv.gamma(2 * k + 2) / qv.gamma(2 * k + 1), 0, "oo",
         "an infinite bound needs the limit of the antidifference, which is not taken here"),
        (lambda k: 1 / (k * (k + 1)), 1, "oo",
         "an infinite bound needs the limit of the antidifference, which is not taken here"),
    ],
)
def test_definite_sums_over_a_pole_or_to_infinity_refuse(pool, k, n, build, lo, hi, text):
    bound = {"n": n, "oo": pool.pos_infinity()}
    lo_e = bound[lo] if isinstance(lo, str) else pool.integer(lo)
    hi_e = bound[hi] if isinstance(hi, str) else pool.integer(hi)
    with pytest.raises(qv.SumError) as info:
        qv.sum_definite(build(k), k, lo_e, hi_e)
    assert info.value.code == "E-SUM-003"
    # Each cause has its own advice, not the general one of what is summed.
    advice = REMEDIATION_POLE if "pole" in text else REMEDIATION_INFINITE_BOUND
    assert str(info.value) == f"sum: bound substitution: {text}\nRemediation: {advice}"


def test_a_part_refused_for_a_pole_gives_the_pole_advice(pool, k):
    # k + sqrt(2)/(k - 3) from 1 to 7, summed part by part: the part with
    # the pole is the cause, and adding the terms one by one is no advice.
    with pytest.raises(qv.SumError) as info:
        qv.sum_definite(k + qv.sqrt(pool.integer(2)) / (k - 3), k, pool.integer(1), pool.integer(7))
    message, advice = str(info.value).split("\nRemediation: ")
    assert message.endswith("is refused: sum: bound substitution: the term has a pole at k = 3"), message
    assert advice == REMEDIATION_POLE


def test_random_definite_sums_agree_with_exact_summation(pool, k):
    # Gosper-summable rational terms with integer poles, over ranges that
    # often end just before a pole: the exact sum, or a refusal exactly when
    # a term of the range is undefined.
    import random
    from fractions import Fraction

    rng = random.Random(5252)
    sk = NAMES["k"]
    for _ in range(120):
        a, d, c = rng.randint(-4, 6), rng.randint(1, 3), rng.choice([1, 2, -3, 5])
        if rng.random() < 0.5:
            term = c / ((k - a) * (k - a - d))
            value = lambda j: Fraction(c, (j - a) * (j - a - d))  # noqa: E731
            poles = {a, a + d}
        else:
            term = c * (2 * k - 2 * a + 1) / ((k - a) ** 2 * (k - a + 1) ** 2)
            value = lambda j: Fraction(c * (2 * j - 2 * a + 1), (j - a) ** 2 * (j - a + 1) ** 2)  # noqa: E731
            poles = {a, a - 1}
        lo = rng.randint(-6, 6)
        hi = lo + rng.randint(0, 6)
        if poles & set(range(lo, hi + 1)):
            with pytest.raises(qv.SumError, match="pole at k"):
                qv.sum_definite(term, k, pool.integer(lo), pool.integer(hi))
            continue
        expected = sum((value(j) for j in range(lo, hi + 1)), Fraction(0))
        got = rational_value(qv.sum_definite(term, k, pool.integer(lo), pool.integer(hi)).value)
        assert got == sympy.Rational(expected.numerator, expected.denominator), (str(term), lo, hi)
        assert got == sympy.summation(sym(term), (sk, lo, hi)), (str(term), lo, hi)


def test_long_ranges_next_to_a_cancelled_pole_evaluate_the_reduced_antidifference(pool, k):
    # Past the direct sum's 10000 terms the bounds are substituted: the
    # reduced antidifference (-1/k for 1/(k(k + 1))) is defined at hi + 1
    # even where the term has a pole there; they were refused.
    assert rational_value(qv.sum_definite(1 / (k * (k + 1)), k, pool.integer(-10**6), pool.integer(-2)).value) == (
        1 - sympy.Rational(1, 10**6))
    import random

    seed = 7306
    rng = random.Random(seed)
    sk = NAMES["k"]
    for _ in range(12):
        a, d, c = rng.randint(-4, 6), rng.randint(1, 3), rng.choice([1, 2, -3, 5])
        if rng.random() < 0.5:
            term = c / ((k - a) * (k - a - d))
            poles = [a, a + d]
        else:
            term = c * (2 * k - 2 * a + 1) / ((k - a) ** 2 * (k - a + 1) ** 2)
            poles = [a - 1, a]
        # A range below the poles whose end lies next to one, or above them
        # whose start does.
        if rng.random() < 0.5:
            hi = min(poles) - 1
            lo = hi - rng.randint(10**4, 10**6)
        else:
            lo = max(poles) + 1
            hi = lo + rng.randint(10**4, 10**6)
        got = rational_value(qv.sum_definite(term, k, pool.integer(lo), pool.integer(hi)).value)
        want = sympy.summation(sym(term), (sk, lo, hi))
        assert got == want, (seed, str(term), lo, hi)


def test_definite_sums_whose_bounds_keep_clear_of_the_poles_answer(pool, k, n):
    # Poles only below a lower bound, or two symbolic bounds (the range is
    # unknown, the closed form holds wherever it avoids the poles).
    sk, sn, sm = NAMES["k"], NAMES["n"], sympy.Symbol("m")
    t = 1 / (k * (k + 1))
    for lo, slo in [(pool.integer(1), 1), (pool.symbol("m"), sm)]:
        r = qv.sum_definite(t, k, lo, n)
        got = sympy.sympify(str(r.value).replace("^", "**"), locals={"n": sn, "m": sm})
        assert sympy.simplify(got - sympy.summation(sym(t), (sk, slo, sn))) == 0


# SymPy's gosper_sum textbook cases and their neighbours, from 0 and from 1
# to a symbolic n: the closed form equals SymPy's summation, and at every n
# from lo - 1 up it has a value, the direct sum (the certificate's pole at 0,
# or at n + 1 = 1 for (k - 1)^2, is cancelled by the term's own zero).
@pytest.mark.parametrize("build", [
    lambda p, k: k**2, lambda p, k: k**3, lambda p, k: k**4, lambda p, k: k * qv.gamma(k + 1),
    lambda p, k: (k - 1) ** 2, lambda p, k: k / qv.gamma(k + 2), lambda p, k: (k**2 + 1) * qv.gamma(k + 1),
    lambda p, k: 1 / (k + 1) - 1 / (k + 2), lambda p, k: 1 / (k**2 + 3 * k + 2),
])
@pytest.mark.parametrize("lo", [0, 1])
def test_textbook_definite_sums_from_zero_and_one(pool, k, n, build, lo):
    sk, sn = NAMES["k"], NAMES["n"]
    t = build(pool, k)
    r = qv.sum_definite(t, k, pool.integer(lo), n)
    got = sym(r.value)
    assert sympy.simplify(sympy.gammasimp(got - sympy.summation(sym(t), (sk, lo, sn)))) == 0, str(r.value)
    # Γ at a number is the number it is (Γ(1) is 1).
    assert not re.search(r"gamma\(\d", str(r.value)), str(r.value)
    for m in range(lo - 1, lo + 5):
        direct = sum((sym(t).subs(sk, j) for j in range(lo, m + 1)), sympy.Integer(0))
        assert sympy.simplify(got.subs(sn, m) - direct) == 0, (str(t), str(r.value), m)


def test_an_empty_product_of_a_zero_term_is_one(pool, k):
    for term in (pool.integer(0), 0 * k, k - k):
        r = qv.product_definite(term, k, pool.integer(2), pool.integer(1))
        assert str(r.value) == "1" and steps(r) == ["product_definite_empty"], str(term)
    assert str(qv.product_definite(k - k, k, pool.integer(1), pool.integer(3)).value) == "0"


def test_a_zero_term_sums_to_zero_over_any_range_without_its_poles(pool, k, n):
    zero = pool.integer(0)
    for lo, hi in [(zero, pool.pos_infinity()), (zero, n), (n, pool.pos_infinity()), (pool.integer(3), pool.integer(9))]:
        r = qv.sum_definite(zero, k, lo, hi)
        assert str(r.value) == "0" and steps(r) == ["gosper_definite_telescope"]
    # Written over a pole in the range, it is undefined there.
    with pytest.raises(qv.SumError, match="pole at k = 2"):
        qv.sum_definite(zero / (k - 2), k, zero, pool.pos_infinity())


def test_a_rational_term_written_as_a_sum_of_fractions(pool, k, n):
    # Read over one denominator: its ratio is that of the rational function,
    # and its poles are the written denominators' roots.
    harmonic = -5 / (k + 3) - 5 / (2 * (k - 2))
    with pytest.raises(qv.SumError) as info:
        qv.sum_definite(harmonic, k, pool.integer(3), pool.integer(12))
    assert info.value.code == "E-SUM-002"
    with pytest.raises(qv.SumError, match="pole at k = 2"):
        qv.sum_definite(1 / (k + 1) - 1 / (k - 2), k, pool.integer(0), pool.integer(5))
    r = qv.sum_definite(1 / k - 1 / (k + 1), k, pool.integer(1), n)
    assert sympy.simplify(sym(r.value) - (1 - 1 / (NAMES["n"] + 1))) == 0
    assert qv.product_definite(1 + 1 / k, k, pool.integer(1), pool.integer(9)).value == pool.integer(10)


@pytest.mark.parametrize("constant", [
    lambda p, n: qv.sqrt(p.integer(6)),
    lambda p, n: qv.log(p.integer(2)),
    lambda p, n: p.integer(2) ** n,
    lambda p, n: p.integer(3) ** p.rational(1, 2),
    lambda p, n: qv.sin(n + 1),
    # Sums free of k that are no rational number.
    lambda p, n: 1 + qv.sqrt(p.integer(2)),
    lambda p, n: qv.sqrt(p.integer(2)) + qv.sqrt(p.integer(3)),
    lambda p, n: 1 + qv.log(p.integer(2)),
    lambda p, n: 2 + p.integer(2) ** n,
], ids=["sqrt(6)", "log(2)", "2^n", "3^(1/2)", "sin(n+1)", "1+sqrt(2)", "sqrt(2)+sqrt(3)", "1+log(2)", "2+2^n"])
def test_a_factor_free_of_k_is_a_constant_of_the_term(pool, k, n, constant):
    # Each closed form, at several n, against the direct sum of its terms;
    # the indefinite sum by its difference.
    c = constant(pool, n)
    sk, sn = NAMES["k"], NAMES["n"]
    for term in (c * k, c / ((k + 1) * (k + 2)), c * k * qv.gamma(k + 1)):
        F = sym(qv.sum_indefinite(term, k).value)
        for j in (1, 4):
            gap = (F.subs(sk, j + 1) - F.subs(sk, j) - sym(term).subs(sk, j)).subs(sn, 3)
            assert abs(sympy.N(gap, 40)) < 1e-30, (str(term), j)
        s = sym(qv.sum_definite(term, k, pool.integer(0), n).value)
        for m in (0, 1, 4, 9):
            direct = sum((sym(term).subs({sk: j, sn: m}) for j in range(m + 1)), sympy.Integer(0))
            assert abs(sympy.N(s.subs(sn, m) - direct, 40)) < 1e-30, (str(term), m)
        five = sym(qv.sum_definite(term, k, pool.integer(0), pool.integer(5)).value)
        direct = sum((sym(term).subs(sk, j) for j in range(6)), sympy.Integer(0))
        assert abs(sympy.N(five - direct, 40).subs(sn, 3)) < 1e-30, str(term)


# Sums in k whose coefficients are numbers no reading over Q takes, with one
# common factor free of k: read as that factor times a sum over Q.
@pytest.mark.parametrize("build", [
    lambda p, k: qv.sqrt(p.integer(2)) * k + k,
    lambda p, k: qv.log(p.integer(2)) * k + 2 * qv.log(p.integer(2)),
    lambda p, k: (1 + qv.sqrt(p.integer(2))) * k**2 + (1 + qv.sqrt(p.integer(2))) * k / 3,
    lambda p, k: qv.sqrt(p.integer(3)) / (k + 1) - qv.sqrt(p.integer(3)) / (k + 2),
    # Written with Python's +, the common factor shows only once the nested
    # sums are read together: ((sqrt(2)k + k) + sqrt(2)) + 1, and sum() from
    # the Integer 0 with a sqrt(2)·k^j + k^j at each level.
    lambda p, k: qv.sqrt(p.integer(2)) * k + k + qv.sqrt(p.integer(2)) + 1,
    lambda p, k: sum((qv.sqrt(p.integer(2)) * k**j + k**j for j in range(4)), p.integer(0)),
    # A sum inside a product, whose factor meets the outer sum's constants.
    lambda p, k: k * (qv.sqrt(p.integer(2)) * k + k) + qv.sqrt(p.integer(2)) + 1,
], ids=["sqrt(2)k+k", "log(2)k+2log(2)", "(1+sqrt(2))(k^2+k/3)", "sqrt(3)/(k+1)-sqrt(3)/(k+2)",
        "nested (1+sqrt(2))(k+1)", "sum() from 0", "sum in a product"])
def test_sums_with_a_common_constant_coefficient(pool, k, n, build):
    assert_sums_agree_with_direct_sums(pool, k, n, build(pool, k))


# Sums in k whose terms hold different constants outside Q: summed part by
# part, one part per constant, each part by Gosper's method.
@pytest.mark.parametrize("build", [
    lambda p, k: k + qv.sqrt(p.integer(2)),
    lambda p, k: qv.sqrt(p.integer(2)) * k**2 + qv.log(p.integer(2)) * k + 1,
    lambda p, k: qv.sqrt(p.integer(2)) / (k * (k + 1)) + 1 / ((k + 1) * (k + 2)),
    lambda p, k: (1 + qv.sqrt(p.integer(2))) * k + qv.sqrt(p.integer(3)) - k**3 / 2,
    # The same constant in two terms that are one part: sqrt(3)/k alone has
    # no antidifference.
    lambda p, k: qv.sqrt(p.integer(3)) / k - qv.sqrt(p.integer(3)) / (k + 1) + qv.log(p.integer(3)) * k,
], ids=["k+sqrt(2)", "sqrt(2)k^2+log(2)k+1", "sqrt(2)/(k(k+1))+1/((k+1)(k+2))", "(1+sqrt(2))k+sqrt(3)-k^3/2",
        "sqrt(3)(1/k-1/(k+1))+log(3)k"])
def test_sums_whose_terms_hold_different_constants(pool, k, n, build):
    assert_sums_agree_with_direct_sums(pool, k, n, build(pool, k))


def test_parts_past_the_cap_leave_the_term_refused(pool, k, n):
    # Each part costs a sum of its own: 32 constants are summed, 33 refused
    # at once with the term's own error.
    primes = [j for j in range(2, 200) if all(j % d for d in range(2, j))][:33]
    for count, answers in ((32, True), (33, False)):
        term = pool.add([qv.sqrt(pool.integer(q)) * k ** (j % 3) for j, q in enumerate(primes[:count])])
        if answers:
            closed = sym(qv.sum_definite(term, k, pool.integer(1), n).value).subs(NAMES["n"], 3)
            direct = sum(sym(term).subs(NAMES["k"], j) for j in (1, 2, 3))
            assert abs(float(closed) - float(direct)) < 1e-9 * abs(float(direct))
        else:
            with pytest.raises(qv.SumError) as info:
                qv.sum_definite(term, k, pool.integer(1), n)
            assert info.value.code == "E-SUM-001" and "part by part" not in str(info.value)


def assert_sums_agree_with_direct_sums(pool, k, n, term):
    sk, sn = NAMES["k"], NAMES["n"]
    closed = sym(qv.sum_definite(term, k, pool.integer(1), n).value)
    seven = sym(qv.sum_definite(term, k, pool.integer(1), pool.integer(7)).value)
    direct = sympy.Integer(0)
    for m in range(1, 8):
        direct += sym(term).subs(sk, m)
        assert abs(sympy.N(closed.subs(sn, m) - direct, 40)) < 1e-30, (str(term), m)
    assert abs(sympy.N(seven - direct, 40)) < 1e-30
    F = sym(qv.sum_indefinite(term, k).value)
    assert abs(sympy.N(F.subs(sk, 5) - F.subs(sk, 2) - sum(sym(term).subs(sk, j) for j in (2, 3, 4)), 40)) < 1e-30


def test_common_constant_coefficients_summed_over_integers_read_exactly(pool, k):
    # Σ_{k=1}^{7} (1 + √2)·k is 28 + 28·√2, however the factor is written.
    s2 = qv.sqrt(pool.integer(2))
    for term in ((1 + s2) * k, s2 * k + k, k + k * s2):
        r = qv.sum_definite(term, k, pool.integer(1), pool.integer(7))
        assert str(r.value) == "(28 + (sqrt(2) * 28))", str(term)
        assert steps(r) == ["gosper_definite_telescope"] and r.steps[0]["before"] == str(term)
    # A sum of numbers over Q(√2) is written a + b·√2.
    r = qv.sum_definite((1 + s2) / (k * (k + 1)), k, pool.integer(1), pool.integer(7))
    assert str(r.value) == "(7/8 + (sqrt(2) * 7/8))"


def test_a_common_constant_coefficient_of_a_nested_sum(pool, k, n):
    # (k^2 - 2k) + sqrt(2)·(k^2 - 2k): the nested sum is one part, taken with
    # its coefficients 1 and sqrt(2) together.
    r = k**2 - 2 * k
    term = r + qv.sqrt(pool.integer(2)) * r
    sk, sn = NAMES["k"], NAMES["n"]
    closed = sym(qv.sum_definite(term, k, pool.integer(0), n).value)
    direct = sympy.Integer(0)
    for m in range(0, 6):
        direct += sym(term).subs(sk, m)
        assert abs(sympy.N(closed.subs(sn, m) - direct, 40)) < 1e-30, m
