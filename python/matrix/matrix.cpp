// quorvane.Matrix: construction from rows of Exprs, element access, + - @,
// and one method per linear-algebra operation of the core.
#include <string>

#include "core/matrix/matrix_error.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/kernel/objects.hpp"
#include "python/matrix/objects.hpp"

namespace quorvane::py {

namespace {

using MatrixObject = PyMatrix::Object;

// Wraps a finished core matrix as a Python object; the constructor, the matrix-valued methods and
// the operators hand their results through here. The core Matrix holds bare ExprIds, which mean
// something only inside the pool that issued them, so `pool` must be the one the entries came
// from. `borrow` takes a reference of its own, so the result keeps that pool alive after the
// source matrix or argument is gone.
PyRef new_matrix(ModuleState& st, Matrix m, PyObject* pool) {
  return PyMatrix::wrap(st, MatrixValue{std::move(m), PyRef::borrow(pool)});
}
// The core pool behind the Python pool object. The reference is good as long as `m` holds its
// pool, which covers a method call on `m`.
ExprPool& pool_of(MatrixObject& m) { return core_pool(m.value.pool.get()); }


// The rows argument: a sequence of sequences of Exprs, all of one pool.
PyRef matrix_from_rows_arg(ModuleState& st, PyObject* value) {
  // `pool` starts null and is shared by the calls for successive rows: the first Expr met fixes
  // it, and entries of later rows are held to the same pool. For [[x, y], [z]] the pool is set by
  // x and then applies to y and z.
  std::vector<std::vector<ExprId>> rows;
  PyObject* pool = nullptr;
  for_each_sequence_item(value, "rows", [&](PyObject* row) { rows.push_back(expr_items_shared_pool(st, row, &pool)); });
  // An empty outer sequence is refused here with a ValueError, before the pool test below, which
  // would otherwise report "0 empty rows" as a matrix error.
  if (rows.empty()) throw_value_error("Matrix must have at least one row");
  // The pool is the first entry's; rows without entries make no matrix.
  if (pool == nullptr) {
    // Reached when there are rows but no Expr in them: [[]] reports "1 empty row" and [[], []]
    // reports "2 empty rows". With no entry there is no pool to attach, so no matrix object can be
    // built.
    throw make_matrix_error(MatrixErrorKind::DimensionMismatch,
                            "a matrix needs at least one column, got " + std::to_string(rows.size()) +
                                (rows.size() == 1 ? " empty row" : " empty rows"));
  }
  // Row lengths are not compared in this function. For [[x], []] the pool is already set by x, so
  // the uneven rows go on to Matrix::from_rows.
  return new_matrix(st, Matrix::from_rows(rows), pool);
}

// One parameter table serves the constructor and from_rows, so both accept the same keyword name,
// `rows`.
constexpr Param kRowsParams[] = {{"rows"}};
constexpr Signature kNewSig{"Matrix", "Matrix", SigKind::Constructor, kRowsParams};
// The type argument is ignored: the object is made by PyMatrix::wrap, through the same path as
// from_rows, so the two ways of building a matrix accept and refuse the same input.
PyRef matrix_new(ModuleState& st, PyTypeObject*, const BoundArgs<1>& a) { return matrix_from_rows_arg(st, a[0]); }

constexpr Signature kFromRowsSig{"from_rows", "Matrix", SigKind::StaticMethod, kRowsParams,
                                 "The matrix of the given rows of Exprs, as Matrix(rows)."};
PyRef matrix_from_rows(ModuleState& st, const BoundArgs<1>& a) { return matrix_from_rows_arg(st, a[0]); }

// Takes the vector by value because each matrix is moved out of it into its Python object. The
// list items share one pool object, each with its own reference. An empty vector gives an empty
// list, as for the nullspace of an invertible matrix.
PyRef matrix_list(ModuleState& st, PyObject* pool, std::vector<Matrix> ms) {
  return py_list(ms.size(), [&](size_t i) { return new_matrix(st, std::move(ms[i]), pool); });
}

constexpr Signature kShapeSig{"shape", "Matrix", SigKind::Method, kNone, "(rows, cols)."};
// The "n" format reads a Py_ssize_t from a variadic call, where no conversion happens by itself;
// the casts from size_t are therefore needed and must stay in step with the format string.
PyRef matrix_shape(ModuleState&, MatrixObject& self, const BoundArgs<0>&) {
  const Matrix& m = self.value.matrix;
  return PyRef::checked(Py_BuildValue("(nn)", static_cast<Py_ssize_t>(m.rows), static_cast<Py_ssize_t>(m.cols)));
}

constexpr Signature kTraceSig{"trace", "Matrix", SigKind::Method, kNone,
                              "The sum of the diagonal entries, unsimplified."};
// Collects the entries (i, i) and adds them as one sum in the matrix's own pool. For [[a, b], [c,
// d]] the terms are a and d. No simplification follows, so a trace such as x + (-x) is left to the
// caller to simplify.
PyRef matrix_trace(ModuleState& st, MatrixObject& self, const BoundArgs<0>&) {
  const Matrix& m = self.value.matrix;
  // The test must come before the loop: the loop runs i up to `rows` and uses it as a column too,
  // which on a 3 by 2 matrix would ask for entry (2, 2), outside the matrix.
  if (!m.is_square()) {
    // The area's refusal, as det() gives it, with advice about the trace.
    MatrixError error = make_matrix_error(MatrixErrorKind::NotSquare);
    // Replaces the general advice of the NotSquare error with advice about this matrix, naming its
    // shape, such as 2 by 3. M @ M.transpose() is a usable suggestion for any shape, since a 2 by
    // 3 matrix times its 3 by 2 transpose is 2 by 2.
    error.set_remediation("the trace is the sum of the diagonal of a square matrix, and this one is " +
                          std::to_string(m.rows) + "\xC3\x97" + std::to_string(m.cols) +
                          ": take the trace of a square block of it, or of M @ M.transpose()");
    throw error;
  }
  // The terms are copied out as ids first, since the pool's `add` takes the whole list at once and
  // builds a single sum instead of a chain of two-term sums.
  std::vector<ExprId> diagonal;
  diagonal.reserve(m.rows);
  for (size_t i = 0; i < m.rows; ++i) diagonal.push_back(m.at(i, i));
  return make_expr(st, self.value.pool.get(), pool_of(self).add(std::move(diagonal)));
}

// Op(matrix, pool, interrupt budget), a size cap it meets (LimitExceeded,
// "... above the cap of ... bits") raised as the area's own refusal with its
// code: MatrixError E-MAT-006 for the determinant and the inverse,
// LinearAlgebraError E-LINALG-011 for the decompositions and spaces.
enum class SizeArea { Matrix, LinearAlgebra };
// `Area` is a compile-time choice, so each method fixes which error class its callers see.
// Exceptions other than LimitExceeded pass through untouched; a NotSquare or singular refusal from
// the core keeps its own type and code. The return type follows that of `op`, which lets one
// wrapper serve matrices, ids, counts and result structs.
template <SizeArea Area, class Op>
decltype(auto) refusing_size(ModuleState& st, Op&& op) {
  try {
    return op();
  } catch (const LimitExceeded& e) {
    // LimitExceeded has two sources: a size cap met by the computation and the call's budget
    // running out. If the budget is exhausted the exception is passed on as it is, because
    // reporting it as TooLarge would blame the matrix for an interrupted call. Only the other case
    // is turned into an area error.
    if (exhausted(&st.interrupt)) throw;
    // For SizeArea::Matrix this throw leaves the function, so the line after it is reached only
    // for the linear-algebra area. The text of the cap is kept as the message in both cases.
    if constexpr (Area == SizeArea::Matrix) throw make_matrix_error(MatrixErrorKind::TooLarge, e.what());
    throw make_linear_algebra_error(LinearAlgebraErrorKind::TooLarge, e.what());
  }
}

// A method that gives one matrix: Op(matrix, pool, budget); Ctrl-C stops it.
template <Matrix (*Op)(const Matrix&, ExprPool&, Budget*), SizeArea Area = SizeArea::LinearAlgebra>
PyRef matrix_result(ModuleState& st, MatrixObject& self, const BoundArgs<0>&) {
  // The core function is a template argument, so each instantiation is a plain function that can
  // be named in the method table. The default area suits cholesky, matrix_exp and the like;
  // inverse names SizeArea::Matrix itself so that its size refusal is a MatrixError.
  Matrix out = refusing_size<Area>(st, [&] { return Op(self.value.matrix, pool_of(self), &st.interrupt); });
  return new_matrix(st, std::move(out), self.value.pool.get());
}
// A method that gives a list of matrices.
template <std::vector<Matrix> (*Op)(const Matrix&, ExprPool&, Budget*)>
PyRef matrix_list_result(ModuleState& st, MatrixObject& self, const BoundArgs<0>&) {
  // The core work finishes before a Python object is made. A failure or an interrupt in `Op`
  // therefore leaves no half-filled list behind.
  std::vector<Matrix> out =
      refusing_size<SizeArea::LinearAlgebra>(st, [&] { return Op(self.value.matrix, pool_of(self), &st.interrupt); });
  return matrix_list(st, self.value.pool.get(), std::move(out));
}
// Gives Matrix::transpose the three-parameter form that matrix_result expects. Pool and budget are
// not used: a transpose only moves existing ids and creates no expression.
Matrix transpose_of(const Matrix& m, ExprPool&, Budget*) { return Matrix::transpose(m); }

constexpr Signature kTransposeSig{"transpose", "Matrix", SigKind::Method, kNone, "The transpose."};
constexpr Signature kInverseSig{"inverse", "Matrix", SigKind::Method, kNone,
                                "The inverse; raises MatrixError when the matrix is not square or singular, and "
                                "LinearAlgebraError when its determinant can be proven neither zero nor nonzero."};
constexpr Signature kCholeskySig{"cholesky", "Matrix", SigKind::Method, kNone,
                                 "L lower triangular with L * L^T = M; raises LinearAlgebraError when M is not "
                                 "square, not proven symmetric, has a zero pivot that divides, or is rational "
                                 "and not positive definite."};
constexpr Signature kSimplifySig{"simplify", "Matrix", SigKind::Method, kNone,
                                 "Every entry simplified by the default rules."};
constexpr Signature kRowSpaceSig{"row_space", "Matrix", SigKind::Method, kNone,
                                 "A basis of the row space made of input rows (1 x cols matrices); raises "
                                 "LinearAlgebraError when a pivot can be proven neither zero nor nonzero."};
constexpr Signature kColumnSpaceSig{"column_space", "Matrix", SigKind::Method, kNone,
                                    "A basis of the column space made of input columns (rows x 1 matrices); raises "
                                    "LinearAlgebraError when a pivot can be proven neither zero nor nonzero."};

// The only signature in this table marked CallCost::Long. ModuleBuilder::note_cost turns such a
// mark into a name of the form owner.name, here "Matrix.det", for the module's __long_calls__
// tuple.
constexpr Signature kDetSig{"det", "Matrix", SigKind::Method, kNone,
                            "The determinant; raises MatrixError for a non-square matrix. Rational matrices and "
                            "symbolic ones beyond order 3 are eliminated fraction-free, in O(n^3) ring operations.",
                            CallCost::Long};
// Uses the Matrix area, unlike rank and lu, so a determinant that grows past the size cap is
// reported as a MatrixError. The result is an id in the matrix's pool and is wrapped with that
// same pool.
PyRef matrix_det(ModuleState& st, MatrixObject& self, const BoundArgs<0>&) {
  const ExprId det =
      refusing_size<SizeArea::Matrix>(st, [&] { return Matrix::det(self.value.matrix, pool_of(self), &st.interrupt); });
  return make_expr(st, self.value.pool.get(), det);
}

constexpr Signature kRankSig{"rank", "Matrix", SigKind::Method, kNone, "The number of pivots of the row reduction; raises LinearAlgebraError when a "
                            "pivot can be proven neither zero nor nonzero."};
// Returns the raw result of PyLong_FromSize_t: a null from it already carries the Python error, so
// no PyRef is needed. The rank is a plain Python int, not an Expr.
PyObject* matrix_rank(ModuleState& st, MatrixObject& self, const BoundArgs<0>&) {
  return PyLong_FromSize_t(refusing_size<SizeArea::LinearAlgebra>(
      st, [&] { return Matrix::rank(self.value.matrix, pool_of(self), &st.interrupt); }));
}

// The permutation is a list of source rows, not of destinations. For perm = [2, 0, 1], row 0 of
// P*M is row 2 of M, row 1 is row 0 and row 2 is row 1; reading it the other way round gives the
// inverse permutation.
constexpr Signature kLuSig{"lu", "Matrix", SigKind::Method, kNone,
                           "(L, U, perm) with row i of P*M being row perm[i] of M and P*M = L*U."};
PyRef matrix_lu(ModuleState& st, MatrixObject& self, const BoundArgs<0>&) {
  LuResult lu = refusing_size<SizeArea::LinearAlgebra>(
      st, [&] { return Matrix::lu(self.value.matrix, pool_of(self), &st.interrupt); });
  // The permutation is copied into Python ints while L and U are still in `lu`; the two matrices
  // are then moved out, after which lu.l and lu.u must not be read again.
  PyRef perm = py_list(lu.perm.size(), [&](size_t i) { return PyRef::checked(PyLong_FromSize_t(lu.perm[i])); });
  PyRef l = new_matrix(st, std::move(lu.l), self.value.pool.get());
  PyRef u = new_matrix(st, std::move(lu.u), self.value.pool.get());
  // PyTuple_Pack takes references of its own, so the local PyRefs drop theirs on return and the
  // tuple is left as the owner. The order is L, U, perm, whatever order the objects were made in.
  return PyRef::checked(PyTuple_Pack(3, l.get(), u.get(), perm.get()));
}

constexpr Signature kQrSig{"qr", "Matrix", SigKind::Method, kNone,
                           "(Q, R) with M = Q*R, R upper triangular, Q's columns orthonormal or zero: for the Hermitian "
                           "product sum(conj(u)*v) where every entry's conjugate is known (Real symbols, roots of "
                           "positive rationals, square roots of negative integers such as sqrt(-1)); with Complex symbols, "
                           "for the sum of products sum(u*v), without conjugates."};

// A pair of matrices as a Python tuple.
PyRef matrix_pair(ModuleState& st, PyObject* pool, Matrix first, Matrix second) {
  PyRef a = new_matrix(st, std::move(first), pool);
  PyRef b = new_matrix(st, std::move(second), pool);
  return PyRef::checked(PyTuple_Pack(2, a.get(), b.get()));
}
// A polynomial and its symbol as a Python tuple.
PyRef lambda_polynomial_pair(ModuleState& st, PyObject* pool, const LambdaPolynomial& p) {
  PyRef poly = make_expr(st, pool, p.polynomial);
  PyRef lambda = make_expr(st, pool, p.lambda);
  return PyRef::checked(PyTuple_Pack(2, poly.get(), lambda.get()));
}

// A method that gives a pair of matrices, the two members of its result.
template <class R, R (*Op)(const Matrix&, ExprPool&, Budget*), Matrix R::*First, Matrix R::*Second>
PyRef matrix_pair_result(ModuleState& st, MatrixObject& self, const BoundArgs<0>&) {
  // `First` and `Second` are pointers to members, so one template covers results whose fields have
  // different names, such as q and r or p and d. Their order in the template arguments is the
  // order of the Python tuple; swapping them would still compile and would return the pair
  // reversed.
  R r = refusing_size<SizeArea::LinearAlgebra>(st, [&] { return Op(self.value.matrix, pool_of(self), &st.interrupt); });
  return matrix_pair(st, self.value.pool.get(), std::move(r.*First), std::move(r.*Second));
}

constexpr Signature kNullspaceSig{"nullspace", "Matrix", SigKind::Method, kNone,
                                  "A basis of the null space as column matrices (empty when it is {0}); raises "
                                  "LinearAlgebraError when a pivot can be proven neither zero nor nonzero."};

constexpr Signature kCharPolySig{"characteristic_polynomial_lambda_minus_m", "Matrix", SigKind::Method, kNone,
                                 "(det(lambda*I - M), lambda) with lambda a fresh symbol; raises EigenError."};
// The three methods that answer with eigenvalues or this polynomial call the core directly,
// without refusing_size, so a LimitExceeded is not turned into a matrix or linear-algebra error
// here.
PyRef matrix_charpoly(ModuleState& st, MatrixObject& self, const BoundArgs<0>&) {
  return lambda_polynomial_pair(
      st, self.value.pool.get(),
      Matrix::characteristic_polynomial_lambda_minus_m(self.value.matrix, pool_of(self), &st.interrupt));
}

constexpr Signature kEigenvalsSig{"eigenvals", "Matrix", SigKind::Method, kNone,
                                  "{eigenvalue: algebraic multiplicity}; raises EigenError when the "
                                  "characteristic polynomial has an irreducible factor of degree 3 or more."};
// The multiplicities are algebraic: for the 2 by 2 identity matrix the dict is {1: 2}, one key
// with count 2. The keys are Exprs of the matrix's pool and are looked up by Expr hashing and
// equality.
PyRef matrix_eigenvals(ModuleState& st, MatrixObject& self, const BoundArgs<0>&) {
  PyRef out = PyRef::checked(PyDict_New());
  for (const Eigenvalue& e : Matrix::eigenvals(self.value.matrix, pool_of(self), &st.interrupt)) {
    PyRef key = make_expr(st, self.value.pool.get(), e.value);
    PyRef count = PyRef::checked(PyLong_FromUnsignedLongLong(e.multiplicity));
    // PyDict_SetItem does not take over the references it is given, so `key` and `count` release
    // their own at the end of each round. On failure the Python error is already set, and
    // PythonErrorSet only carries that fact up through the C++ frames.
    if (PyDict_SetItem(out.get(), key.get(), count.get()) != 0) throw PythonErrorSet();
  }
  return out;
}

constexpr Signature kEigenvectsSig{"eigenvects", "Matrix", SigKind::Method, kNone,
                                   "[(eigenvalue, multiplicity, [column eigenvectors])]; raises EigenError."};
// Builds a list of triples from the core result. The number of vectors in a triple may be smaller
// than its multiplicity: [[1, 1], [0, 1]] has the eigenvalue 1 with multiplicity 2 but only one
// independent eigenvector.
PyRef matrix_eigenvects(ModuleState& st, MatrixObject& self, const BoundArgs<0>&) {
  PyObject* pool = self.value.pool.get();
  std::vector<EigenTriple> triples = Matrix::eigenvects(self.value.matrix, pool_of(self), &st.interrupt);
  return py_list(triples.size(), [&](size_t i) {
    PyRef value = make_expr(st, pool, triples[i].value);
    PyRef count = PyRef::checked(PyLong_FromUnsignedLongLong(triples[i].multiplicity));
    // The vectors are moved out of the triple, so each triple can be converted once only; its
    // value and multiplicity are read before that.
    PyRef vectors = matrix_list(st, pool, std::move(triples[i].vectors));
    return PyRef::checked(PyTuple_Pack(3, value.get(), count.get(), vectors.get()));
  });
}

constexpr Signature kDiagonalizeSig{"diagonalize", "Matrix", SigKind::Method, kNone,
                                    "(P, D) with M*P = P*D and D diagonal; raises EigenError."};

constexpr Signature kJordanSig{"jordan_form", "Matrix", SigKind::Method, kNone,
                               "(P, J) with M = P*J*P^-1, J of Jordan blocks; raises LinearAlgebraError."};

constexpr Signature kRationalFormSig{"rational_canonical_form", "Matrix", SigKind::Method, kNone,
                                     "(P, C) with M*P = P*C, C of companion blocks of the invariant factors; "
                                     "rational entries only; raises LinearAlgebraError."};

constexpr Signature kMinimalPolySig{"minimal_polynomial", "Matrix", SigKind::Method, kNone,
                                    "The minimal polynomial in a fresh symbol, integer coefficients; raises "
                                    "LinearAlgebraError."};
// Only the polynomial is returned. Its fresh symbol, which the characteristic polynomial method
// hands back as a second item, is dropped from this result and can be reached only through the
// expression itself.
PyRef matrix_minimal_polynomial(ModuleState& st, MatrixObject& self, const BoundArgs<0>&) {
  return make_expr(st, self.value.pool.get(),
                   refusing_size<SizeArea::LinearAlgebra>(st, [&] {
                     return Matrix::minimal_polynomial(self.value.matrix, pool_of(self), &st.interrupt);
                   }).polynomial);
}

constexpr Signature kMatrixExpSig{"matrix_exp", "Matrix", SigKind::Method, kNone,
                                  "exp(M) in closed form, P*exp(D)*P^-1 or P*exp(J)*P^-1; raises "
                                  "LinearAlgebraError."};

constexpr Signature kToListSig{"to_list", "Matrix", SigKind::Method, kNone, "The rows as lists of Exprs."};
// Makes new Python lists at each call, so changing the returned lists does not change the matrix.
// The Exprs in them belong to the matrix's pool, and passing the lists to Matrix(...) gives an
// equal matrix.
PyRef matrix_to_list(ModuleState& st, MatrixObject& self, const BoundArgs<0>&) {
  const Matrix& m = self.value.matrix;
  return py_list(m.rows, [&](size_t i) { return expr_list_to_py(st, self.value.pool.get(), m.row(i)); });
}

constexpr Param kGetParams[] = {{"r"}, {"c"}};
constexpr Signature kGetSig{"get", "Matrix", SigKind::Method, kGetParams, "The entry at row r, column c."};
// The indices are read as big integers first, so that a negative or huge value reaches the range
// test and is named in the error, where a direct conversion to an unsigned type would fail
// earlier. Negative indices do not count from the end: get(-1, 0) is an error, not the last row.
PyRef matrix_get(ModuleState& st, MatrixObject& self, const BoundArgs<2>& a) {
  const Matrix& m = self.value.matrix;
  const BigInt r = bigint_arg(a[0], "r");
  const BigInt c = bigint_arg(a[1], "c");
  // Row and column are each checked: get(0, cols) is not entry (1, 0).
  const auto inside = [](const BigInt& i, size_t n) { return i.fits_u64() && i.to_u64() < n; };
  if (!inside(r, m.rows) || !inside(c, m.cols)) {
    // Keeps the message short for very large indices. Values of up to 64 bits are printed in full,
    // so -1 shows as -1; 2^64 needs 65 bits and shows as "an int of 65 bits".
    const auto shown = [](const BigInt& i) {
      if (i.bit_length() <= 64) return i.to_string(10);
      return std::string(i.sign() < 0 ? "a negative int of " : "an int of ") + std::to_string(i.bit_length()) +
             " bits";
    };
    std::string message = "Matrix.get(): entry (" + shown(r) + ", " + shown(c) + ") is outside a " +
                          std::to_string(m.rows) + "×" + std::to_string(m.cols) + " matrix";
    // An index no unsigned int holds (negative, or 2^64 and past) is also the
    // OverflowError of an unsigned parameter.
    if (!r.fits_u64() || !c.fits_u64()) throw_also_overflow(st, AlsoOverflow::Index, std::move(message));
    // Left for indices that fit an unsigned 64-bit integer but lie past the edge. On a 2 by 2
    // matrix, get(0, 2) ends here because 2 < 2 is false.
    throw_index_error(std::move(message));
  }
  // The conversions cannot lose anything: `inside` has already established that both values fit 64
  // bits and lie below the row and column counts.
  return make_expr(st, self.value.pool.get(), m.at(r.to_u64(), c.to_u64()));
}

PyObject* matrix_rows(ModuleState&, MatrixObject& self) { return PyLong_FromSize_t(self.value.matrix.rows); }
PyObject* matrix_cols(ModuleState&, MatrixObject& self) { return PyLong_FromSize_t(self.value.matrix.cols); }

// Serves both repr and str, so the two texts are the same. The pool is needed because the matrix
// holds only ids, and their names and structure are stored in the pool.
PyRef matrix_repr(ModuleState&, MatrixObject& self) {
  return py_str(Matrix::to_text(self.value.matrix, pool_of(self)));
}

// The left operand's pool serves; entries of another pool are refused.
template <Matrix (*Op)(const Matrix&, const Matrix&, ExprPool&)>
PyRef matrix_binary(ModuleState& st, MatrixObject& left, MatrixObject& right) {
  // Compares the identity of the two Python pool objects, not their contents. Two pools that both
  // define x still differ, and an id from one would name an unrelated expression in the other. The
  // test must therefore precede the call of `Op`, which is given only the left pool.
  if (left.value.pool.get() != right.value.pool.get()) throw_pool_mismatch();
  return new_matrix(st, Op(left.value.matrix, right.value.matrix, pool_of(left)), left.value.pool.get());
}

}  // namespace

// Ties the signatures above to their functions. A signature and its function are paired by hand
// here, so both must agree on the number of parameters: BoundArgs<2> for get, BoundArgs<0> for the
// methods without arguments. The operators are given as number slots, and none of them changes an
// operand: each answers with a new Matrix.
ClassDef MatrixClass::definition() {
  using C = PyMatrix;
  return {
      .constructor = C::constructor<kNewSig, matrix_new>(),
      .doc = "A matrix of expressions of one ExprPool; immutable.",
      .methods =
          {
              static_method<kFromRowsSig, matrix_from_rows>(),
              C::method<kShapeSig, matrix_shape>(),
              C::method<kTraceSig, matrix_trace>(),
              C::method<kTransposeSig, matrix_result<transpose_of>>(),
              C::method<kDetSig, matrix_det>(),
              C::method<kRankSig, matrix_rank>(),
              C::method<kColumnSpaceSig, matrix_list_result<Matrix::column_space>>(),
              C::method<kRowSpaceSig, matrix_list_result<Matrix::row_space>>(),
              C::method<kLuSig, matrix_lu>(),
              C::method<kQrSig, matrix_pair_result<QrResult, Matrix::qr, &QrResult::q, &QrResult::r>>(),
              C::method<kNullspaceSig, matrix_list_result<Matrix::nullspace>>(),
              C::method<kCharPolySig, matrix_charpoly>(),
              C::method<kEigenvalsSig, matrix_eigenvals>(),
              C::method<kEigenvectsSig, matrix_eigenvects>(),
              C::method<kDiagonalizeSig, matrix_pair_result<Diagonalization, Matrix::diagonalize,
                                                            &Diagonalization::p, &Diagonalization::d>>(),
              C::method<kJordanSig, matrix_pair_result<JordanDecomposition, Matrix::jordan_form,
                                                       &JordanDecomposition::p, &JordanDecomposition::j>>(),
              C::method<kRationalFormSig, matrix_pair_result<RationalCanonicalForm, Matrix::rational_canonical_form,
                                                             &RationalCanonicalForm::p, &RationalCanonicalForm::c>>(),
              C::method<kMinimalPolySig, matrix_minimal_polynomial>(),
              C::method<kMatrixExpSig, matrix_result<Matrix::matrix_exp>>(),
              C::method<kCholeskySig, matrix_result<Matrix::cholesky>>(),
              C::method<kInverseSig, matrix_result<Matrix::inverse, SizeArea::Matrix>>(),
              C::method<kSimplifySig, matrix_result<Matrix::simplify>>(),
              C::method<kToListSig, matrix_to_list>(),
              C::method<kGetSig, matrix_get>(),
              C::copy_method(),
              C::deepcopy_method(),
          },
      .properties = {C::property<matrix_rows>("rows", "The number of rows."),
                     C::property<matrix_cols>("cols", "The number of columns.")},
      .slots =
          {
              C::unary<Py_tp_repr, matrix_repr>(),
              C::unary<Py_tp_str, matrix_repr>(),
              C::binary<Py_nb_add, matrix_binary<Matrix::add>>(),
              C::binary<Py_nb_subtract, matrix_binary<Matrix::sub>>(),
              C::binary<Py_nb_matrix_multiply, matrix_binary<Matrix::matmul>>(),
          },
  };
}

}  // namespace quorvane::py
