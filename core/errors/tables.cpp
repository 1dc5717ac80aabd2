// The code and remediation of every area error variant, in variant order.
// Texts are quoted exactly, typography included; nullptr means no remediation.
#include <iterator>

#include "core/errors/area_error.hpp"

namespace quorvane {

// A row's position stands for its variant, so inserting or moving a row in the middle shifts every
// later one; a new variant goes in the same place here as in the enumeration. The E-POLY numbers
// do not stop with this table: it uses 001 to 007 and kFactorErrorVariants goes on from 008, so
// the next free number is 011. The exponent limit quoted in the fourth row is 2^32 - 1.
const ErrorVariant kConversionErrorVariants[] = {
    {"ConversionError::UnexpectedSymbol", "E-POLY-001",
     "pass all free variables in the `vars` argument to poly_normal"},
    {"ConversionError::NonIntegerCoefficient", "E-POLY-002",
     "rational/float coefficients not allowed; multiply through by the denominator"},
    {"ConversionError::NegativeExponent", "E-POLY-003",
     "negative exponent yields a rational function; write the expression as numer / denom of polynomials and use "
     "RationalFunction.from_symbolic(numer, denom, vars)"},
    {"ConversionError::ExponentTooLarge", "E-POLY-004",
     "exponent exceeds the largest unsigned 32-bit value (4294967295); consider working with rational functions"},
    {"ConversionError::NonConstantExponent", "E-POLY-005",
     "symbolic exponents are not supported; substitute concrete values first"},
    {"ConversionError::UnsupportedFunction", "E-POLY-006",
     "not a polynomial; wrap in the function only after rational reduction"},
    {"ConversionError::ZeroDenominator", "E-POLY-007", nullptr},
};

// Codes continue the E-POLY series of the conversion table, so the prefix alone does not tell
// which of the two error types was raised. Characters outside ASCII are written as UTF-8 byte
// escapes here and in the tables below, which keeps the bytes of the text independent of the
// encoding the compiler assumes for the source.
const ErrorVariant kFactorErrorVariants[] = {
    {"FactorError::ZeroPolynomial", "E-POLY-008", "factorization is only defined for non-zero polynomials"},
    {"FactorError::InvalidModulus", "E-POLY-009",
     "use a modulus \xE2\x89\xA5 2 that fits in a machine word (FLINT `nmod`)"},
    {"FactorError::FlintFailure", "E-POLY-010", "report the polynomial as a minimal failing example"},
};

// The two Forward variants have codes of their own, 003 and 004, beside their counterparts 001 and
// 002. The exponent text is written out twice, in 002 and 004, so a change to one has to be made
// in the other; the unknown-function texts differ on purpose, since 003 also covers a known
// function called with an argument count it does not accept. The rewrite they suggest turns x^y
// into exp(y*log(x)).
const ErrorVariant kDiffErrorVariants[] = {
    {"DiffError::UnknownFunction", "E-DIFF-001",
     "only functions with partial derivatives in the function table are differentiated; replace the function "
     "by a closed form, or by a symbol when it does not depend on the variable"},
    {"DiffError::NonIntegerExponent", "E-DIFF-002",
     "only Integer and Rational exponents are differentiated; write b^e as exp(e*log(b)) for any other exponent"},
    {"DiffError::ForwardUnknownFunction", "E-DIFF-003",
     "only functions with partial derivatives in the function table, called with an argument count they accept, "
     "are differentiated"},
    {"DiffError::ForwardNonIntegerExponent", "E-DIFF-004",
     "only Integer and Rational exponents are differentiated; write b^e as exp(e*log(b)) for any other exponent"},
    {"DiffError::NonCommutative", "E-DIFF-005",
     "the commutative chain rule does not hold there; differentiate with respect to a commutative symbol, and "
     "expand a function of a non-commutative argument (as a series or product) first"},
};

// One text for the TooLarge rows of both MatrixError and LinearAlgebraError, so the two cannot
// drift apart. It expands to adjacent string literals that the compiler joins into one, hence no
// commas between the pieces. The text gives no figure and refers to the cap named in the message,
// so it makes sense only beside a message that names one.
#define QUORVANE_MATRIX_SIZE_REMEDIATION                                                                     \
  "the exact result could pass the size cap the message names (a bound on the bits of its values, read before " \
  "the work), past which GMP would stop the process on an allocation it cannot make: use a matrix of smaller " \
  "entries or fewer symbols"

// Codes jump from 003 to 006 because 004 and 005 belong to kPolyMatrixErrorVariants; the rows
// follow the variants, not the numbers. The product suggested for a rectangular matrix works out
// like this: for M of 3 rows and 2 columns, M.transpose() @ M is (2x3)(3x2), a 2x2 matrix, and it
// is invertible when the two columns are independent.
const ErrorVariant kMatrixErrorVariants[] = {
    {"MatrixError::DimensionMismatch", "E-MAT-001",
     "ensure all rows have the same column count and operand dimensions match"},
    {"MatrixError::NotSquare", "E-MAT-002",
     "determinant and inverse require a square matrix; a rectangular M has rank(), nullspace() and qr(), and "
     "M.transpose() @ M is square (invertible when M has full column rank)"},
    {"MatrixError::SingularMatrix", "E-MAT-003",
     "the matrix has a zero determinant; check your system of equations for linear dependence"},
    {"MatrixError::TooLarge", "E-MAT-006", QUORVANE_MATRIX_SIZE_REMEDIATION},
};

// These two codes sit inside the E-MAT run of MatrixError, so the next free number for either
// table is 007. Both rows carry the same sentence as MatrixError::DimensionMismatch, each as its
// own literal, so rewording it means editing three rows; the code is what tells a bad shape from a
// bad product.
const ErrorVariant kPolyMatrixErrorVariants[] = {
    {"PolyMatrixError::DimensionMismatch", "E-MAT-004",
     "ensure all rows have the same column count and operand dimensions match"},
    {"PolyMatrixError::IncompatibleMultiply", "E-MAT-005",
     "ensure all rows have the same column count and operand dimensions match"},
};

// The irreducible-factor text turns on what can be written down: a factor lam^2 - 2 gives the
// eigenvalues sqrt(2) and -sqrt(2), while lam^3 - 2 has no root made of rationals and square
// roots. For such a factor the text leads to exact isolating intervals instead of a closed form.
// Its Python names, such as characteristic_polynomial_lambda_minus_m and refine_root, are plain
// text here, so renaming one of them does not break the build but leaves the advice stale.
const ErrorVariant kEigenErrorVariants[] = {
    {"EigenError::NotSquare", "E-EIGEN-001", "pass a square n\xC3\x97n matrix"},
    {"EigenError::CharPoly", "E-EIGEN-002",
     "entries must simplify to rationals/constants so det(\xCE\xBBI\xE2\x88\x92M) is a polynomial in \xCE\xBB"},
    {"EigenError::Factorization", "E-EIGEN-003", nullptr},
    {"EigenError::IrreducibleFactor", "E-EIGEN-004",
     "eigenvalues are written with rationals and square roots only; for a matrix of rational entries, p, lam = "
     "M.characteristic_polynomial_lambda_minus_m() gives the characteristic polynomial in a fresh symbol lam (p = "
     "subs(p, {lam: t}) writes it in a symbol t of yours, lam = t), and real_roots(p, lam) "
     "isolates its real roots exactly (refine_root narrows them)"},
    {"EigenError::NotDiagonalizable", "E-EIGEN-005",
     "use Jordan-form tooling or restrict to diagonalizable matrices"},
    {"EigenError::NullspaceFailed", "E-EIGEN-006",
     "try a purely rational spectrum or a matrix with quadratic splitting only over \xE2\x84\x9A"},
    {"EigenError::SingularEigenvectors", "E-EIGEN-007",
     "the computed eigenvectors are linearly dependent; check multiplicities or input"},
};

// Several variants share their names with EigenError, NotSquare, CharPoly, Factorization,
// IrreducibleFactor and NullspaceFailed among them, but have E-LINALG codes, a different order and
// partly different advice, so rows must not be copied across by position. NonRationalEntries (007)
// and NonRationalEntry (009) are two separate variants despite the near-identical names: the first
// speaks of Smith-based decompositions, the second of symbolic entries that must be converted
// beforehand.
const ErrorVariant kLinearAlgebraErrorVariants[] = {
    {"LinearAlgebraError::NotSquare", "E-LINALG-001", "pass a square matrix"},
    {"LinearAlgebraError::NullspaceFailed", "E-LINALG-002",
     "try a matrix with rational entries or a \xE2\x84\x9A-splitting spectrum"},
    {"LinearAlgebraError::NotPositiveDefinite", "E-LINALG-003",
     "Cholesky requires a symmetric positive definite matrix"},
    {"LinearAlgebraError::CharPoly", "E-LINALG-004",
     "entries must simplify to rationals so det(\xCE\xBBI\xE2\x88\x92M) is a polynomial in \xCE\xBB"},
    {"LinearAlgebraError::Factorization", "E-LINALG-005", nullptr},
    {"LinearAlgebraError::IrreducibleFactor", "E-LINALG-006",
     "the Jordan form and the exponential need eigenvalues written with rationals and square roots; for a matrix "
     "of rational entries, M.rational_canonical_form() is its canonical form over the rationals, p, lam = "
     "M.characteristic_polynomial_lambda_minus_m() gives the characteristic polynomial in a fresh symbol lam (p = "
     "subs(p, {lam: t}) writes it in a symbol t of yours, lam = t), and real_roots(p, lam) "
     "isolates its real roots exactly (refine_root narrows them)"},
    {"LinearAlgebraError::NonRationalEntries", "E-LINALG-007",
     "use rational or integer entries for Smith-based decompositions"},
    {"LinearAlgebraError::SingularSimilarity", "E-LINALG-008", "the computed similarity matrix is not invertible"},
    {"LinearAlgebraError::NonRationalEntry", "E-LINALG-009",
     "convert symbolic entries to rationals before calling this routine"},
    {"LinearAlgebraError::ZeroUndecided", "E-LINALG-010",
     "an entry the computation depends on could not be proven zero or nonzero (its functions may satisfy a "
     "relation the zero test does not know); rewrite the entries in independent symbols or simplify them first"},
    {"LinearAlgebraError::TooLarge", "E-LINALG-011", QUORVANE_MATRIX_SIZE_REMEDIATION},
};

// The range given for delta is open at both ends: 1/4 and 1 themselves are excluded, and 1/2 or
// 99/100 would do. E-LAT-001 also stands in the PSLQ table for its wrapped variant, so a search by
// that code finds two rows, of which only this one has a remediation.
const ErrorVariant kLatticeErrorVariants[] = {
    {"LatticeError::EmptyBasis", "E-LAT-001", "pass a non-empty list of equally long integer coefficient rows"},
    {"LatticeError::RaggedRow", "E-LAT-002",
     "pad or trim rows so every basis vector lies in \xE2\x84\xA4^m for fixed m"},
    {"LatticeError::BadDelta", "E-LAT-003",
     "use the default \xCE\xB4 = \xC2\xBE, or choose another rational strictly between \xC2\xBC and 1"},
    {"LatticeError::Aborted", "E-LAT-004",
     "check for rank-deficient rows, reduce dimension, or report a bug with a minimal basis"},
};

// The bound in the last row is the usual one for recovering a fraction from its residue. With
// coefficients up to 100 in size the product M must exceed 2 * 100^2 = 20000: the prime 101 alone
// falls short, while 101 * 1009 = 101909 is enough.
const ErrorVariant kModularErrorVariants[] = {
    {"ModularError::InvalidModulus", "E-MOD-001", "use a prime modulus p \xE2\x89\xA5 2, e.g. 101, 1009, 32749"},
    {"ModularError::IncompatibleImages", "E-MOD-002",
     "ensure all images share the same variable ordering and modulus"},
    {"ModularError::NoImages", "E-MOD-003", "provide at least one (MultiPolyFp, prime) pair"},
    {"ModularError::ReconstructionFailed", "E-MOD-004",
     "provide more modular images so the prime product M exceeds 2 * max_coeff\xC2\xB2"},
};

// Some literals are split right after a byte escape, as before "base" and before "1". A hex escape
// takes in every hex digit that follows, so without the split the letters b and a, or the digit 1,
// would become part of the escape; the pieces must stay apart. The condition on root degrees reads
// so: for k = 3 the prime 11 qualifies, as gcd(3, 10) = 1, but 7 does not, as gcd(3, 6) = 3.
const ErrorVariant kNumberTheoryErrorVariants[] = {
    {"NumberTheoryError::InvalidInput", "E-NT-001",
     "pass arbitrary-precision integers as decimal strings without spaces"},
    {"NumberTheoryError::Domain", "E-NT-002", "check parity, positivity, and defined ranges"},
    {"NumberTheoryError::NoSolution", "E-NT-003",
     "verify solvability: residue in \xE2\x9F\xA8" "base\xE2\x9F\xA9, or quadratic residue for k=2"},
    {"NumberTheoryError::NotPrime", "E-NT-004", "use a prime field modulus where the FLINT primitives apply"},
    {"NumberTheoryError::UnsupportedRootDegree", "E-NT-005",
     "use sqrt (k=2) or primes with gcd(k,p\xE2\x88\x92" "1)=1; Tonelli\xE2\x80\x93Shanks chains are deferred"},
};

// The codes are out of numeric order, 003 before 002, because the rows follow the variants.
// Sorting them by code would give FlintFailure the advice meant for TooLarge. E-RES-001 is
// repeated by the CAD table for its wrapped variant.
const ErrorVariant kResultantErrorVariants[] = {
    {"ResultantError::Conversion", "E-RES-001",
     "ensure both arguments are polynomial expressions with integer coefficients in the given variable"},
    {"ResultantError::FlintFailure", "E-RES-003", nullptr},
    {"ResultantError::TooLarge", "E-RES-002",
     "eliminate between smaller inputs: fewer variables, lower degrees or smaller coefficients"},
};

// The advice to factor helps where the close roots belong to different factors: each factor is
// then isolated alone, and its roots lie further apart than those of the product. NotIsolating
// concerns an interval paired with the wrong polynomial, so an interval is tied to the polynomial
// it came from. E-ROOT-001 is also the code of the CAD table's wrapped variant.
const ErrorVariant kRealRootErrorVariants[] = {
    {"RealRootError::Conversion", "E-ROOT-001",
     "ensure the input is a polynomial expression with integer or rational coefficients (no Floats: "
     "pool.rational(1, 2) for 0.5) in a single variable"},
    {"RealRootError::ZeroPolynomial", "E-ROOT-002", "real_roots is only defined for non-zero polynomials"},
    {"RealRootError::WorkLimit", "E-ROOT-003",
     "the roots are too close together for the subdivision limit; factor the polynomial first"},
    {"RealRootError::NotIsolating", "E-ROOT-004",
     "pass an interval returned by real_roots for the same polynomial"},
};

// Codes 006 to 009 are unused, since kSparseGcdErrorVariants starts at 010 in the same series,
// which leaves this table room to grow. The limits on p are separate and have to hold together:
// with a term_bound of 600, the prime 1009 satisfies the first row but not p > 1200, while 32749
// satisfies both. The last row offers a second way out, lowering degree_bound to term_bound or
// less.
const ErrorVariant kSparseInterpErrorVariants[] = {
    {"SparseInterpError::InvalidPrime", "E-INTERP-001", "choose a prime p \xE2\x89\xA5 3, e.g. 1009, 32749, 1000003"},
    {"SparseInterpError::PrimeTooSmall", "E-INTERP-002", "increase the prime so that p > 2 * term_bound"},
    {"SparseInterpError::RootsNotFound", "E-INTERP-003",
     "choose a prime larger than the maximum degree in the polynomial"},
    {"SparseInterpError::SingularVandermonde", "E-INTERP-004", "retry with a different seed or use a larger prime"},
    {"SparseInterpError::PrimeBelowDegree", "E-INTERP-005",
     "choose a prime p > degree_bound + 1, or a degree_bound of at most term_bound"},
};

// Shares the E-INTERP prefix with the interpolation table but counts from 010. The last two rows
// separate two kinds of retry: 011 asks for other interpolation bounds or another seed, 012 for
// more or larger primes, so swapping them would send the user to the wrong parameter.
const ErrorVariant kSparseGcdErrorVariants[] = {
    {"SparseGcdError::IncompatibleVariables", "E-INTERP-010",
     "ensure both polynomials share the same variable list in the same order"},
    {"SparseGcdError::Interp", "E-INTERP-011", "retry with a larger term_bound, degree_bound, or a different seed"},
    {"SparseGcdError::Crt", "E-INTERP-012", "provide more primes or use a larger prime product threshold"},
};

// BackSubstitutionDegree marks a limit of the exact method, not an unsolvable system: a triangular
// step ending in x^3 - 2 = 0 already passes degree 2 although it has a real root. The alternatives
// in its text differ in kind, as homotopy and solve_numerical answer numerically while real_roots
// isolates exactly. Quotes inside the Python calls are escaped so that they reach the user intact.
const ErrorVariant kSolverErrorVariants[] = {
    {"SolverError::NotPolynomial", "E-SOLVE-001",
     "ensure all equations are polynomial in the declared variables; transcendental functions are not supported"},
    {"SolverError::BackSubstitutionDegree", "E-SOLVE-002",
     "solve() back-substitutes through degree 2 only: solve(..., method=\"homotopy\") or solve_numerical gives "
     "the real solutions numerically; factoring the equations (MultiPoly.from_symbolic(e, vars).factor_z()) may "
     "split the system into smaller ones, and real_roots(poly, var) isolates the real roots of a polynomial in "
     "one variable exactly"},
    {"SolverError::EquationCountMismatch", "E-SOLVE-003",
     "provide one equation per variable for zero-dimensional system solving"},
    {"SolverError::TriangularDecomposition", "E-SOLVE-004",
     "the system's lex Groebner basis could not be split into regular chains; compute the basis with "
     "GroebnerBasis.compute and inspect it"},
};

// Variant 0 wraps a SolverError and is raised with that error's code; its row
// here is never shown.
const ErrorVariant kHomotopyErrorVariants[] = {
    {"HomotopyError::Solver", "E-HOMOTOPY-001", nullptr},
    {"HomotopyError::BezoutBudgetExceeded", "E-HOMOTOPY-002",
     "pass solve_numerical a larger max_bezout_paths: the paths to track are as many as the product of the "
     "equations' total degrees (the mixed volume for two equations in two variables)"},
    {"HomotopyError::SingularJacobian", "E-HOMOTOPY-003",
     "a path met a point where the Jacobian is singular and could not go on, and an answer without it could miss "
     "a solution: solve the system exactly with solve(), or rescale its variables"},
    {"HomotopyError::PathTrackerFailed", "E-HOMOTOPY-004",
     "a path could not be followed to its end, or ended at a point that is no root, and an answer without it "
     "could miss a solution: split the equations into their factors (MultiPoly.from_symbolic(e, vars).factor_z()) "
     "and solve each system of one factor per equation, whose paths are fewer; rescale the variables so that the "
     "solutions are of moderate size; in one variable, real_roots(poly, var) isolates the real roots exactly; "
     "solve() answers exactly where its back-substitution needs degree 2 at most"},
};

// Variants 0-3 wrap another area's error and report its code and remediation.
const ErrorVariant kCadErrorVariants[] = {
    {"CadError::Conversion", "E-POLY-001", nullptr},
    {"CadError::Diff", "E-DIFF-001", nullptr},
    {"CadError::Resultant", "E-RES-001", nullptr},
    {"CadError::RealRoot", "E-ROOT-001", nullptr},
    {"CadError::Logic", "E-LOGIC-001", nullptr},
    {"CadError::Message", "E-CAD-001",
     "use a purely polynomial constraint in one real variable without nested quantifiers; multivariate QE is "
     "incremental"},
};

// The first two rows fit together. Lowering y'' = -y gives y' = v and v' = -y, which is two states
// and two right-hand sides, so the count that CountMismatch asks for holds again afterwards.
// InvalidState covers a state given twice as well as one that is an expression and not a symbol.
const ErrorVariant kOdeErrorVariants[] = {
    {"OdeError::CountMismatch", "E-ODE-001",
     "the number of state variables must equal the number of right-hand-side expressions"},
    {"OdeError::NotFirstOrder", "E-ODE-002",
     "use lower_to_first_order() to reduce higher-order ODEs to first-order form"},
    {"OdeError::Differentiation", "E-ODE-003",
     "check that all functions in the ODE are differentiable; unknown functions block lowering"},
    {"OdeError::InvalidState", "E-ODE-004",
     "state variables must be distinct symbols; give an expression state a symbol of its own and an equation for "
     "it"},
};

// This table and the next share the Dae area and one number series, so a new code for either
// starts at 008. The index limit of 10 is only quoted in the text and is not read from the code
// that applies it, so the two must be changed together. StructurallySingular is a matter of
// counting: two equations that hold no unknown but x are two against one, whatever their
// coefficients.
const ErrorVariant kDaeErrorVariants[] = {
    {"DaeError::Differentiation", "E-DAE-001",
     "check that all functions in the DAE are differentiable; unknown functions block index reduction"},
    {"DaeError::IndexTooHigh", "E-DAE-002",
     "the structural index passes 10; dae_index_reduce falls back to differential elimination"},
    {"DaeError::StructurallyInconsistent", "E-DAE-003", "give the DAE at least one equation"},
    // E-DAE-004 to 006 are differential elimination's.
    {"DaeError::StructurallySingular", "E-DAE-007",
     "some equations hold fewer unknowns than there are of them: remove a redundant equation, or list every "
     "unknown the equations hold among the variables"},
};

// Fills the numbers 004 to 006 that the DAE table leaves out. EmptySystem has the same text as
// DaeError::StructurallyInconsistent but a different code, which shows whether index reduction or
// differential elimination was given no equations.
const ErrorVariant kRosenfeldGroebnerErrorVariants[] = {
    {"RosenfeldGroebnerError::Differentiation", "E-DAE-004",
     "check that all functions in the DAE are differentiable; unknown functions block prolongation"},
    {"RosenfeldGroebnerError::NotPolynomial", "E-DAE-005",
     "differential elimination needs equations polynomial in the time, the variables, their derivatives and the "
     "parameters"},
    {"RosenfeldGroebnerError::EmptySystem", "E-DAE-006", "give the DAE at least one equation"},
};

// Describes the whole class of accepted summands and not one failure, which is why it can serve
// each row of the table below. Within it k! is gamma(k + 1), with a = 1 and b = 1, and 1/k! is the
// same factor to the power -1; 2^k stays outside because k is in the exponent.
#define QUORVANE_SUM_REMEDIATION                                                                            \
  "sum_indefinite and sum_definite take products of rational functions of k with rational coefficients, "     \
  "gamma(a*k + b) with an integer a >= 0 and factors free of k, each to an integer power, and give a closed "  \
  "form where Gosper's method finds one; a power with k in its exponent (2^k) is not taken"
// The remediation is the same in each row, so only the code and the message tell an unsuitable
// summand from one without a Gosper closed form, a bound that could not be put in, or a size
// limit.
const ErrorVariant kSumErrorVariants[] = {
    {"SumError::NotHypergeometric", "E-SUM-001", QUORVANE_SUM_REMEDIATION},
    {"SumError::NotGosperSummable", "E-SUM-002", QUORVANE_SUM_REMEDIATION},
    {"SumError::BoundSubstitution", "E-SUM-003", QUORVANE_SUM_REMEDIATION},
    {"SumError::TooLarge", "E-SUM-004", QUORVANE_SUM_REMEDIATION},
};

// The linear-factor condition is over the rationals: k^2 - 1 splits into (k - 1)(k + 1) and is
// covered, while k^2 + 1 does not split and is outside.
#define QUORVANE_PRODUCT_REMEDIATION \
  "supported: \xE2\x88\x8F q(k) for q \xE2\x88\x88 \xE2\x84\x9A(k) factoring into \xE2\x84\xA4-linear terms; no irreducible quadratics in k"
// As with the sums, one text serves the whole table, and the code carries the distinction between
// the failures. A variant that needs advice of its own can take a literal in place of the macro
// without touching the other rows.
const ErrorVariant kProductErrorVariants[] = {
    {"ProductError::UnsupportedShape", "E-PROD-001", QUORVANE_PRODUCT_REMEDIATION},
    {"ProductError::FactorisationFailed", "E-PROD-002", QUORVANE_PRODUCT_REMEDIATION},
    {"ProductError::NonLinearFactor", "E-PROD-003", QUORVANE_PRODUCT_REMEDIATION},
    {"ProductError::BoundSubstitution", "E-PROD-004", QUORVANE_PRODUCT_REMEDIATION},
    {"ProductError::TooLarge", "E-PROD-005", QUORVANE_PRODUCT_REMEDIATION},
};

// Advice is given only where the user can act on it: a wrong file, a file of another version, and
// a truncated one. The remaining rows, the I/O failure and the damaged-content cases, have none,
// so a reader of this table must handle nullptr before treating the remediation as a string. The
// table is listed under the area Io, not under a name like its own.
const ErrorVariant kPoolFileErrorVariants[] = {
    {"PoolFileError::Io", "E-IO-001", nullptr},
    {"PoolFileError::BadMagic", "E-IO-002",
     "file is not a quorvane pool; check the path, or write the pool again with pool.save_to(path)"},
    {"PoolFileError::UnsupportedVersion", "E-IO-003",
     "the file was written by another version of quorvane, whose format this build does not read: load it with "
     "that version, or build the expressions again and save them with pool.save_to(path)"},
    {"PoolFileError::Truncated", "E-IO-004",
     "file was truncated (likely a crash during checkpoint); rerun from source and checkpoint again"},
    {"PoolFileError::InvalidUtf8", "E-IO-005", nullptr},
    {"PoolFileError::UnknownDomainTag", "E-IO-006", nullptr},
    {"PoolFileError::UnknownNodeTag", "E-IO-007", nullptr},
    {"PoolFileError::UnknownPredicateKind", "E-IO-008", nullptr},
    {"PoolFileError::InvalidNumeric", "E-IO-009", nullptr},
    // A record that refers forward or repeats an earlier node: no writer makes
    // one, and loading it would break the file's id-for-id promise.
    {"PoolFileError::MalformedRecord", "E-IO-010", nullptr},
};

// Shared by the rsolve rows except Unsupported, which has its own text. The order counts the
// distance between the lowest and highest shift: f(n + 2) - f(n + 1) - f(n) spans 0 to 2, so it
// has order 2 and takes two initial values; shifts n + 1 and n + 3 also make order 2.
#define QUORVANE_RSOLVE_REMEDIATION                                                                              \
  "write the sequence as pool.func(name, [n + integer]) for each shift, its coefficients as exact numbers (no "     \
  "symbols, no Floats) and the terms without the sequence as a polynomial in n; with initial values give one value " \
  "per order of the recurrence its shifts make"
// Serves both rows of kLinearRecurrenceErrorVariants, so it states the order limit and the count
// of initial values together: one value for order 1, two for order 2.
#define QUORVANE_REC_REMEDIATION "use order 1 or 2 with rational coefficients; initials must match order"

// NotImplemented and NonElementary must be kept apart. The first says only that no method here
// takes the integrand, so an antiderivative may still exist; the second is a statement about the
// integrand itself, for which trying other elementary forms is pointless. UnsupportedExtension
// lies between them: a cube root of a polynomial is outside the accepted radicals even if its
// integral is elementary.
const ErrorVariant kIntegrationErrorVariants[] = {
    {"IntegrationError::NotImplemented", "E-INT-001",
     "no implemented method takes this integrand (the rule table, rational functions, the Risch exponential and "
     "logarithmic cases, radicals of one polynomial); split it into simpler terms or use a numeric integrator"},
    {"IntegrationError::DivisionByZero", "E-INT-002", nullptr},
    {"IntegrationError::UnsupportedExtension", "E-INT-003",
     "this integrator takes sqrt(P(x)) only; write the integrand with square roots, or use a numeric integrator"},
    {"IntegrationError::NonElementary", "E-INT-004",
     "the integrand has no antiderivative in elementary functions (exp, log, powers, trigonometric functions and "
     "their inverses), and integrate writes none in special functions (no erf for exp(-x^2), no li for 1/log(x)); "
     "integrate it numerically over the interval you need"},
};

// The order is exclusive: order 4 keeps terms up to x^3. The cap in the last row counts from the
// leading power and not from zero, so a series starting at x^-3 with order 5 needs the powers -3
// to 4, which is 8 coefficients. LimitError::TooLarge quotes the same 10000, so both texts change
// if the cap does.
const ErrorVariant kSeriesErrorVariants[] = {
    {"SeriesError::Diff", "E-SERIES-001",
     "ensure all functions are registered primitives with differentiation rules"},
    {"SeriesError::InvalidOrder", "E-SERIES-002", "pass order >= 1 (exclusive truncation degree in x)"},
    {"SeriesError::NotExpandable", "E-SERIES-003",
     "the point is a logarithmic, branch or essential singularity of the expression; expand at another point or "
     "rewrite the expression"},
    {"SeriesError::TooLarge", "E-SERIES-004",
     "at most 10000 coefficients from the leading power to the order are computed; lower the order"},
};

// TwoSidedPole asks for a direction because the two sides can disagree: 1/x at 0 goes to plus
// infinity from above and to minus infinity from below. The caps in the last row, 2^20 = 1048576
// for the degree and those for a series, are copies in prose, which the compiler cannot check
// against the limits actually applied.
const ErrorVariant kLimitErrorVariants[] = {
    {"LimitError::Series", "E-LIMIT-001",
     "increase truncation order indirectly by simplifying the expression, or rewrite using standard limits"},
    {"LimitError::Diff", "E-LIMIT-002",
     "ensure primitives have differentiation rules, or simplify before taking the limit"},
    {"LimitError::TwoSidedPole", "E-LIMIT-003",
     "pass dir=\"+\" for the limit from above or dir=\"-\" for the limit from below"},
    {"LimitError::RefinementDepth", "E-LIMIT-004",
     "try manual algebra (quotient form, cancellations) or split into simpler sub-expressions"},
    {"LimitError::NoRule", "E-LIMIT-005",
     "limit could not be computed \xE2\x80\x94 try manual algebra, or the expression may involve oscillation "
     "or non-comparable growth not yet handled"},
    {"LimitError::TooLarge", "E-LIMIT-006",
     "the point or an expansion the limit needs passes a size cap, which the message names: a point of degree "
     "above 2^20 in its symbols, or a series past its caps (10,000 coefficients, 64 distinct symbols and "
     "irrational constants); docs/limits.md in the source tree gives each; lower the point's degree or the "
     "number of distinct constants"},
};

// What Unsupported excludes depends on the order, so its text is longer than the shared one. At
// order 2, a(n + 2) = a(n + 1) + a(n) has the characteristic polynomial r^2 - r - 1 with real
// irrational roots and is accepted, while a(n + 2) = -a(n) gives r^2 + 1 with complex roots and is
// not. At order 3 and above a rational recurrence needs rational roots and no right-hand side.
const ErrorVariant kRsolveErrorVariants[] = {
    {"RsolveError::Invalid", "E-RSOLVE-001", QUORVANE_RSOLVE_REMEDIATION},
    {"RsolveError::NonlinearTerm", "E-RSOLVE-002", QUORVANE_RSOLVE_REMEDIATION},
    {"RsolveError::NonPolynomialRhs", "E-RSOLVE-003", QUORVANE_RSOLVE_REMEDIATION},
    {"RsolveError::Unsupported", "E-RSOLVE-004",
     "rsolve takes linear recurrences with constant coefficients up to order 256: rational ones whose characteristic "
     "roots are rational (at order 2, any real roots), with a polynomial right-hand side at orders 1 and 2 only; "
     "without a right-hand side, at order 1 any nonzero real number and at order 2 numbers of one field "
     "Q(sqrt(d)) whose characteristic roots lie in it; others, those with complex characteristic roots among them, "
     "are not solved here"},
    {"RsolveError::InitialValues", "E-RSOLVE-005", QUORVANE_RSOLVE_REMEDIATION},
};

// A separate type from RsolveError with its own E-REC series and a narrower range: order 1 or 2
// here, against orders up to 256 in the rsolve text. The two remediations are therefore not
// interchangeable.
const ErrorVariant kLinearRecurrenceErrorVariants[] = {
    {"LinearRecurrenceError::UnsupportedOrder", "E-REC-001", QUORVANE_REC_REMEDIATION},
    {"LinearRecurrenceError::InitialValueCount", "E-REC-002", QUORVANE_REC_REMEDIATION},
};

// The literal is split before "D" because D is a hex digit and would otherwise be read into the
// byte escape in front of it. The divisibility check in the last row works so: 6x + 4y = 5 has no
// integer solution because gcd(6, 4) = 2 does not divide 5, while 6x + 4y = 8 has one.
const ErrorVariant kDiophantineErrorVariants[] = {
    {"DiophantineError::Invalid", "E-DIOPH-001",
     "pass a single polynomial equation in the listed symbols with integer/rational coefficients"},
    {"DiophantineError::NonIntegerCoefficients", "E-DIOPH-002",
     "rewrite so all coefficients are integers (no fractional parameters)"},
    {"DiophantineError::Unsupported", "E-DIOPH-003",
     "supported: linear two-variable, x\xC2\xB2+y\xC2\xB2=n, x\xC2\xB2\xE2\x88\x92" "D\xC2\xB7y\xC2\xB2=N (no "
     "xy term); huge integers may need a smaller instance"},
    {"DiophantineError::NoSolution", "E-DIOPH-004",
     "check divisibility for linear equations; for quadratics verify solvability over \xE2\x84\xA4"},
};

// Variant Lattice wraps a LatticeError and is raised with that error's code;
// its row here is never shown.
const ErrorVariant kPslqErrorVariants[] = {
    {"PslqError::TooFewConstants", "E-PSLQ-001",
     "pass [x\xE2\x82\x80,\xE2\x80\xA6,x_{n\xE2\x88\x92" "1}] with n \xE2\x89\xA5 2"},
    {"PslqError::VanishedMagnitudes", "E-PSLQ-002", "use higher-precision inputs (strings or MPFR literals)"},
    {"PslqError::PrecisionTooLow", "E-PSLQ-003",
     "raise precision_bits \xE2\x80\x94 \xE2\x89\x88" "664 bits \xE2\x89\x88 200 decimal digits"},
    {"PslqError::Lattice", "E-LAT-001", nullptr},
};

// No row has a remediation, so for a parse error whatever helps the user has to be in the message
// itself; the table adds only the code.
const ErrorVariant kParseErrorVariants[] = {
    {"ParseError::Lexical", "E-PARSE-001", nullptr},
    {"ParseError::Syntax", "E-PARSE-002", nullptr},
    {"ParseError::UnknownFunction", "E-PARSE-003", nullptr},
};

// Raised as a plain ValueError (text only): the codes serve C++ callers and
// logs, never Python.
const ErrorVariant kEgraphErrorVariants[] = {
    {"EgraphError::Parse", "E-EGRAPH-001", nullptr},
    {"EgraphError::Run", "E-EGRAPH-002", nullptr},
};

// Listed under the area PlainValue, as the e-graph and export tables are, so the area does not
// identify this type; its name or the E-IDEAL prefix does.
const ErrorVariant kIdealErrorVariants[] = {
    {"IdealError::EmptyGenerators", "E-IDEAL-001", nullptr},
    {"IdealError::InconsistentNVars", "E-IDEAL-002", nullptr},
    {"IdealError::RecursionDepth", "E-IDEAL-003", nullptr},
    {"IdealError::FactorizationFailed", "E-IDEAL-004", nullptr},
    {"IdealError::NotCertified", "E-IDEAL-005", nullptr},
};

namespace {
// Taking the array by reference keeps its length in the type, so N is deduced and no row count is
// written by hand: kConversionErrorVariants gives 7, and a row added there is counted at the next
// build. The length has to be known at the call, so each table must be defined above
// all_error_tables; a declaration without a bound would not match.
template <size_t N>
std::span<const ErrorVariant> rows(const ErrorVariant (&t)[N]) {
  // The span copies nothing and owns nothing. It stays valid because the tables passed in have
  // static storage; a local array passed here would leave it dangling.
  return std::span<const ErrorVariant>(t, N);
}
}  // namespace

// Placed after the helper, which makes no difference to it: a table only has to come before
// all_error_tables. UnsupportedNode occurs in the export table too, under another code, so the
// variant name is unique only with its type in front.
const ErrorVariant kJitErrorVariants[] = {
    {"JitError::UnsupportedNode", "E-JIT-001", nullptr},
    {"JitError::CompilationFailed", "E-JIT-002", nullptr},
    {"JitError::InitError", "E-JIT-003", nullptr},
    {"JitError::NotAvailable", "E-JIT-004", nullptr},
};

// Has its own E-EXPORT codes but is entered below under PlainValue and not under an area of its
// own, so code that goes by area treats it like the e-graph and ideal errors.
const ErrorVariant kExportErrorVariants[] = {
    {"ExportError::InvalidName", "E-EXPORT-001", nullptr},
    {"ExportError::MissingInput", "E-EXPORT-002", nullptr},
    {"ExportError::UnsupportedFunction", "E-EXPORT-003", nullptr},
    {"ExportError::UnsupportedNode", "E-EXPORT-004", nullptr},
};

// Gives one list of the tables above, each with its type name and area; a new table that is not
// entered here stays invisible to callers of this function. Neither area nor code is a unique key:
// Matrix and Dae stand for two tables each and PlainValue for three, while E-POLY-001 appears
// under both ConversionError and CadError. The type name is unique, as is the full variant name.
std::span<const ErrorTable> all_error_tables() {
  // Static because the returned span points into this array, which must outlive the call; the
  // language also makes its initialization happen once, even with several threads calling. Each
  // name repeats the part before "::" in its table's rows, as "PoolFileError" does for
  // "PoolFileError::Io", so a renamed type has to be changed in both places.
  static const ErrorTable tables[] = {
      {"ConversionError", ErrorArea::Conversion, rows(kConversionErrorVariants)},
      {"FactorError", ErrorArea::Factor, rows(kFactorErrorVariants)},
      {"DiffError", ErrorArea::Diff, rows(kDiffErrorVariants)},
      {"MatrixError", ErrorArea::Matrix, rows(kMatrixErrorVariants)},
      {"PolyMatrixError", ErrorArea::Matrix, rows(kPolyMatrixErrorVariants)},
      {"EigenError", ErrorArea::Eigen, rows(kEigenErrorVariants)},
      {"LinearAlgebraError", ErrorArea::LinearAlgebra, rows(kLinearAlgebraErrorVariants)},
      {"LatticeError", ErrorArea::Lattice, rows(kLatticeErrorVariants)},
      {"ModularError", ErrorArea::Modular, rows(kModularErrorVariants)},
      {"NumberTheoryError", ErrorArea::NumberTheory, rows(kNumberTheoryErrorVariants)},
      {"ResultantError", ErrorArea::Resultant, rows(kResultantErrorVariants)},
      {"RealRootError", ErrorArea::RealRoot, rows(kRealRootErrorVariants)},
      {"SparseInterpError", ErrorArea::SparseInterp, rows(kSparseInterpErrorVariants)},
      {"SparseGcdError", ErrorArea::SparseGcd, rows(kSparseGcdErrorVariants)},
      {"SolverError", ErrorArea::Solver, rows(kSolverErrorVariants)},
      {"HomotopyError", ErrorArea::Homotopy, rows(kHomotopyErrorVariants)},
      {"CadError", ErrorArea::Cad, rows(kCadErrorVariants)},
      {"OdeError", ErrorArea::Ode, rows(kOdeErrorVariants)},
      {"DaeError", ErrorArea::Dae, rows(kDaeErrorVariants)},
      {"RosenfeldGroebnerError", ErrorArea::Dae, rows(kRosenfeldGroebnerErrorVariants)},
      {"JitError", ErrorArea::Jit, rows(kJitErrorVariants)},
      {"ExportError", ErrorArea::PlainValue, rows(kExportErrorVariants)},
      {"SumError", ErrorArea::Sum, rows(kSumErrorVariants)},
      {"ProductError", ErrorArea::Product, rows(kProductErrorVariants)},
      {"PoolFileError", ErrorArea::Io, rows(kPoolFileErrorVariants)},
      {"IntegrationError", ErrorArea::Integration, rows(kIntegrationErrorVariants)},
      {"SeriesError", ErrorArea::Series, rows(kSeriesErrorVariants)},
      {"LimitError", ErrorArea::Limit, rows(kLimitErrorVariants)},
      {"RsolveError", ErrorArea::Rsolve, rows(kRsolveErrorVariants)},
      {"LinearRecurrenceError", ErrorArea::LinearRecurrence, rows(kLinearRecurrenceErrorVariants)},
      {"DiophantineError", ErrorArea::Diophantine, rows(kDiophantineErrorVariants)},
      {"PslqError", ErrorArea::Pslq, rows(kPslqErrorVariants)},
      {"ParseError", ErrorArea::Parse, rows(kParseErrorVariants)},
      {"EgraphError", ErrorArea::PlainValue, rows(kEgraphErrorVariants)},
      {"IdealError", ErrorArea::PlainValue, rows(kIdealErrorVariants)},
  };
  // The length comes from the array itself through std::size, so adding an entry needs no other
  // change in this function. Callers get a read-only view that they may keep but must not free.
  return std::span<const ErrorTable>(tables, std::size(tables));
}

}  // namespace quorvane
