#include "core/poly/multipoly_divide_terms.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/base/contract.hpp"

namespace quorvane {

std::optional<MultiPoly> divides_by_terms(const MultiPoly& a, const MultiPoly& b, uint64_t max_work, const char* op) {
  const size_t n = a.vars().size();
  auto padded = [n](ExponentKey key) {
    key.resize(n, 0);
    return key;
  };
  // Padded keys compare as the trimmed ones do: lexicographically, variable
  // 0 first, so the greatest key is the leading term.
  std::map<ExponentKey, BigInt> rest;
  for (auto& [key, c] : a.terms()) rest.emplace(padded(key), std::move(c));
  std::vector<std::pair<ExponentKey, BigInt>> divisor;
  for (auto& [key, c] : b.terms()) divisor.emplace_back(padded(key), std::move(c));
  size_t lead = 0;
  for (size_t k = 1; k < divisor.size(); ++k) {
    if (divisor[lead].first < divisor[k].first) lead = k;
  }
  const ExponentKey& lead_key = divisor[lead].first;
  const BigInt& lead_coeff = divisor[lead].second;
  // An exact quotient's terms times b's stay within a's degrees (degrees add
  // over Z): a product beyond them shows the division inexact, before an
  // exponent could pass 32 bits.
  std::vector<uint64_t> top_degree(n, 0);
  for (const auto& [key, c] : rest) {
    for (size_t i = 0; i < n; ++i) top_degree[i] = std::max<uint64_t>(top_degree[i], key[i]);
  }
  std::vector<std::pair<ExponentKey, BigInt>> quotient;
  uint64_t work = 0;
  while (!rest.empty()) {
    auto top = std::prev(rest.end());
    ExponentKey shift(n);
    for (size_t i = 0; i < n; ++i) {
      if (top->first[i] < lead_key[i]) return std::nullopt;
      shift[i] = top->first[i] - lead_key[i];
    }
    if (!top->second.divisible_by(lead_coeff)) return std::nullopt;
    work += divisor.size();
    if (work > max_work) {
      throw LimitExceeded(std::string("MultiPoly::") + op + ": the quotient could pass the size cap (more than " +
                          std::to_string(max_work) + " term products)");
    }
    const BigInt q = BigInt::divexact(top->second, lead_coeff);
    for (const auto& [key, c] : divisor) {
      for (size_t i = 0; i < n; ++i) {
        if (uint64_t{key[i]} + shift[i] > top_degree[i]) return std::nullopt;
      }
    }
    for (const auto& [key, c] : divisor) {
      ExponentKey e = key;
      for (size_t i = 0; i < n; ++i) e[i] += shift[i];
      auto [it, fresh] = rest.try_emplace(std::move(e));
      it->second -= q * c;
      if (it->second.is_zero()) rest.erase(it);
    }
    quotient.emplace_back(std::move(shift), q);
  }
  for (auto& [key, c] : quotient) key = trim_exponent_key(std::move(key));
  return MultiPoly::from_terms(a.vars(), quotient);
}

}  // namespace quorvane
