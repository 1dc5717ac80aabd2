/*
 * Builds the matrix, linear-algebra and eigen errors with their display texts, and converts
 * between them. The conversion from eigen to linear-algebra errors and the debug rendering recover
 * a detail by cutting known text off a finished message, so they depend on the exact wording the
 * builders use. A change to a prefix or template here has to be made in both places.
 */
#include "core/matrix/matrix_error.hpp"

#include <string_view>

#include "core/base/contract.hpp"
#include "core/base/quoted_literal.hpp"

namespace quorvane {

namespace {

constexpr const char* kDimensionPrefix = "dimension mismatch: ";

// Templates hold one "{}" where a payload variant puts its detail.
std::string fill(const char* pattern, const std::string& detail) {
  std::string text(pattern);
  // Only the first "{}" is replaced, and a pattern without one comes back unchanged, which is how
  // variants without a payload ignore their detail.
  if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, detail);
  return text;
}

}  // namespace

MatrixError make_matrix_error(MatrixErrorKind kind, const std::string& msg) {
  switch (kind) {
    case MatrixErrorKind::DimensionMismatch: return MatrixError(kind, kDimensionPrefix + msg);
    case MatrixErrorKind::NotSquare: return MatrixError(kind, "matrix is not square");
    case MatrixErrorKind::TooLarge: return MatrixError(kind, msg);
    // Leaves the switch for the return below it, so every path yields an error.
    case MatrixErrorKind::SingularMatrix: break;
  }
  return MatrixError(MatrixErrorKind::SingularMatrix, "matrix is singular");
}

LinearAlgebraError make_linear_algebra_error(LinearAlgebraErrorKind kind, const std::string& detail) {
  // Indexed by the numeric value of the kind, so the texts must stay in the enumerators' order,
  // one for each.
  static const char* const kTexts[] = {
      "operation requires a square matrix",
      "could not compute nullspace basis",
      "matrix is not symmetric positive definite",
      "characteristic polynomial: {}",
      "factorization failed: {}",
      "irreducible factor of degree {} in minimal polynomial",
      "entries must be rational constants for this decomposition",
      "similarity transform matrix is singular",
      "matrix entry is not a rational constant",
      "could not decide whether {} is zero",
      "{}",
  };
  return LinearAlgebraError(kind, fill(kTexts[static_cast<size_t>(kind)], detail));
}

EigenError make_eigen_error(EigenErrorKind kind, const std::string& detail) {
  // Same indexing rule as the table above. The degree text is split before the 2 because a hex
  // escape takes in every hex digit that follows it.
  static const char* const kTexts[] = {
      "eigen decomposition requires a square matrix",
      "characteristic polynomial: {}",
      "factorization failed: {}",
      ("irreducible characteristic factor of degree {}; only degrees 1\xE2\x80\x93" "2 are supported"),
      "matrix is not diagonalizable over the computed eigenbasis",
      "could not compute eigenvectors (nullspace) for this coefficient field",
      "eigenvector matrix is singular \xE2\x80\x94 no diagonal decomposition",
  };
  return EigenError(kind, fill(kTexts[static_cast<size_t>(kind)], detail));
}

namespace {

// The LinearAlgebraError variant and detail of an EigenError.
LinearAlgebraError linear_algebra_variant_of(const EigenError& e) {
  // The detail of a payload variant is its message after the template's prefix.
  auto detail = [&](std::string_view prefix) {
    // A message without the prefix is kept whole; a prefix that no longer matched its template
    // would therefore appear twice in the new error's text.
    std::string_view m = e.message();
    if (m.starts_with(prefix)) m.remove_prefix(prefix.size());
    return std::string(m);
  };
  switch (e.kind()) {
    case EigenErrorKind::NotSquare: return make_linear_algebra_error(LinearAlgebraErrorKind::NotSquare);
    case EigenErrorKind::CharPoly:
      return make_linear_algebra_error(LinearAlgebraErrorKind::CharPoly, detail("characteristic polynomial: "));
    case EigenErrorKind::Factorization:
      return make_linear_algebra_error(LinearAlgebraErrorKind::Factorization, detail("factorization failed: "));
    case EigenErrorKind::IrreducibleFactor: {
      const std::string degree = detail("irreducible characteristic factor of degree ");
      // From "3; only degrees 1–2 are supported" this keeps "3", since the target template adds
      // its own wording around the degree.
      return make_linear_algebra_error(LinearAlgebraErrorKind::IrreducibleFactor, degree.substr(0, degree.find(';')));
    }
    default: return make_linear_algebra_error(LinearAlgebraErrorKind::NullspaceFailed);
  }
}

}  // namespace

LinearAlgebraError linear_algebra_error_from_eigen(const EigenError& e) {
  LinearAlgebraError out = linear_algebra_variant_of(e);
  // Advice written for this one error (a size cap's) still holds.
  if (e.remediation() != nullptr && e.remediation() != EigenError::info(e.kind()).remediation) {
    // Advice that equals the eigen kind's default is not carried over, so the new error keeps its
    // own kind's.
    out.set_remediation(e.remediation());
  }
  return out;
}

std::string matrix_error_debug(const MatrixError& e) {
  switch (e.kind()) {
    case MatrixErrorKind::NotSquare: return "NotSquare";
    case MatrixErrorKind::SingularMatrix: return "SingularMatrix";
    case MatrixErrorKind::TooLarge: return "TooLarge";
    case MatrixErrorKind::DimensionMismatch: break;
  }
  std::string msg = e.message();
  // "dimension mismatch: expected 2 columns, got 3" is rendered as DimensionMismatch { msg:
  // "expected 2 columns, got 3" }.
  if (msg.starts_with(kDimensionPrefix)) msg.erase(0, std::char_traits<char>::length(kDimensionPrefix));
  return "DimensionMismatch { msg: " + quoted_literal(msg) + " }";
}

void matrix_contract_fail(const char* context, const MatrixError& e) {
  // The throw must stay unconditional, because the function is declared noreturn.
  throw ContractViolation(std::string(context) + ": " + matrix_error_debug(e));
}

}  // namespace quorvane
