// The error tables: codes, remediations and the variant order they follow.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "core/algebra/poly_matrix_error.hpp"
#include "core/errors/area_error.hpp"
#include "core/ideal/ideal_error.hpp"

namespace quorvane {
namespace {

const ErrorTable* find_table(const char* area_name) {
  for (const ErrorTable& t : all_error_tables()) {
    if (std::strcmp(t.area_name, area_name) == 0) return &t;
  }
  return nullptr;
}

// Rows whose code and remediation are taken from the wrapped error at raise
// time; the table row itself is a placeholder of the wrapped area.
bool is_wrapping_row(const std::string& name) {
  static const std::set<std::string> wrapping = {"HomotopyError::Solver", "CadError::Conversion", "CadError::Diff",
                                                 "CadError::Resultant",   "CadError::RealRoot",   "PslqError::Lattice"};
  return wrapping.count(name) > 0;
}

bool is_valid_utf8(const char* text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  while (*s != 0) {
    int extra = *s < 0x80 ? 0 : (*s >> 5) == 0x6 ? 1 : (*s >> 4) == 0xE ? 2 : (*s >> 3) == 0x1E ? 3 : -1;
    if (extra < 0) return false;
    ++s;
    for (int i = 0; i < extra; ++i, ++s) {
      if ((*s >> 6) != 0x2) return false;
    }
  }
  return true;
}

std::string area_word(const char* code) {
  std::string c(code);
  return c.substr(2, c.rfind('-') - 2);
}

TEST(ErrorTables, EveryRowIsWellFormed) {
  const std::regex code_form("E-[A-Z]+-[0-9]{3}");
  std::set<std::string> area_names;
  for (const ErrorTable& t : all_error_tables()) {
    SCOPED_TRACE(t.area_name);
    EXPECT_TRUE(area_names.insert(t.area_name).second) << "table listed twice";
    ASSERT_FALSE(t.variants.empty());
    std::set<std::string> codes;
    std::map<std::string, int> words;
    for (const ErrorVariant& v : t.variants) {
      SCOPED_TRACE(v.name);
      EXPECT_TRUE(std::regex_match(v.code, code_form));
      EXPECT_TRUE(codes.insert(v.code).second) << "duplicate code " << v.code;
      EXPECT_EQ(std::string(v.name).rfind(std::string(t.area_name) + "::", 0), 0u);
      if (v.remediation != nullptr) {
        EXPECT_GT(std::strlen(v.remediation), 0u);
        EXPECT_TRUE(is_valid_utf8(v.remediation));
        EXPECT_EQ(std::strchr(v.remediation, '\n'), nullptr);
      }
      if (!is_wrapping_row(v.name)) ++words[area_word(v.code)];
    }
    // One area word per table, apart from the rows that borrow another area's;
    // the decision procedure reports its logic failures as LOGIC.
    EXPECT_EQ(words.size(), std::strcmp(t.area_name, "CadError") == 0 ? 2u : 1u);
  }
}

TEST(ErrorTables, CodesAreUniqueAcrossTheSystem) {
  // Two areas may share a word (conversion and factorisation both use POLY)
  // but never a code, except the placeholders of wrapping rows.
  std::map<std::string, std::string> owner;
  for (const ErrorTable& t : all_error_tables()) {
    for (const ErrorVariant& v : t.variants) {
      if (is_wrapping_row(v.name)) continue;
      auto [it, inserted] = owner.emplace(v.code, v.name);
      EXPECT_TRUE(inserted) << v.code << " used by " << it->second << " and " << v.name;
    }
  }
}

// The last enumerator of each area sits on the table's last row, under its own
// name: a variant added to the enumeration without its row (or the reverse)
// shifts every later code.
#define QV_CHECK_LAST(Area, Last)                                                                          \
  {                                                                                                        \
    SCOPED_TRACE(#Area);                                                                                   \
    const ErrorTable* t = find_table(#Area);                                                               \
    ASSERT_NE(t, nullptr);                                                                                 \
    EXPECT_EQ(t->variants.size(), static_cast<size_t>(Area##Kind::Last) + 1);                              \
    EXPECT_STREQ(t->variants.back().name, #Area "::" #Last);                                               \
    EXPECT_EQ(&Area::info(Area##Kind::Last), &t->variants.back());                                         \
    Area probe(static_cast<Area##Kind>(0), "probe");                                                       \
    EXPECT_EQ(probe.raised_as(), t->raised_as);                                                            \
    EXPECT_STREQ(probe.code(), t->variants.front().code);                                                  \
  }

TEST(ErrorTables, VariantCountsMatchTheEnumerations) {
  QV_CHECK_LAST(ConversionError, ZeroDenominator);
  QV_CHECK_LAST(FactorError, FlintFailure);
  QV_CHECK_LAST(DiffError, NonCommutative);
  QV_CHECK_LAST(MatrixError, TooLarge);
  QV_CHECK_LAST(PolyMatrixError, IncompatibleMultiply);
  QV_CHECK_LAST(EigenError, SingularEigenvectors);
  QV_CHECK_LAST(LinearAlgebraError, TooLarge);
  QV_CHECK_LAST(LatticeError, Aborted);
  QV_CHECK_LAST(ModularError, ReconstructionFailed);
  QV_CHECK_LAST(NumberTheoryError, UnsupportedRootDegree);
  QV_CHECK_LAST(ResultantError, TooLarge);
  QV_CHECK_LAST(RealRootError, NotIsolating);
  QV_CHECK_LAST(SparseInterpError, PrimeBelowDegree);
  QV_CHECK_LAST(SparseGcdError, Crt);
  QV_CHECK_LAST(SolverError, TriangularDecomposition);
  QV_CHECK_LAST(HomotopyError, PathTrackerFailed);
  QV_CHECK_LAST(CadError, Message);
  QV_CHECK_LAST(OdeError, InvalidState);
  QV_CHECK_LAST(DaeError, StructurallySingular);
  QV_CHECK_LAST(RosenfeldGroebnerError, EmptySystem);
  QV_CHECK_LAST(SumError, TooLarge);
  QV_CHECK_LAST(ProductError, TooLarge);
  QV_CHECK_LAST(PoolFileError, MalformedRecord);
  QV_CHECK_LAST(IntegrationError, NonElementary);
  QV_CHECK_LAST(SeriesError, TooLarge);
  QV_CHECK_LAST(LimitError, TooLarge);
  QV_CHECK_LAST(RsolveError, InitialValues);
  QV_CHECK_LAST(LinearRecurrenceError, InitialValueCount);
  QV_CHECK_LAST(DiophantineError, NoSolution);
  QV_CHECK_LAST(PslqError, Lattice);
  QV_CHECK_LAST(ParseError, UnknownFunction);
  QV_CHECK_LAST(EgraphError, Run);
  QV_CHECK_LAST(IdealError, NotCertified);
  QV_CHECK_LAST(JitError, NotAvailable);
  QV_CHECK_LAST(ExportError, UnsupportedNode);
  EXPECT_EQ(all_error_tables().size(), 35u);
}

TEST(ErrorTables, PositionSelectsCodeAndRemediation) {
  struct Case {
    AreaError error;
    const char* code;
    const char* remediation;  // nullptr: none
  };
  const Case cases[] = {
      {ConversionError(ConversionErrorKind::ZeroDenominator, "zero denominator"), "E-POLY-007", nullptr},
      {FactorError(FactorErrorKind::ZeroPolynomial, "cannot factor the zero polynomial"), "E-POLY-008",
       "factorization is only defined for non-zero polynomials"},
      {ResultantError(ResultantErrorKind::FlintFailure, "FLINT resultant computation failed"), "E-RES-003", nullptr},
      {SparseGcdError(SparseGcdErrorKind::IncompatibleVariables, "x"), "E-INTERP-010",
       "ensure both polynomials share the same variable list in the same order"},
      {HomotopyError(HomotopyErrorKind::BezoutBudgetExceeded, "x"), "E-HOMOTOPY-002",
       "pass solve_numerical a larger max_bezout_paths: the paths to track are as many as the product of the "
       "equations' total degrees (the mixed volume for two equations in two variables)"},
      {IntegrationError(IntegrationErrorKind::DivisionByZero, "integrate: division by zero"), "E-INT-002", nullptr},
      {LimitError(LimitErrorKind::TwoSidedPole, "two-sided limit undefined at this pole; pass direction Plus or Minus"),
       "E-LIMIT-003", "pass dir=\"+\" for the limit from above or dir=\"-\" for the limit from below"},
      {SeriesError(SeriesErrorKind::InvalidOrder, "series order must be >= 1"), "E-SERIES-002",
       "pass order >= 1 (exclusive truncation degree in x)"},
      {LinearRecurrenceError(LinearRecurrenceErrorKind::InitialValueCount, "expected 1 initial value(s), got 2"),
       "E-REC-002", "use order 1 or 2 with rational coefficients; initials must match order"},
      {DiophantineError(DiophantineErrorKind::NoSolution, "diophantine: no integer solution"), "E-DIOPH-004",
       "check divisibility for linear equations; for quadratics verify solvability over \xE2\x84\xA4"},
      {PslqError(PslqErrorKind::PrecisionTooLow, "precision_bits (32); require \xE2\x89\xA5" "64 MPFR bits"),
       "E-PSLQ-003", "raise precision_bits \xE2\x80\x94 \xE2\x89\x88" "664 bits \xE2\x89\x88 200 decimal digits"},
      {ParseError(ParseErrorKind::UnknownFunction, "unknown function 'f'", ErrorSpan{0, 1}), "E-PARSE-003", nullptr},
      {PoolFileError(PoolFileErrorKind::UnknownNodeTag, "unknown node tag 99"), "E-IO-007", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message());
    EXPECT_STREQ(c.error.code(), c.code);
    if (c.remediation == nullptr) {
      EXPECT_EQ(c.error.remediation(), nullptr);
      EXPECT_EQ(c.error.full_message(), c.error.message());
    } else {
      EXPECT_STREQ(c.error.remediation(), c.remediation);
      EXPECT_EQ(c.error.full_message(), c.error.message() + "\nRemediation: " + c.remediation);
    }
  }
}

TEST(ErrorTables, TheAreasWhoseErrorsMayLackARemediation) {
  // The type stub (scripts/generate_stub.py, REMEDIATION_MAY_BE_NONE) types
  // `remediation` as str on every other exception class: a row without one
  // raised as a new area fails here until the stub's list follows it.
  std::set<ErrorArea> lacking;
  for (const ErrorTable& t : all_error_tables()) {
    if (t.raised_as == ErrorArea::PlainValue) continue;
    for (const ErrorVariant& v : t.variants) {
      // A wrapping row takes the wrapped error's remediation: CadError's
      // wrap conversions and resultants, which can lack one.
      const bool wrapped_may_lack = std::strcmp(t.area_name, "CadError") == 0;
      if (v.remediation == nullptr && (!is_wrapping_row(v.name) || wrapped_may_lack)) lacking.insert(t.raised_as);
    }
  }
  const std::set<ErrorArea> expected = {ErrorArea::Conversion, ErrorArea::Eigen,       ErrorArea::LinearAlgebra,
                                        ErrorArea::Resultant,  ErrorArea::Cad,         ErrorArea::Jit,
                                        ErrorArea::Io,         ErrorArea::Integration, ErrorArea::Parse};
  EXPECT_EQ(lacking, expected);
}

TEST(ErrorTables, EveryRowOfAnAreaSharesItsRemediation) {
  for (const char* area : {"SumError", "ProductError", "RsolveError", "LinearRecurrenceError"}) {
    SCOPED_TRACE(area);
    const ErrorTable* t = find_table(area);
    ASSERT_NE(t, nullptr);
    for (const ErrorVariant& v : t->variants) {
      ASSERT_NE(v.remediation, nullptr);
      // What rsolve does not solve has advice of its own.
      if (std::strcmp(v.name, "RsolveError::Unsupported") == 0) continue;
      EXPECT_STREQ(v.remediation, t->variants.front().remediation);
    }
  }
}

TEST(ErrorTables, WrappingVariantsTakeTheWrappedCode) {
  // A CAD failure wrapping a zero-denominator conversion: the conversion's
  // code and (absent) remediation, still raised as CadError.
  ConversionError zero(ConversionErrorKind::ZeroDenominator, "zero denominator");
  CadError cad = CadError::wrapping(CadErrorKind::Conversion, zero, zero.message());
  EXPECT_EQ(cad.kind(), CadErrorKind::Conversion);
  EXPECT_EQ(cad.raised_as(), ErrorArea::Cad);
  EXPECT_STREQ(cad.code(), "E-POLY-007");
  EXPECT_EQ(cad.remediation(), nullptr);
  EXPECT_EQ(cad.full_message(), "zero denominator");

  RealRootError zero_poly(RealRootErrorKind::ZeroPolynomial, "zero polynomial has infinitely many roots");
  CadError cad_root = CadError::wrapping(CadErrorKind::RealRoot, zero_poly, zero_poly.message());
  EXPECT_STREQ(cad_root.code(), "E-ROOT-002");
  EXPECT_STREQ(cad_root.remediation(), "real_roots is only defined for non-zero polynomials");

  // A solver failure inside a homotopy is raised as SolverError with its code.
  SolverError solver(SolverErrorKind::EquationCountMismatch, "equation count mismatch");
  HomotopyError h = HomotopyError::wrapping(HomotopyErrorKind::Solver, solver, solver.message(), ErrorArea::Solver);
  EXPECT_EQ(h.raised_as(), ErrorArea::Solver);
  EXPECT_STREQ(h.code(), "E-SOLVE-003");
  EXPECT_STREQ(h.remediation(), SolverError::info(SolverErrorKind::EquationCountMismatch).remediation);
  // ... and with the remediation of its own that the inner error was given
  // (a free symbol's, in place of the table's words on functions).
  SolverError free_symbol(SolverErrorKind::NotPolynomial, "not a polynomial: free symbol 'y' not in variable list");
  free_symbol.set_remediation("list every symbol");
  HomotopyError wrapped = HomotopyError::wrapping(HomotopyErrorKind::Solver, free_symbol, free_symbol.message(),
                                                  ErrorArea::Solver);
  EXPECT_STREQ(wrapped.remediation(), "list every symbol");

  // A lattice failure inside the relation search stays a PslqError.
  LatticeError lattice(LatticeErrorKind::BadDelta, "LLL Lov\xC3\xA1sz factor");
  PslqError p = PslqError::wrapping(PslqErrorKind::Lattice, lattice, lattice.message());
  EXPECT_EQ(p.raised_as(), ErrorArea::Pslq);
  EXPECT_STREQ(p.code(), "E-LAT-003");
  EXPECT_STREQ(p.remediation(), lattice.remediation());

  // Own-code wrappers keep their row whatever they wrap.
  EigenError eigen(EigenErrorKind::CharPoly, "not a polynomial: " + zero.message());
  EXPECT_STREQ(eigen.code(), "E-EIGEN-002");
  EXPECT_NE(eigen.remediation(), nullptr);
}

TEST(ErrorTables, PlainValueAreasAreNoTypeOfTheModule) {
  // The e-graph engine's and the ideal operations' errors are area errors
  // with codes, raised as the interpreter's own ValueError.
  for (const char* area : {"EgraphError", "IdealError"}) {
    const ErrorTable* t = find_table(area);
    ASSERT_NE(t, nullptr) << area;
    EXPECT_EQ(t->raised_as, ErrorArea::PlainValue) << area;
  }
  EXPECT_EQ(static_cast<int>(ErrorArea::PlainValue), kErrorAreaCount);
  try {
    throw EgraphError(EgraphErrorKind::Parse, "egraph program, line 1, column 2: x", ErrorSpan{1, 2});
  } catch (const AreaError& e) {
    EXPECT_STREQ(e.code(), "E-EGRAPH-001");
    EXPECT_EQ(e.raised_as(), ErrorArea::PlainValue);
    EXPECT_EQ(e.full_message(), "egraph program, line 1, column 2: x");
  }
}

TEST(ErrorTables, AreaErrorsAreCaughtThroughTheBase) {
  try {
    throw ParseError(ParseErrorKind::Syntax, "empty expression", ErrorSpan{0, 0});
  } catch (const AreaError& e) {
    EXPECT_EQ(e.raised_as(), ErrorArea::Parse);
    ASSERT_TRUE(e.span().has_value());
    EXPECT_EQ(e.span()->start, 0u);
    EXPECT_EQ(e.span()->end, 0u);
    EXPECT_STREQ(e.what(), "empty expression");
  }
}

}  // namespace
}  // namespace quorvane
