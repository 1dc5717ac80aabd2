// The Greek letter names both the LaTeX and the Unicode printers recognise, in
// alphabet order (omicron has no entry). A capitalised name is the capital
// letter; "lamda" stands for lambda and "oo" and "inf" for infinity.
#pragma once

#include <array>
#include <string_view>

namespace quorvane {

inline constexpr std::array<std::string_view, 23> kGreekLetterNames = {
    "alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa", "lambda", "mu",
    "nu",    "xi",   "pi",    "rho",   "sigma",   "tau",  "upsilon", "phi", "chi", "psi", "omega"};

// Position of `name` in kGreekLetterNames, ignoring the case of its first
// letter only; -1 when it is none of them. `capital` tells which case matched.
int greek_letter_index(std::string_view name, bool& capital) noexcept;

}  // namespace quorvane
