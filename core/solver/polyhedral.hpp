// The polyhedral start of two equations in two variables: start cells from
// the Newton polygons, the binomial start systems with all their solutions,
// and the polyhedral homotopy that carries them to the target system.
//
// Contract:
// - The cells are the mixed cells of the mixed subdivision that one lifting
//   induces on P + Q (P, Q the Newton polygons of F1, F2): the corners of P
//   at height 0, those of Q on the plane λ·q, every other support point ε
//   above them (polyhedral_lifting chooses an integer λ perpendicular to no
//   edge, ε = (|λx| + |λy|)/2). A cell pairs an edge e1 of P with an edge e2
//   of Q whose inner normals n1, n2 satisfy λ = r·n2 − s·n1 with r, s > 0;
//   its start system keeps the two end terms of each edge with their exact
//   coefficients. The |det(e1, e2)| over the cells sum to the mixed volume.
// - Every term a of F carries a fixed complex twist ζ_a (polyhedral_twists,
//   drawn from the seed). The homotopy follows the one family
//     H_i(x, t) = Σ_a c_a·((1 − t)·ζ_a + t)·t^(ω_i(a))·x^a,
//   ω the lifting, in a cell's coordinates x = y·t^α (α the cell's normal):
//   at t = 0 it is the cell's binomial system with each coefficient turned by
//   its twist, at t = 1 exactly F. Every cell tracks branches of that one
//   family, so the paths of all cells end at distinct solutions and together
//   reach every isolated solution with nonzero coordinates (with zero
//   coordinates too when both supports hold the origin); the twists keep a
//   system with real coefficients off the real folds of the family. The
//   tracker's parameter is τ = t^(1/μ), μ ≥ 2, with the least positive power
//   of τ exactly 2 (so every path has a bounded second derivative in τ).
// - binomial_start_points gives every solution of a cell's twisted binomial
//   system (|det| points, none repeated): moduli from the exact logarithms of
//   the coefficient ratios, the angles of the signs exactly as rational
//   multiples of 2π through the Smith form of the exponent matrix, plus the
//   twists' angles.
// - gbpoly_coefficient_f64 is the double nearest the coefficient at
//   (max(x, 0), max(y, 0)), 1.0 without such a term.
#pragma once

#include <cstdint>
#include <vector>

#include "core/solver/mixed_volume.hpp"
#include "core/solver/path_tracker.hpp"

namespace quorvane {

struct HullEdge {
  LatticePoint a;
  LatticePoint b;
  LatticePoint d;  // b − a
};

// Edge i runs from vertex i to vertex (i + 1) mod m; one vertex gives the
// edge of zero direction, no vertex none.
std::vector<HullEdge> hull_edges(const std::vector<LatticePoint>& polygon);
double gbpoly_coefficient_f64(const GbPoly& p, const LatticePoint& point);

struct PolyhedralLifting {
  LatticePoint lambda;
  double epsilon = 0.0;
  // The largest over the cells of the least positive height of a term: the
  // unit of the family's parameter t, so that every cell's μ is at least 1.
  double unit = 1.0;
};
// The lifting of two supports' hulls: the first candidate λ perpendicular to
// no edge of either.
PolyhedralLifting polyhedral_lifting(const std::vector<LatticePoint>& p, const std::vector<LatticePoint>& q);

struct PolyhedralCell {
  std::vector<GbPoly> start_system;  // the two binomials
  std::vector<ComplexPoint> start_points;
  HullEdge first;
  HullEdge second;
  double s = 0.0;  // the cell's normal is s·n1 (n1 = e1's inner normal)
  double r = 0.0;  // and λ + s·n1 = r·n2
  Complex end_twists[4];  // of the terms at first.a, first.b, second.a, second.b
};

// The twists ζ of the terms of F1 then F2, drawn in order from the seed's
// stream (moduli in [0.5, 1.5), angles uniform).
std::vector<std::vector<Complex>> polyhedral_twists(const std::vector<GbPoly>& f, uint64_t seed);

// The cells of F1, F2 in the order of the walk (edges of F1 outer, of F2
// inner), each with its start points.
std::vector<PolyhedralCell> polyhedral_start_system(const GbPoly& f1, const GbPoly& f2,
                                                    uint64_t seed = kDefaultGammaSeed);
// The same cells without their start points, and the lifting they belong to.
std::vector<PolyhedralCell> polyhedral_cells(const GbPoly& f1, const GbPoly& f2,
                                             const std::vector<std::vector<Complex>>& twists,
                                             PolyhedralLifting& lifting);
// Every solution of the cell's twisted binomial system.
std::vector<ComplexPoint> binomial_start_points(const PolyhedralCell& cell);
// The height of each term of F1 then F2 above the cell (the power of t in
// the cell's coordinates, before the unit): 0 exactly at the cell's ends.
std::vector<double> cell_heights(const GbPoly& f1, const GbPoly& f2, const PolyhedralCell& cell,
                                 const PolyhedralLifting& lifting);

class PolyhedralHomotopy final : public Homotopy {
 public:
  PolyhedralHomotopy(const std::vector<GbPoly>& f, const PolyhedralCell& cell, const PolyhedralLifting& lifting,
                     const std::vector<std::vector<Complex>>& twists);
  size_t size() const noexcept override { return 2; }
  void value(const ComplexPoint& y, double tau, std::vector<Complex>& out,
             std::vector<double>* magnitude = nullptr) const override;
  void jacobian(const ComplexPoint& y, double tau, ComplexMatrix& out) const override;
  void t_derivative(const ComplexPoint& y, double tau, std::vector<Complex>& out) const override;
  uint64_t cost() const noexcept override { return terms_.term_count() + partials_.term_count() + 1; }
  // The power of τ of each term of F1 then F2 (0 exactly on the cell's ends).
  const std::vector<double>& term_exponents() const noexcept { return exponent_of_term_; }
  double mu() const noexcept { return mu_; }

 private:
  // ((1 − T)·ζ_t + T)·τ^(e_t), T = τ^μ, per term, or its derivative in τ.
  void weights(double tau, bool derivative) const;

  PolyBatch terms_;     // F1, F2
  PolyBatch partials_;  // ∂F_i/∂y_k, row-major, exact
  std::vector<uint32_t> partial_source_;  // the term of F each partial term comes from
  std::vector<Complex> twist_;            // per term of F
  std::vector<double> exponent_of_term_;  // per term of F, in τ
  std::vector<double> exponents_;         // the distinct ones, ascending
  std::vector<uint32_t> exponent_index_;  // per term of F, into exponents_
  double mu_ = 1.0;
  mutable std::vector<Complex> weight_;  // per term of F
  mutable double weight_tau_ = -1.0;     // the τ and kind weight_ holds
  mutable bool weight_derivative_ = false;
  mutable std::vector<double> power_, d_power_;  // per distinct exponent
  mutable std::vector<Complex> monomial_;
};

}  // namespace quorvane
