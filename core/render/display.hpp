// Plain-text rendering of expressions: the system's default one-line text.
//
// The text is fully parenthesised by construction (every Add, Mul, relation and
// connective carries its own parentheses), so no precedence rules apply. The
// printer is a walk of the kernel (core/kernel/walk.hpp through
// text_stack.hpp), so nesting depth is bounded only by memory; a
// sub-expression shared in the DAG is walked once and its text copied after
// that. Output is capped: an expression whose text would pass `limit` bytes (a
// DAG of shared squares prints 2^60 leaves) ends with LimitExceeded instead of
// exhausting memory, and the sink then holds a partial text. An unknown id is
// a ContractViolation.
#pragma once

#include <cstddef>
#include <string>

#include "core/kernel/pool.hpp"

namespace quorvane {

// Default cap on any rendered text, in bytes (64 MiB).
inline constexpr size_t kMaxTextBytes = size_t(64) << 20;

// Appends the plain text of `id` to `out`.
void write_plain(const ExprPool& pool, ExprId id, std::string& out, size_t limit = kMaxTextBytes);
std::string to_plain(const ExprPool& pool, ExprId id, size_t limit = kMaxTextBytes);
// The plain text for a message: past `limit` bytes it stops before the
// character the cap fell in and ends in "…".
std::string to_plain_capped(const ExprPool& pool, ExprId id, size_t limit);

// A (pool, id) pair whose text is the plain rendering.
struct ExprDisplay {
  const ExprPool& pool;
  ExprId id;
  std::string str() const { return to_plain(pool, id); }
  // Appends the text to `out` (the sink); stops with LimitExceeded at the cap.
  void fmt(std::string& out) const { write_plain(pool, id, out); }
};

// Orders expressions by their plain texts, bytewise; a proper prefix sorts first.
bool expr_text_less(const ExprPool& pool, ExprId a, ExprId b);

// Throws LimitExceeded "expression text exceeds the printing limit of {limit}
// bytes"; shared by every printer.
[[noreturn]] void text_limit_exceeded(size_t limit);
// Throws LimitExceeded when `out` has grown past `limit`.
inline void check_text_limit(const std::string& out, size_t limit) {
  if (out.size() > limit) text_limit_exceeded(limit);
}

}  // namespace quorvane
