// Area errors: how every subsystem reports a failure.
//
// Each area (polynomial conversion, factorisation, differentiation, ...) has an
// enumeration of variants in a fixed order; the position selects the variant's
// code ("E-POLY-004") and remediation from the area's table in tables.cpp. An
// error carries its display text (written by the subsystem that raises it), an
// optional byte span, and the Python exception type it is raised as. Code can
// catch one area precisely (`catch (const FactorError& e)`) or every area
// through the AreaError base; the binding layer converts any AreaError in one
// place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>

namespace quorvane {

// The Python exception an area error is raised as; the order is the order in
// which the module registers its exception types (after the root type).
// PlainValue, last, is no type of the module: an area raised as it reaches
// Python as the interpreter's own ValueError carrying the message alone, with
// no code, remediation or span (the ideal operations report so, and the
// e-graph engine, whose errors its caller handles).
enum class ErrorArea : uint8_t {
  Conversion, Domain, Diff, Pool, Integration, Series, Limit, Matrix, Eigen, LinearAlgebra, Modular, Ode,
  Dae, Jit, Solver, Homotopy, Cuda, Io, Parse, Factor, Resultant, SparseInterp, SparseGcd, RealRoot,
  Lattice, Pslq, Cad, Sum, Product, NumberTheory, LinearRecurrence, Rsolve, Diophantine, PlainValue
};
// The areas with an exception type of the module: every one but PlainValue.
inline constexpr int kErrorAreaCount = 33;
static_assert(static_cast<int>(ErrorArea::PlainValue) == kErrorAreaCount);

struct ErrorVariant {
  const char* name;         // "ConversionError::ExponentTooLarge"
  const char* code;         // "E-POLY-004"
  const char* remediation;  // nullptr when the variant has none
};

// A half-open byte range [start, end) into the text an error is about.
struct ErrorSpan {
  size_t start;
  size_t end;
};

class AreaError : public std::exception {
 public:
  AreaError(ErrorArea raised_as, uint16_t variant, const ErrorVariant& info, std::string message,
            std::optional<ErrorSpan> span = std::nullopt)
      : raised_as_(raised_as), variant_(variant), code_(info.code), remediation_(info.remediation),
        message_(std::move(message)), span_(span) {}

  const char* what() const noexcept override { return message_.c_str(); }
  ErrorArea raised_as() const noexcept { return raised_as_; }
  uint16_t variant() const noexcept { return variant_; }
  const char* code() const noexcept { return code_; }
  // nullptr: none.
  const char* remediation() const noexcept {
    return remediation_ != nullptr || own_remediation_.empty() ? remediation_ : own_remediation_.c_str();
  }
  // Replaces the table's remediation for this error: a variant raised for a
  // reason its general advice does not fit (a size cap reported as an
  // exponent too large) says what does.
  void set_remediation(std::string text) {
    own_remediation_ = std::move(text);
    remediation_ = nullptr;
  }
  // An error that reports `inner`'s message under its own code takes the
  // advice `inner` was given for its particular cause, if any: the table's
  // general advice of either would not fit that cause.
  void carry_own_remediation(const AreaError& inner) {
    if (!inner.own_remediation_.empty()) set_remediation(inner.own_remediation_);
  }
  const std::string& message() const noexcept { return message_; }
  const std::optional<ErrorSpan>& span() const noexcept { return span_; }

  // "{message}\nRemediation: {remediation}", or the message alone.
  std::string full_message() const;

 protected:
  // Wrapping variants that report the wrapped error's code and remediation.
  AreaError(ErrorArea raised_as, uint16_t variant, const AreaError& inner, std::string message)
      : raised_as_(raised_as), variant_(variant), code_(inner.code_), remediation_(inner.remediation_),
        own_remediation_(inner.own_remediation_), message_(std::move(message)), span_(std::nullopt) {}

 private:
  ErrorArea raised_as_;
  uint16_t variant_;
  const char* code_;
  const char* remediation_;
  std::string own_remediation_;
  std::string message_;
  std::optional<ErrorSpan> span_;
};

// One area's error type: Kind is its variant enumeration, Table its codes.
template <class KindT, ErrorArea Area, const ErrorVariant* Table>
class TypedAreaError : public AreaError {
 public:
  using Kind = KindT;
  TypedAreaError(Kind kind, std::string message, std::optional<ErrorSpan> span = std::nullopt)
      : AreaError(Area, static_cast<uint16_t>(kind), Table[static_cast<size_t>(kind)], std::move(message), span) {}

  // A variant that takes the code and remediation of the error it wraps and is
  // raised as `raised_as` (a solver failure inside a homotopy, say).
  static TypedAreaError wrapping(Kind kind, const AreaError& inner, std::string message,
                                 ErrorArea raised_as = Area) {
    return TypedAreaError(kind, inner, std::move(message), raised_as);
  }

  Kind kind() const noexcept { return static_cast<Kind>(variant()); }
  static const ErrorVariant& info(Kind kind) noexcept { return Table[static_cast<size_t>(kind)]; }

 private:
  TypedAreaError(Kind kind, const AreaError& inner, std::string message, ErrorArea raised_as)
      : AreaError(raised_as, static_cast<uint16_t>(kind), inner, std::move(message)) {}
};

// A table of one area, for checks and documentation: its variants in order.
struct ErrorTable {
  const char* area_name;  // "ConversionError"
  ErrorArea raised_as;
  std::span<const ErrorVariant> variants;
};
// Every table the system defines, in a fixed order.
std::span<const ErrorTable> all_error_tables();

// The variant enumeration and the table of an area: Name##Kind and
// k##Name##Variants, and Name##Base, the typed error over them.
#define QUORVANE_AREA_ERROR_BASE(Name, AreaEnum, ...)                                 \
  enum class Name##Kind : uint16_t { __VA_ARGS__ };                                    \
  extern const ErrorVariant k##Name##Variants[];                                       \
  using Name##Base = TypedAreaError<Name##Kind, ErrorArea::AreaEnum, k##Name##Variants>;

// An area whose error type is the typed error itself. An area whose messages
// are made by named constructors (IdealError) derives its class from
// Name##Base beside the code that raises it.
#define QUORVANE_AREA_ERROR(Name, AreaEnum, ...)     \
  QUORVANE_AREA_ERROR_BASE(Name, AreaEnum, __VA_ARGS__) \
  using Name = Name##Base;

// --- the areas --------------------------------------------------------------------
// Variant order is part of each area's interface: it selects code and remediation.

QUORVANE_AREA_ERROR(ConversionError, Conversion, UnexpectedSymbol, NonIntegerCoefficient, NegativeExponent,
                    ExponentTooLarge, NonConstantExponent, UnsupportedFunction, ZeroDenominator)
QUORVANE_AREA_ERROR(FactorError, Factor, ZeroPolynomial, InvalidModulus, FlintFailure)
QUORVANE_AREA_ERROR(DiffError, Diff, UnknownFunction, NonIntegerExponent, ForwardUnknownFunction,
                    ForwardNonIntegerExponent, NonCommutative)
// TooLarge: an exact computation on the matrix passes a size cap (a bound on
// its minors' bits), refused before the work.
QUORVANE_AREA_ERROR(MatrixError, Matrix, DimensionMismatch, NotSquare, SingularMatrix, TooLarge)
QUORVANE_AREA_ERROR(EigenError, Eigen, NotSquare, CharPoly, Factorization, IrreducibleFactor, NotDiagonalizable,
                    NullspaceFailed, SingularEigenvectors)
// ZeroUndecided: the one zero test could not decide an entry the operation
// turns on (a pivot, a norm, a residue of M·P = P·D); no rank, space or
// singularity is asserted on a guess.
QUORVANE_AREA_ERROR(LinearAlgebraError, LinearAlgebra, NotSquare, NullspaceFailed, NotPositiveDefinite, CharPoly,
                    Factorization, IrreducibleFactor, NonRationalEntries, SingularSimilarity, NonRationalEntry,
                    ZeroUndecided, TooLarge)
QUORVANE_AREA_ERROR(LatticeError, Lattice, EmptyBasis, RaggedRow, BadDelta, Aborted)
QUORVANE_AREA_ERROR(ModularError, Modular, InvalidModulus, IncompatibleImages, NoImages, ReconstructionFailed)
QUORVANE_AREA_ERROR(NumberTheoryError, NumberTheory, InvalidInput, Domain, NoSolution, NotPrime,
                    UnsupportedRootDegree)
QUORVANE_AREA_ERROR(ResultantError, Resultant, Conversion, FlintFailure, TooLarge)
QUORVANE_AREA_ERROR(RealRootError, RealRoot, Conversion, ZeroPolynomial, WorkLimit, NotIsolating)
QUORVANE_AREA_ERROR(SparseInterpError, SparseInterp, InvalidPrime, PrimeTooSmall, RootsNotFound,
                    SingularVandermonde, PrimeBelowDegree)
QUORVANE_AREA_ERROR(SparseGcdError, SparseGcd, IncompatibleVariables, Interp, Crt)
QUORVANE_AREA_ERROR(SolverError, Solver, NotPolynomial, BackSubstitutionDegree, EquationCountMismatch,
                    TriangularDecomposition)
QUORVANE_AREA_ERROR(HomotopyError, Homotopy, Solver, BezoutBudgetExceeded, SingularJacobian, PathTrackerFailed)
QUORVANE_AREA_ERROR(CadError, Cad, Conversion, Diff, Resultant, RealRoot, Logic, Message)
QUORVANE_AREA_ERROR(OdeError, Ode, CountMismatch, NotFirstOrder, Differentiation, InvalidState)
QUORVANE_AREA_ERROR(DaeError, Dae, Differentiation, IndexTooHigh, StructurallyInconsistent, StructurallySingular)
// Differential elimination reports through the DAE area: its failures are
// raised as DaeError, with codes of their own.
QUORVANE_AREA_ERROR(RosenfeldGroebnerError, Dae, Differentiation, NotPolynomial, EmptySystem)
QUORVANE_AREA_ERROR(SumError, Sum, NotHypergeometric, NotGosperSummable, BoundSubstitution, TooLarge)
QUORVANE_AREA_ERROR(ProductError, Product, UnsupportedShape, FactorisationFailed, NonLinearFactor,
                    BoundSubstitution, TooLarge)
QUORVANE_AREA_ERROR(PoolFileError, Io, Io, BadMagic, UnsupportedVersion, Truncated, InvalidUtf8, UnknownDomainTag,
                    UnknownNodeTag, UnknownPredicateKind, InvalidNumeric, MalformedRecord)
QUORVANE_AREA_ERROR(IntegrationError, Integration, NotImplemented, DivisionByZero, UnsupportedExtension,
                    NonElementary)
// NotExpandable: no Laurent expansion at the point (a logarithmic, branch or
// essential singularity), refused rather than returned as a coefficient.
QUORVANE_AREA_ERROR(SeriesError, Series, Diff, InvalidOrder, NotExpandable, TooLarge)
QUORVANE_AREA_ERROR(LimitError, Limit, Series, Diff, TwoSidedPole, RefinementDepth, NoRule, TooLarge)
QUORVANE_AREA_ERROR(RsolveError, Rsolve, Invalid, NonlinearTerm, NonPolynomialRhs, Unsupported, InitialValues)
QUORVANE_AREA_ERROR(LinearRecurrenceError, LinearRecurrence, UnsupportedOrder, InitialValueCount)
QUORVANE_AREA_ERROR(DiophantineError, Diophantine, Invalid, NonIntegerCoefficients, Unsupported, NoSolution)
// The compiled functions' area: compilation never fails; only the native
// code generator's entry, which this build does not have, reports NotAvailable.
QUORVANE_AREA_ERROR(JitError, Jit, UnsupportedNode, CompilationFailed, InitError, NotAvailable)
// Refusals of the code exporters (C, StableHLO, Lean): a name that would
// change what the emitted code means, an expression they cannot express.
// Raised as a plain ValueError.
QUORVANE_AREA_ERROR(ExportError, PlainValue, InvalidName, MissingInput, UnsupportedFunction, UnsupportedNode)
// Variant Lattice wraps a LatticeError and reports its code and remediation,
// still raised as PslqError.
QUORVANE_AREA_ERROR(PslqError, Pslq, TooFewConstants, VanishedMagnitudes, PrecisionTooLow, Lattice)
// The shape error of the polynomial and integer matrices, raised as
// MatrixError (core/algebra/poly_matrix_error.hpp names the messages and
// keeps the fields they are made of).
QUORVANE_AREA_ERROR_BASE(PolyMatrixError, Matrix, DimensionMismatch, IncompatibleMultiply)
// The parser's errors carry a byte span; codes follow the kind (lexical,
// syntax, unknown function).
QUORVANE_AREA_ERROR(ParseError, Parse, Lexical, Syntax, UnknownFunction)
// The e-graph engine's: a program text it does not accept (with the span of
// the offending text), or one it cannot carry out. Its caller, the e-graph
// simplifier, falls back to the input on either.
QUORVANE_AREA_ERROR(EgraphError, PlainValue, Parse, Run)
// The ideal operations' (core/ideal/ideal_error.hpp names the messages).
QUORVANE_AREA_ERROR_BASE(IdealError, PlainValue, EmptyGenerators, InconsistentNVars, RecursionDepth,
                         FactorizationFailed, NotCertified)

}  // namespace quorvane
