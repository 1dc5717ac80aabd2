// Any text given to the infix parser either parses or is refused with a
// ParseError whose span lies inside the input (or at its end).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/parse/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvane;
  ExprPool pool;
  SymbolTable symbols;
  try {
    parse_expr(std::string_view(reinterpret_cast<const char*>(data), size), pool, symbols);
  } catch (const ParseError& e) {
    if (!e.span() || e.span()->start > e.span()->end || e.span()->end > size + 1) std::abort();
  }
  return 0;
}
