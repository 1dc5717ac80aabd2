// The errors of the matrix operations: MatrixError (shapes, singularity),
// LinearAlgebraError (decompositions) and EigenError (eigen operations), with
// their display texts, and the debug rendering of a MatrixError that a broken
// internal contract prints.
//
// Contract: the builders return the error with the variant's display text;
// codes and remediations come from the area tables (core/errors). A payload
// variant (CharPoly, Factorization, IrreducibleFactor) takes the inner error's
// display text or the degree in decimal as `detail`; other variants ignore it.
#pragma once

#include <string>

#include "core/errors/area_error.hpp"

namespace quorvane {

MatrixError make_matrix_error(MatrixErrorKind kind, const std::string& msg = {});
LinearAlgebraError make_linear_algebra_error(LinearAlgebraErrorKind kind, const std::string& detail = {});
EigenError make_eigen_error(EigenErrorKind kind, const std::string& detail = {});

// The LinearAlgebraError that an operation built on the eigenvalues reports
// for their EigenError: NotSquare, CharPoly, Factorization and
// IrreducibleFactor keep their variant and detail; the others become
// NullspaceFailed.
LinearAlgebraError linear_algebra_error_from_eigen(const EigenError& e);

// "NotSquare", "SingularMatrix", or DimensionMismatch { msg: "..." } with the
// message quoted and escaped.
std::string matrix_error_debug(const MatrixError& e);

// Ends the call with "{context}: {debug rendering}" (ContractViolation): a
// MatrixError that the caller's shapes rule out was met after all.
[[noreturn]] void matrix_contract_fail(const char* context, const MatrixError& e);

}  // namespace quorvane
