#include "core/stablehlo/stablehlo.hpp"

#include <charconv>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "core/errors/area_error.hpp"
#include "core/kernel/queries.hpp"
#include "core/kernel/walk.hpp"
#include "core/numeric_eval/value_rules.hpp"
#include "core/primitive/builtin_table.hpp"

namespace quorvane {

std::string stablehlo_number(double value) {
  if (std::isnan(value)) return "0x7FF8000000000000";
  if (std::isinf(value)) return value > 0 ? "0x7FF0000000000000" : "0xFFF0000000000000";
  char buffer[400];  // the longest fixed form of a double is 5e-324's, 326 characters
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, r.ptr);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string mlir_symbol(std::string_view name) {
  auto bare_start = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  auto bare = [&](char c) { return bare_start(c) || (c >= '0' && c <= '9') || c == '$' || c == '.'; };
  bool is_bare = !name.empty() && bare_start(name[0]);
  for (char c : name) is_bare = is_bare && bare(c);
  if (is_bare) return "@" + std::string(name);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "@\"";
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || c == '"' || c == '\\') {
      out += '\\';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

namespace {

// The body lines and value names of one emission; a tree walk (no memo), so
// a node met twice is emitted twice.
class Emitter {
 public:
  using Result = std::string;  // the name of the node's value
  struct Frame {
    ExprId id;
    const ExprNode* node;
    size_t next;
    std::vector<std::string> names;  // of the children emitted so far
  };
  using Step = WalkStep<std::string>;

  Emitter(const ExprPool& pool, const std::unordered_map<ExprId, std::string>& inputs, size_t limit)
      : pool_(pool), inputs_(inputs), limit_(limit) {}

  const std::string& body() const { return body_; }

  Step enter(Frame& f, WalkKey key) {
    auto input = inputs_.find(key.id);
    if (input != inputs_.end()) return Step::finish(input->second);
    const ExprNode& n = pool_.node(key.id);
    f.id = key.id;
    f.node = &n;
    f.next = 0;
    f.names.clear();
    switch (n.kind()) {
      case NodeKind::Symbol:
        if (is_infinity_name(n.as<SymbolNode>().name)) {
          throw ExportError(ExportErrorKind::MissingInput,
                            "to_stablehlo: " + infinity_has_no_value("in generated code"));
        }
        throw ExportError(ExportErrorKind::MissingInput,
                          "to_stablehlo: the symbol '" + n.as<SymbolNode>().name + "' is not among the inputs");
      case NodeKind::Integer:
      case NodeKind::Rational:
      case NodeKind::Float: return Step::finish(constant(*number_node_value(n)));
      case NodeKind::Add:
      case NodeKind::Mul: {
        const auto& items = n.kind() == NodeKind::Add ? n.as<AddNode>().terms : n.as<MulNode>().factors;
        // The empty sum and the empty product, as the printers and evaluators read them.
        if (items.empty()) return Step::finish(constant(n.kind() == NodeKind::Add ? 0.0 : 1.0));
        return Step::visit(items[f.next++]);
      }
      case NodeKind::Pow: return Step::visit(n.as<PowNode>().base);
      case NodeKind::Func: {
        const auto& fn = n.as<FuncNode>();
        const PrimitiveRow* row = builtin_row(pool_.function_head(key.id));
        if (row == nullptr || row->stablehlo_op == nullptr) {
          throw ExportError(ExportErrorKind::UnsupportedFunction,
                            "to_stablehlo: the function '" + fn.name + "' has no StableHLO operation");
        }
        // Every operation of the table takes one operand; emitting the first
        // of several would compute another function.
        if (fn.args.size() != 1) {
          throw ExportError(ExportErrorKind::UnsupportedFunction,
                            "to_stablehlo: the function '" + fn.name + "' of " + std::to_string(fn.args.size()) +
                                " arguments has no StableHLO operation");
        }
        return Step::visit(fn.args[f.next++]);
      }
      default:
        throw ExportError(ExportErrorKind::UnsupportedNode,
                          std::string("to_stablehlo: a ") + node_kind_name(n.kind()) + " node has no StableHLO form");
    }
  }

  Step resume(Frame& f, std::string& child) {
    f.names.push_back(std::move(child));
    const ExprNode& n = *f.node;
    switch (n.kind()) {
      case NodeKind::Add:
      case NodeKind::Mul: {
        const auto& items = n.kind() == NodeKind::Add ? n.as<AddNode>().terms : n.as<MulNode>().factors;
        if (f.next < items.size()) return Step::visit(items[f.next++]);
        const char* op = n.kind() == NodeKind::Add ? "add" : "multiply";
        std::string acc = f.names[0];
        for (size_t j = 1; j < f.names.size(); ++j) acc = binary(op, acc, f.names[j]);
        return Step::finish(std::move(acc));
      }
      case NodeKind::Pow: {
        if (f.names.size() == 2) return Step::finish(binary("power", f.names[0], f.names[1]));
        const ExprId exponent = n.as<PowNode>().exponent;
        const ExprNode& e = pool_.node(exponent);
        if (e.kind() == NodeKind::Integer && e.as<IntegerNode>().value.fits_i64()) {
          switch (e.as<IntegerNode>().value.to_i64()) {
            case -1: {
              const std::string one = constant(1.0);
              return Step::finish(binary("divide", one, f.names[0]));
            }
            case 0: return Step::finish(constant(1.0));
            case 2: return Step::finish(binary("multiply", f.names[0], f.names[0]));
            default: break;
          }
        }
        return Step::visit(exponent);
      }
      default: {  // a call of one argument
        const std::string value = fresh();
        line(value + " = stablehlo." + builtin_row(pool_.function_head(f.id))->stablehlo_op + " " + f.names[0] +
             " : tensor<f64>");
        return Step::finish(value);
      }
    }
  }

 private:
  std::string fresh() { return "%v" + std::to_string(counter_++); }

  void line(const std::string& text) {
    if (!body_.empty()) body_ += "\n    ";
    body_ += text;
    check_text_limit(body_, limit_);
  }

  std::string constant(double v) {
    std::string value = fresh();
    line(value + " = stablehlo.constant dense<" + stablehlo_number(v) + "> : tensor<f64>");
    return value;
  }

  std::string binary(const char* op, const std::string& a, const std::string& b) {
    std::string value = fresh();
    line(value + " = stablehlo." + op + " " + a + ", " + b + " : tensor<f64>");
    return value;
  }

  const ExprPool& pool_;
  const std::unordered_map<ExprId, std::string>& inputs_;
  size_t limit_;
  std::string body_;
  uint64_t counter_ = 0;
};

}  // namespace

std::string to_stablehlo(ExprId expr, std::span<const ExprId> inputs, std::string_view fn_name, const ExprPool& pool,
                         Budget* budget, size_t limit) {
  // MLIR has no symbol of the empty name (@"" is refused where it is read).
  if (fn_name.empty()) throw ExportError(ExportErrorKind::InvalidName, "to_stablehlo: fn_name must not be empty");
  std::unordered_map<ExprId, std::string> names;
  std::string parameters;
  for (size_t i = 0; i < inputs.size(); ++i) {
    names[inputs[i]] = "%arg" + std::to_string(i);
    if (i > 0) parameters += ", ";
    parameters += "%arg" + std::to_string(i) + ": tensor<f64>";
    check_text_limit(parameters, limit);
  }
  Emitter emitter(pool, names, limit);
  NoMemo<std::string> memo;
  const std::string result = walk(emitter, memo, WalkKey{expr}, budget);
  std::string out = "module {\n  func.func " + mlir_symbol(fn_name) + "(" + parameters + ") -> tensor<f64> {\n    " +
                    emitter.body() + "\n    return " + result + " : tensor<f64>\n  }\n}";
  check_text_limit(out, limit);
  return out;
}

}  // namespace quorvane
