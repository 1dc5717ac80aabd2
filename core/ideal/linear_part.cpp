#include "core/ideal/linear_part.hpp"

namespace quorvane {

LinearPart split_linear_part(const std::vector<GbPoly>& lex) {
  LinearPart out;
  for (const GbPoly& g : lex) {
    auto lead = g.leading_monomial(MonomialOrder::Lex);
    uint64_t degree = 0;
    if (lead) {
      for (uint32_t e : *lead) degree += e;
    }
    (degree == 1 ? out.linear : out.rest).push_back(g);
  }
  return out;
}

}  // namespace quorvane
