// Compiled by ctest three ways: as it stands it must compile (the control);
// with QUORVANE_INDEX_PAST_PARAMETERS or QUORVANE_ARGS_SMALLER_THAN_SIGNATURE
// it must not, because a binding's bound arguments are sized by its signature.
#include "python/binding/args.hpp"

namespace {

namespace qp = quorvane::py;

constexpr qp::Param kTwo[] = {{"a"}, {"b", "None"}};
constexpr qp::Signature kSig{"f", nullptr, qp::SigKind::Function, kTwo};

PyObject* body(const qp::BoundArgs<2>& a) {
#ifdef QUORVANE_INDEX_PAST_PARAMETERS
  return a[2];
#else
  return a.present(1) ? a[1] : a[0];
#endif
}

}  // namespace

PyObject* bind(PyObject* const* args, Py_ssize_t nargs) {
#ifdef QUORVANE_ARGS_SMALLER_THAN_SIGNATURE
  qp::BoundArgs<1> a(kSig, args, nargs, nullptr);
  return a[0];
#else
  qp::BoundArgs a(kSig, args, nargs, nullptr);
  return body(a);
#endif
}
