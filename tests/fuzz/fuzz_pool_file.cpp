// Any byte string given to the pool-file loader either loads or is refused
// with PoolFileError; whatever loads must write back and load again to the
// same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/kernel/pool_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvane;
  ExprPool pool;
  try {
    load_from_bytes(std::string_view(reinterpret_cast<const char*>(data), size), pool);
  } catch (const PoolFileError&) {
    return 0;
  }
  const std::string written = pool_file_bytes(pool);
  ExprPool again;
  load_from_bytes(written, again);  // must not throw: the writer's output is valid
  if (pool_file_bytes(again) != written) std::abort();
  return 0;
}
