// Any text given to the term reader is either refused or read into the pool;
// a term it reads, written out again and read back, is the same node.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/egraph_simplify/term_reader.hpp"
#include "core/egraph_simplify/term_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvane;
  ExprPool pool;
  EgraphNames names;
  for (const char* s : {"x", "y", "z"}) names.name_of(pool.symbol(s, Domain::Real));
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<ExprId> id = parse_egraph_term(text, pool, names);
  if (!id) return 0;
  EgraphTermText again = to_egraph_term(*id, pool);
  std::string whole = again.bindings.empty() ? again.term : std::string();
  if (whole.empty()) return 0;  // shared subterms need the program's let bindings
  if (parse_egraph_term(whole, pool, again.names) != id) std::abort();
  return 0;
}
