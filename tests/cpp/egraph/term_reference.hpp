// An evaluator of Expr term texts that shares nothing with the engine: it
// reads "(Add (Var \"x\") (Num 3))" by recursive descent and computes the value
// exactly modulo the prime 2^61 - 1, or in double precision, at given values
// of the variables. Tests compare the value of a program's input term with
// the value of the term the engine extracts.
#pragma once

#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quorvane::testing {

struct RefTerm {
  std::string head;  // Num, Var, Add, Mul, Pow, Sin, Cos, Exp, Log, Sqrt (or any other constructor)
  int64_t number = 0;
  std::string name;
  std::vector<std::unique_ptr<RefTerm>> args;
};

// Absent when the text is not one well-formed term.
inline std::unique_ptr<RefTerm> read_ref_term(const std::string& text) {
  size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  };
  std::function<std::unique_ptr<RefTerm>()> term = [&]() -> std::unique_ptr<RefTerm> {
    skip();
    if (i >= text.size() || text[i] != '(') return nullptr;
    ++i;
    auto t = std::make_unique<RefTerm>();
    while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]))) t->head += text[i++];
    for (;;) {
      skip();
      if (i >= text.size()) return nullptr;
      if (text[i] == ')') {
        ++i;
        return t;
      }
      if (text[i] == '"') {
        size_t close = text.find('"', i + 1);
        if (close == std::string::npos) return nullptr;
        t->name = text.substr(i + 1, close - i - 1);
        i = close + 1;
      } else if (text[i] == '-' || std::isdigit(static_cast<unsigned char>(text[i]))) {
        size_t used = 0;
        t->number = std::stoll(text.substr(i), &used);
        i += used;
      } else {
        auto child = term();
        if (!child) return nullptr;
        t->args.push_back(std::move(child));
      }
    }
  };
  auto t = term();
  skip();
  if (i != text.size()) return nullptr;
  return t;
}

inline constexpr uint64_t kRefPrime = (uint64_t{1} << 61) - 1;

inline uint64_t ref_mulmod(uint64_t a, uint64_t b) {
  return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b) % kRefPrime);
}
inline uint64_t ref_powmod(uint64_t b, uint64_t e) {
  uint64_t r = 1;
  for (; e; e >>= 1, b = ref_mulmod(b, b))
    if (e & 1) r = ref_mulmod(r, b);
  return r;
}
inline uint64_t ref_from_i64(int64_t v) {
  int64_t m = v % static_cast<int64_t>(kRefPrime);
  return static_cast<uint64_t>(m < 0 ? m + static_cast<int64_t>(kRefPrime) : m);
}

// The value modulo 2^61 - 1 of a term over Num, Var, Add, Mul and Pow with an
// integer exponent (a negative one inverts); absent where it is undefined (an
// inverse of 0, an exponent that is not a number) or for another head.
inline std::optional<uint64_t> ref_value_mod(const RefTerm& t, const std::map<std::string, uint64_t>& at) {
  if (t.head == "Num") return ref_from_i64(t.number);
  if (t.head == "Var") return at.at(t.name);
  if (t.args.size() != 2) return std::nullopt;
  auto a = ref_value_mod(*t.args[0], at);
  if (!a) return std::nullopt;
  if (t.head == "Pow") {
    if (t.args[1]->head != "Num") return std::nullopt;
    int64_t e = t.args[1]->number;
    if (e >= 0) return ref_powmod(*a, static_cast<uint64_t>(e));
    if (*a == 0) return std::nullopt;
    uint64_t inv = ref_powmod(*a, kRefPrime - 2);
    return ref_powmod(inv, static_cast<uint64_t>(-(e + 1)) + 1);
  }
  auto b = ref_value_mod(*t.args[1], at);
  if (!b) return std::nullopt;
  if (t.head == "Add") return (*a + *b) % kRefPrime;
  if (t.head == "Mul") return ref_mulmod(*a, *b);
  return std::nullopt;
}

// The double value; NaN where the term leaves the reals.
inline double ref_value_double(const RefTerm& t, const std::map<std::string, double>& at) {
  if (t.head == "Num") return static_cast<double>(t.number);
  if (t.head == "Var") return at.at(t.name);
  std::vector<double> v;
  for (const auto& a : t.args) v.push_back(ref_value_double(*a, at));
  if (t.head == "Add") return v[0] + v[1];
  if (t.head == "Mul") return v[0] * v[1];
  if (t.head == "Pow") return std::pow(v[0], v[1]);
  if (t.head == "Sin") return std::sin(v[0]);
  if (t.head == "Cos") return std::cos(v[0]);
  if (t.head == "Exp") return std::exp(v[0]);
  if (t.head == "Log") return std::log(v[0]);
  if (t.head == "Sqrt") return std::sqrt(v[0]);
  return NAN;
}

inline size_t ref_size(const RefTerm& t) {
  size_t n = 1;
  for (const auto& a : t.args) n += ref_size(*a);
  return n;
}

}  // namespace quorvane::testing
