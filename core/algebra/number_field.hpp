// Number fields K = Q[y]/(m) and dense polynomials over them.
//
// Contract: NumberField is the algebraic extension of the rationals by m, a
// field: the constructor refuses a modulus that is not irreducible over Q
// (FLINT's factorisation, core/algebra/factor_q.hpp; a constant or zero one
// included) with a ContractViolation "number field modulus is irreducible
// over Q" (a zero modulus with "division by the zero polynomial"), so no
// inverse of a nonzero element and no division by a nonzero polynomial fails
// (the general AlgExt of core/algebra/alg_ext.hpp keeps reducible moduli). An
// element is its rational coordinates in the power basis 1, y, …, y^(n−1),
// n = deg m, reduced and trimmed. A polynomial over K (NfPoly) is a dense
// array of elements, lowest degree first, canonical without trailing zero
// elements. The nf_poly_ operations accept arrays with trailing zeros and
// never change their arguments. The norm is Res(m, a)/lc(m)^deg a through
// FLINT's integer resultant, never an n × n determinant.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/algebra/alg_ext.hpp"
#include "core/algebra/qpoly.hpp"
#include "core/algebra/rational_field.hpp"

namespace quorvane {

class NumberField : public AlgExt<RationalField> {
 public:
  // m irreducible over Q (ContractViolation otherwise).
  explicit NumberField(QPoly modulus);

  // The n × n rational matrix of multiplication by a, row-major: column i
  // holds the coordinates of a·y^i.
  std::vector<std::vector<BigRat>> mul_matrix(const QPoly& a) const;
  BigRat trace(const QPoly& a) const;
  // The product of a's conjugates: the determinant of the multiplication
  // matrix, computed as the resultant Res(m, a)/lc(m)^deg a (a reduced).
  BigRat norm(const QPoly& a) const;

  // The gcd kernel of the dense algorithms: [1] when a modular run proves a
  // and b coprime (core/algebra/coprime_certificate.hpp), else absent and the
  // Euclidean algorithm decides.
  std::optional<std::vector<QPoly>> poly_gcd_kernel(const std::vector<QPoly>& a, const std::vector<QPoly>& b) const;
  // The extended gcd kernel: from kNfModularXgcdLength coefficients on, the
  // modular algorithm of core/algebra/number_field_xgcd.hpp (same answer),
  // else absent and the Euclidean algorithm runs.
  std::optional<PolyXgcd<NumberField>> poly_xgcd_kernel(const std::vector<QPoly>& a, const std::vector<QPoly>& b,
                                                        Budget* budget) const;
};

// From this many coefficients in both operands the modular algorithm takes
// over: 4x faster than the Euclidean algorithm at degree 8 over Q(sqrt 2)
// (bench/cpp/bench_field.cpp, BM_Sqrt2Xgcd against BM_Sqrt2XgcdEuclid);
// smaller operands keep the Euclidean algorithm's few steps.
inline constexpr size_t kNfModularXgcdLength = 8;

static_assert(Field<NumberField>);

using NfPoly = std::vector<QPoly>;
using NfPolyDivRem = PolyDivRem<NumberField>;

// True when every coordinate is zero.
bool nf_is_zero(const QPoly& element);

NfPoly nf_poly_trim(const NumberField& k, NfPoly p);
int64_t nf_poly_degree(const NumberField& k, const NfPoly& p);
// A copy of p[i]; the zero element for i < 0 or beyond the array.
QPoly nf_poly_coeff(const NumberField& k, const NfPoly& p, int64_t i);
bool nf_poly_eq(const NumberField& k, const NfPoly& a, const NfPoly& b);
NfPoly nf_poly_add(const NumberField& k, const NfPoly& a, const NfPoly& b);
NfPoly nf_poly_sub(const NumberField& k, const NfPoly& a, const NfPoly& b);
NfPoly nf_poly_mul(const NumberField& k, const NfPoly& a, const NfPoly& b);
NfPoly nf_poly_scale(const NumberField& k, const NfPoly& p, const QPoly& c);
// p^n; p^0 = [1]. Refuses results beyond the caps (LimitExceeded).
NfPoly nf_poly_pow(const NumberField& k, const NfPoly& p, uint32_t n, Budget* budget = nullptr);
// Absent for a zero divisor.
std::optional<NfPolyDivRem> nf_poly_divrem(const NumberField& k, const NfPoly& a, const NfPoly& b);
// The quotient when b divides a exactly, else absent.
std::optional<NfPoly> nf_poly_exquo(const NumberField& k, const NfPoly& a, const NfPoly& b);
// The monic gcd; absent when both are zero.
std::optional<NfPoly> nf_poly_gcd(const NumberField& k, const NfPoly& a, const NfPoly& b, Budget* budget = nullptr);
// p divided by its leading element (zero stays zero); never absent.
std::optional<NfPoly> nf_poly_monic(const NumberField& k, const NfPoly& p);
NfPoly nf_poly_derivative(const NumberField& k, const NfPoly& p);
// The antiderivative with constant term zero.
NfPoly nf_poly_integrate(const NumberField& k, const NfPoly& p);

}  // namespace quorvane
