#include "core/flint/integer.hpp"

#include <flint/fmpq.h>

#include <memory>

#include "core/flint/text.hpp"
#include "core/base/contract.hpp"

namespace quorvane {

FlintInteger FlintInteger::from_i64(int64_t value) {
  FlintInteger r;
  fmpz_set_si(r.v_, value);
  return r;
}

FlintInteger FlintInteger::gcd(const FlintInteger& a, const FlintInteger& b) {
  FlintInteger r;
  fmpz_gcd(r.v_, a.v_, b.v_);
  return r;
}

FlintInteger FlintInteger::pow(const FlintInteger& base, uint64_t exponent) {
  FlintInteger r;
  fmpz_pow_ui(r.v_, base.v_, exponent);
  return r;
}

void FlintInteger::crt_assign(const FlintInteger& m, uint64_t r, uint64_t p) {
  FlintInteger out;
  fmpz_CRT_ui(out.v_, v_, m.v_, r, p, 0);
  swap(out);
}

bool reconstruct_fraction(const FlintInteger& a, const FlintInteger& m, FlintInteger& num, FlintInteger& den) {
  return _fmpq_reconstruct_fmpz(num.get_mutable(), den.get_mutable(), a.get(), m.get()) != 0;
}

void FlintInteger::divexact_assign(const FlintInteger& d) {
  if (d.is_zero()) contract_fail("FlintInteger: division by zero");
  fmpz_divexact(v_, v_, d.v_);
}

void FlintInteger::set_divexact(const FlintInteger& a, const FlintInteger& d) {
  if (d.is_zero()) contract_fail("FlintInteger: division by zero");
  fmpz_divexact(v_, a.v_, d.v_);
}

void FlintInteger::tdiv_qr_assign(const FlintInteger& d, FlintInteger& rem) {
  if (d.is_zero()) contract_fail("FlintInteger: division by zero");
  fmpz_tdiv_qr(v_, rem.v_, v_, d.v_);
}

std::string FlintInteger::to_string() const {
  return flint_text_or(fmpz_get_str(nullptr, 10, v_), "<err>");
}

std::string FlintInteger::debug_string() const { return "FlintInteger(" + to_string() + ")"; }

FlintInteger operator/(const FlintInteger& a, const FlintInteger& b) {
  if (b.is_zero()) contract_fail("FlintInteger: division by zero");
  FlintInteger r;
  fmpz_tdiv_q(r.v_, a.v_, b.v_);
  return r;
}
FlintInteger operator%(const FlintInteger& a, const FlintInteger& b) {
  if (b.is_zero()) contract_fail("FlintInteger: division by zero");
  FlintInteger q;
  FlintInteger r;
  fmpz_tdiv_qr(q.v_, r.v_, a.v_, b.v_);
  return r;
}
FlintInteger fmpz_from_integer(const BigInt& value) {
  FlintInteger r;
  fmpz_set_mpz(r.get_mutable(), value.get());
  return r;
}

BigInt integer_from_fmpz(const fmpz* value) {
  BigInt r;
  fmpz_get_mpz(r.get_mutable(), value);
  return r;
}

}  // namespace quorvane
