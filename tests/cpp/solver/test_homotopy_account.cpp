// The last stage: the distinct proven roots kept over the runs, what the
// call does after a run against the counts, the answer from the quotient's
// exact real solutions, and the finishing of the list.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/solver/homotopy_account.hpp"
#include "core/solver/homotopy_prepare.hpp"
#include "tests/cpp/support/groebner_systems.hpp"
#include "tests/cpp/support/ideal_fixture.hpp"

namespace quorvane {
namespace {

using test::rat;

bool holds_root(const CertifiedSolution& s, const std::vector<BigRat>& root) {
  for (size_t k = 0; k < root.size(); ++k) {
    if (!s.enclosures[k].contains(root[k])) return false;
  }
  return true;
}

// Proven roots of a system with `real` real and `nonreal` non-real simple
// roots, every one proven.
ProvenRoots proven_roots(size_t real, size_t nonreal) {
  test::PolyText p({"x", "y"});
  std::string f = "1";
  for (size_t k = 0; k < real; ++k) f += "*(x - " + std::to_string(k + 1) + ")";
  for (size_t k = 0; k < nonreal / 2; ++k) f += "*(x^2 + " + std::to_string(k + 1) + ")";
  const PreparedSystem prepared = prepare_system(p({f, "y"}), HomotopyOpts{}, nullptr);
  std::vector<ComplexPoint> ends;
  for (size_t k = 0; k < real; ++k) ends.push_back({Complex{double(k + 1), 0.0}, Complex{0.0, 0.0}});
  for (size_t k = 0; k < nonreal / 2; ++k) {
    for (const double sign : {1.0, -1.0}) ends.push_back({Complex{0.0, sign * std::sqrt(double(k + 1))}, Complex{0.0, 0.0}});
  }
  for (ComplexPoint& z : ends) {
    for (size_t c = 0; c < 2; ++c) {
      z[c] = Complex{std::ldexp(z[c].re, -static_cast<int>(prepared.scaled.scales[c])),
                     std::ldexp(z[c].im, -static_cast<int>(prepared.scaled.scales[c]))};
    }
  }
  ProvenRoots out;
  out.add(prepared, ends, HomotopyOpts{}, nullptr);
  EXPECT_EQ(out.real(), real);
  EXPECT_EQ(out.nonreal(), nonreal);
  return out;
}

TEST(HomotopyAccount, ProvenRootsAreDistinctAndCountedOnce) {
  // (x² − 4)(x² + 1) = 0, y = x: real roots ±2, complex ±i. A first run's
  // ends: three roots once, −2 twice (a path that jumped), and a point
  // that is no root.
  test::PolyText p({"x", "y"});
  const std::vector<GbPoly> system = p({"(x^2 - 4)*(x^2 + 1)", "y - x"});
  PreparedSystem prepared = prepare_system(system, HomotopyOpts{}, nullptr);
  const auto z = [&](double re, double im) {
    return ComplexPoint{Complex{std::ldexp(re, -static_cast<int>(prepared.scaled.scales[0])),
                                std::ldexp(im, -static_cast<int>(prepared.scaled.scales[0]))},
                        Complex{std::ldexp(re, -static_cast<int>(prepared.scaled.scales[1])),
                                std::ldexp(im, -static_cast<int>(prepared.scaled.scales[1]))}};
  };
  ProvenRoots proven;
  const ProvenRoots::RunTally first =
      proven.add(prepared, {z(2, 0), z(-2, 0), z(0, 1), z(-2, 1e-14), z(0.5, 0.3)}, HomotopyOpts{}, nullptr);
  EXPECT_EQ(proven.real(), 2u);
  EXPECT_EQ(proven.nonreal(), 1u);
  EXPECT_EQ(first.duplicates, 1u);
  EXPECT_EQ(first.unresolved, 1u);
  // A later run's ends add the roots not proven yet; an end at a root only
  // an earlier run reached is no duplicate of this run, two ends at one are.
  const ProvenRoots::RunTally second =
      proven.add(prepared, {z(2, 0), z(0, -1), z(0, 1), z(0, -1)}, HomotopyOpts{}, nullptr);
  EXPECT_EQ(second.duplicates, 1u);
  EXPECT_EQ(second.unresolved, 0u);
  EXPECT_EQ(proven.distinct(), 4u);
  // A run at other scales meets the same roots in the caller's variables.
  prepared.scaled = ScaledSystem(system, {prepared.scaled.scales[0] + 5, prepared.scaled.scales[1] - 4});
  const ProvenRoots::RunTally third =
      proven.add(prepared, {z(0, 1), z(0, -1), z(-2, 0), z(0, 1)}, HomotopyOpts{}, nullptr);
  EXPECT_EQ(third.duplicates, 1u);
  EXPECT_EQ(third.unresolved, 0u);
  EXPECT_EQ(proven.distinct(), 4u);
  for (const CertifiedSolution& s : std::move(proven).take_real()) {
    EXPECT_TRUE(s.smale_certified);
    EXPECT_TRUE(holds_root(s, {rat(2), rat(2)}) || holds_root(s, {rat(-2), rat(-2)}));
  }
}

// Three equations in three variables of degrees 4, 5 and 4, coefficients of
// height 1000 (80 paths, 40 real solutions): seven of the ends at complex
// roots sat where the doubles' evaluation stalls, alpha 0.16 to 1.2, and the
// call formed the wider count and the exact solutions instead (17 s where
// one run takes 0.3 s).
const std::vector<std::string>& height_1000_system() {
  static const std::vector<std::string> texts = {
      "(-14017040960)*x^4 + (90501834056)*x^3*y + (-225832864584)*x^3*z + "
      "(-26735849134208822600/254807271)*x^3 + (-79792339220)*x^2*y^2 + (267928205122)*x^2*y*z + "
      "(322178427701251636400/1104164841)*x^2*y + (-107679652548)*x^2*z^2 + "
      "(-106893331106133426800/194852619)*x^2*z + (-2341309242204882500000/62937395937)*x^2 + "
      "(-51652106548)*x*y^3 + (369564973260)*x*y^2*z + (-1109534562658002973550/3312494523)*x*y^2 + "
      "(-849340654756)*x*y*z^2 + (30521926620634384050/21650291)*x*y*z + "
      "(-2304224893259400000/189001189)*x*y + (593348737536)*x*z^3 + "
      "(-4694706511891116633500/3312494523)*x*z^2 + (5011696942837239085000/20979131979)*x*z + "
      "(3041162821191651500000/6993043993)*x + (54167777838)*y^4 + (-408437392856)*y^3*z + "
      "(197562440690475824900/1104164841)*y^3 + (1090583562404)*y^2*z^2 + "
      "(-191344610395735430450/194852619)*y^2*z + (-14477194813969441705000/62937395937)*y^2 + "
      "(-1207438722302)*y*z^3 + (1612640117326924386650/1104164841)*y*z^2 + "
      "(38302037689135765000/43615659)*y*z + (-4159798777297801500000/6993043993)*y + (456701676620)*z^4 + "
      "(-92244931413858261500/194852619)*z^3 + (-27087558502847197555000/20979131979)*z^2 + "
      "(71272352941167506000000/62937395937)*z + (138053183592700000000/254807271)",
      "(-28161711141200)*x^5 + (-105318062664570)*x^4*y + (-25744512446100)*x^4*z + "
      "(-516555218576768260/3813)*x^4 + (-20832777315410)*x^3*y^2 + (-157920093536105)*x^3*y*z + "
      "(-471350186923479031633/907494)*x^3*y + (41046546924554)*x^3*z^2 + "
      "(208298194712815411324006199/755673430029)*x^3*z + (256254604756475349950/453747)*x^3 + "
      "(249078615814110)*x^2*y^3 + (-289193596074781)*x^2*y^2*z + (-57095017682520456989/129642)*x^2*y^2 + "
      "(-11805619007268)*x^2*y*z^2 + (-1621360583527305655425874640/3274584863459)*x^2*y*z + "
      "(-3172944629727314322590/3176229)*x^2*y + (56605854344356)*x^2*z^3 + "
      "(2373838913990829998985152242/3274584863459)*x^2*z^2 + "
      "(3832487761339495813686811764580/1306559360520141)*x^2*z + (12669069309358511684000/3176229)*x^2 + "
      "(177972335795650)*x*y^4 + (-60235531199323)*x*y^3*z + (501999818632212429505/907494)*x*y^3 + "
      "(-144121258588400)*x*y^2*z^2 + (-15028335138853916267714423185/9823754590377)*x*y^2*z + "
      "(-7790885217562674210790/3176229)*x*y^2 + (43053831878469)*x*y*z^3 + "
      "(2383565972972764332496469685/6549169726918)*x*y*z^2 + "
      "(10813941114347964757530520850/35312415149193)*x*y*z + (-444019550485990169750/453747)*x*y + "
      "(20273922465726)*x*z^4 + (3703038362319688364871438665/9823754590377)*x*z^3 + "
      "(65745838835106633460949195990/25618810990591)*x*z^2 + "
      "(9379460795303446005899735747500/1306559360520141)*x*z + (22100120038492873975000/3176229)*x + "
      "(-26716847722500)*y^5 + (99894412385743)*y^4*z + (5261120614788851375/9758)*y^4 + "
      "(-63856139309716)*y^3*z^2 + (-4153512338013737618497259300/9823754590377)*y^3*z + "
      "(-87195214622912262450/1058743)*y^3 + (-15626036108841)*y^2*z^3 + "
      "(-7298771554170177213295350325/19647509180754)*y^2*z^2 + "
      "(-3029680057333196591589932444650/1306559360520141)*y^2*z + (-576072452384528593250/151249)*y^2 + "
      "(10941089058838)*y*z^4 + (2008013278146115446279762200/9823754590377)*y*z^3 + "
      "(2926396671423819257317329350/2716339626861)*y*z^2 + "
      "(106687572967436936548614360000/62217112405721)*y*z + (-40992957682295625000/151249)*y + "
      "(2369834879720)*z^5 + (70206258887940833777165750/1403393512911)*z^4 + "
      "(94451515884639634159248994300/186651337217163)*z^3 + "
      "(183653912323582297126192541000/76856432971773)*z^2 + "
      "(9051504341020502030126050000/1763238003401)*z + (4062565628685190000000/1058743)",
      "(-7008838200)*x^4 + (45251064498)*x^3*y + (-112915467672)*x^3*z + (-87477357581056400/1665407)*x^3 "
      "+ (-39896443065)*x^2*y^2 + (133964157081)*x^2*y*z + (3159255190143629550/21650291)*x^2*y + "
      "(-53840560494)*x^2*z^2 + (-5931586378494056100/21650291)*x^2*z + "
      "(-48361584648290515000/1234066587)*x^2 + (-25825905804)*x*y^3 + (184783451250)*x*y^2*z + "
      "(-3625731447839109075/21650291)*x*y^2 + (-424670179908)*x*y*z^2 + "
      "(15259922277724748025/21650291)*x*y*z + (117811686335420000/33353151)*x*y + (296675333388)*x*z^3 + "
      "(-15352328508695614650/21650291)*x*z^2 + (74888446118095407500/411355529)*x*z + "
      "(293688952908478750000/1234066587)*x + (27083933184)*y^4 + (-204218641908)*y^3*z + "
      "(1936891273610132300/21650291)*y^3 + (545291408967)*y^2*z^2 + "
      "(-10630635809781216525/21650291)*y^2*z + (-138382281643335407500/1234066587)*y^2 + "
      "(-603719306631)*y*z^3 + (15809729679323303925/21650291)*y*z^2 + (378468178413647500/855209)*y*z + "
      "(-349997423563862500000/1234066587)*y + (228350421810)*z^4 + (-5121107810032772250/21650291)*z^3 + "
      "(-276728458663528687500/411355529)*z^2 + (237398630349792500000/411355529)*z + "
      "(1435991736875000000/4996221)",
  };
  return texts;
}

// A sum of terms "(c)*x^a*y^b*z^c" or "(c)", c an integer or a fraction of
// any length (the expression parser takes integers of 64 bits).
GbPoly sum_of_terms(const std::string& text) {
  std::vector<uint32_t> exponents;
  std::vector<BigRat> coefficients;
  size_t at = 0;
  while (at < text.size()) {
    const size_t close = text.find(')', at);
    const std::string c = text.substr(text.find('(', at) + 1, close - text.find('(', at) - 1);
    const size_t slash = c.find('/');
    coefficients.push_back(slash == std::string::npos
                               ? BigRat(*BigInt::from_string(c))
                               : BigRat(*BigInt::from_string(c.substr(0, slash)), *BigInt::from_string(c.substr(slash + 1))));
    size_t end = text.find(" + ", close);
    if (end == std::string::npos) end = text.size();
    std::vector<uint32_t> e(3, 0);
    for (size_t k = close + 1; k < end; ++k) {
      if (text[k] != 'x' && text[k] != 'y' && text[k] != 'z') continue;
      const size_t v = static_cast<size_t>(text[k] - 'x');
      e[v] += k + 2 < end && text[k + 1] == '^' ? static_cast<uint32_t>(text[k + 2] - '0') : 1;
    }
    exponents.insert(exponents.end(), e.begin(), e.end());
    at = end + 3;
  }
  return GbPoly::from_terms(3, std::move(exponents), std::move(coefficients));
}

TEST(HomotopyAccount, EndsWhereTheDoublesStallAreProvenByNewtonInBalls) {
  std::vector<GbPoly> system;
  for (const std::string& text : height_1000_system()) system.push_back(sum_of_terms(text));
  const PreparedSystem prepared = prepare_system(system, HomotopyOpts{}, nullptr);
  // A run's end at a complex root, in the scaled variables: alpha 0.42 there.
  const ComplexPoint end{Complex{-17.075885546284521, -96.084894500394199},
                         Complex{-13.377207458952048, -78.132791034501651},
                         Complex{-3.6427930053468889, -20.438579927985341}};
  ProvenRoots proven;
  const ProvenRoots::RunTally tally = proven.add(prepared, {end}, HomotopyOpts{}, nullptr);
  EXPECT_EQ(tally.unresolved, 0u);
  EXPECT_EQ(proven.nonreal(), 1u);
  // An end Newton carries far off stays unresolved: no root's end.
  ProvenRoots far;
  const ComplexPoint nowhere{Complex{-10.0, -60.0}, Complex{-8.0, -50.0}, Complex{-2.0, -12.0}};
  EXPECT_EQ(far.add(prepared, {nowhere}, HomotopyOpts{}, nullptr).unresolved, 1u);
}

TEST(HomotopyAccount, WhatFollowsARunAgainstTheCounts) {
  test::PolyText p({"x", "y"});
  const std::optional<SolutionCount> three = SolutionCount::of(p({"x^3 - x", "y"}), Budget::kUnlimited, nullptr);
  ASSERT_TRUE(three.has_value());
  // One row per run: counted or not; the paths lost; the real and
  // non-real roots proven, the ends unresolved (at a multiple root, or too
  // ill-conditioned to prove) and the duplicates; what the call does next.
  struct Run {
    bool counted;
    uint64_t lost;
    size_t real, nonreal;
    uint64_t unresolved, duplicates;
    AfterRun expected;
  };
  const Run runs[] = {
      {true, 0, 3, 0, 0, 0, AfterRun::Answer},
      {true, 2, 1, 2, 0, 0, AfterRun::Answer},  // paths lost, every root proven
      {true, 0, 2, 0, 2, 0, AfterRun::Exact},   // short of the count by a multiple root
      {true, 0, 2, 0, 1, 1, AfterRun::Exact},   // or one too ill-conditioned to prove
      {true, 1, 2, 0, 0, 1, AfterRun::Exact},   // paths lost: the exact solutions first
      {true, 0, 2, 0, 0, 1, AfterRun::Retry},   // paths only met: another run
      {false, 0, 2, 4, 0, 0, AfterRun::Answer},
      {false, 0, 2, 0, 2, 0, AfterRun::Widen},  // a multiple root, or a curve
      {false, 1, 2, 0, 0, 0, AfterRun::Retry},  // a path lost
      {false, 0, 2, 0, 0, 1, AfterRun::Retry},  // a path jumped
  };
  for (size_t i = 0; i < std::size(runs); ++i) {
    const Run& r = runs[i];
    SettledRun settled;
    settled.lost = r.lost;
    EXPECT_EQ(judge_run(r.counted ? &*three : nullptr, settled, ProvenRoots::RunTally{r.unresolved, r.duplicates},
                        proven_roots(r.real, r.nonreal)),
              r.expected)
        << i;
  }
}

TEST(HomotopyAccount, TheQuotientsAnswerCertifiesSimpleRootsAndLocatesMultipleOnes) {
  // A double root at (7, 0) beside a simple one at (107, 7·10^10): from
  // its doubles the tracker left (7.000000016, 11.16); the exact solution
  // is (7, 0), uncertified, its enclosures proven.
  test::PolyText p({"x", "y"});
  const std::vector<GbPoly> system = p({"(x - 7)^2*(x - 107)", "y - 700000000*(x - 7)"});
  const PreparedSystem prepared = prepare_system(system, HomotopyOpts{}, nullptr);
  const std::optional<SolutionCount> count = SolutionCount::of(system, Budget::kUnlimited, nullptr);
  const std::optional<std::vector<ExactRealSolution>>& exact = count->real_solutions(nullptr);
  ASSERT_TRUE(exact.has_value());
  std::optional<std::vector<CertifiedSolution>> answer = answer_from_quotient(*exact, prepared, HomotopyOpts{}, nullptr);
  ASSERT_TRUE(answer.has_value());
  const std::vector<CertifiedSolution> sorted = finished(std::move(*answer), system, HomotopyOpts{}, nullptr);
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(sorted[0].coordinates, (std::vector<double>{7.0, 0.0}));
  EXPECT_FALSE(sorted[0].smale_certified);
  EXPECT_TRUE(sorted[0].enclosures[0].contains(rat(7)) && sorted[0].enclosures[1].contains(rat(0)));
  EXPECT_LE(sorted[0].enclosures[1].rad_f64(), 1e-300);
  EXPECT_EQ(sorted[0].max_residual, 0.0);
  EXPECT_EQ(sorted[1].coordinates, (std::vector<double>{107.0, 7e10}));
  EXPECT_TRUE(sorted[1].smale_certified);
  // A real solution past the doubles' range has no point to stand for it:
  // refused as such, not as a failed path.
  const std::vector<GbPoly> far = p({"x - 10^400", "y - 1"});
  const std::optional<SolutionCount> far_count = SolutionCount::of(far, Budget::kUnlimited, nullptr);
  try {
    (void)answer_from_quotient(*far_count->real_solutions(nullptr), prepare_system(far, HomotopyOpts{}, nullptr),
                               HomotopyOpts{}, nullptr);
    ADD_FAILURE() << "a solution past the doubles came back";
  } catch (const HomotopyError& e) {
    EXPECT_NE(e.message().find("past the double range"), std::string::npos) << e.message();
  }
}

TEST(HomotopyAccount, FinishingZeroesNoiseInsideAnEnclosureSortsAndKeepsTheRoot) {
  test::PolyText p({"x", "y"});
  const std::vector<GbPoly> system = p({"x*(x - 2)", "y - 1"});
  std::vector<CertifiedSolution> points(2);
  points[0].coordinates = {2.0, 1.0};
  points[1].coordinates = {4.4e-323, 1.0};
  for (CertifiedSolution& s : points) {
    s.smale_certified = true;
    for (double c : s.coordinates) s.enclosures.emplace_back(c, 1e-12, 128);
  }
  HomotopyOpts coarse;
  coarse.certify_prec_bits = 16;
  const std::vector<CertifiedSolution> out = finished(std::move(points), system, coarse, nullptr);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].coordinates, (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(out[0].max_residual, 0.0);
  EXPECT_EQ(out[1].coordinates, (std::vector<double>{2.0, 1.0}));
  for (const CertifiedSolution& s : out) {
    EXPECT_EQ(s.enclosures[0].prec(), 16u);
    EXPECT_TRUE(s.enclosures[0].contains(s.coordinates[0] == 0.0 ? rat(0) : rat(2)));
  }
}

TEST(HomotopyAccount, FinishingLeavesACoordinateWhoseWideEnclosureHoldsZero) {
  // Only noise comes to 0.0: y = -15.1 in an enclosure of radius 10^25 (a
  // region that weighs y lightly) stayed a root's value, not 0.0.
  test::PolyText p({"x", "y"});
  const std::vector<GbPoly> system = p({"x + 19", "10*y + 151"});
  std::vector<CertifiedSolution> points(1);
  points[0].coordinates = {-19.0, -15.1};
  points[0].smale_certified = true;
  points[0].enclosures.emplace_back(-19.0, 1e-15, 128);
  points[0].enclosures.emplace_back(-15.1, 1.7e25, 128);
  const std::vector<CertifiedSolution> out = finished(std::move(points), system, HomotopyOpts{}, nullptr);
  EXPECT_EQ(out[0].coordinates, (std::vector<double>{-19.0, -15.1}));
}

}  // namespace
}  // namespace quorvane
