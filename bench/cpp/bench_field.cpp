// Exact fields: gcd and extended gcd of random degree-200 polynomials over Q
// (our dense algorithms, which hand such sizes to FLINT, against fmpq_poly
// called directly, and the generic Euclidean algorithm alone) and over
// Q(sqrt 2) (the modular extended gcd against the Euclidean algorithm it
// replaced and against PARI/GP's gcdext, run as a subprocess on the same
// operands after its answer is checked against ours); the norm in a
// number field of degree n with 1000-bit coefficients (the resultant it is
// computed as, against the determinant of the multiplication matrix it
// replaced: 9.9 s at n = 40); then the
// crossovers that set kFlintMulLength, kFlintDivisionLength and
// kFlintGcdLength (core/algebra/rational_field.hpp): the generic algorithm
// against the FLINT kernel at growing lengths. Answers are compared before
// anything is timed.
#include <benchmark/benchmark.h>

#include <flint/fmpq_poly.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/algebra/fraction_free.hpp"
#include "core/algebra/number_field.hpp"
#include "core/algebra/qpoly.hpp"
#include "core/flint/rat_poly.hpp"
#include "core/base/contract.hpp"
#include "bench/cpp/peer_timing.hpp"
#include "tests/cpp/support/plain_rational_field.hpp"

namespace quorvane {
namespace {

const test::PlainRationalField kPlain{};

// Integer coefficients in [−100, 100], leading one nonzero.
QPoly random_qpoly(uint64_t seed, int degree) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int64_t> c(-100, 100);
  QPoly p;
  for (int i = 0; i <= degree; ++i) p.push_back(BigRat::from_i64(c(rng)));
  if (p.back().is_zero()) p.back() = BigRat::from_i64(1);
  return p;
}

// Elements a + b·sqrt 2 with a, b in [−100, 100].
NfPoly random_nfpoly(uint64_t seed, int degree) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int64_t> c(-100, 100);
  NfPoly p;
  for (int i = 0; i <= degree; ++i) p.push_back(qpoly_trim(QPoly{BigRat::from_i64(c(rng)), BigRat::from_i64(c(rng))}));
  if (p.back().empty()) p.back() = qpoly_one();
  return p;
}

FlintRatPoly to_flint(const QPoly& p) { return FlintRatPoly::from_rationals(std::span<const BigRat>(p)); }

void require(bool ok, const char* what) {
  if (!ok) contract_fail(std::string("bench_field: ") + what);
}

// --- Q, degree 200 ---------------------------------------------------------------

void BM_QGcd200_Flint(benchmark::State& state) {
  FlintRatPoly a = to_flint(random_qpoly(1, 200)), b = to_flint(random_qpoly(2, 200));
  for (auto _ : state) {
    fmpq_poly_t g;
    fmpq_poly_init(g);
    fmpq_poly_gcd(g, a.get(), b.get());
    benchmark::DoNotOptimize(g->length);
    fmpq_poly_clear(g);
  }
}
void BM_QGcd200_Field(benchmark::State& state) {
  QPoly a = random_qpoly(1, 200), b = random_qpoly(2, 200);
  require(to_flint(qpoly_gcd(a, b)) == FlintRatPoly::gcd(to_flint(a), to_flint(b)), "gcd differs from FLINT's");
  for (auto _ : state) benchmark::DoNotOptimize(qpoly_gcd(a, b));
}
void BM_QGcd200_GenericEuclid(benchmark::State& state) {
  QPoly a = random_qpoly(1, 200), b = random_qpoly(2, 200);
  require(*poly_try_gcd(kPlain, a, b) == qpoly_gcd(a, b), "generic gcd differs");
  for (auto _ : state) benchmark::DoNotOptimize(poly_try_gcd(kPlain, a, b));
}
void BM_QXgcd200_Flint(benchmark::State& state) {
  FlintRatPoly a = to_flint(random_qpoly(1, 200)), b = to_flint(random_qpoly(2, 200));
  for (auto _ : state) {
    fmpq_poly_t g, s, t;
    fmpq_poly_init(g);
    fmpq_poly_init(s);
    fmpq_poly_init(t);
    fmpq_poly_xgcd(g, s, t, a.get(), b.get());
    benchmark::DoNotOptimize(s->length);
    fmpq_poly_clear(g);
    fmpq_poly_clear(s);
    fmpq_poly_clear(t);
  }
}
void BM_QXgcd200_Field(benchmark::State& state) {
  QPoly a = random_qpoly(1, 200), b = random_qpoly(2, 200);
  QPolyXgcd x = qpoly_xgcd(a, b);
  require(qpoly_eq(qpoly_add(qpoly_mul(x.s, a), qpoly_mul(x.t, b)), x.g), "Bezout identity fails");
  for (auto _ : state) benchmark::DoNotOptimize(qpoly_xgcd(a, b));
}
void BM_QXgcd200_GenericEuclid(benchmark::State& state) {
  QPoly a = random_qpoly(1, 200), b = random_qpoly(2, 200);
  PolyXgcd<test::PlainRationalField> x = poly_xgcd(kPlain, a, b);
  QPolyXgcd y = qpoly_xgcd(a, b);
  require(x.g == y.g && x.s == y.s && x.t == y.t, "generic xgcd differs");
  for (auto _ : state) benchmark::DoNotOptimize(poly_xgcd(kPlain, a, b));
}
BENCHMARK(BM_QGcd200_Flint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QGcd200_Field)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QGcd200_GenericEuclid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QXgcd200_Flint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QXgcd200_Field)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QXgcd200_GenericEuclid)->Unit(benchmark::kMillisecond);

// --- Q(sqrt 2) -------------------------------------------------------------------

// Random polynomials are coprime: the modular certificate settles them.
void BM_Sqrt2GcdRandom(benchmark::State& state) {
  const NumberField k(QPoly{BigRat::from_i64(-2), BigRat(), BigRat::from_i64(1)});
  const int degree = static_cast<int>(state.range(0));
  NfPoly a = random_nfpoly(1, degree), b = random_nfpoly(2, degree);
  require(nf_poly_eq(k, *nf_poly_gcd(k, a, b), NfPoly{qpoly_one()}), "random polynomials over Q(sqrt 2) not coprime");
  for (auto _ : state) benchmark::DoNotOptimize(nf_poly_gcd(k, a, b));
}
// A planted common factor of degree 3: the Euclidean algorithm over K.
void BM_Sqrt2GcdPlanted(benchmark::State& state) {
  const NumberField k(QPoly{BigRat::from_i64(-2), BigRat(), BigRat::from_i64(1)});
  const int degree = static_cast<int>(state.range(0));
  NfPoly h = random_nfpoly(7, 3);
  NfPoly a = nf_poly_mul(k, h, random_nfpoly(3, degree - 3)), b = nf_poly_mul(k, h, random_nfpoly(4, degree - 3));
  std::optional<NfPoly> g = nf_poly_gcd(k, a, b);
  require(g && nf_poly_eq(k, *g, *nf_poly_monic(k, h)), "gcd over Q(sqrt 2) misses the planted factor");
  for (auto _ : state) benchmark::DoNotOptimize(nf_poly_gcd(k, a, b));
}
void BM_Sqrt2Xgcd(benchmark::State& state) {
  const NumberField k(QPoly{BigRat::from_i64(-2), BigRat(), BigRat::from_i64(1)});
  const int degree = static_cast<int>(state.range(0));
  NfPoly a = random_nfpoly(5, degree), b = random_nfpoly(6, degree);
  PolyXgcd<NumberField> x = poly_xgcd(k, a, b);
  require(nf_poly_eq(k, nf_poly_add(k, nf_poly_mul(k, x.s, a), nf_poly_mul(k, x.t, b)), x.g), "Bezout fails");
  for (auto _ : state) benchmark::DoNotOptimize(poly_xgcd(k, a, b));
}
// The Euclidean algorithm alone (the base class offers no kernel): what the
// extended gcd cost before the modular kernel, 22 s at degree 100.
void BM_Sqrt2XgcdEuclid(benchmark::State& state) {
  const NumberField k(QPoly{BigRat::from_i64(-2), BigRat(), BigRat::from_i64(1)});
  const AlgExt<RationalField>& plain = k;
  const int degree = static_cast<int>(state.range(0));
  NfPoly a = random_nfpoly(5, degree), b = random_nfpoly(6, degree);
  PolyXgcd<AlgExt<RationalField>> x = poly_xgcd(plain, a, b);
  PolyXgcd<NumberField> y = poly_xgcd(k, a, b);
  require(x.g == y.g && x.s == y.s && x.t == y.t, "modular xgcd differs from the Euclidean algorithm");
  for (auto _ : state) benchmark::DoNotOptimize(poly_xgcd(plain, a, b));
}
BENCHMARK(BM_Sqrt2GcdRandom)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqrt2GcdPlanted)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqrt2Xgcd)->Arg(4)->Arg(8)->Arg(16)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqrt2XgcdEuclid)->Arg(4)->Arg(8)->Arg(16)->Arg(50)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- Q(sqrt 2) against PARI/GP ------------------------------------------------------

// gp text of a polynomial over Q(sqrt 2) in x, with y^2 = 2.
std::string gp_text(const NfPoly& p) {
  std::string s = "Pol([";
  for (size_t i = p.size(); i-- > 0;) {
    const QPoly& e = p[i];
    const std::string c0 = e.empty() ? "0" : e[0].to_string(), c1 = e.size() < 2 ? "0" : e[1].to_string();
    s += "Mod(" + c0 + "+(" + c1 + ")*y,y^2-2)" + (i > 0 ? "," : "");
  }
  return s + "])";
}

// gp's gcdext on a and b, repeated, after checking that its cofactors,
// divided by its gcd (a constant for coprime inputs), are ours: the median
// seconds, or a negative value when gp is missing or disagrees.
double pari_xgcd_seconds(const NfPoly& a, const NfPoly& b, const PolyXgcd<NumberField>& ours, int repeats) {
  char path[] = "/tmp/quorvane_bench_gp_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return -1;
  std::string script = "default(parisize, \"2G\");\nA=" + gp_text(a) + ";\nB=" + gp_text(b) + ";\nS=" +
                       gp_text(ours.s) + ";\nT=" + gp_text(ours.t) + ";\nG=" + gp_text(ours.g) + ";\n" +
                       "r=gcdext(A,B); c=pollead(r[3]); print(r[1]/c==S && r[2]/c==T && r[3]/c==G);\n" +
                       "ts=vector(" + std::to_string(repeats) +
                       ",i,my(t0=getabstime()); gcdext(A,B); getabstime()-t0);\n" +
                       "print(vecsort(ts)[#ts\\2+1]);\nquit\n";
  const bool written = write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
  close(fd);
  double seconds = -1;
  if (written) {
    const std::string command = std::string("gp -q -f -D parisizemax=4G < ") + path + " 2>/dev/null";
    if (FILE* out = popen(command.c_str(), "r")) {
      int agrees = 0;
      double ms = -1;
      if (fscanf(out, "%d %lf", &agrees, &ms) == 2 && agrees == 1) seconds = ms / 1000.0;
      pclose(out);
    }
  }
  unlink(path);
  return seconds;
}

// Ours and gp's in the same run; the counters hold gp's median and the ratio
// ours / gp (target: at most 3 from degree 50 to 200).
void BM_Sqrt2XgcdAgainstPari(benchmark::State& state) {
  const NumberField k(QPoly{BigRat::from_i64(-2), BigRat(), BigRat::from_i64(1)});
  const int degree = static_cast<int>(state.range(0));
  NfPoly a = random_nfpoly(5, degree), b = random_nfpoly(6, degree);
  const PolyXgcd<NumberField> x = poly_xgcd(k, a, b);
  const double pari = pari_xgcd_seconds(a, b, x, degree >= 200 ? 1 : 3);
  if (pari < 0) {
    state.SkipWithError("gp missing, or its answer differs from ours");
    return;
  }
  std::vector<double> ours;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(poly_xgcd(k, a, b));
    ours.push_back(bench::seconds_since(start));
  }
  state.counters["pari_ms"] = pari * 1e3;
  state.counters["ratio"] = bench::median(ours) / pari;
}
BENCHMARK(BM_Sqrt2XgcdAgainstPari)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// --- norms ----------------------------------------------------------------------

// A random monic modulus of degree n and an element, integer coefficients of
// 1000 bits: irreducible (the constructor checks) and far from sparse.
std::pair<NumberField, QPoly> norm_operands(int n) {
  std::mt19937_64 rng(4040);
  auto big = [&] {
    BigInt v(0);
    for (int i = 0; i < 16; ++i) v = v * BigInt::pow(BigInt(2), 62) + BigInt(static_cast<int64_t>(rng() >> 2));
    return BigRat(rng() % 2 ? v : BigInt(0) - v);
  };
  QPoly m, a;
  for (int i = 0; i < n; ++i) m.push_back(big()), a.push_back(big());
  m.push_back(BigRat::from_i64(1));
  return {NumberField(std::move(m)), std::move(a)};
}
void BM_NormResultant(benchmark::State& state) {
  const auto [k, a] = norm_operands(static_cast<int>(state.range(0)));
  if (state.range(0) <= 20) require(k.norm(a) == rational_determinant(k.mul_matrix(a)), "norm differs from det");
  for (auto _ : state) benchmark::DoNotOptimize(k.norm(a));
}
void BM_NormDeterminant(benchmark::State& state) {
  const auto [k, a] = norm_operands(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(rational_determinant(k.mul_matrix(a)));
}
BENCHMARK(BM_NormResultant)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormDeterminant)->Arg(10)->Arg(20)->Arg(40)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- crossovers (the FLINT side pays the conversions the kernels pay) ------------------------------------------------------------------

void BM_Mul_Generic(benchmark::State& state) {
  QPoly a = random_qpoly(11, static_cast<int>(state.range(0)) - 1), b = random_qpoly(12, static_cast<int>(state.range(0)) - 1);
  for (auto _ : state) benchmark::DoNotOptimize(poly_mul(kPlain, a, b));
}
void BM_Mul_Flint(benchmark::State& state) {
  QPoly a = random_qpoly(11, static_cast<int>(state.range(0)) - 1), b = random_qpoly(12, static_cast<int>(state.range(0)) - 1);
  for (auto _ : state) benchmark::DoNotOptimize((to_flint(a) * to_flint(b)).to_rationals());
}
// A dividend of twice the divisor's length, the shape of a reduction.
void BM_DivRem_Generic(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  QPoly a = random_qpoly(13, 2 * n - 1), b = random_qpoly(14, n - 1);
  for (auto _ : state) benchmark::DoNotOptimize(poly_divrem(kPlain, a, b));
}
void BM_DivRem_Flint(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  QPoly a = random_qpoly(13, 2 * n - 1), b = random_qpoly(14, n - 1);
  for (auto _ : state) {
    FlintRatPoly::DivRem d = FlintRatPoly::divrem(to_flint(a), to_flint(b));
    benchmark::DoNotOptimize(d.quotient.to_rationals());
    benchmark::DoNotOptimize(d.remainder.to_rationals());
  }
}
void BM_Gcd_Generic(benchmark::State& state) {
  QPoly a = random_qpoly(15, static_cast<int>(state.range(0)) - 1), b = random_qpoly(16, static_cast<int>(state.range(0)) - 1);
  for (auto _ : state) benchmark::DoNotOptimize(poly_try_gcd(kPlain, a, b));
}
void BM_Gcd_Flint(benchmark::State& state) {
  QPoly a = random_qpoly(15, static_cast<int>(state.range(0)) - 1), b = random_qpoly(16, static_cast<int>(state.range(0)) - 1);
  for (auto _ : state) benchmark::DoNotOptimize(FlintRatPoly::gcd(to_flint(a), to_flint(b)).to_rationals());
}
BENCHMARK(BM_Mul_Generic)->RangeMultiplier(2)->Range(4, 64);
BENCHMARK(BM_Mul_Flint)->RangeMultiplier(2)->Range(4, 64);
BENCHMARK(BM_DivRem_Generic)->RangeMultiplier(2)->Range(4, 64);
BENCHMARK(BM_DivRem_Flint)->RangeMultiplier(2)->Range(4, 64);
BENCHMARK(BM_Gcd_Generic)->DenseRange(2, 10, 2);
BENCHMARK(BM_Gcd_Flint)->DenseRange(2, 10, 2);

}  // namespace
}  // namespace quorvane
