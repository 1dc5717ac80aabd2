// Algebraic function fields K = Q(x)[y]/(q(y)) with the derivation d/dx.
//
// Contract: the field is the algebraic extension of Q(x) by q, a polynomial in
// y with coefficients in Q[x], squarefree in y; dy/dx = −q_x / q_y reduced
// modulo q is computed once when the field is built. Elements are dense
// polynomials in y with RatFn coefficients, reduced modulo q. A q whose
// y-derivative is not invertible modulo q stops the construction with
// "q is separable (squarefree, char 0): q_y is invertible mod q"; a q whose
// coefficients are all zero with "division by the zero polynomial". The field
// and its elements are plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/algebra/alg_ext.hpp"
#include "core/algebra/ratfn.hpp"

namespace quorvane {

class AlgField {
 public:
  using Extension = AlgExt<RatFnField>;
  using Element = Extension::Element;

  // The field of q = Σ q_i y^i, each q_i a polynomial in x.
  explicit AlgField(const std::vector<QPoly>& q_coefficients);
  // The field of y^n = P(x); n at least 1 (a ContractViolation otherwise).
  static AlgField radical(uint32_t n, const QPoly& p);

  const Extension& extension() const noexcept { return extension_; }
  // dy/dx reduced modulo q.
  const Element& dy() const noexcept { return dy_; }

  // de/dx: the coefficients' derivatives plus the y-derivative times dy/dx.
  Element derivative(const Element& e) const;
  // e^n by repeated squaring under the size caps; for n < 0 the power of the
  // inverse, absent when e has none (−2^63 included: its magnitude is exact).
  std::optional<Element> pow(const Element& e, int64_t n) const;
  // The generator y, as the array (0, 1), not reduced.
  static Element gen();
  Element from_ratfn(RatFn r) const;

  // The field operations of the extension.
  bool eq(const Element& a, const Element& b) const { return extension_.eq(a, b); }
  Element add(const Element& a, const Element& b) const { return extension_.add(a, b); }
  std::optional<Element> inv(const Element& a) const { return extension_.inv(a); }
  Element mul(const Element& a, const Element& b) const { return extension_.mul(a, b); }
  Element neg(const Element& a) const { return extension_.neg(a); }
  Element one() const { return extension_.one(); }
  Element sub(const Element& a, const Element& b) const { return extension_.sub(a, b); }
  Element zero() const { return extension_.zero(); }
  bool is_zero(const Element& a) const { return extension_.is_zero(a); }
  Element from_i64(int64_t n) const { return extension_.from_i64(n); }
  uint64_t size_bits(const Element& a) const { return extension_.size_bits(a); }
  // The degree of e in y, −1 for zero.
  int64_t degree(const Element& e) const { return poly_degree(extension_.base(), e); }
  Element reduce(Element e) const { return extension_.reduce(std::move(e)); }

 private:
  Extension extension_;
  Element dy_;
};

static_assert(Field<AlgField>);

}  // namespace quorvane
