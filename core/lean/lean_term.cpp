#include "core/lean/lean_term.hpp"

#include <algorithm>
#include <cstddef>

#include "core/errors/area_error.hpp"
#include "core/kernel/arity.hpp"
#include "core/kernel/walk.hpp"
#include "core/lean/lean_text.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

namespace {

constexpr const char* kReal = " : \xE2\x84\x9D)";     // " : ℝ)"
constexpr const char* kNatural = " : \xE2\x84\x95)";  // " : ℕ)"
constexpr const char* kInverse = "\xE2\x81\xBB\xC2\xB9";  // ⁻¹

// Whether a node's term is one parenthesised group already.
bool is_enclosed(NodeKind k) {
  switch (k) {
    case NodeKind::Symbol:
    case NodeKind::Integer:
    case NodeKind::Rational:
    case NodeKind::Float:
    case NodeKind::Add:
    case NodeKind::Mul: return true;
    default: return false;
  }
}

// Whether a call is stated as its row's Lean function (of one argument): a
// call of several arguments is applied as written, never stated as the
// function of its first (which would be another equation).
bool states_lean_function(const PrimitiveRow* row, size_t n_args) {
  return row != nullptr && row->lean_name != nullptr && n_args <= 1;
}

// A tree walk writing into one text: prefixes on entry, separators between
// children, closing texts when the node is done.
class LeanWriter {
 public:
  using Result = Unit;
  struct Frame {
    const ExprNode* node;
    ExprId id;
    size_t next;
    bool closes;           // the current child was opened with "("
    std::string suffix;    // a power's text after its base, or its exponent's lead
  };
  using Step = WalkStep<Unit>;

  LeanWriter(const ExprPool& pool, std::string& out, size_t limit, const LeanTermNames* names = nullptr,
             ExprId root = 0)
      : pool_(pool), out_(out), limit_(limit), names_(names), root_(root) {}

  Step enter(Frame& f, WalkKey key) {
    const ExprNode& n = pool_.node(key.id);
    f.node = &n;
    f.id = key.id;
    f.next = 0;
    f.closes = false;
    f.suffix.clear();
    if (names_ != nullptr && key.id != root_) {
      if (auto it = names_->find(key.id); it != names_->end()) return leaf(it->second);
    }
    switch (n.kind()) {
      case NodeKind::Symbol: return leaf("(" + lean_identifier(n.as<SymbolNode>().name) + kReal);
      case NodeKind::Integer: return leaf("(" + n.as<IntegerNode>().value.to_string() + kReal);
      case NodeKind::Rational: {
        const BigRat& q = n.as<RationalNode>().value;
        return leaf("(" + q.numerator().to_string() + " / " + q.denominator().to_string() + kReal);
      }
      case NodeKind::Float: {
        // An infinity or NaN prints as "inf" or "NaN", which Lean reads as a
        // variable of that name: no real number stands for it.
        if (!n.as<FloatNode>().value.is_finite()) return leaf(std::string("(sorry") + kReal);
        write("(");
        write_plain(pool_, key.id, out_, limit_);
        return leaf(kReal);
      }
      case NodeKind::Add:
      case NodeKind::Mul: {
        // "()" would be Lean's unit value: the empty sum is 0, the empty product 1.
        const bool is_add = n.kind() == NodeKind::Add;
        if ((is_add ? n.as<AddNode>().terms.empty() : n.as<MulNode>().factors.empty())) {
          return leaf(std::string(is_add ? "(0" : "(1") + kReal);
        }
        write("(");
        return advance_list(f);
      }
      case NodeKind::Pow: {
        set_power_suffix(f, n.as<PowNode>().exponent);
        write("(");
        return Step::visit(n.as<PowNode>().base);
      }
      case NodeKind::Func: {
        const auto& fn = n.as<FuncNode>();
        const PrimitiveRow* row = builtin_row(pool_.function_head(key.id));
        if (states_lean_function(row, fn.args.size())) {
          if (fn.args.empty()) fail_index_out_of_bounds(0, 0);
          write(row->lean_name);
          return argument(f, fn.args[f.next++]);
        }
        write(lean_identifier(fn.name));
        return advance_call(f);
      }
      default: return leaf("sorry");
    }
  }

  Step resume(Frame& f, Unit&) {
    if (f.closes) {
      write(")");
      f.closes = false;
    }
    const ExprNode& n = *f.node;
    switch (n.kind()) {
      case NodeKind::Add:
      case NodeKind::Mul: return advance_list(f);
      case NodeKind::Pow: {
        if (f.next++ > 0) return Step::finish(Unit{});  // the exponent's term is written
        write(")");
        write(f.suffix);
        if (f.suffix != " ^ ") return Step::finish(Unit{});
        return Step::visit(n.as<PowNode>().exponent);
      }
      default: {
        const PrimitiveRow* row = builtin_row(pool_.function_head(f.id));
        if (states_lean_function(row, n.as<FuncNode>().args.size())) return Step::finish(Unit{});
        return advance_call(f);
      }
    }
  }

 private:
  void write(const std::string& text) {
    out_ += text;
    check_text_limit(out_, limit_);
  }
  Step leaf(const std::string& text) {
    write(text);
    return Step::finish(Unit{});
  }

  Step advance_list(Frame& f) {
    const auto& items = f.node->kind() == NodeKind::Add ? f.node->as<AddNode>().terms : f.node->as<MulNode>().factors;
    if (f.next == items.size()) return leaf(")");
    if (f.next > 0) write(f.node->kind() == NodeKind::Add ? " + " : " * ");
    return Step::visit(items[f.next++]);
  }

  Step advance_call(Frame& f) {
    const auto& args = f.node->as<FuncNode>().args;
    if (f.next == args.size()) return Step::finish(Unit{});
    return argument(f, args[f.next++]);
  }

  // " a" or " (a)": one application argument.
  Step argument(Frame& f, ExprId arg) {
    f.closes = !is_enclosed(pool_.kind(arg));
    write(f.closes ? " (" : " ");
    return Step::visit(arg);
  }

  // What follows "(base)": ⁻¹, ⁻¹ ^ (w : ℕ), ^ (n : ℕ), or " ^ " and the
  // exponent's own term.
  void set_power_suffix(Frame& f, ExprId exponent) {
    const ExprNode& e = pool_.node(exponent);
    f.suffix = " ^ ";
    if (e.kind() != NodeKind::Integer) return;
    const BigInt& k = e.as<IntegerNode>().value;
    if (k.sign() >= 0) {
      f.suffix = " ^ (" + k.to_string() + kNatural;
      return;
    }
    if (!k.fits_i64()) return;  // below -2^63: the general form
    BigInt w = k;
    w.negate();
    f.suffix = w == BigInt(1) ? std::string(kInverse) : std::string(kInverse) + " ^ (" + w.to_string() + kNatural;
  }

  const ExprPool& pool_;
  std::string& out_;
  size_t limit_;
  const LeanTermNames* names_;
  ExprId root_;
};

}  // namespace

void write_lean_term(const ExprPool& pool, ExprId id, std::string& out, Budget* budget, size_t limit) {
  LeanWriter writer(pool, out, limit);
  NoMemo<Unit> memo;
  walk(writer, memo, WalkKey{id}, budget);
}

void write_lean_term_with_names(const ExprPool& pool, ExprId id, const LeanTermNames& names, std::string& out,
                                Budget* budget, size_t limit) {
  LeanWriter writer(pool, out, limit, &names, id);
  NoMemo<Unit> memo;
  walk(writer, memo, WalkKey{id}, budget);
}

void lean_term_children(const ExprPool& pool, ExprId id, std::vector<ExprId>& out) {
  const ExprNode& n = pool.node(id);
  switch (n.kind()) {
    case NodeKind::Add: {
      const auto& terms = n.as<AddNode>().terms;
      out.insert(out.end(), terms.begin(), terms.end());
      return;
    }
    case NodeKind::Mul: {
      const auto& factors = n.as<MulNode>().factors;
      out.insert(out.end(), factors.begin(), factors.end());
      return;
    }
    case NodeKind::Pow: {
      const auto& p = n.as<PowNode>();
      out.push_back(p.base);
      const auto* e = pool.node(p.exponent).get_if<IntegerNode>();
      if (e == nullptr || (e->value.sign() < 0 && !e->value.fits_i64())) out.push_back(p.exponent);
      return;
    }
    case NodeKind::Func: {
      const auto& args = n.as<FuncNode>().args;
      // A call stated as its row's Lean function writes its first argument only.
      const size_t written = states_lean_function(builtin_row(pool.function_head(id)), args.size())
                                 ? std::min<size_t>(args.size(), 1)
                                 : args.size();
      out.insert(out.end(), args.begin(), args.begin() + static_cast<std::ptrdiff_t>(written));
      return;
    }
    default: return;
  }
}

std::string lean_term(const ExprPool& pool, ExprId id, Budget* budget) {
  std::string out;
  write_lean_term(pool, id, out, budget);
  return out;
}

std::string lean_real_literal(const ExprPool& pool, ExprId id) {
  const ExprNode& n = pool.node(id);
  if (n.kind() == NodeKind::Integer) {
    const BigInt& v = n.as<IntegerNode>().value;
    if (v.is_zero()) return "(0 : \xE2\x84\x9D)";
    if (v == BigInt(1)) return "(1 : \xE2\x84\x9D)";
  }
  return lean_term(pool, id);
}

}  // namespace quorvane
