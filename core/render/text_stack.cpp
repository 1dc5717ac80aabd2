#include "core/render/text_stack.hpp"

namespace quorvane {

int render_precedence(NodeKind kind) noexcept {
  switch (kind) {
    case NodeKind::Add:
    case NodeKind::Predicate:
      return 10;
    case NodeKind::Mul:
      return 20;
    case NodeKind::Pow:
      return 30;
    default:
      return 100;
  }
}

}  // namespace quorvane
