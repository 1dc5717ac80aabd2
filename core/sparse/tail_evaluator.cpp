#include "core/sparse/tail_evaluator.hpp"

#include <algorithm>
#include <utility>

#include "core/base/contract.hpp"

namespace quorvane {

TailEvaluator::TailEvaluator(const MultiPolyFp& poly, std::span<const uint64_t> scale) : f_{poly.modulus} {
  if (f_.p < 2 || f_.p >= (uint64_t{1} << 63)) contract_fail("TailEvaluator: a prime modulus below 2^63");
  tail_ = poly.vars.size() > 1 ? poly.vars.size() - 1 : 0;
  for (const auto& [key, c] : poly.terms) tail_ = std::max(tail_, key.size() > 1 ? key.size() - 1 : size_t{0});
  largest_.assign(tail_, 0);
  const size_t terms = poly.terms.size();
  first_.reserve(terms);
  exponents_.reserve(terms * tail_);
  coeffs_.reserve(terms);
  for (const auto& [key, c] : poly.terms) {
    const uint32_t e0 = key.empty() ? 0 : key[0];
    length_ = std::max<size_t>(length_, size_t{e0} + 1);
    first_.push_back(e0);
    uint64_t v = c % f_.p;
    for (size_t i = 0; i < tail_; ++i) {
      const uint32_t e = i + 1 < key.size() ? key[i + 1] : 0;
      exponents_.push_back(e);
      largest_[i] = std::max(largest_[i], e);
      if (e != 0 && i < scale.size()) v = f_.mul(v, f_.pow(scale[i] % f_.p, e));
    }
    coeffs_.push_back(v);
  }
}

std::vector<std::vector<uint64_t>> TailEvaluator::power_tables(std::span<const uint64_t> values, size_t from,
                                                               size_t to) const {
  std::vector<std::vector<uint64_t>> tables(tail_);
  for (size_t i = from; i < to; ++i) {
    const uint64_t v = i < values.size() ? values[i] % f_.p : 0;
    std::vector<uint64_t>& t = tables[i];
    t.resize(size_t{largest_[i]} + 1);
    t[0] = f_.one();
    for (size_t e = 1; e < t.size(); ++e) t[e] = f_.mul(t[e - 1], v);
  }
  return tables;
}

std::vector<FpPoly> TailEvaluator::split(std::vector<uint64_t> flat, size_t count) const {
  std::vector<FpPoly> out(count);
  for (size_t r = 0; r < count; ++r) {
    FpPoly p(flat.begin() + static_cast<std::ptrdiff_t>(r * length_),
             flat.begin() + static_cast<std::ptrdiff_t>((r + 1) * length_));
    out[r] = poly_trim(f_, std::move(p));
  }
  return out;
}

FpPoly TailEvaluator::at(std::span<const uint64_t> y) const {
  return std::move(run(y, {}, 1)[0]);
}

void TailEvaluator::prepare(std::span<const uint64_t> y, std::span<const uint64_t> anchor) const {
  const size_t j = std::min(anchor.size(), tail_);
  std::vector<uint64_t> a(anchor.begin(), anchor.begin() + static_cast<std::ptrdiff_t>(j));
  std::vector<uint64_t> rest;
  for (size_t i = j + 1; i < tail_; ++i) rest.push_back(i < y.size() ? y[i] % f_.p : 0);
  for (uint64_t& v : a) v %= f_.p;
  if (prepared_ && a == kept_anchor_ && rest == kept_rest_) return;
  const std::vector<std::vector<uint64_t>> fixed = power_tables(y, j + 1, tail_), steps = power_tables(a, 0, j);
  partial_.resize(coeffs_.size());
  step_.resize(coeffs_.size());
  for (size_t t = 0; t < coeffs_.size(); ++t) {
    const uint32_t* e = exponents_.data() + t * tail_;
    uint64_t v = coeffs_[t];
    for (size_t i = j + 1; i < tail_ && v != 0; ++i) v = f_.mul(v, fixed[i][e[i]]);
    partial_[t] = v;
    uint64_t ratio = f_.one();
    for (size_t i = 0; i < j; ++i) ratio = f_.mul(ratio, steps[i][e[i]]);
    step_[t] = shoup_prepare(ratio, f_.p);
  }
  kept_anchor_ = std::move(a);
  kept_rest_ = std::move(rest);
  prepared_ = true;
}

std::vector<FpPoly> TailEvaluator::run(std::span<const uint64_t> y, std::span<const uint64_t> anchor,
                                       size_t count) const {
  const size_t j = std::min(anchor.size(), tail_);
  const uint64_t p = f_.p;
  prepare(y, anchor);
  // Powers of the one value that changes between the runs of a stage, each
  // prepared as a fixed multiplier.
  std::vector<ShoupMultiplier> moving;
  if (j < tail_) {
    const std::vector<std::vector<uint64_t>> tables = power_tables(y, j, j + 1);
    for (uint64_t v : tables[j]) moving.push_back(shoup_prepare(v, p));
  }
  // Each term's value at the first point of the run.
  std::vector<uint64_t> start(coeffs_.size());
  for (size_t t = 0; t < coeffs_.size(); ++t) {
    start[t] = j < tail_ ? shoup_mul(partial_[t], moving[exponents_[t * tail_ + j]], p) : partial_[t];
  }
  std::vector<uint64_t> flat(count * length_, 0);
  // Below 2^32 a sum of fewer than 2^32 residues fits a word: the sums are
  // reduced once at the end.
  const bool lazy = p <= 0xFFFFFFFFULL && coeffs_.size() < (size_t{1} << 32);
  auto accumulate = [&](uint64_t& slot, uint64_t v) {
    if (lazy) {
      slot += v;
    } else {
      slot = f_.add(slot, v);
    }
  };
  // Four terms at a time: their runs are independent chains of products,
  // which the processor overlaps.
  constexpr size_t kLanes = 4;
  size_t t = 0;
  for (; t + kLanes <= coeffs_.size(); t += kLanes) {
    uint64_t v[kLanes];
    ShoupMultiplier w[kLanes];
    size_t slot[kLanes];
    for (size_t l = 0; l < kLanes; ++l) {
      v[l] = start[t + l];
      w[l] = step_[t + l];
      slot[l] = first_[t + l];
    }
    for (size_t r = 0; r < count; ++r) {
      for (size_t l = 0; l < kLanes; ++l) {
        accumulate(flat[slot[l]], v[l]);
        v[l] = shoup_mul(v[l], w[l], p);
        slot[l] += length_;
      }
    }
  }
  for (; t < coeffs_.size(); ++t) {
    uint64_t v = start[t];
    for (size_t r = 0, slot = first_[t]; r < count; ++r, slot += length_) {
      accumulate(flat[slot], v);
      v = shoup_mul(v, step_[t], p);
    }
  }
  if (lazy) {
    for (uint64_t& c : flat) c %= p;
  }
  return split(std::move(flat), count);
}

}  // namespace quorvane
