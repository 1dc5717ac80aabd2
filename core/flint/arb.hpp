// Owning handles of Arb balls and floats: one ball (`ArbValue`), one complex
// ball (`AcbValue`), one float (`ArfValue`) and a fixed-length vector of
// balls (`ArbVector`).
//
// Contract: each owns its initialised Arb values from construction to
// destruction; none is copied, moved or assigned (they are scratch and
// working data of one computation, sized once). The raw values are handed
// out only for an immediate Arb call.
#pragma once

#include <cstddef>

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
