// Graphviz DOT export of the DAG below one expression.
//
// One box per distinct node (named n<id>, labelled with its kind and, for
// leaves and functions, its content), one edge line per parent-child
// occurrence; a node's line precedes the lines of its subtree and each edge
// line follows the subtree it points to. Symbol and function names are
// escaped for DOT strings (backslash, double quote). The walk is iterative, so
// depth is bounded only by memory; the text is linear in the DAG's nodes and
// edges and still capped at `limit` bytes (LimitExceeded). An unknown id is a
// ContractViolation.
#pragma once

#include <string>

#include "core/render/display.hpp"

namespace quorvane {

std::string expr_to_dot(const ExprPool& pool, ExprId expr, size_t limit = kMaxTextBytes);

}  // namespace quorvane
