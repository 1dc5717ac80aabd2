// The elements of a reduced Lex basis whose leading monomial is a single
// variable to the first power.
//
// Each such element is x_v - h with h free of every leading variable, and no
// other element involves x_v, so Q[x]/I is Q[x without those v]/(rest): the
// rest decides primality, primariness and the radical of the whole.
#pragma once

#include <vector>

#include "core/groebner/gb_poly.hpp"

namespace quorvane {

struct LinearPart {
  std::vector<GbPoly> linear;
  std::vector<GbPoly> rest;
};

// `lex` must be a reduced Lex basis.
LinearPart split_linear_part(const std::vector<GbPoly>& lex);

// p with its variables in reverse order (variable i becomes n - 1 - i).
GbPoly reverse_variables(const GbPoly& p);
std::vector<GbPoly> reverse_variables(const std::vector<GbPoly>& polys);

}  // namespace quorvane
