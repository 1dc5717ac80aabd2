// The primitive registry: function name → primitive and its probed capabilities.
//
// Contract: the registry owns its primitives. register_primitive finds the
// capabilities by calling every operation on fixed sample arguments (in a
// private pool) and replaces any primitive of the same name. Names compare
// byte for byte. The call_* operations forward to the primitive whatever its
// flags say and are absent for an unknown name. One thread at a time.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/primitive/capabilities.hpp"
#include "core/primitive/primitive.hpp"

namespace quorvane {

class PrimitiveRegistry {
 public:
  PrimitiveRegistry() = default;
  // The 27 built-ins, registered in their fixed order.
  static PrimitiveRegistry default_registry();

  void register_primitive(std::unique_ptr<Primitive> primitive);
  const Primitive* get(std::string_view name) const;
  bool is_registered(std::string_view name) const { return get(name) != nullptr; }
  PrimitiveCapabilities capabilities(std::string_view name) const;
  size_t size() const noexcept { return entries_.size(); }

  std::optional<double> call_numeric_f64(std::string_view name, std::span<const double> args) const;
  // The arguments' derivatives come from the caller (argument_derivatives.hpp).
  std::optional<ExprId> call_diff_forward(std::string_view name, std::span<const ExprId> args,
                                          ArgumentDerivatives& derivatives, ExprPool& pool) const;
  std::optional<std::vector<ExprId>> call_diff_reverse(std::string_view name, std::span<const ExprId> args,
                                                       ExprId adjoint, ExprPool& pool) const;
  std::optional<ArbBall> call_numeric_ball(std::string_view name, std::span<const ArbBall> args) const;

  // (name, flags) sorted by name in ascending byte order.
  std::vector<std::pair<std::string, PrimitiveCapabilities>> entries_sorted() const;
  // The Markdown coverage table of the entries, one row each, no final line feed.
  static std::string coverage_report_markdown(std::span<const std::pair<std::string, PrimitiveCapabilities>> entries);

  // The capabilities the probe finds for one primitive.
  static PrimitiveCapabilities probe(const Primitive& primitive);

 private:
  struct Entry {
    std::unique_ptr<Primitive> primitive;
    PrimitiveCapabilities caps;
  };
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace quorvane
