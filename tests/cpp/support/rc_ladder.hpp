// An RC ladder built from acausal components, shared by the acausal tests
// and the model benchmark: a source U between the first node and ground,
// then per stage a series resistor r and a shunt capacitor c to ground.
#pragma once

#include <string>

#include "core/acausal/acausal.hpp"

namespace quorvane::test {

// One port whose potential is 0.
inline Component ground(const std::string& name, ExprPool& pool) {
  Port p = Port::make(name + ".p", pool);
  const ExprId v = p.potential;
  return Component::make(name).add_port(std::move(p)).add_equation(v);
}

// `stages` resistor-capacitor stages; with `cap_across_source` one more
// capacitor straight across the source (a loop of capacitor and source).
inline AcausalSystem rc_ladder(ExprPool& pool, int stages, bool cap_across_source = false) {
  AcausalSystem s;
  const ExprId r = pool.symbol("r", Domain::Real);
  const ExprId c = pool.symbol("c", Domain::Real);
  s.add_component(Component::voltage_source("V", pool.symbol("U", Domain::Real), pool));
  s.add_component(ground("G", pool));
  const Port gnd = s.components[1].ports[0];
  s.connect(s.components[0].ports[1], gnd);
  Port node = s.components[0].ports[0];
  for (int i = 0; i < stages; ++i) {
    Component res = Component::resistor("R" + std::to_string(i), r, pool);
    Component cap = Component::capacitor("C" + std::to_string(i), c, pool);
    s.connect(node, res.ports[0]);
    s.connect(res.ports[1], cap.ports[0]);
    s.connect(cap.ports[1], gnd);
    node = res.ports[1];
    s.add_component(std::move(res));
    s.add_component(std::move(cap));
  }
  if (cap_across_source) {
    Component cap = Component::capacitor("CS", c, pool);
    s.connect(s.components[0].ports[0], cap.ports[0]);
    s.connect(cap.ports[1], gnd);
    s.add_component(std::move(cap));
  }
  return s;
}

}  // namespace quorvane::test
