// Text emission for the printers (plain, LaTeX, Unicode), on the kernel's walk.
//
// A printer expands one node at a time into a sequence of pieces (literals,
// owned texts, child nodes, sum terms and marked regions) in reading order;
// the walk (core/kernel/walk.hpp) writes them out, entering a child where a
// node or term piece stands and coming back for the rest. A node whose
// expansion names no child (a leaf) is written at once, without a frame, and
// the pieces of all open frames share one buffer. Nothing recurses,
// so nesting depth is bounded only by memory, and the output is checked
// against `limit` after every piece (LimitExceeded when passed).
//
// A marked region (open_region ... close_region) lets a printer decide after a
// child's text is written how to frame it (one byte or braces, superscript or
// parentheses) without rendering the child twice: open_region() writes its
// literal and records the region's start; the printer's finish_region(code,
// start) sees the child's text as out[start, size()).
//
// A printer learns where each node's text began when the node is done
// (finished(id, start)), which lets it replay a shared node's text instead of
// expanding it again; by default nothing is recorded. A printer that writes
// no sum terms needs no expand_term.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/kernel/arity.hpp"
#include "core/kernel/chunked_stack.hpp"
#include "core/kernel/walk.hpp"
#include "core/render/display.hpp"

namespace quorvane {

template <class Printer>
class TextStack {
 public:
  TextStack(const ExprPool& pool, std::string& out, size_t limit) : pool_(pool), out_(out), limit_(limit) {}

  void run(ExprId root) {
    NoMemo<Unit> memo;
    walk(self(), memo, WalkKey{root, kNodeMode});
  }

  // --- the walk's visitor interface -------------------------------------------
  enum class Op : uint8_t { Literal, Text, Node, Term, Open, Close };
  // Sixteen bytes, trivially copyable: an owned text lives in the arena, its
  // length first.
  struct Piece {
    Op op;
    uint8_t code;
    ExprId id;
    union {
      const char* literal;
      size_t offset;  // Text: its place in the arena
    };
  };
  using Result = Unit;
  // The pieces of the frames on the walk's stack lie one range after the
  // other in pieces_ (and their texts in arena_), so no frame owns a buffer:
  // a frame's range is dropped when it finishes.
  struct Frame {
    ExprId id;
    size_t start;  // where the node's text begins in out
    size_t first;  // its first piece
    size_t next;   // next piece to write
    size_t end;    // one past its last piece
    size_t arena;  // where its texts begin in the arena
  };

  // A node reaches a frame only when its expansion has children: the
  // expansion made in advance() is taken over, not made again. The root is
  // expanded here.
  WalkStep<Unit> enter(Frame& f, WalkKey key) {
    if (!pending_ && written_inline(key)) return WalkStep<Unit>::finish({});
    pending_ = false;
    f = Frame{key.id, expansion_.start, expansion_.first, expansion_.first, pieces_.size(), expansion_.arena};
    return advance(f);
  }
  WalkStep<Unit> resume(Frame& f, Unit&) { return advance(f); }

  // Default hooks: nothing recorded, no regions, terms printed as nodes.
  void finished(ExprId, size_t) {}
  void opened(uint8_t, ExprId) {}
  void finish_region(uint8_t, size_t) {}
  void expand_term(ExprId id, bool) { node(id); }

 protected:
  // Until an expansion names its first child, what it writes goes straight
  // to the output (a leaf never stores a piece); from then on it is stored
  // and written when the walk comes back to it.
  void lit(const char* s) {
    if (!has_child_) {
      out_ += s;
      return;
    }
    pieces_.push_back(Piece{Op::Literal, 0, 0, {s}});
  }
  void text(const std::string& s) {
    if (!has_child_) {
      out_ += s;
      return;
    }
    Piece p{Op::Text, 0, 0, {nullptr}};
    p.offset = arena_.size();
    pieces_.push_back(p);
    const size_t length = s.size();
    arena_.append(reinterpret_cast<const char*>(&length), sizeof length);
    arena_ += s;
  }
  void node(ExprId id) {
    pieces_.push_back(Piece{Op::Node, 0, id, {nullptr}});
    has_child_ = true;
  }
  // A term of a sum: the printer writes its sign as the separator.
  void term(ExprId id, bool first) {
    pieces_.push_back(Piece{Op::Term, uint8_t(first ? 1 : 0), id, {nullptr}});
    has_child_ = true;
  }
  // `code` and `id` reach the printer's opened() hook when the region's
  // literal is written, that is when everything before it is in the output.
  void open_region(const char* s, uint8_t code = 0, ExprId id = 0) {
    if (!has_child_) return write(Piece{Op::Open, code, id, {s}});
    pieces_.push_back(Piece{Op::Open, code, id, {s}});
  }
  void close_region(uint8_t code) {
    if (!has_child_) return write(Piece{Op::Close, code, 0, {nullptr}});
    pieces_.push_back(Piece{Op::Close, code, 0, {nullptr}});
  }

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
  size_t limit_;

 private:
  // The tag of a walk key: how the node is printed.
  static constexpr uint32_t kNodeMode = 0;
  static constexpr uint32_t kFirstTermMode = 1;
  static constexpr uint32_t kLaterTermMode = 2;

  Printer& self() { return static_cast<Printer&>(*this); }

  static bool is_child(const Piece& p) { return p.op == Op::Node || p.op == Op::Term; }

  // Expands the node of `key`: true when it is written out (it names no
  // child: a leaf, most nodes of a wide sum), else its pieces from the first
  // child on wait at the top of pieces_ for the frame the walk enters next.
  bool written_inline(WalkKey key) {
    expansion_ = Expansion{out_.size(), pieces_.size(), arena_.size()};
    has_child_ = false;
    if (key.tag == kNodeMode) {
      self().expand(key.id);
    } else {
      self().expand_term(key.id, key.tag == kFirstTermMode);
    }
    check_text_limit(out_, limit_);
    if (has_child_) return false;
    self().finished(key.id, expansion_.start);
    return true;
  }

  // Writes one piece that is not a child.
  void write(const Piece& piece) {
    switch (piece.op) {
      case Op::Literal: out_ += piece.literal; break;
      case Op::Text: {
        size_t length = 0;
        std::memcpy(&length, arena_.data() + piece.offset, sizeof length);
        out_.append(arena_, piece.offset + sizeof length, length);
        break;
      }
      case Op::Open:
        out_ += piece.literal;
        self().opened(piece.code, piece.id);
        marks_.push_back(out_.size());
        break;
      case Op::Close: {
        const size_t start = marks_.back();
        marks_.pop_back();
        self().finish_region(piece.code, start);
        break;
      }
      case Op::Node:
      case Op::Term: break;
    }
  }

  // Writes pieces up to the next child that needs a frame; finishes the node
  // after the last, dropping its pieces.
  WalkStep<Unit> advance(Frame& f) {
    check_text_limit(out_, limit_);
    while (f.next < f.end) {
      const Piece piece = pieces_[f.next++];
      if (is_child(piece)) {
        const uint32_t tag =
            piece.op == Op::Node ? kNodeMode : (piece.code != 0 ? kFirstTermMode : kLaterTermMode);
        if (written_inline(WalkKey{piece.id, tag})) continue;
        pending_ = true;
        return WalkStep<Unit>::visit(piece.id, tag);
      }
      write(piece);
      check_text_limit(out_, limit_);
    }
    pieces_.truncate(f.first);
    arena_.resize(f.arena);
    self().finished(f.id, f.start);
    return WalkStep<Unit>::finish({});
  }

  struct Expansion {
    size_t start;  // out's size before the node
    size_t first;  // its first piece
    size_t arena;  // the arena's size before its texts
  };

  ChunkedStack<Piece, 6> pieces_;
  std::string arena_;
  Expansion expansion_{0, 0, 0};  // the last node expanded
  bool pending_ = false;          // the last expansion waits for the frame the walk enters next
  bool has_child_ = false;        // the expansion under way has named a child
  std::vector<size_t> marks_;
};

// Precedence of a node's rendering by kind: Add and Predicate 10, Mul 20,
// Pow 30, every other kind 100 (independent of the sign of a number).
int render_precedence(NodeKind kind) noexcept;

// A number whose text starts with a sign or holds a fraction bar (a negative
// Integer or Float, any Rational): beside "^" it would be read as -(3^2) or
// 2/(3^y), so a power puts it in parentheses.
bool reads_as_signed_or_fraction(const ExprPool& pool, ExprId id);
// Whether a power's base or exponent needs parentheses in the plain text,
// where "^" groups to the right and binds tighter than a sign or "/": a
// power (both sides), a negative or fractional number (base), a Rational
// (exponent), a quantifier, whose body has no closing delimiter (both).
bool pow_base_needs_parens(const ExprPool& pool, ExprId base);
bool pow_exponent_needs_parens(const ExprPool& pool, ExprId exponent);

}  // namespace quorvane
