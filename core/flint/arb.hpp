// Owning handles of Arb balls and floats: one ball (`ArbValue`), one complex
// ball (`AcbValue`), one float (`ArfValue`), one upper bound (`MagValue`), a
// polynomial of complex balls (`AcbPolyValue`), a fixed-length vector of
// balls (`ArbVector`) and a vector of upper bounds (`MagVector`).
//
// Contract: each owns its initialised Arb values from construction to
// destruction; none is copied, moved or assigned (they are scratch and
// working data of one computation, sized once), except MagVector, which
// moves and grows (new entries zero). The raw values are handed out only for
// an immediate Arb call.
#pragma once

#include <cstddef>
#include <utility>

#include "core/flint/companions.hpp"
#include "core/flint/owner.hpp"

namespace quorvane {

struct ArbValueOps {
  using Raw = arb_struct;
  QUORVANE_FLINT_LIFETIME(arb)
};

class ArbValue : public FlintOwner<ArbValue, ArbValueOps> {
 public:
  ArbValue() noexcept = default;
  using FlintOwner::get;
  using FlintOwner::get_mutable;
};

struct AcbValueOps {
  using Raw = acb_struct;
  QUORVANE_FLINT_LIFETIME(acb)
};

class AcbValue : public FlintOwner<AcbValue, AcbValueOps> {
 public:
  AcbValue() noexcept = default;
  using FlintOwner::get;
  using FlintOwner::get_mutable;
};

struct ArfValueOps {
  using Raw = arf_struct;
  QUORVANE_FLINT_LIFETIME(arf)
};

class ArfValue : public FlintOwner<ArfValue, ArfValueOps> {
 public:
  ArfValue() noexcept = default;
  using FlintOwner::get;
  using FlintOwner::get_mutable;
};

struct MagValueOps {
  using Raw = mag_struct;
  QUORVANE_FLINT_LIFETIME(mag)
};

class MagValue : public FlintOwner<MagValue, MagValueOps> {
 public:
  MagValue() noexcept = default;
  using FlintOwner::get;
  using FlintOwner::get_mutable;
};

struct AcbPolyOps {
  using Raw = acb_poly_struct;
  QUORVANE_FLINT_LIFETIME(acb_poly)
};

class AcbPolyValue : public FlintOwner<AcbPolyValue, AcbPolyOps> {
 public:
  AcbPolyValue() noexcept = default;
  using FlintOwner::get;
  using FlintOwner::get_mutable;
};

// n upper bounds, each zero.
class MagVector {
 public:
  MagVector() noexcept = default;
  explicit MagVector(size_t n) : n_(static_cast<slong>(n)), v_(n == 0 ? nullptr : _mag_vec_init(n_)) {}
  ~MagVector() { release(); }
  MagVector(const MagVector&) = delete;
  MagVector& operator=(const MagVector&) = delete;
  MagVector(MagVector&& o) noexcept : n_(o.n_), v_(o.v_) {
    o.n_ = 0;
    o.v_ = nullptr;
  }
  MagVector& operator=(MagVector&& o) noexcept {
    if (this != &o) {
      release();
      n_ = o.n_;
      v_ = o.v_;
      o.n_ = 0;
      o.v_ = nullptr;
    }
    return *this;
  }

  size_t size() const noexcept { return static_cast<size_t>(n_); }
  mag_ptr at(size_t i) noexcept { return v_ + i; }
  mag_srcptr at(size_t i) const noexcept { return v_ + i; }
  // At least n entries, the new ones zero.
  void grow(size_t n) {
    if (static_cast<slong>(n) <= n_) return;
    MagVector wider(n);
    for (slong i = 0; i < n_; ++i) mag_swap(wider.v_ + i, v_ + i);
    *this = std::move(wider);
  }

 private:
  void release() noexcept {
    if (v_ != nullptr) _mag_vec_clear(v_, n_);
  }
  slong n_ = 0;
  mag_ptr v_ = nullptr;
};

// n balls, each initialised to zero.
class ArbVector {
 public:
  explicit ArbVector(size_t n) : n_(static_cast<slong>(n)), v_(_arb_vec_init(n_)) {}
  ~ArbVector() { _arb_vec_clear(v_, n_); }
  ArbVector(const ArbVector&) = delete;
  ArbVector& operator=(const ArbVector&) = delete;

  size_t size() const noexcept { return static_cast<size_t>(n_); }
  arb_ptr at(size_t i) noexcept { return v_ + i; }
  arb_srcptr at(size_t i) const noexcept { return v_ + i; }

 private:
  slong n_;
  arb_ptr v_;
};

}  // namespace quorvane
