// The headers of FLINT's companions: Arb (balls), Antic (number fields) and
// Calcium (exact reals, algebraic numbers). Beside FLINT 2.x they are separate
// libraries with headers of their own (arb.h, antic/, calcium/); FLINT 3
// contains them, headers under flint/. Include this header instead of naming
// theirs; cmake/flint.cmake links whichever libraries hold them.
//
// The same ownership rules hold as for FLINT itself: every arb_t, nf_elem_t,
// ca_t or qqbar_t belongs to one RAII owner in core/flint.
#pragma once

// FLINT 3 declares the MPFR conversions of balls (arb_set_interval_mpfr and
// the like) only when mpfr.h came first.
#include <mpfr.h>

#include <flint/flint.h>

#if __FLINT_RELEASE >= 30000
#include <flint/acb.h>
#include <flint/acb_poly.h>
#include <flint/acb_elliptic.h>
#include <flint/arb.h>
#include <flint/arb_fmpz_poly.h>
#include <flint/arf.h>
#include <flint/ca.h>
#include <flint/mag.h>
#include <flint/nf.h>
#include <flint/nf_elem.h>
#include <flint/qqbar.h>
#else
#include <acb.h>
#include <acb_poly.h>
#include <acb_elliptic.h>
#include <antic/nf.h>
#include <antic/nf_elem.h>
#include <arb.h>
#include <arb_fmpz_poly.h>
#include <arf.h>
#include <mag.h>

// Calcium 0.4's inline functions assign flint_malloc's void* to typed
// pointers, which C allows and C++ refuses. For the length of its headers the
// allocators return a block that converts to any object pointer, as in C.
namespace quorvane::flint_detail {
struct UntypedBlock {
  void* block;
  template <class T>
  operator T*() const noexcept {
    return static_cast<T*>(block);
  }
};
}  // namespace quorvane::flint_detail
#define flint_malloc(size) (::quorvane::flint_detail::UntypedBlock{::flint_malloc(size)})
#define flint_realloc(block, size) (::quorvane::flint_detail::UntypedBlock{::flint_realloc(block, size)})
#define flint_calloc(count, size) (::quorvane::flint_detail::UntypedBlock{::flint_calloc(count, size)})
#include <calcium/ca.h>
#include <calcium/qqbar.h>
#undef flint_malloc
#undef flint_realloc
#undef flint_calloc
#endif
