// Radicals, primary decompositions and triangular decompositions checked by
// Singular (primdec.lib, elim.lib), an independent implementation: every
// identity is decided there as mutual membership of standard bases. Skipped
// where Singular is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "core/ideal/primary.hpp"
#include "core/ideal/radical.hpp"
#include "core/solver/regular_chains.hpp"
#include "tests/cpp/support/ideal_fixture.hpp"
#include "tests/cpp/support/peer_program.hpp"

namespace quorvane {
namespace {

std::string text(const GbPoly& p, const std::vector<std::string>& names) {
  std::string out;
  for (size_t t = 0; t < p.term_count(); ++t) {
    const BigRat& c = p.coefficient(t);
    std::string term = "(" + c.numerator().to_string(10) + "/" + c.denominator().to_string(10) + ")";
    ExponentView e = p.exponents(t);
    for (size_t k = 0; k < names.size(); ++k) {
      if (e[k] != 0) term += "*" + names[k] + "^" + std::to_string(e[k]);
    }
    out += (out.empty() ? "" : "+") + term;
  }
  return out.empty() ? "0" : out;
}

std::string ideal_text(const std::vector<GbPoly>& polys, const std::vector<std::string>& names) {
  std::string out;
  for (const GbPoly& p : polys) out += (out.empty() ? "" : ",") + text(p, names);
  return "ideal(" + (out.empty() ? std::string("0") : out) + ")";
}

// Runs the script after the common header and returns the 0/1 lines it
// prints, in order.
std::string run_singular(const std::vector<std::string>& names, const std::string& body) {
  std::string vars;
  for (const std::string& n : names) vars += (vars.empty() ? "" : ",") + n;
  std::string script = "LIB \"primdec.lib\";\n"
                       "proc same(ideal A, ideal B) { A = std(A); B = std(B);"
                       " return(size(reduce(A, B, 1)) == 0 && size(reduce(B, A, 1)) == 0); }\n"
                       "proc inside(ideal A, ideal B) { B = std(B); return(size(reduce(A, B, 1)) == 0); }\n"
                       // Singular 4.3 returns sat's ideal inside a list, later versions return it alone.
                       "proc saturate(ideal A, poly h) { def s = sat(A, h); ideal t;"
                       " if (typeof(s) == \"list\") { t = s[1]; } else { t = s; } return(t); }\n"
                       "ring r = 0,(" + vars + "),lp;\n" + body + "quit;\n";
  char path[] = "/tmp/quorvane_singular_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "";
  {
    std::ofstream file(path);
    file << script;
  }
  std::string out;
  if (FILE* pipe = popen(("Singular -q < " + std::string(path) + " 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
      std::string line(buffer);
      while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
      if (line == "0" || line == "1") out += line;
    }
    pclose(pipe);
  }
  std::remove(path);
  return out;
}

struct IdealCase {
  std::vector<std::string> vars;
  std::vector<std::string> ideal;
};

const IdealCase kIdeals[] = {
    {{"x", "y"}, {"x^2*y", "x*y^2"}},
    {{"x", "y"}, {"x^2*y"}},
    {{"x", "y"}, {"x^2", "x*y"}},
    {{"x", "y"}, {"x*y - 1", "x^2 - y"}},
    {{"x", "y"}, {"(x^2 + 1)^2", "y^3 - y*x^2"}},
    {{"x", "y"}, {"(x^2 + y^2 - 1)^2*(x - y)"}},
    {{"x", "y"}, {"x^3 - y^2", "x*y^2 - x^2"}},
    {{"x", "y", "z"}, {"x*y", "y*z", "z*x"}},
    {{"x", "y", "z"}, {"x^2 - y*z", "y^2 - 1", "z^3 - z"}},
    {{"x", "y", "z"}, {"y - x^2", "z - x^3"}},
    {{"x", "y", "z"}, {"x*z - y^2", "(x - 1)*y"}},
    {{"x", "y", "z"}, {"(x*y + z)^2"}},
    {{"x", "y", "z"}, {"x^2*z - y*z", "y^2*z"}},
    {{"x", "y", "z"}, {"x*y - z", "x*z"}},
};

// The Singular lines that check a decomposition of the ideal (as `I`): for
// each component, that its prime is its radical and is prime and that it is
// primary; that the components meet in I; that every minimal prime of I is
// one of ours (`S`, from minAssGTZ). Each prints 1 when it holds.
std::string decomposition_checks(const std::vector<PrimaryComponent>& got, const std::vector<std::string>& vars) {
  std::string body = "list S = minAssGTZ(I);\n";
  std::string meet = "intersect(";
  for (size_t k = 0; k < got.size(); ++k) {
    std::string q = "Q" + std::to_string(k);
    std::string p = "R" + std::to_string(k);
    body += "ideal " + q + " = " + ideal_text(got[k].primary.generators, vars) + ";\n";
    body += "ideal " + p + " = " + ideal_text(got[k].associated_prime.generators, vars) + ";\n";
    // The prime is the component's radical, is prime, and the component
    // is primary.
    body += "print(same(radical(" + q + "), " + p + "));\n";
    body += "list M" + std::to_string(k) + " = minAssGTZ(" + p + ");\n";
    body += "print(size(M" + std::to_string(k) + ") == 1 && same(M" + std::to_string(k) + "[1], " + p + "));\n";
    body += "print(size(primdecGTZ(" + q + ")) == 1);\n";
    meet += (k == 0 ? "" : ",") + q;
  }
  body += "print(same(" + (got.size() == 1 ? std::string("Q0") : meet + ")") + ", I));\n";
  // Every minimal prime of the ideal is one of ours.
  body += "int i; int j; int found;\n"
          "for (i = 1; i <= size(S); i++) { found = 0;\n";
  for (size_t k = 0; k < got.size(); ++k) {
    body += "  if (same(S[i], R" + std::to_string(k) + ")) { found = 1; }\n";
  }
  body += "  print(found); }\n";
  return body;
}

TEST(AgainstSingular, PrimaryComponentsAndPrimes) {
  if (!testing::peer_program_installed("Singular")) GTEST_SKIP() << "Singular is not installed";
  for (const IdealCase& c : kIdeals) {
    SCOPED_TRACE(c.ideal.front());
    test::PolyText P(c.vars);
    std::vector<PrimaryComponent> got = primary_decomposition(P(c.ideal), MonomialOrder::Lex);
    ASSERT_FALSE(got.empty());
    std::string body = "ideal I = " + ideal_text(P(c.ideal), c.vars) + ";\n" + decomposition_checks(got, c.vars);
    std::string out = run_singular(c.vars, body);
    ASSERT_GE(out.size(), 3 * got.size() + 2);
    EXPECT_EQ(out, std::string(out.size(), '1'));
  }
}

// Zero-dimensional ideals in four variables of the kind that took minutes:
// a univariate polynomial in each variable, products of small factors with
// multiplicities, half of them tied to an earlier variable (so the Lex
// basis has large coefficients), and two fixed ones. The decomposition of a
// zero-dimensional ideal is unique (every prime is minimal), so ours must
// be Singular's, component for component, and the radicals the same.
std::vector<std::string> triangular_ideal(std::mt19937& rng) {
  static const char* const kFactors[] = {"V - A", "V + A", "V^2 - A", "V^2 + A", "V^3 - A", "V^2 + V + 1", "V^3 + A*V"};
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::vector<std::string> vars = {"x", "y", "z", "w"};
  std::vector<std::string> out;
  for (size_t i = 0; i < vars.size(); ++i) {
    std::string p;
    for (int k = 0, count = pick(1, 2); k < count; ++k) {
      std::string factor;
      for (char ch : std::string(kFactors[pick(0, 6)])) {
        factor += ch == 'V' ? vars[i] : ch == 'A' ? std::to_string(pick(1, 7)) : std::string(1, ch);
      }
      p += (p.empty() ? "(" : "*(") + factor + ")" + (pick(0, 3) == 0 ? "^2" : "");
    }
    if (i > 0 && pick(0, 1) == 1) {
      p += " + " + std::to_string(pick(1, 3)) + "*" + vars[static_cast<size_t>(pick(0, static_cast<int>(i) - 1))];
    }
    out.push_back(p);
  }
  return out;
}

TEST(AgainstSingular, ZeroDimensionalIdealsInFourVariables) {
  if (!testing::peer_program_installed("Singular")) GTEST_SKIP() << "Singular is not installed";
  const std::vector<std::string> vars = {"x", "y", "z", "w"};
  std::vector<std::vector<std::string>> ideals = {
      {"x^3 - 5", "y^3 + 3*z", "z^2 + 3*y - 3", "w^2 + x + y - 4"},
      {"x^2 - 3", "y^3 + 2*y", "z^3 + 1", "w^3 - 5"},
  };
  const unsigned seed = 12;
  std::mt19937 rng(seed);
  for (int k = 0; k < 8; ++k) ideals.push_back(triangular_ideal(rng));
  for (const std::vector<std::string>& ideal : ideals) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + ideal[0] + ", " + ideal[1] + ", " + ideal[2] + ", " + ideal[3]);
    test::PolyText P(vars);
    std::vector<PrimaryComponent> got = primary_decomposition(P(ideal), MonomialOrder::Lex);
    GroebnerBasis rad = radical(P(ideal), MonomialOrder::Lex);
    std::string body = "ideal I = " + ideal_text(P(ideal), vars) + ";\nlist L = primdecSY(I);\n";
    body += "print(size(L) == " + std::to_string(got.size()) + ");\n";
    for (size_t k = 0; k < got.size(); ++k) {
      body += "ideal Q" + std::to_string(k) + " = " + ideal_text(got[k].primary.generators, vars) + ";\n";
      body += "ideal R" + std::to_string(k) + " = " + ideal_text(got[k].associated_prime.generators, vars) + ";\n";
    }
    // Each of Singular's components, with its prime, is one of ours.
    body += "int i; int found;\nfor (i = 1; i <= size(L); i++) { found = 0;\n";
    for (size_t k = 0; k < got.size(); ++k) {
      body += "  if (same(L[i][1], Q" + std::to_string(k) + ") && same(L[i][2], R" + std::to_string(k) +
              ")) { found = found + 1; }\n";
    }
    body += "  print(found); }\n";
    body += "print(same(radical(I), " + ideal_text(rad.generators, vars) + "));\n";
    std::string out = run_singular(vars, body);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(out, std::string(got.size() + 2, '1'));
  }
}

TEST(AgainstSingular, RadicalsAndChains) {
  if (!testing::peer_program_installed("Singular")) GTEST_SKIP() << "Singular is not installed";
  for (const IdealCase& c : kIdeals) {
    SCOPED_TRACE(c.ideal.front());
    test::PolyText P(c.vars);
    GroebnerBasis rad = radical(P(c.ideal), MonomialOrder::Lex);
    std::vector<RegularChain> chains = triangularize_polys(P(c.ideal), P.n());
    std::string body = "ideal I = " + ideal_text(P(c.ideal), c.vars) + ";\n";
    body += "print(same(radical(I), " + ideal_text(rad.generators, c.vars) + "));\n";
    // Every chain's regular zeros lie in V(I), and together they make it up.
    std::string meet = "intersect(";
    for (size_t k = 0; k < chains.size(); ++k) {
      GbPoly h = GbPoly::constant(BigRat(BigInt(1)), P.n());
      for (const GbPoly& p : chains[k].polys) h = GbPoly::mul(h, initial_of(p));
      std::string s = "S" + std::to_string(k);
      body += "ideal " + s + " = radical(saturate(" + ideal_text(chains[k].polys, c.vars) + ", " + text(h, c.vars) +
              "));\nprint(inside(I, " + s + "));\n";
      meet += (k == 0 ? "" : ",") + s;
    }
    ASSERT_FALSE(chains.empty());
    body += "print(same(" + (chains.size() == 1 ? std::string("S0") : meet + ")") + ", radical(I)));\n";
    EXPECT_EQ(run_singular(c.vars, body), std::string(chains.size() + 2, '1'));
  }
}

}  // namespace
}  // namespace quorvane
