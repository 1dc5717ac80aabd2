// The pool file: every node of a pool in id order, so that a later process can
// rebuild the pool with the same ids.
//
// Format: little-endian; header "QRVP", u32 version (5 written, 1 to 5 read),
// u32 reserved, u64 node count; then one tagged record per node. Strings are a
// u32 length and UTF-8 bytes; id lists a u32 count and u32 ids.
//
// Contract:
// - checkpoint() only reads the pool (the node count once, then lock-free
//   reads). It writes through AtomicFileWriter (atomic_file.hpp): a uniquely
//   named temporary file beside the target, flushed to storage and renamed
//   over it, so the target holds either its old contents or the complete new
//   file. On any failure the temporary file is removed and PoolFileError::Io
//   is thrown. Strings are checked as UTF-8 by is_valid_utf8 (utf8.hpp).
// - load_from() trusts nothing in the file: every malformed input is a
//   PoolFileError (never a crash, an abort or a ContractViolation). A record
//   must refer only to earlier records and must not repeat one, so record i is
//   id i in the loaded pool. Memory grows with the bytes actually read, never
//   with a declared length; float precisions that the record's digits do not
//   account for may claim 128 MiB in all. The target pool must be empty; on
//   error it holds a partial load and should be discarded. The load charges
//   the thread's current budget once per record and per buffer read, so
//   Ctrl-C stops it (Interrupted, a partial load as on any error); one number
//   is parsed by one GMP call.
#pragma once

#include <string>
#include <string_view>

#include "core/errors/area_error.hpp"
#include "core/kernel/pool.hpp"

namespace quorvane {

inline constexpr uint32_t kPoolFileVersion = 5;

// Writes `pool` to `path`. Throws PoolFileError::Io, or LimitExceeded for a
// string or list longer than the format's u32 lengths can state.
void checkpoint(const ExprPool& pool, const std::string& path);

enum class LoadStatus : uint8_t { Loaded, NotFound };

// Reads the file at `path` into the empty pool `into`. NotFound when nothing is
// there (the path or a folder on it does not exist); any other failure to
// examine or open the path (permission, a folder) is PoolFileError::Io.
LoadStatus load_from(const std::string& path, ExprPool& into);

// The same format in memory: the exact bytes checkpoint() writes, and a loader
// of such bytes with the same checks.
std::string pool_file_bytes(const ExprPool& pool);
void load_from_bytes(std::string_view bytes, ExprPool& into);

// The base-16 text of a float as the file stores it ("8.0000000000000@-1").
std::string float_file_text(const BigFloat& value);

}  // namespace quorvane
