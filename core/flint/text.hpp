// Texts that FLINT allocates: taken over, checked for UTF-8, freed with
// flint_free before the copy is returned.
#pragma once

#include <string>

namespace quorvane {

// Copies and frees `text` (owned, from FLINT); `missing` when it is null,
// "<utf8-err>" when its bytes are not UTF-8.
std::string flint_text_or(char* text, const char* missing);

}  // namespace quorvane
