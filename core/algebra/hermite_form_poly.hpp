// The column Hermite normal form over Q[x], and its transposed form.
//
// Operations the library offers: no other operation of the system calls
// them, so their callers are the library's users and their tests.
//
// Contract: hermite_form_poly(M) for an m×n M returns (H, V) with M·V = H and
// V (n×n) of nonzero constant determinant, by column operations only. Rows
// are taken from the last upwards and pivot columns from the last leftwards:
// a pivot row r with pivot column c has zeros left of c, a pivot of positive
// leading coefficient (monic when the row had other nonzero entries left of
// it, else the entry itself up to sign), and entries right of c reduced
// modulo the pivot; a row that is zero up to the column it is offered gets no
// pivot, and the row above is offered the same column. In a square
// nonsingular M, H is upper triangular. It fails only through its budget
// (the thread's current one when none is given): charged for every column
// step (its height in entries) and polled at each, so Ctrl-C stops an
// elimination whose entries have grown.
//
// transposed_normal_form_poly(M) = (Pᵀ, Qᵀ) for (P, Q) = hermite_form_poly(Mᵀ):
// Qᵀ·M = Pᵀ, the same form by row operations.
#pragma once

#include "core/algebra/poly_matrix.hpp"
#include "core/base/budget.hpp"

namespace quorvane {

struct PolyHermiteForm {
  PolyMatrix h;
  PolyMatrix v;
};

PolyHermiteForm hermite_form_poly(const PolyMatrix& m, Budget* budget = nullptr);

struct PolyRowHermiteForm {
  PolyMatrix h;  // Pᵀ
  PolyMatrix u;  // Qᵀ, with u·M = h
};

PolyRowHermiteForm transposed_normal_form_poly(const PolyMatrix& m, Budget* budget = nullptr);

}  // namespace quorvane
