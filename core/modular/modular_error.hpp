// The ModularError values of the modular tools, with their fixed texts.
#pragma once

#include <cstdint>

#include "core/errors/area_error.hpp"

namespace quorvane {

// InvalidModulus: "invalid modulus {p}: must be prime ≥ 2".
ModularError invalid_modulus_error(uint64_t p);
// IncompatibleImages: "polynomials have incompatible variable lists or moduli".
ModularError incompatible_images_error();
// NoImages: "CRT lifting requires at least one modular image".
ModularError no_images_error();

}  // namespace quorvane
