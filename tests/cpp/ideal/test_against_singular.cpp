// Radicals, primary decompositions and triangular decompositions checked by
// Singular (primdec.lib, elim.lib), an independent implementation: every
// identity is decided there as mutual membership of standard bases. Skipped
// where Singular is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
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

TEST(AgainstSingular, PrimaryComponentsAndPrimes) {
  if (!testing::peer_program_installed("Singular")) GTEST_SKIP() << "Singular is not installed";
  for (const IdealCase& c : kIdeals) {
    SCOPED_TRACE(c.ideal.front());
    test::PolyText P(c.vars);
    std::vector<PrimaryComponent> got = primary_decomposition(P(c.ideal), MonomialOrder::Lex);
    ASSERT_FALSE(got.empty());
    std::string body = "ideal I = " + ideal_text(P(c.ideal), c.vars) + ";\nlist S = minAssGTZ(I);\n";
    std::string meet = "intersect(";
    std::string expected;
    for (size_t k = 0; k < got.size(); ++k) {
      std::string q = "Q" + std::to_string(k);
      std::string p = "R" + std::to_string(k);
      body += "ideal " + q + " = " + ideal_text(got[k].primary.generators, c.vars) + ";\n";
      body += "ideal " + p + " = " + ideal_text(got[k].associated_prime.generators, c.vars) + ";\n";
      // The prime is the component's radical, is prime, and the component
      // is primary.
      body += "print(same(radical(" + q + "), " + p + "));\n";
      body += "list M" + std::to_string(k) + " = minAssGTZ(" + p + ");\n";
      body += "print(size(M" + std::to_string(k) + ") == 1 && same(M" + std::to_string(k) + "[1], " + p + "));\n";
      body += "print(size(primdecGTZ(" + q + ")) == 1);\n";
      meet += (k == 0 ? "" : ",") + q;
      expected += "111";
    }
    body += "print(same(" + (got.size() == 1 ? std::string("Q0") : meet + ")") + ", I));\n";
    // Every minimal prime of the ideal is one of ours.
    body += "int i; int j; int found;\n"
            "for (i = 1; i <= size(S); i++) { found = 0;\n";
    for (size_t k = 0; k < got.size(); ++k) {
      body += "  if (same(S[i], R" + std::to_string(k) + ")) { found = 1; }\n";
    }
    body += "  print(found); }\n";
    std::string out = run_singular(c.vars, body);
    ASSERT_GE(out.size(), expected.size() + 1);
    EXPECT_EQ(out, std::string(out.size(), '1'));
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
