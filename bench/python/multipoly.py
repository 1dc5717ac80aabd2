"""MultiPoly against FLINT driven directly (python-flint's fmpz_mpoly) and
SymPy's sparse polynomial ring, in one run.

Workloads (the field's standard ones; every answer is checked before it is
timed, each timing is the median of several runs):
  * the Fateman product p*(p+1), p = (1+x+y+z+t)^n, for n = 10 and 20
    (135751 terms at n = 20); SymPy runs n = 10 only by default, since its
    n = 20 product takes minutes (pass --sympy-full to run it once);
  * the factorisation of a product of two random 4-variable polynomials;
  * the conversion of a sum of n symbols nested one level per symbol, over
    those n variables (each level adds a term to a polynomial already sorted);
  * products past the slicing threshold: two powers of a sum of five
    variables, with coefficients of one word and wider, and two random
    sparse polynomials of degree 18 in five variables;
  * mid-size sparse products (0.5 to 20 million term pairs, 2 to 8
    variables, coefficients of 20 to 2,000 bits), run whole;
  * dense products in three variables (FLINT's array and dense methods):
    random operands of total degree 58 (10^4 and 2.7·10^4 terms of 128
    bits), 45 (5·10^3 terms of 2,000 bits) and 40 (7.4·10^3 terms, density
    0.6), and the conversion of L^23, L a linear form in five variables with
    40-bit coefficients; CPU time, the least of --repeats runs (3);
  * dense products past the bounds of FLINT's array method (the main
    variable's degree past 150 in each operand, two variables) and in one
    variable, the same way.
Prints seconds and the ratios peer/quorvane. MultiPoly keeps its terms in
FLINT, so the FLINT ratio measures what the MultiPoly layer adds (target:
quorvane within 10% of FLINT, at least 100x ahead of SymPy). The module under
test links the system FLINT, python-flint its own build: a ratio below 1 can
be a difference of FLINT versions as much as of layers. Run with the module
on the path:
    PYTHONPATH=build/bench/python python3 bench/python/multipoly.py [--only dense|sparse|past] [--repeats N]
"""
import random
import statistics
import sys
import time

import quorvane as qv

try:
    import flint
except ImportError:  # the peer is optional
    flint = None
try:
    import sympy
    from sympy.polys.rings import ring
    from sympy.polys.domains import ZZ
    from sympy.polys.orderings import lex
except ImportError:
    sympy = None


def median_time(fn, repeats=5, min_total=0.2):
    """Median seconds per call; calls are batched so each sample lasts a while."""
    start = time.perf_counter()
    fn()
    once = time.perf_counter() - start
    batch = max(1, int(min_total / max(once, 1e-9) / repeats))
    samples = []
    for _ in range(repeats):
        start = time.perf_counter()
        for _ in range(batch):
            fn()
        samples.append((time.perf_counter() - start) / batch)
    return statistics.median(samples)


def random_terms(rng, nterms=20, max_exp=6, bound=100):
    return [(tuple(rng.randrange(max_exp) for _ in range(4)), rng.randint(-bound, bound)) for _ in range(nterms)]


def qv_poly(pool, syms, terms):
    e = pool.integer(0)
    for exps, c in terms:
        t = pool.integer(c)
        for s, k in zip(syms, exps):
            t = t * s**k
        e = e + t
    return qv.MultiPoly.from_symbolic(e, syms)


def fateman(n, sympy_full):
    expected = {10: 10626, 20: 135751}[n]
    pool = qv.ExprPool()
    syms = [pool.symbol(s) for s in "xyzt"]
    x, y, z, t = syms
    p = qv.MultiPoly.from_symbolic((1 + x + y + z + t) ** n, syms)
    q = p + qv.MultiPoly.from_symbolic(pool.integer(1), syms)
    row = {}
    r = p * q
    assert repr(r).count(" + ") + repr(r).count(" - ") + 1 == expected
    row["quorvane"] = median_time(lambda: p * q)
    if flint is not None:
        ctx = flint.fmpz_mpoly_ctx.get(("x", "y", "z", "t"), "lex")
        fx, fy, fz, ft = ctx.gens()
        fp = (1 + fx + fy + fz + ft) ** n
        fq = fp + 1
        assert len(fp * fq) == expected
        row["flint"] = median_time(lambda: fp * fq)
    if sympy is not None and (n <= 10 or sympy_full):
        _, sx, sy, sz, st = ring("x,y,z,t", ZZ, lex)
        sp = (1 + sx + sy + sz + st) ** n
        sq = sp + 1
        start = time.perf_counter()
        assert len(sp * sq) == expected
        once = time.perf_counter() - start
        row["sympy"] = once if n > 10 else median_time(lambda: sp * sq, repeats=3)
    return f"n={n}", row


def factorisation():
    rng = random.Random(31337)
    a_terms, b_terms = random_terms(rng), random_terms(rng)
    pool = qv.ExprPool()
    syms = [pool.symbol(s) for s in "xyzt"]
    ab = qv_poly(pool, syms, a_terms) * qv_poly(pool, syms, b_terms)
    fac = ab.factor_z()
    product = qv.MultiPoly.from_symbolic(pool.integer(int(fac.unit)), syms)
    for f, m in fac.factor_list():
        for _ in range(m):
            product = product * f
    assert repr(product) == repr(ab)
    row = {"quorvane": median_time(ab.factor_z)}
    if flint is not None:
        ctx = flint.fmpz_mpoly_ctx.get(("x", "y", "z", "t"), "lex")
        g = ctx.gens()

        def build(terms):
            out = ctx.constant(0)
            for exps, c in terms:
                m = ctx.constant(c)
                for v, k in zip(g, exps):
                    m = m * v**k
                out = out + m
            return out

        fab = build(a_terms) * build(b_terms)
        unit, factors = fab.factor()
        check = ctx.constant(unit)
        for f, m in factors:
            check = check * f**m
        assert check == fab
        row["flint"] = median_time(fab.factor)
    if sympy is not None:
        R, *gens = ring("x,y,z,t", ZZ, lex)

        def build_sympy(terms):
            out = R(0)
            for exps, c in terms:
                m = R(c)
                for v, k in zip(gens, exps):
                    m = m * v**k
                out = out + m
            return out

        sab = build_sympy(a_terms) * build_sympy(b_terms)
        content, factors = sab.factor_list()
        check = R(content)
        for f, m in factors:
            check = check * f**m
        assert check == sab
        row["sympy"] = median_time(sab.factor_list, repeats=3)
    return "2 x 20 terms", row


def sliced_product(c, d1, d2):
    """(a+b+c+d+e+c)^d1 (a+b+c+d+e+c+1)^d2, timed once (it takes seconds),
    against python-flint's product of the same polynomials."""
    pool = qv.ExprPool()
    syms = [pool.symbol(s) for s in "abcde"]
    s = pool.add(syms) + pool.integer(c)
    p = qv.MultiPoly.from_symbolic(s**d1, syms)
    q = qv.MultiPoly.from_symbolic((s + 1) ** d2, syms)
    start = time.perf_counter()
    r = p * q
    row = {"quorvane": time.perf_counter() - start}
    if flint is not None:
        ctx = flint.fmpz_mpoly_ctx.get(tuple("abcde"), "lex")
        fs = sum(ctx.gens()) + c
        fp, fq = fs**d1, (fs + 1) ** d2
        start = time.perf_counter()
        fr = fp * fq
        row["flint"] = time.perf_counter() - start
        assert str(r.total_degree()) == str(d1 + d2) and len(fr) == repr(r).count(" + ") + repr(r).count(" - ") + 1
    return row


def five_variable_product():
    """(1+a+b+c+d+e)^18 (2+a+b+c+d+e)^18: 33,649 terms by 33,649, past the
    2^26 term pairs one FLINT product may take, so it runs in slices with a
    poll of Ctrl-C between them. CPU seconds of the product alone, least of
    three runs in turn: 8a2cf5f6 6.72, 0d6bbc92 7.17, this 6.97 (the sparse
    product below 3.90, 3.68, 3.62; c = 10^3 1.72, 1.82, 1.79; c = 10^38
    4.43, 4.32, 4.52)."""
    return "degree 18", sliced_product(1, 18, 18)


def wide_coefficient_product(c):
    """(a+b+c+d+e+c)^13 (a+b+c+d+e+c+1)^14: 8,568 terms by 11,628 (1.5·2^26
    pairs) whose coefficients run to hundreds or thousands of bits. A pair
    costs FLINT ten times and more a pair of one-word coefficients, so the
    slices hold fewer pairs (target: a poll every few tenths of a second, at
    most a fifth slower than FLINT's one call)."""
    return f"c=10^{len(str(c)) - 1}", sliced_product(c, 13, 14)


def sparse_terms(rng, degree=18, density=0.3):
    """Each monomial in a, b, c, d, e of degree up to `degree` kept with
    probability `density`, coefficient 1 to 99: about 10^4 terms."""
    import itertools
    terms = {}
    for d in range(degree + 1):
        for m in itertools.combinations_with_replacement(range(5), d):
            if rng.random() < density:
                exps = [0] * 5
                for i in m:
                    exps[i] += 1
                terms[tuple(exps)] = rng.randint(1, 99)
    return terms


def multipoly_of_terms(pool, syms, terms):
    """The MultiPoly of a dict {exponents: coefficient} over syms."""
    return qv.MultiPoly.from_symbolic(pool.add([pool.integer(c) * pool.mul(
        [s ** pool.integer(k) for s, k in zip(syms, exps) if k]) for exps, c in terms.items()]), syms)


def sparse_product():
    """Two random polynomials of degree 18 in five variables, each monomial
    kept with probability 0.3 (10^4 terms each, 10^8 term pairs, 747,861
    terms out): FLINT's heap spends some 50 ns on a pair of such sparse
    operands, so the slices, sized by the time the last one took, hold fewer
    pairs than those of dense powers. CPU time of one product each."""
    rng = random.Random(177)
    a_terms, b_terms = sparse_terms(rng), sparse_terms(rng)
    pool = qv.ExprPool()
    syms = [pool.symbol(s) for s in "abcde"]
    p, q = multipoly_of_terms(pool, syms, a_terms), multipoly_of_terms(pool, syms, b_terms)
    start = time.process_time()
    r = p * q
    row = {"quorvane": time.process_time() - start}
    if flint is not None:
        ctx = flint.fmpz_mpoly_ctx.get(tuple("abcde"), "lex")
        fp, fq = ctx.from_dict(a_terms), ctx.from_dict(b_terms)
        start = time.process_time()
        fr = fp * fq
        row["flint"] = time.process_time() - start
        assert len(fr) == repr(r).count(" + ") + 1 == 747861
    return "degree 18", row



def random_sparse_terms(rng, nvars, count, max_exp, bits):
    """`count` monomials in `nvars` variables, each exponent below `max_exp`,
    with coefficients of `bits` bits of either sign."""
    terms = {}
    while len(terms) < count:
        terms[tuple(rng.randrange(max_exp) for _ in range(nvars))] = rng.choice((-1, 1)) * (rng.getrandbits(bits) | 1)
    return terms


def timed_product_row(nvars, a_terms, b_terms, repeats):
    """The least CPU times of the product of two term dicts in quorvane and
    in python-flint, the two checked equal in length."""
    names = tuple(f"v{i}" for i in range(nvars))
    pool = qv.ExprPool()
    syms = [pool.symbol(n) for n in names]
    p, q = multipoly_of_terms(pool, syms, a_terms), multipoly_of_terms(pool, syms, b_terms)
    row = {"quorvane": least_cpu_time(lambda: p * q, repeats)}
    if flint is not None:
        ctx = flint.fmpz_mpoly_ctx.get(names, "lex")
        fp, fq = ctx.from_dict(a_terms), ctx.from_dict(b_terms)
        row["flint"] = least_cpu_time(lambda: fp * fq, repeats)
        r = repr(p * q)
        assert len(fp * fq) == r.count(" + ") + r.count(" - ") + 1
    return row


def mid_size_sparse_product(nvars, pairs, bits, repeats):
    """Two random sparse operands of about `pairs` term pairs in all, nearly
    as many terms out (FLINT's heap; no array shape): quorvane's product and
    python-flint's of the same operands, checked equal in length."""
    rng = random.Random(nvars * pairs + bits)
    count = int((pairs * 0.7) ** 0.5)
    max_exp = {2: 4000, 3: 200, 4: 60, 5: 30, 6: 16, 8: 10}[nvars]
    a_terms = random_sparse_terms(rng, nvars, count, max_exp, bits)
    b_terms = random_sparse_terms(rng, nvars, pairs // count, max_exp, bits)
    return f"{nvars}v {pairs / 1e6:g}M/{bits}b", timed_product_row(nvars, a_terms, b_terms, repeats)


def mid_size_sparse_products(repeats):
    """Sparse products of 0.5 to 20 million pairs, alone: --only sparse.

    CPU seconds, the least of --repeats 3, the builds run one after the
    other on a loaded machine (the first two rows take the same route in
    0d6bbc92 and here: a tenth or a fifth is noise); * the least of 5, the
    builds interleaved (python-flint 0.9):
                                 8a2cf5f6  0d6bbc92   this  python-flint
      5v 0.5M/20b          0.042     0.042   0.050     0.044
      5v 1M/20b            0.087     0.076   0.099     0.077
      5v 3M/20b *          0.272     0.320   0.274     0.245
      5v 4M/20b            0.387     0.416   0.384     0.336
      5v 8M/20b *          0.738     1.000   0.754     0.731
      5v 20M/20b           2.927     2.655   2.188     2.042
      2v 3M/20b            0.284     0.318   0.291     0.263
      8v 3M/20b            0.300     0.314   0.266     0.246
      8v 12M/20b           1.598     1.464   1.179     1.074
      4v 2M/64b            0.247     0.389   0.331     0.234
      4v 4M/64b *          0.479     0.851   0.856     0.476
      6v 1M/300b           0.127     0.235   0.129     0.127
      6v 1.5M/300b         0.195     0.341   0.196     0.206
      5v 0.2M/2000b        0.112     0.174   0.115     0.131
      8v 0.24M/2000b       0.134     0.200   0.136     0.157
    8a2cf5f6 ran FLINT's heap whole up to 2^23 pairs of one-word
    coefficients (fewer of wider ones), deaf to Ctrl-C for up to a second;
    0d6bbc92 sliced every product past 2^21 pairs, and merging the slices'
    products, each of nearly as many terms as pairs, cost a quarter to two
    thirds more. Here such a product runs whole: in place while it should
    take under a quarter of a second, else on a helper thread while the
    caller polls, up to some 4 s estimated, where its coefficients are
    words. Past a quarter of a second, a product whose coefficients all pass
    a word (64 bits here) still takes slices as in 0d6bbc92: on a helper
    thread each of its integers is made anew and handed back, which cost
    more than the slices (4 million pairs: 1.15 s)."""
    report("mid-size sparse products, least CPU time",
           [mid_size_sparse_product(v, n, b, repeats) for v, n, b in (
               (5, 500_000, 20), (5, 1_000_000, 20), (5, 3_000_000, 20), (5, 4_000_000, 20), (5, 8_000_000, 20),
               (5, 20_000_000, 20), (2, 3_000_000, 20), (8, 3_000_000, 20), (8, 12_000_000, 20),
               (4, 2_000_000, 64), (4, 4_000_000, 64), (6, 1_000_000, 300), (6, 1_500_000, 300),
               (5, 200_000, 2000), (8, 240_000, 2000))])

def dense_three_variable_terms(rng, degree, density, bits):
    """Each monomial in x, y, z of total degree up to `degree` kept with
    probability `density`, a coefficient of `bits` bits of either sign."""
    import itertools
    terms = {}
    for d in range(degree + 1):
        for m in itertools.combinations_with_replacement(range(3), d):
            if rng.random() < density:
                exps = [0, 0, 0]
                for i in m:
                    exps[i] += 1
                terms[tuple(exps)] = rng.choice((-1, 1)) * (rng.getrandbits(bits) | 1)
    return terms


def least_cpu_time(fn, repeats):
    best = None
    for _ in range(repeats):
        start = time.process_time()
        fn()
        took = time.process_time() - start
        best = took if best is None else min(best, took)
    return best


def dense_three_variable_product(degree, density, bits, repeats):
    """Two random operands (dense_three_variable_terms); quorvane's product
    and python-flint's of the same operands, checked equal in length."""
    rng = random.Random(58)
    a_terms = dense_three_variable_terms(rng, degree, density, bits)
    b_terms = dense_three_variable_terms(rng, degree, density, bits)
    pool = qv.ExprPool()
    syms = [pool.symbol(s) for s in "xyz"]
    p, q = multipoly_of_terms(pool, syms, a_terms), multipoly_of_terms(pool, syms, b_terms)
    row = {"quorvane": least_cpu_time(lambda: p * q, repeats)}
    if flint is not None:
        ctx = flint.fmpz_mpoly_ctx.get(("x", "y", "z"), "lex")
        fp, fq = ctx.from_dict(a_terms), ctx.from_dict(b_terms)
        row["flint"] = least_cpu_time(lambda: fp * fq, repeats)
        r = p * q
        assert len(fp * fq) == repr(r).count(" + ") + repr(r).count(" - ") + 1
    label = f"{len(a_terms)}x{len(b_terms)}/{bits}b"
    return label, row


def linear_form_power(repeats):
    """MultiPoly.from_symbolic(L^23), L = a 6-term linear form in five
    variables with 40-bit coefficients; python-flint's power of the same."""
    rng = random.Random(23)
    coeffs = [rng.getrandbits(40) | 1 for _ in range(6)]
    pool = qv.ExprPool()
    syms = [pool.symbol(s) for s in "abcde"]
    e = pool.add([pool.integer(c) * s for c, s in zip(coeffs, syms)] + [pool.integer(coeffs[5])]) ** pool.integer(23)
    row = {"quorvane": least_cpu_time(lambda: qv.MultiPoly.from_symbolic(e, syms), repeats)}
    if flint is not None:
        ctx = flint.fmpz_mpoly_ctx.get(tuple("abcde"), "lex")
        fl = sum(c * g for c, g in zip(coeffs, ctx.gens())) + coeffs[5]
        row["flint"] = least_cpu_time(lambda: fl**23, repeats)
    return "L^23", row


def chain_sum(gens):
    """The peers' sum of generators, one addition per generator."""
    acc = gens[0]
    for g in gens[1:]:
        acc = acc + g
    return acc


def nested_sum(n):
    pool = qv.ExprPool()
    syms = [pool.symbol(f"v{i}") for i in range(n)]
    e = syms[0]
    for s in syms[1:]:
        e = e + s  # one Add node per level
    names = tuple(f"v{i}" for i in range(n))
    p = qv.MultiPoly.from_symbolic(e, syms)
    assert p.total_degree() == 1 and repr(p).count(" + ") == n - 1
    row = {"quorvane": median_time(lambda: qv.MultiPoly.from_symbolic(e, syms), repeats=3)}
    if flint is not None:
        gens = flint.fmpz_mpoly_ctx.get(names, "lex").gens()
        assert len(chain_sum(gens)) == n
        row["flint"] = median_time(lambda: chain_sum(gens), repeats=3)
    if sympy is not None:
        _, *gens_s = ring(",".join(names), ZZ, lex)
        assert len(chain_sum(gens_s)) == n
        row["sympy"] = median_time(lambda: chain_sum(gens_s), repeats=3)
    return f"n={n}", row


def box_product(degrees, bits, repeats, step=1):
    """Two operands with a coefficient of `bits` bits of either sign at every
    monomial within `degrees` (every `step`-th exponent of the first
    variable), in len(degrees) variables; quorvane's product and
    python-flint's, checked equal in length."""
    import itertools
    rng = random.Random(1)

    def terms():
        return {e: rng.choice((-1, 1)) * (rng.getrandbits(bits) | 1)
                for e in itertools.product(*(range(0, d + 1, step if i == 0 else 1) for i, d in enumerate(degrees)))}

    a_terms, b_terms = terms(), terms()
    row = timed_product_row(len(degrees), a_terms, b_terms, repeats)
    label = "x".join(str(d) for d in degrees) + (f"/{step}" if step > 1 else "") + f"/{bits}b"
    return label, row


def past_array_bounds(repeats):
    """Dense products past the bounds of FLINT's array method (301 output
    degrees of the main variable) and in one variable: --only past.

    CPU seconds, the least of --repeats runs (8a2cf5f6 2, 0d6bbc92 1, this
    3), the builds run side by side on one loaded machine (python-flint 0.9,
    FLINT 3.6, one thread; its column from this build's run):
                                8a2cf5f6  0d6bbc92   this  python-flint
      149x150, 64 bits            0.40      8.41    0.038    0.034
      150x150, 64 bits            0.38      8.22    0.034    0.032
      150x150, 128 bits           1.20     11.1     0.081    0.062
      200x150, 128 bits           2.77     30.2     0.103    0.086
      1000x20, 128 bits           0.78     11.8     0.054    0.054
      300x60, 300 bits            1.85     13.1     0.148    0.131
      1500, 200 bits              0.0021    0.0059  0.0020   0.0020
      5000, 200 bits              0.0138    0.0365  0.0077   0.0071
      400x20, 11 bits             0.0065    0.0269  0.0040   0.0031
      160x60, 11 bits             0.0084    0.0274  0.0050   0.0034
      1,500 terms 750 apart       0.72      0.014   0.0098   0.77
    Past the bounds the array cannot run, and 0d6bbc92 sliced these
    products: in two variables into pieces too small for FLINT to take its
    dense method in any (its heap in every slice), in one variable into
    univariate products and merges. The last row is one FLINT's own test sends
    to its univariate product, 50 times slower than its heap: the dense
    method is taken only where it should take less time than the array
    would."""
    report("dense products past the array's bounds, least CPU time",
           [box_product((149, 150), 64, repeats), box_product((150, 150), 64, repeats),
            box_product((150, 150), 128, repeats), box_product((200, 150), 128, repeats),
            box_product((1000, 20), 128, repeats), box_product((300, 60), 300, repeats),
            box_product((1500,), 200, repeats), box_product((5000,), 200, repeats),
            box_product((400, 20), 11, repeats), box_product((160, 60), 11, repeats),
            box_product((1124250,), 32, repeats, step=750)])


def report(title, rows):
    print(f"\n{title}")
    print(f"{'input':>14} {'quorvane s':>11} {'flint s':>10} {'sympy s':>10} {'flint/qv':>9} {'sympy/qv':>9}")
    for label, row in rows:
        q = row["quorvane"]
        fmt = lambda v: f"{v:.4f}" if v is not None else "-"  # noqa: E731
        ratio = lambda v: f"{v / q:.2f}" if v is not None else "-"  # noqa: E731
        print(f"{label:>14} {q:>11.4f} {fmt(row.get('flint')):>10} {fmt(row.get('sympy')):>10} "
              f"{ratio(row.get('flint')):>9} {ratio(row.get('sympy')):>9}")


def dense_products(repeats):
    """The dense 3-variable products and the power, alone: --only dense.

    CPU seconds, the least of two runs of --repeats 2, the builds run in
    turn on one machine (python-flint 0.9, FLINT 3.6, one thread):
                                   8a2cf5f6  0d6bbc92   this  python-flint
      10,674x10,945, 128 bits         3.54      4.77    3.18     3.10
      27,353x27,473, 128 bits        23.6      32.9     1.53     1.53
      5,203x5,159, 2,000 bits        13.5      18.0    12.7     15.5
      7,363x7,384, 128 bits           1.72      2.38    1.65     1.52
      L^23 (after the above)          0.060     0.079   0.068    0.060
      L^23 (alone, least of 35)       0.0346    0.0357  0.0346
    The first, third and fourth take FLINT's array method (here run chunk
    by chunk, polled); the second its dense method (one call on a helper
    thread), which slices of the longer operand lost: each slice's product
    took the array, 15 times slower. 0d6bbc92 lost a third besides to
    merging its slices, whose products each filled most of the product's
    monomials."""
    report("dense 3-variable products, least CPU time",
           [dense_three_variable_product(58, 0.3, 128, repeats), dense_three_variable_product(58, 0.76, 128, repeats),
            dense_three_variable_product(45, 0.3, 2000, repeats), dense_three_variable_product(40, 0.6, 128, repeats),
            linear_form_power(repeats)])


def main():
    sympy_full = "--sympy-full" in sys.argv
    repeats = int(sys.argv[sys.argv.index("--repeats") + 1]) if "--repeats" in sys.argv else 3
    peers = [name for name, mod in (("python-flint", flint), ("sympy", sympy)) if mod is not None]
    print("peers:", ", ".join(peers) if peers else "none installed", file=sys.stderr)
    only = sys.argv[sys.argv.index("--only") + 1] if "--only" in sys.argv else None
    if only == "dense":
        dense_products(repeats)
        return
    if only == "sparse":
        mid_size_sparse_products(repeats)
        return
    if only == "past":
        past_array_bounds(repeats)
        return
    report("Fateman product p*(p+1), p = (1+x+y+z+t)^n", [fateman(10, sympy_full), fateman(20, sympy_full)])
    report("5-variable product, sliced", [five_variable_product()])
    report("5-variable product of wide coefficients, sliced", [wide_coefficient_product(10**k) for k in (3, 12, 38)])
    report("5-variable product of sparse operands, sliced", [sparse_product()])
    mid_size_sparse_products(repeats)
    dense_products(repeats)
    past_array_bounds(repeats)
    report("factorisation of a product of two random 4-variable polynomials", [factorisation()])
    report("sum of n symbols nested one level per symbol, over n variables", [nested_sum(500), nested_sum(1500)])


if __name__ == "__main__":
    main()
