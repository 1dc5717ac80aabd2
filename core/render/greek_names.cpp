/*
 * Finds a name in the shared table by linear scan, folding only its first letter to lower case.
 */
#include "core/render/greek_names.hpp"

namespace quorvane {

int greek_letter_index(std::string_view name, bool& capital) noexcept {
  if (name.empty()) return -1;
  // Set even when no entry matches, but left untouched for an empty name.
  capital = name[0] >= 'A' && name[0] <= 'Z';
  for (size_t i = 0; i < kGreekLetterNames.size(); ++i) {
    std::string_view g = kGreekLetterNames[i];
    if (g.size() != name.size()) continue;
    const char first = capital ? static_cast<char>(name[0] - 'A' + 'a') : name[0];
    if (first == g[0] && name.substr(1) == g.substr(1)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace quorvane
