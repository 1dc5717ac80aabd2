// Row-major entry lists with their shape: the constructors' shape rule, the
// transpose and the split into rows, shared by every row-major matrix
// (PolyMatrix and IntMatrix here, the Matrix of expression ids in
// core/matrix).
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "core/algebra/poly_matrix_error.hpp"

namespace quorvane {

// The width of a list of rows: the length of row 0 (0 for no rows). The first
// row of another length throws PolyMatrixError::DimensionMismatch.
template <class Rows>
size_t checked_row_width(const Rows& rows) {
  if (rows.empty()) return 0;
  const size_t cols = rows[0].size();
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].size() != cols) throw PolyMatrixError::dimension_mismatch(i, cols, rows[i].size());
  }
  return cols;
}

// rows·cols, the size of a row-major entry list. A product past size_t
// cannot be allocated: it throws std::bad_alloc rather than wrapping to a
// short list that the row-major indexing would then overrun (an r×0 shape
// is valid for any r, and its square transform is r×r).
inline size_t checked_entry_count(size_t rows, size_t cols) {
  size_t n = 0;
  if (__builtin_mul_overflow(rows, cols, &n)) throw std::bad_alloc();
  return n;
}

// The rows (each `cols` long) one after another; the rvalue form moves them.
template <class T>
std::vector<T> flattened_rows(const std::vector<std::vector<T>>& rows, size_t cols) {
  std::vector<T> out;
  out.reserve(rows.size() * cols);
  for (const auto& row : rows) out.insert(out.end(), row.begin(), row.end());
  return out;
}
template <class T>
std::vector<T> flattened_rows(std::vector<std::vector<T>>&& rows, size_t cols) {
  std::vector<T> out;
  out.reserve(rows.size() * cols);
  for (auto& row : rows) {
    for (auto& e : row) out.push_back(std::move(e));
  }
  return out;
}

// The entries of the cols×rows transpose of a rows×cols matrix, copied.
template <class T>
std::vector<T> transposed_entries(const std::vector<T>& entries, size_t rows, size_t cols) {
  std::vector<T> out;
  out.reserve(entries.size());
  for (size_t j = 0; j < cols; ++j) {
    for (size_t i = 0; i < rows; ++i) out.push_back(entries[i * cols + j]);
  }
  return out;
}

// The rows of a rows×cols entry list; the rvalue form moves the entries.
template <class T>
std::vector<std::vector<T>> entries_to_rows(const std::vector<T>& entries, size_t rows, size_t cols) {
  std::vector<std::vector<T>> out(rows);
  for (size_t i = 0; i < rows; ++i) {
    out[i].assign(entries.begin() + static_cast<std::ptrdiff_t>(i * cols),
                  entries.begin() + static_cast<std::ptrdiff_t>((i + 1) * cols));
  }
  return out;
}
template <class T>
std::vector<std::vector<T>> entries_to_rows(std::vector<T>&& entries, size_t rows, size_t cols) {
  std::vector<std::vector<T>> out(rows);
  for (size_t i = 0; i < rows; ++i) {
    out[i].reserve(cols);
    for (size_t j = 0; j < cols; ++j) out[i].push_back(std::move(entries[i * cols + j]));
  }
  return out;
}

}  // namespace quorvane
