/*
 * Builds components from symbols and expressions of an ExprPool and turns a network of them into
 * one DAE. The builders hand a component along by moves, each step adding to its lists. flatten
 * first numbers the ports, gathers the variables and joins connected ports. It writes the node
 * equations only after the last connection, because an earlier look at the union-find could split
 * a node. Ports are matched by ExprId, so the components, the connections and flatten must share
 * one pool.
 */
#include "core/acausal/acausal.hpp"

#include <map>
#include <unordered_set>

#include "core/ode/ode.hpp"

namespace quorvane {

namespace {

ExprId difference(ExprId a, ExprId b, ExprPool& pool) {
  return pool.add({a, pool.mul({pool.integer_i32(-1), b})});
}

// The ports "{name}.p" and "{name}.n" and the component's own law.
Component two_pin(std::string name, ExprPool& pool) {
  // The order is fixed: pin_voltage and the builders' laws read ports[0] as p and ports[1] as n,
  // so swapping them would flip the signs.
  Port p = Port::make(name + ".p", pool);
  Port n = Port::make(name + ".n", pool);
  return Component::make(std::move(name)).add_port(std::move(p)).add_port(std::move(n));
}

// The two-pin conservation law, the last equation of every two-pin builder.
Component conserving(Component c, ExprPool& pool) {
  // The law is built in a statement of its own because the next line gives c away.
  const ExprId law = pool.add({c.ports[0].flow, c.ports[1].flow});
  return std::move(c).add_equation(law);
}

ExprId pin_voltage(const Component& c, ExprPool& pool) {
  return difference(c.ports[0].potential, c.ports[1].potential, pool);
}

// Union-find over port indices, path halving.
class PortNodes {
 public:
  // Indices run from 0 without gaps, so they match positions in flatten's port list while both
  // grow together.
  size_t add() {
    parent_.push_back(parent_.size());
    return parent_.size() - 1;
  }
  size_t find(size_t i) {
    while (parent_[i] != i) {
      // Each step hangs i on its grandparent. With the chain 3→2→1→0, find(3) sets parent 3 to 1,
      // moves to 1, and returns 0.
      parent_[i] = parent_[parent_[i]];
      i = parent_[i];
    }
    return i;
  }
  void join(size_t a, size_t b) {
    a = find(a);
    b = find(b);
    // The smaller root wins, so a root is the lowest index of its set. flatten's node order rests
    // on this.
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
  }

 private:
  std::vector<size_t> parent_;
};

}  // namespace

Port Port::make(std::string name, ExprPool& pool) {
  Port p;
  p.potential = pool.symbol(name + ".v", Domain::Real);
  p.flow = pool.symbol(name + ".i", Domain::Real);
  // Moved last, since both symbols are spelled from name.
  p.name = std::move(name);
  return p;
}

Component Component::make(std::string name) {
  Component c;
  c.name = std::move(name);
  return c;
}

Component Component::add_port(Port port) && {
  ports.push_back(std::move(port));
  return std::move(*this);
}

Component Component::add_equation(ExprId equation) && {
  equations.push_back(equation);
  return std::move(*this);
}

Component Component::add_state(ExprId state, ExprId derivative) && {
  // Both lists grow together here, which keeps the pairing by position that flatten reads.
  states.push_back(state);
  state_derivatives.push_back(derivative);
  return std::move(*this);
}

const Port* Component::port(std::string_view port_name) const {
  for (const Port& p : ports) {
    // The pointer leads into this component's own vector and dangles once that vector reallocates
    // or is destroyed.
    if (p.name == port_name) return &p;
  }
  return nullptr;
}

Component Component::resistor(std::string name, ExprId resistance, ExprPool& pool) {
  Component c = two_pin(std::move(name), pool);
  const ExprId law = difference(pin_voltage(c, pool), pool.mul({resistance, c.ports[0].flow}), pool);
  return conserving(std::move(c).add_equation(law), pool);
}

Component Component::voltage_source(std::string name, ExprId voltage, ExprPool& pool) {
  Component c = two_pin(std::move(name), pool);
  const ExprId law = difference(pin_voltage(c, pool), voltage, pool);
  return conserving(std::move(c).add_equation(law), pool);
}

Component Component::capacitor(std::string name, ExprId capacitance, ExprPool& pool) {
  // Spelled out before two_pin consumes name.
  const std::string vc_name = name + ".vc";
  Component c = two_pin(std::move(name), pool);
  const ExprId vc = pool.symbol(vc_name, Domain::Real);
  const ExprId dvc = pool.symbol("d" + vc_name + "/dt", Domain::Real);
  const ExprId charge = difference(pool.mul({capacitance, dvc}), c.ports[0].flow, pool);
  const ExprId voltage = difference(vc, pin_voltage(c, pool), pool);
  return conserving(std::move(c).add_state(vc, dvc).add_equation(charge).add_equation(voltage), pool);
}

void AcausalSystem::add_component(Component component) { components.push_back(std::move(component)); }

// Stores copies of both ports, so the caller's objects need not outlive the call.
void AcausalSystem::connect(const Port& a, const Port& b) { connections.emplace_back(a, b); }

DAE AcausalSystem::flatten(ExprId time_var, ExprPool& pool) const {
  DAE dae;
  dae.time_var = time_var;
  pool.integer_i32(-1);
  std::unordered_set<ExprId> listed;
  auto list = [&](ExprId v, ExprId dv) {
    // The first listing of a variable decides its derivative. A state that is also a port variable
    // of its component keeps the port's derivative symbol, since ports are listed before states.
    if (!listed.insert(v).second) return;
    dae.variables.push_back(v);
    dae.derivatives.push_back(dv);
  };
  std::vector<const Port*> ports;
  std::map<std::pair<ExprId, ExprId>, size_t> port_index;
  PortNodes nodes;
  auto port_of = [&](const Port& p) {
    // ports.size() is the index a new port would take; a known port keeps its old one and the
    // lists stay as they are.
    auto [it, inserted] = port_index.emplace(std::make_pair(p.potential, p.flow), ports.size());
    if (inserted) {
      ports.push_back(&p);
      nodes.add();
    }
    return it->second;
  };
  auto list_port = [&](const Port& p) {
    list(p.potential, derivative_symbol(pool, p.potential));
    list(p.flow, derivative_symbol(pool, p.flow));
  };
  for (const Component& c : components) {
    dae.equations.insert(dae.equations.end(), c.equations.begin(), c.equations.end());
    for (const Port& p : c.ports) {
      port_of(p);
      list_port(p);
    }
    // The lists are public and may differ in length; entries without a partner are left out.
    const size_t n = std::min(c.states.size(), c.state_derivatives.size());
    for (size_t j = 0; j < n; ++j) list(c.states[j], c.state_derivatives[j]);
  }
  for (const auto& [a, b] : connections) {
    for (const Port* p : {&a, &b}) {
      // Asked before port_of registers the two ports, or a port met only in a connection would
      // seem known and its variables would be missing.
      if (port_index.count({p->potential, p->flow}) == 0) list_port(*p);
    }
    nodes.join(port_of(a), port_of(b));
  }
  // Each node's ports in index order, nodes in the order of their first port.
  std::vector<std::vector<size_t>> members(ports.size());
  // Only roots receive members, and ascending i puts the root first. Ports 0 to 3 with 1 and 2
  // joined give {0}, {1, 2}, {}, {3}.
  for (size_t i = 0; i < ports.size(); ++i) members[nodes.find(i)].push_back(i);
  for (const std::vector<size_t>& node : members) {
    if (node.empty()) continue;
    const Port& first = *ports[node[0]];
    // A node of k ports gives k − 1 equalities and one balance. A source and a resistor in a ring
    // have 8 port unknowns, 4 equations of their own and 2 nodes with 2 equations each.
    for (size_t k = 1; k < node.size(); ++k) {
      dae.equations.push_back(difference(first.potential, ports[node[k]]->potential, pool));
    }
    if (node.size() == 1) {
      dae.equations.push_back(first.flow);
      continue;
    }
    std::vector<ExprId> flows;
    flows.reserve(node.size());
    for (size_t i : node) flows.push_back(ports[i]->flow);
    dae.equations.push_back(pool.add(std::move(flows)));
  }
  return dae;
}

}  // namespace quorvane
