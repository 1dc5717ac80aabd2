// Horner forms: the rebuilt expression, the C text (compiled and run where a
// C compiler is installed) and the array evaluation.
#include "core/horner/horner.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "core/base/contract.hpp"
#include "core/errors/area_error.hpp"
#include "core/numeric_eval/eval_expr.hpp"
#include "core/poly/unipoly.hpp"
#include "core/render/display.hpp"
#include "tests/cpp/support/temp_dir.hpp"

#include "tests/cpp/support/expr_fixture.hpp"
namespace quorvane {
namespace {

class Horner : public test::ExprFixture {
 protected:
  // 3x^2 - 2x + 1
  ExprId quadratic() {
    return pool.add({pool.mul({n(3), pool.pow(x, n(2))}), pool.mul({n(-2), x}), n(1)});
  }
  std::string c_body(ExprId e) {
    const std::string text = emit_c(pool, e, x, "x", "eval_poly");
    const size_t start = text.find("return ") + 7;
    return text.substr(start, text.find(";\n}") - start);
  }
};

TEST_F(Horner, CText) {
  EXPECT_EQ(emit_c(pool, quadratic(), x, "x", "eval_poly"),
            "double eval_poly(double x) {\n    return 1.0 + x * (-2.0 + x * (3.0));\n}\n");
  EXPECT_EQ(emit_c(pool, quadratic(), x, "t", "p"),
            "double p(double t) {\n    return 1.0 + t * (-2.0 + t * (3.0));\n}\n");
  EXPECT_EQ(c_body(pool.pow(x, n(3))), "0.0 + x * (0.0 + x * (0.0 + x * (1.0)))");
  EXPECT_EQ(c_body(n(5)), "5.0");
  EXPECT_EQ(c_body(n(0)), "0.0");
  // Coefficients beyond 64 bits keep every digit.
  const std::string c70 = "1180591620717411303424";  // 2^70
  EXPECT_EQ(c_body(pool.add({pool.mul({big(c70), x}), big("-" + c70 + "7")})), "-" + c70 + "7.0 + x * (" + c70 + ".0)");
}

TEST_F(Horner, RefusesNamesThatAreNoCIdentifiers) {
  // Names the implementation keeps for itself (a leading "__" or "_" and a
  // capital: _Pragma, __attribute__, __inline, predefined macros) and GNU C's
  // asm make text that no longer reads as the function.
  for (const char* bad : {"", "1x", "x y", "x)", "x; system(\"rm\")", "double", "return", "_Bool", "bool", "x-1",
                          "\xCE\xBB", "_Pragma", "__attribute__", "__inline", "__DBL_MIN__", "_X", "__x", "asm"}) {
    for (bool as_var : {true, false}) {
      try {
        emit_c(pool, quadratic(), x, as_var ? bad : "x", as_var ? "f" : bad);
        ADD_FAILURE() << bad;
      } catch (const ExportError& e) {
        EXPECT_EQ(e.kind(), ExportErrorKind::InvalidName);
        EXPECT_NE(e.message().find(as_var ? "var_name" : "fn_name"), std::string::npos) << e.message();
      }
    }
  }
  for (const char* good : {"x", "_t", "x1", "eval_poly", "Double", "doubles"}) EXPECT_TRUE(is_c_identifier(good));
}

TEST_F(Horner, Forms) {
  EXPECT_EQ(horner(pool, n(7), x), n(7));
  EXPECT_EQ(horner(pool, n(0), x), n(0));
  // x^2 is 0 + x·(0 + x·1), the pool ordering the operands.
  const ExprId inner = pool.add({n(0), pool.mul({x, n(1)})});
  EXPECT_EQ(horner(pool, pool.pow(x, n(2)), x), pool.add({n(0), pool.mul({x, inner})}));
  const std::string c70 = "1180591620717411303424";
  const ExprId wide = horner(pool, pool.add({pool.mul({big(c70), x}), n(1)}), x);
  EXPECT_EQ(wide, pool.add({n(1), pool.mul({x, big(c70)})}));
  // Non-polynomials pass the conversion's error through.
  EXPECT_THROW(horner(pool, pool.func("sin", {x}), x), ConversionError);
  EXPECT_THROW(emit_c(pool, pool.add({x, y}), x, "x", "f"), ConversionError);
}

// The Horner form is the same polynomial: equal values at random points, and
// the same polynomial when read back.
TEST_F(Horner, SamePolynomial) {
  std::mt19937_64 rng(99);
  std::uniform_int_distribution<int> coefficient(-20, 20);
  for (int round = 0; round < 20; ++round) {
    std::vector<ExprId> terms;
    for (int k = 0; k < 7; ++k) terms.push_back(pool.mul({n(coefficient(rng)), pool.pow(x, n(k))}));
    const ExprId e = pool.add(terms);
    const ExprId h = horner(pool, e, x);
    EXPECT_EQ(UniPoly::from_symbolic(h, x, pool).integer_coefficients(),
              UniPoly::from_symbolic(e, x, pool).integer_coefficients());
    for (double v : {-1.5, 0.25, 2.0}) EXPECT_DOUBLE_EQ(*eval_expr(h, {{x, v}}, pool), *eval_expr(e, {{x, v}}, pool));
  }
}

// Consecutive exponents 16 or more apart are one power step, so the form's
// size follows the terms (x^(2^24) + 1 took 40 s and 5 GB as 2^24 steps);
// shorter gaps keep a step per power. Each form is the same polynomial.
TEST_F(Horner, LongGapsArePowerSteps) {
  const ExprId one = n(1), zero = n(0);
  auto xpow = [&](int64_t k) { return pool.pow(x, n(k)); };
  EXPECT_EQ(horner(pool, pool.add({xpow(int64_t(1) << 24), one}), x),
            pool.add({one, pool.mul({xpow(int64_t(1) << 24), one})}));
  // x^16 + 3: a gap of 16 from the constant; x^15 + 3 keeps fifteen steps.
  EXPECT_EQ(horner(pool, pool.add({xpow(16), n(3)}), x), pool.add({n(3), pool.mul({xpow(16), one})}));
  ExprId dense = one;
  for (int k = 0; k < 15; ++k) dense = pool.add({k == 14 ? n(3) : zero, pool.mul({x, dense})});
  EXPECT_EQ(horner(pool, pool.add({xpow(15), n(3)}), x), dense);
  // x^40 + 2 x^20 + 5 x: the missing constant still stands as 0.
  const ExprId e = pool.add({xpow(40), pool.mul({n(2), xpow(20)}), pool.mul({n(5), x})});
  const ExprId h = horner(pool, e, x);
  EXPECT_EQ(h, pool.add({zero, pool.mul({x, pool.add({n(5), pool.mul({xpow(19), pool.add({n(2), pool.mul({xpow(20), one})})})})})}));
  EXPECT_EQ(UniPoly::from_symbolic(h, x, pool).integer_coefficients(),
            UniPoly::from_symbolic(e, x, pool).integer_coefficients());
  for (double v : {-1.25, 0.5, 1.125}) EXPECT_DOUBLE_EQ(*eval_expr(h, {{x, v}}, pool), *eval_expr(e, {{x, v}}, pool));
}

TEST(HornerEval, Arrays) {
  const std::vector<double> points{0, 1, 2, 3, 4};
  std::vector<double> out(5);
  horner_eval_f64(std::vector<double>{1, 2}, points, out);
  EXPECT_EQ(out, (std::vector<double>{1, 3, 5, 7, 9}));
  horner_eval_f64({}, points, out);
  EXPECT_EQ(out, std::vector<double>(5, 0.0));
  horner_eval_f64(std::vector<double>{4}, points, out);
  EXPECT_EQ(out, std::vector<double>(5, 4.0));
  // Four at a time and one at a time give the scalar loop's values.
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> d(-2, 2);
  std::vector<double> c(9), p(11), r(11);
  for (double& v : c) v = d(rng);
  for (double& v : p) v = d(rng);
  horner_eval_f64(c, p, r);
  for (size_t j = 0; j < p.size(); ++j) {
    double s = c.back();
    for (size_t k = c.size() - 1; k-- > 0;) s = s * p[j] + c[k];
    EXPECT_EQ(r[j], s);
  }
  std::vector<double> short_out(4);
  EXPECT_THROW(horner_eval_f64(c, p, short_out), ContractViolation);
}

// The emitted C compiles with the system's compiler and agrees with the
// polynomial's exact value (skipped without a compiler).
TEST_F(Horner, EmittedCCompilesAndAgrees) {
  const char* cc = std::getenv("CC");
  std::string compiler = cc != nullptr ? cc : "cc";
  if (std::system((compiler + " --version > /dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << "no C compiler";
  testing::TempDir dir;
  const std::vector<int64_t> c{7, -3, 0, 5, 2};
  std::vector<ExprId> terms;
  for (size_t k = 0; k < c.size(); ++k) terms.push_back(pool.mul({n(c[k]), pool.pow(x, n(int64_t(k)))}));
  const std::string fn = emit_c(pool, pool.add(terms), x, "t", "poly_at");
  const std::string source = dir / "poly.c";
  std::ofstream(source) << "#include <stdio.h>\n" << fn
                        << "int main(void) { for (int i = -3; i <= 3; ++i) printf(\"%.17g\\n\", poly_at(i * 0.5)); "
                           "return 0; }\n";
  const std::string binary = dir / "poly";
  ASSERT_EQ(std::system((compiler + " -std=c99 -Wall -Werror -o " + binary + " " + source).c_str()), 0);
  FILE* run = popen(binary.c_str(), "r");
  ASSERT_NE(run, nullptr);
  for (int i = -3; i <= 3; ++i) {
    double got = 0;
    ASSERT_EQ(std::fscanf(run, "%lf", &got), 1);
    const double t = i * 0.5;  // exact in binary, so the exact value is too
    double want = 0;
    for (size_t k = c.size(); k-- > 0;) want = want * t + double(c[k]);
    EXPECT_EQ(got, want) << t;
  }
  pclose(run);
}

}  // namespace
}  // namespace quorvane
