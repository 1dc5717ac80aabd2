/*
 * Turns infix text into pool nodes in two passes: tokenize splits the whole input, then Parser
 * climbs operator precedence over the token list. Since tokenizing finishes first, an unexpected
 * character anywhere is reported ahead of a syntax error. parse_prec takes an operand from prefix
 * and folds operators onto it, while prefix and call recurse into parse_prec for signs,
 * parentheses and arguments. They share one cursor, and the first failure throws and ends the
 * parse. Num and Ident tokens are views into the input, which must outlive the parser.
 */
#include "core/parse/parser.hpp"

#include <charconv>
#include <cstdio>
#include <vector>

#include "core/primitive/builtin_table.hpp"

namespace quorvane {

namespace {

// The order must match kNames in token_text, which is indexed by the enum value.
enum class Tok : uint8_t { Num, Ident, Plus, Minus, Star, Slash, Caret, StarStar, LParen, RParen, Comma, Eof };

struct Token {
  Tok kind;
  size_t offset;
  std::string_view text;  // Num and Ident only
};

[[noreturn]] void fail(ParseErrorKind kind, std::string message, size_t start, size_t end) {
  throw ParseError(kind, std::move(message), ErrorSpan{start, end});
}

// The diagnostic text of a token: its kind's name, with the text of a number
// or name in quotes (their bytes never need escaping).
std::string token_text(const Token& t) {
  static const char* const kNames[] = {"Num",   "Ident",    "Plus",   "Minus",  "Star",  "Slash",
                                       "Caret", "StarStar", "LParen", "RParen", "Comma", "Eof"};
  std::string out = kNames[static_cast<int>(t.kind)];
  if (t.kind == Tok::Num || t.kind == Tok::Ident) {
    out += "(\"";
    out += t.text;
    out += "\")";
  }
  return out;
}

// A byte shown as the character U+0000..U+00FF in single quotes, with control
// and invisible characters escaped.
std::string quoted_char(unsigned char c) {
  std::string body;
  switch (c) {
    case '\t': body = "\\t"; break;
    case '\n': body = "\\n"; break;
    case '\r': body = "\\r"; break;
    case '\0': body = "\\0"; break;
    case '\'': body = "\\'"; break;
    case '\\': body = "\\\\"; break;
    default:
      if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\u{%x}", c);
        body = buf;
      } else if (c < 0x80) {
        body = std::string(1, static_cast<char>(c));
      } else {
        // Two-byte UTF-8 for U+0080 to U+00FF: 0xE9 gives 0xC3 0xA9.
        body = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      }
  }
  return "'" + body + "'";
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }

std::vector<Token> tokenize(std::string_view in) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < in.size()) {
    const char c = in[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    const size_t start = i;
    // A dot begins a number only when a digit follows, so ".5" is one token and a lone "." is an
    // unexpected character.
    if (is_digit(c) || (c == '.' && i + 1 < in.size() && is_digit(in[i + 1]))) {
      while (i < in.size() && is_digit(in[i])) ++i;
      if (i < in.size() && in[i] == '.') {
        ++i;
        while (i < in.size() && is_digit(in[i])) ++i;
      }
      // The exponent mark is taken even without digits after it, so "2exp" yields the number token
      // "2e", which number() later refuses.
      if (i < in.size() && (in[i] == 'e' || in[i] == 'E')) {
        ++i;
        if (i < in.size() && (in[i] == '+' || in[i] == '-')) ++i;
        while (i < in.size() && is_digit(in[i])) ++i;
      }
      out.push_back(Token{Tok::Num, start, in.substr(start, i - start)});
      continue;
    }
    if (is_name_start(c)) {
      while (i < in.size() && is_name_char(in[i])) ++i;
      out.push_back(Token{Tok::Ident, start, in.substr(start, i - start)});
      continue;
    }
    Tok kind;
    switch (c) {
      case '+': kind = Tok::Plus; break;
      case '-': kind = Tok::Minus; break;
      case '*':
        if (i + 1 < in.size() && in[i + 1] == '*') {
          out.push_back(Token{Tok::StarStar, start, {}});
          i += 2;
          continue;
        }
        kind = Tok::Star;
        break;
      case '/': kind = Tok::Slash; break;
      case '^': kind = Tok::Caret; break;
      case '(': kind = Tok::LParen; break;
      case ')': kind = Tok::RParen; break;
      case ',': kind = Tok::Comma; break;
      default:
        fail(ParseErrorKind::Lexical, "unexpected character " + quoted_char(static_cast<unsigned char>(c)), start,
             start + 1);
    }
    out.push_back(Token{kind, start, {}});
    ++i;
  }
  // Eof closes the list, so peek() has a token to return even for empty input.
  out.push_back(Token{Tok::Eof, in.size(), {}});
  return out;
}

class Parser {
 public:
  Parser(std::string_view input, ExprPool& pool, SymbolTable& symbols)
      : input_(input), tokens_(tokenize(input)), pool_(pool), symbols_(symbols) {}

  ExprId parse() {
    if (peek().kind == Tok::Eof) fail(ParseErrorKind::Syntax, "empty expression", 0, 0);
    ExprId e = parse_prec(0);
    // parse_prec stops at a token that is no operator, so the x in "2 x" fails here: there is no
    // implicit multiplication.
    if (peek().kind != Tok::Eof) unexpected(peek());
    return e;
  }

 private:
  const Token& peek() const { return tokens_[pos_]; }
  // Only prefix can step past Eof, and it throws at once, so peek() never reads beyond the list.
  const Token& next() { return tokens_[pos_++]; }

  [[noreturn]] void unexpected(const Token& t) {
    fail(ParseErrorKind::Syntax, "unexpected token " + token_text(t), t.offset, t.offset + 1);
  }

  // One precedence-climbing step; `depth` guards the native stack.
  ExprId parse_prec(int min) {
    if (++depth_ > kMaxParseDepth) {
      fail(ParseErrorKind::Syntax, "expression nested too deeply", peek().offset, peek().offset + 1);
    }
    ExprId lhs = prefix();
    for (;;) {
      const Tok k = peek().kind;
      if (k == Tok::Plus || k == Tok::Minus) {
        // Breaking at an equal level makes these operators left-associative: in a - b - c the
        // operand parsed at 10 stops at the second minus, giving (a - b) - c. Operands of * and /
        // are parsed at 20, so they stop at + and - as well.
        if (min >= 10) break;
        next();
        ExprId r = parse_prec(10);
        if (k == Tok::Minus) r = pool_.mul({pool_.integer_i64(-1), r});
        lhs = pool_.add({lhs, r});
      } else if (k == Tok::Star || k == Tok::Slash) {
        if (min >= 20) break;
        next();
        ExprId r = parse_prec(20);
        if (k == Tok::Slash) r = pool_.pow(r, pool_.integer_i64(-1));
        lhs = pool_.mul({lhs, r});
      } else if (k == Tok::Caret || k == Tok::StarStar) {
        // There is no test of min because powers bind tighter than any level passed in. The
        // exponent is parsed at 29, which stops at + and * but takes a further ^, so 2^3^2 becomes
        // 2^(3^2).
        next();
        lhs = pool_.pow(lhs, parse_prec(29));
      } else {
        break;
      }
    }
    // Each operand's level is released here, so a long chain such as a + b + c does not build up
    // depth. A throw skips this, but the parse is then over.
    --depth_;
    return lhs;
  }

  ExprId prefix() {
    const Token t = next();
    switch (t.kind) {
      case Tok::Num: return number(t);
      case Tok::Ident:
        // A name followed by a parenthesis is a call even if the symbol table holds it, so x(2) is
        // not a product.
        if (peek().kind == Tok::LParen) return call(t);
        return name(t);
      // Level 25 lies above * and below ^, so -a*b is (-a)*b while -x^2 negates x^2. Unary plus
      // leaves no node.
      case Tok::Plus: return parse_prec(25);
      case Tok::Minus: {
        ExprId o = parse_prec(25);
        return pool_.mul({pool_.integer_i64(-1), o});
      }
      case Tok::LParen: {
        if (peek().kind == Tok::RParen) fail(ParseErrorKind::Syntax, "empty parentheses", t.offset, t.offset + 1);
        ExprId e = parse_prec(0);
        expect_rparen();
        return e;
      }
      default: unexpected(t);
    }
  }

  ExprId number(const Token& t) {
    const std::string_view s = t.text;
    const size_t end = t.offset + s.size();
    if (s.find_first_of(".eE") == std::string_view::npos) {
      int64_t v = 0;
      for (char c : s) {
        const int d = c - '0';
        // Tests for overflow before computing v * 10 + d. At v = 922337203685477580 a 7 passes and
        // gives INT64_MAX, while an 8 fails. The sign is a separate token, so -9223372036854775808
        // is refused too.
        if (v > (INT64_MAX - d) / 10) {
          fail(ParseErrorKind::Lexical, "integer literal out of range: " + std::string(s), t.offset, end);
        }
        v = v * 10 + d;
      }
      return pool_.integer_i64(v);
    }
    const char last = s.back();
    if (last == 'e' || last == 'E' || last == '+' || last == '-') {
      fail(ParseErrorKind::Lexical, "invalid number literal: " + std::string(s), t.offset, end);
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars can stop early and still succeed, so the whole text must also be consumed.
    const bool whole = ptr == s.data() + s.size();
    if (ec == std::errc::result_out_of_range && whole) {
      // Beyond the double range: MPFR rounds to the nearest double (0 or inf).
      BigFloat wide(53);
      if (!wide.set_from_text(std::string(s), 10)) {
        fail(ParseErrorKind::Lexical, "invalid number literal: " + std::string(s), t.offset, end);
      }
      value = wide.to_double();
    } else if (ec != std::errc() || !whole) {
      fail(ParseErrorKind::Lexical, "invalid number literal: " + std::string(s), t.offset, end);
    }
    return pool_.float_(value, 53);
  }

  ExprId name(const Token& t) {
    std::string key(t.text);
    if (auto it = symbols_.find(key); it != symbols_.end()) return it->second;
    ExprId id = pool_.symbol(key, Domain::Real);
    // Stored so that later uses of the name with this table give the same id.
    symbols_.emplace(std::move(key), id);
    return id;
  }

  ExprId call(const Token& t) {
    // The built-ins whose table row admits their name in infix text.
    const PrimitiveRow* row = builtin_row(function_head(t.text));
    // Checked before the arguments are read, so an unknown name is reported ahead of errors inside
    // its parentheses.
    if (row == nullptr || !row->infix_name) {
      fail(ParseErrorKind::UnknownFunction, "unknown function '" + std::string(t.text) + "'", t.offset,
           t.offset + t.text.size());
    }
    next();  // "("
    // Stays empty for "()". A trailing comma fails, because parse_prec(0) then meets the closing
    // parenthesis where an operand must start.
    std::vector<ExprId> args;
    if (peek().kind != Tok::RParen) {
      args.push_back(parse_prec(0));
      while (peek().kind == Tok::Comma) {
        next();
        args.push_back(parse_prec(0));
      }
    }
    expect_rparen();
    return pool_.func(row->head, std::move(args));
  }

  void expect_rparen() {
    const Token& t = peek();
    if (t.kind == Tok::RParen) {
      next();
      return;
    }
    if (t.kind == Tok::Eof) {
      fail(ParseErrorKind::Syntax, "expected RParen but reached end of input", input_.size(), input_.size());
    }
    fail(ParseErrorKind::Syntax, "expected RParen", t.offset, t.offset + 1);
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  size_t depth_ = 0;
  ExprPool& pool_;
  SymbolTable& symbols_;
};

}  // namespace

ExprId parse_expr(std::string_view input, ExprPool& pool, SymbolTable& symbols) {
  return Parser(input, pool, symbols).parse();
}

}  // namespace quorvane
