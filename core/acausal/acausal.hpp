// Acausal (component-based) models: components with ports, each port a
// potential and a flow variable, equations over them and optional states;
// connections join ports. Flattening turns a network into one DAE under
// Kirchhoff's laws.
//
// Contract:
// - Plain values owning their lists; every symbol made here is a Symbol of
//   the pool, Real and commutative: port "{name}" has the potential
//   "{name}.v" and the flow "{name}.i". Ports are the same port when their
//   two symbols are (one name, one port).
// - The two-pin builders (resistor, voltage_source, capacitor) make the
//   ports "{name}.p" and "{name}.n" and, besides their law, the conservation
//   p.i + n.i = 0, so a two-pin component has as many equations as its own
//   unknowns less its two port nodes' share.
// - flatten merges connected ports into nodes (union-find over every port of
//   the components and of the connections; an unconnected port is a node of
//   its own). Its equations: the components' equations in component order,
//   then per node, in the order of the node's first port, the potential
//   equalities first.v − other.v for every other port and one flow balance,
//   the sum of the node's flows (a lone port's flow itself: an open terminal
//   carries none). Its variables: every port's potential then flow, component
//   by component, then each component's own states not yet listed, then the
//   ports met only in connections; each once, at its first occurrence. A port
//   variable's derivative is its "d{}/dt" symbol, a state's the component's
//   own. So a network of two-pin components has as many equations as
//   unknowns. Differences a − b are add([a, mul([−1, b])]); nothing is
//   simplified. The system is left unchanged; nothing fails.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dae/dae.hpp"

namespace quorvane {

struct Port {
  std::string name;
  ExprId potential = 0;
  ExprId flow = 0;

  static Port make(std::string name, ExprPool& pool);
};

struct Component {
  std::string name;
  std::vector<Port> ports;
  std::vector<ExprId> equations;  // each means expression = 0
  std::vector<ExprId> states;
  std::vector<ExprId> state_derivatives;  // state_derivatives[j] is the derivative of states[j]

  static Component make(std::string name);
  Component add_port(Port port) &&;
  Component add_equation(ExprId equation) &&;
  Component add_state(ExprId state, ExprId derivative) &&;
  // The first port of that name (byte for byte), or none.
  const Port* port(std::string_view port_name) const;

  // u = p.v − n.v: resistance R gives u − R·p.i; voltage V gives u − V;
  // capacitance C gives the state vc = "{name}.vc" with its derivative
  // "d{name}.vc/dt" and C·dvc − p.i, vc − u. Each then adds p.i + n.i.
  static Component resistor(std::string name, ExprId resistance, ExprPool& pool);
  static Component voltage_source(std::string name, ExprId voltage, ExprPool& pool);
  static Component capacitor(std::string name, ExprId capacitance, ExprPool& pool);
};

struct AcausalSystem {
  std::vector<Component> components;
  std::vector<std::pair<Port, Port>> connections;

  void add_component(Component component);
  void connect(const Port& a, const Port& b);
  DAE flatten(ExprId time_var, ExprPool& pool) const;
};

}  // namespace quorvane
