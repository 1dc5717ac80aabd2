/*
 * Pairs each error kind with its message; the functions return the value and leave the throw to
 * the caller, as lift_crt does.
 */
#include "core/modular/modular_error.hpp"

#include <string>

namespace quorvane {

ModularError invalid_modulus_error(uint64_t p) {
  // The escaped bytes are the UTF-8 form of ≥.
  return ModularError(ModularErrorKind::InvalidModulus,
                      "invalid modulus " + std::to_string(p) + ": must be prime \xE2\x89\xA5 2");
}

ModularError incompatible_images_error() {
  return ModularError(ModularErrorKind::IncompatibleImages, "polynomials have incompatible variable lists or moduli");
}

ModularError no_images_error() {
  return ModularError(ModularErrorKind::NoImages, "CRT lifting requires at least one modular image");
}

}  // namespace quorvane
