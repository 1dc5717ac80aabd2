/*
 * Lays out a monomial as equal-width bit fields in 64-bit words, one field per variable plus one
 * for the total degree, placed so that comparing words follows the chosen order. The constructor
 * derives field positions, the bits to invert for Grevlex and the guard bits; packing and lcm then
 * write fields through that table. Both report false when a value exceeds the width's limits, and
 * wider gives the next width to try.
 */
#include "core/groebner/packed_monomial.hpp"

#include <algorithm>

#include "core/base/contract.hpp"

namespace quorvane {

MonomialLayout::MonomialLayout(MonomialOrder order, size_t n_vars, unsigned field_bits)
    : order_(order), n_vars_(n_vars), bits_(field_bits) {
  if (bits_ != 8 && bits_ != 16 && bits_ != 32 && bits_ != 64) contract_fail("MonomialLayout: unsupported field width");
  per_word_ = 64 / bits_;
  const size_t fields = n_vars_ + 1;
  // Rounds up: 8 variables at 8 bits make 9 fields, 8 to a word, hence 2 words.
  words_ = (fields + per_word_ - 1) / per_word_;
  // A shift by 64 would be undefined, so the full-width mask is written out.
  mask_ = bits_ == 64 ? ~uint64_t{0} : (uint64_t{1} << bits_) - 1;
  var_field_.resize(n_vars_);
  if (order_.value == MonomialOrder::Lex) {
    for (size_t v = 0; v < n_vars_; ++v) var_field_[v] = v;
    // Placed last, the degree cannot affect Lex: it is reached once all exponents agree.
    degree_field_ = n_vars_;
  } else if (order_.value == MonomialOrder::Grlex) {
    degree_field_ = 0;
    for (size_t v = 0; v < n_vars_; ++v) var_field_[v] = v + 1;
  } else {
    degree_field_ = 0;
    // The last variable comes right after the degree, as Grevlex breaks ties from that end; with 3
    // variables x2, x1, x0 take fields 1, 2, 3.
    for (size_t v = 0; v < n_vars_; ++v) var_field_[v] = n_vars_ - v;
  }
  flip_.assign(words_, 0);
  if (order_.value != MonomialOrder::Lex && order_.value != MonomialOrder::Grlex) {
    // Grevlex: everything below the degree field, which leads word 0.
    const unsigned degree_shift = shift(degree_field_);
    flip_.assign(words_, ~uint64_t{0});
    // Inverting these bits makes a smaller exponent compare as greater, while the degree keeps its
    // direction. At 8 bits the degree sits at shift 56 and the lower 56 bits are set.
    flip_[0] = degree_shift == 0 ? 0 : (uint64_t{1} << degree_shift) - 1;
  }
  guard_.assign(words_, 0);
  if (bits_ == 64) {
    max_exponent_ = UINT32_MAX;
    max_degree_ = (uint64_t{1} << 63) - 1;
    // A field fills a whole word here, so the field number is also the word index.
    for (size_t v = 0; v < n_vars_; ++v) guard_[var_field_[v]] = ~uint64_t{UINT32_MAX};
    guard_[degree_field_] = uint64_t{1} << 63;
  } else {
    // The top bit of a field stays free: at 8 bits the limit is 127, and two such values add to at
    // most 254 without carrying into the neighbour.
    max_exponent_ = (uint64_t{1} << (bits_ - 1)) - 1;
    max_degree_ = max_exponent_;
    for (size_t f = 0; f < fields; ++f) guard_[f / per_word_] |= uint64_t{1} << (shift(f) + bits_ - 1);
  }
}

// Degree 31 gets 8 bits, since four times 31 is 124 and still within 127; degree 32 already gets
// 16.
unsigned MonomialLayout::initial_bits(uint64_t max_degree) noexcept {
  // Degrees in a Groebner computation grow past those of the input; a factor
  // of four keeps most runs in their first width.
  if (max_degree < 32) return 8;
  if (max_degree < 8192) return 16;
  if (max_degree < (uint64_t{1} << 29)) return 32;
  return 64;
}

std::optional<unsigned> MonomialLayout::wider(unsigned bits) noexcept {
  if (bits >= 64) return std::nullopt;
  return bits * 2;
}

bool MonomialLayout::pack(ExponentView e, uint64_t* out) const noexcept {
  std::fill(out, out + words_, 0);
  uint64_t degree = 0;
  for (size_t v = 0; v < n_vars_; ++v) {
    // Checked before writing, as a larger value would not fit its field. On false, out is left
    // partly written.
    if (e[v] > max_exponent_) return false;
    degree += e[v];
    set_field(out, var_field_[v], e[v]);
  }
  if (degree > max_degree_) return false;
  set_field(out, degree_field_, degree);
  return true;
}

void MonomialLayout::unpack(const uint64_t* m, uint32_t* out) const noexcept {
  for (size_t v = 0; v < n_vars_; ++v) out[v] = exponent(m, v);
}

std::vector<uint32_t> MonomialLayout::unpack(const uint64_t* m) const {
  std::vector<uint32_t> out(n_vars_);
  unpack(m, out.data());
  return out;
}

// out must not overlap a or b, because it is zeroed before they are read.
bool MonomialLayout::lcm(const uint64_t* a, const uint64_t* b, uint64_t* out) const noexcept {
  std::fill(out, out + words_, 0);
  uint64_t degree = 0;
  for (size_t v = 0; v < n_vars_; ++v) {
    uint64_t e = std::max(field(a, var_field_[v]), field(b, var_field_[v]));
    // The degree is summed afresh: x0^2*x1 and x0*x1^3 have degrees 3 and 4, but their lcm
    // x0^2*x1^3 has 5.
    degree += e;
    set_field(out, var_field_[v], e);
  }
  if (degree > max_degree_) return false;
  set_field(out, degree_field_, degree);
  return true;
}

bool MonomialLayout::coprime(const uint64_t* a, const uint64_t* b) const noexcept {
  for (size_t v = 0; v < n_vars_; ++v) {
    if (field(a, var_field_[v]) != 0 && field(b, var_field_[v]) != 0) return false;
  }
  return true;
}

bool MonomialLayout::is_pure_power(const uint64_t* m, size_t var) const noexcept {
  for (size_t v = 0; v < n_vars_; ++v) {
    bool nonzero = field(m, var_field_[v]) != 0;
    // The exponent of var must be nonzero and the others zero, so the monomial 1 is no pure power
    // of a variable.
    if (nonzero != (v == var)) return false;
  }
  return true;
}

}  // namespace quorvane
