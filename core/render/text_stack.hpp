// Explicit-stack text emission for the precedence printers (LaTeX, Unicode).
//
// A printer expands one node at a time into a sequence of pieces (literals,
// owned texts, child nodes, sum terms and marked regions) pushed in reading
// order; the loop reverses each expansion so the pieces pop in order. Nothing
// recurses, so nesting depth is bounded only by memory, and the output is
// checked against `limit` after every piece (LimitExceeded when passed).
//
// A marked region (open_region ... close_region) lets a printer decide after a
// child's text is written how to frame it (one byte or braces, superscript or
// parentheses) without rendering the child twice: open_region() writes its
// literal and records the region's start; the printer's finish_region(code,
// start) sees the child's text as out[start, size()).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/kernel/arity.hpp"
#include "core/render/display.hpp"

namespace quorvane {

template <class Printer>
class TextStack {
 public:
  TextStack(const ExprPool& pool, std::string& out, size_t limit) : pool_(pool), out_(out), limit_(limit) {}

  void run(ExprId root) {
    node(root);
    while (!stack_.empty()) {
      Piece piece = std::move(stack_.back());
      stack_.pop_back();
      const size_t first_new = stack_.size();
      switch (piece.op) {
        case Op::Literal: out_ += piece.literal; break;
        case Op::Text: out_ += piece.text; break;
        case Op::Node: self().expand(piece.id); break;
        case Op::Term: self().expand_term(piece.id, piece.code != 0); break;
        case Op::Open:
          out_ += piece.literal;
          marks_.push_back(out_.size());
          break;
        case Op::Close: {
          const size_t start = marks_.back();
          marks_.pop_back();
          self().finish_region(piece.code, start);
          break;
        }
      }
      std::reverse(stack_.begin() + static_cast<std::ptrdiff_t>(first_new), stack_.end());
      check_text_limit(out_, limit_);
    }
  }

 protected:
  void lit(const char* s) { stack_.push_back(Piece{Op::Literal, 0, 0, s, {}}); }
  void text(std::string s) { stack_.push_back(Piece{Op::Text, 0, 0, nullptr, std::move(s)}); }
  void node(ExprId id) { stack_.push_back(Piece{Op::Node, 0, id, nullptr, {}}); }
  // A term of a sum: the printer writes its sign as the separator.
  void term(ExprId id, bool first) { stack_.push_back(Piece{Op::Term, uint8_t(first ? 1 : 0), id, nullptr, {}}); }
  void open_region(const char* s) { stack_.push_back(Piece{Op::Open, 0, 0, s, {}}); }
  void close_region(uint8_t code) { stack_.push_back(Piece{Op::Close, code, 0, nullptr, {}}); }

  // Pushes `ids` joined by `sep`, each through `each` (which pushes one child).
  template <class Ids, class Each>
  void join(const Ids& ids, const char* sep, Each&& each) {
    bool first = true;
    for (ExprId id : ids) {
      if (!first) lit(sep);
      first = false;
      each(id);
    }
  }

  const ExprPool& pool_;
  std::string& out_;

 private:
  enum class Op : uint8_t { Literal, Text, Node, Term, Open, Close };
  struct Piece {
    Op op;
    uint8_t code;
    ExprId id;
    const char* literal;
    std::string text;
  };
  Printer& self() { return static_cast<Printer&>(*this); }

  size_t limit_;
  std::vector<Piece> stack_;
  std::vector<size_t> marks_;
};

// Precedence of a node's rendering by kind: Add and Predicate 10, Mul 20,
// Pow 30, every other kind 100 (independent of the sign of a number).
int render_precedence(NodeKind kind) noexcept;

}  // namespace quorvane
