// lat_lll_reduce_rows: exact LLL reduction of int rows.
#include "core/lattice/lll.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/entry.hpp"
#include "python/binding/errors.hpp"
#include "python/module_builder.hpp"

namespace quorvane::py {

namespace {

// Passes a matrix of Python ints to the core's exact reduction and returns the rows it yields as a
// new list of lists. The rows and both factor parts are converted before the reduction starts, so
// a bad argument raises before that work is done.
static_assert(kLllMaxRows == 256, "the doc string below names the row cap");
constexpr Param kLllParams[] = {{"rows"}, {"delta_num", "None"}, {"delta_den", "None"}};
constexpr Signature kLllSig{"lat_lll_reduce_rows", nullptr, SigKind::Function, kLllParams,
                            "LLL-reduce the lattice basis given as rows of ints, exactly. The Lovász factor is "
                            "delta_num/delta_den when both are given and delta_den is not 0, else 3/4. Returns "
                            "the reduced rows; raises LatticeError (code E-LAT-004 for more than 256 rows).", CallCost::Long};

PyRef lat_lll_reduce_rows(ModuleState& st, const BoundArgs<3>& a) {
  // Entries of any size in and out: the reduction is exact on big integers.
  LatticeBasis rows = bigint_rows_arg(a[0], "rows");
  std::optional<int64_t> num, den;
  if (a.present(1)) num = i64_arg(a[1], "delta_num");
  if (a.present(2)) den = i64_arg(a[2], "delta_den");
  // The factor needs both parts: 99 with 100 gives 99/100, while 99 alone, or 99 with 0, takes the
  // default path. The optionals are tested before *den is read, and the zero test keeps a zero
  // denominator out of BigRat.
  LatticeBasis reduced = (num && den && *den != 0)
                             ? lll_reduce_with_delta(rows, BigRat(BigInt(*num), BigInt(*den)), &st.interrupt)
                             : lll_reduce(rows, &st.interrupt);
  PyRef out = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(reduced.size())));
  for (size_t i = 0; i < reduced.size(); ++i) {
    PyRef row = PyRef::checked(PyList_New(static_cast<Py_ssize_t>(reduced[i].size())));
    for (size_t j = 0; j < reduced[i].size(); ++j) {
      // PyList_SET_ITEM steals the reference, hence release(); if a conversion throws, row and out
      // drop the partly filled lists.
      PyList_SET_ITEM(row.get(), static_cast<Py_ssize_t>(j), pylong_from_bigint(reduced[i][j]).release());
    }
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), row.release());
  }
  return out;
}

}  // namespace

void add_lattice_functions(ModuleBuilder& m) { m.add_function(function<kLllSig, lat_lll_reduce_rows>()); }

}  // namespace quorvane::py
