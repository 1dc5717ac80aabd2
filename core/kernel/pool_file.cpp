#include "core/kernel/pool_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "core/base/atomic_file.hpp"
#include "core/base/budget.hpp"
#include "core/base/integer_text.hpp"
#include "core/base/utf8.hpp"

namespace quorvane {

namespace {

constexpr size_t kBufferBytes = 8192;
// Float precision (128 MiB) a file may declare beyond what its texts pay for.
constexpr uint64_t kUnbackedFloatBits = uint64_t(1) << 30;
constexpr char kMagic[4] = {'Q', 'R', 'V', 'P'};

// File codes of the predicate kinds, indexed by PredicateKind, and back.
constexpr uint8_t kPredicateFileCode[kPredicateKindCount] = {2, 3, 4, 5, 0, 1, 6, 7, 8, 9, 10};
constexpr PredicateKind kPredicateFromFile[kPredicateKindCount] = {
    PredicateKind::Eq, PredicateKind::Ne, PredicateKind::Lt,  PredicateKind::Le,   PredicateKind::Gt,
    PredicateKind::Ge, PredicateKind::And, PredicateKind::Or, PredicateKind::Not, PredicateKind::True,
    PredicateKind::False};

[[noreturn]] void fail(PoolFileErrorKind kind, const std::string& text) {
  throw PoolFileError(kind, text);
}
[[noreturn]] void fail_io(int error) { fail(PoolFileErrorKind::Io, std::string("io error: ") + std::strerror(error)); }
[[noreturn]] void fail_truncated() { fail(PoolFileErrorKind::Truncated, "pool file truncated or incomplete"); }
[[noreturn]] void fail_numeric(const std::string& field_and_text) {
  fail(PoolFileErrorKind::InvalidNumeric, "pool file has invalid numeric: " + field_and_text);
}
[[noreturn]] void fail_malformed(const std::string& what) {
  fail(PoolFileErrorKind::MalformedRecord, "pool file has a malformed record: " + what);
}

// The base-16 text of a float: MPFR's digits (as many as the precision needs,
// trailing zeros kept) placed positionally when the exponent allows, else
// d.ddd@E. `digits` is scratch space reused between calls.
void format_float_text(const BigFloat& f, std::vector<char>& digits, std::string& out) {
  out.clear();
  if (f.is_nan()) {
    out = f.sign_bit() ? "-@NaN@" : "@NaN@";
    return;
  }
  if (f.is_inf()) {
    out = f.sign_bit() ? "-@inf@" : "@inf@";
    return;
  }
  if (f.is_zero()) {
    out = f.sign_bit() ? "-0" : "0";
    return;
  }
  long e = 0;
  std::string_view d = f.write_digits(digits, 16, e);
  if (!d.empty() && d[0] == '-') {
    out.push_back('-');
    d.remove_prefix(1);
  }
  const long len = static_cast<long>(d.size());
  if (e >= 1 && e <= len) {
    out.append(d.substr(0, static_cast<size_t>(e)));
    if (e < len) {
      out.push_back('.');
      out.append(d.substr(static_cast<size_t>(e)));
    }
  } else {
    out.push_back(d[0]);
    if (len > 1) {
      out.push_back('.');
      out.append(d.substr(1));
    }
    out.push_back('@');
    out += std::to_string(e - 1);
  }
}

// --- writing --------------------------------------------------------------------

// Collects output in an 8 KiB buffer and hands full buffers to `Sink`.
template <class Sink>
class Writer {
 public:
  explicit Writer(Sink& sink) : sink_(sink) {}

  void bytes(const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    if (n >= kBufferBytes) {
      flush();
      sink_.write(p, n);
      return;
    }
    if (used_ + n > kBufferBytes) flush();
    std::memcpy(buf_ + used_, p, n);
    used_ += n;
  }
  void u8(uint8_t v) { bytes(&v, 1); }
  void u32(uint32_t v) {
    unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    bytes(b, 4);
  }
  void u64(uint64_t v) {
    u32(uint32_t(v));
    u32(uint32_t(v >> 32));
  }
  void length(size_t n) {
    if (n > 0xFFFFFFFFu) throw LimitExceeded("pool file: a string or list of " + std::to_string(n) +
                                             " entries exceeds the format's u32 length");
    u32(static_cast<uint32_t>(n));
  }
  void string(std::string_view s) {
    length(s.size());
    bytes(s.data(), s.size());
  }
  // Decimal texts of integers, formatted into a reused scratch buffer.
  void integer(const BigInt& z) { string(z.write_digits(scratch_)); }
  void rational(const BigRat& q) {
    string(q.write_numerator(scratch_));
    string(q.write_denominator(scratch_));
  }
  void float_text(const BigFloat& f) {
    format_float_text(f, scratch_, text_);
    string(text_);
  }
  void ids(const std::vector<ExprId>& v) {
    length(v.size());
    for (ExprId id : v) u32(id);
  }
  void flush() {
    if (used_ > 0) sink_.write(buf_, used_);
    used_ = 0;
  }

 private:
  Sink& sink_;
  char buf_[kBufferBytes];
  size_t used_ = 0;
  std::vector<char> scratch_;
  std::string text_;
};

template <class Sink>
void write_node(Writer<Sink>& w, const ExprNode& n) {
  w.u8(static_cast<uint8_t>(n.kind()));
  switch (n.kind()) {
    case NodeKind::Symbol: {
      const auto& s = n.as<SymbolNode>();
      w.u8(static_cast<uint8_t>(s.domain));
      w.u8(s.commutative ? 1 : 0);
      w.string(s.name);
      return;
    }
    case NodeKind::Integer:
      w.integer(n.as<IntegerNode>().value);
      return;
    case NodeKind::Rational:
      w.rational(n.as<RationalNode>().value);
      return;
    case NodeKind::Float: {
      const auto& f = n.as<FloatNode>().value;
      w.u32(static_cast<uint32_t>(f.precision()));
      w.float_text(f);
      return;
    }
    case NodeKind::Add: w.ids(n.as<AddNode>().terms); return;
    case NodeKind::Mul: w.ids(n.as<MulNode>().factors); return;
    case NodeKind::Pow:
      w.u32(n.as<PowNode>().base);
      w.u32(n.as<PowNode>().exponent);
      return;
    case NodeKind::Func:
      w.string(n.as<FuncNode>().name);
      w.ids(n.as<FuncNode>().args);
      return;
    case NodeKind::Piecewise: {
      const auto& pw = n.as<PiecewiseNode>();
      w.length(pw.branches.size());
      for (const auto& [c, v] : pw.branches) {
        w.u32(c);
        w.u32(v);
      }
      w.u32(pw.default_value);
      return;
    }
    case NodeKind::Predicate: {
      const auto& p = n.as<PredicateNode>();
      w.u8(kPredicateFileCode[static_cast<size_t>(p.kind)]);
      w.ids(p.args);
      return;
    }
    case NodeKind::Forall:
      w.u32(n.as<ForallNode>().var);
      w.u32(n.as<ForallNode>().body);
      return;
    case NodeKind::Exists:
      w.u32(n.as<ExistsNode>().var);
      w.u32(n.as<ExistsNode>().body);
      return;
    case NodeKind::BigO: w.u32(n.as<BigONode>().arg); return;
    case NodeKind::RootSum: {
      const auto& r = n.as<RootSumNode>();
      w.u32(r.poly);
      w.u32(r.var);
      w.u32(r.body);
      return;
    }
  }
}

template <class Sink>
void write_pool(const ExprPool& pool, Sink& sink) {
  Writer<Sink> w(sink);
  const uint32_t count = pool.len();  // read once: later interns are not written
  w.bytes(kMagic, 4);
  w.u32(kPoolFileVersion);
  w.u32(0);
  w.u64(count);
  for (uint32_t id = 0; id < count; ++id) write_node(w, pool.node(id));
  w.flush();
}

struct StringSink {
  std::string out;
  void write(const char* p, size_t n) { out.append(p, n); }
};

// --- reading ----------------------------------------------------------------------

// Reads through an 8 KiB buffer from a file, or straight from memory. Every
// short read, at the end of the file or from an error, is Truncated.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd), cur_(buf_), end_(buf_) {}
  explicit Reader(std::string_view bytes)
      : fd_(-1), cur_(reinterpret_cast<const unsigned char*>(bytes.data())), end_(cur_ + bytes.size()) {}

  void bytes(void* dst, size_t n) {
    auto* out = static_cast<unsigned char*>(dst);
    while (n > 0) {
      if (cur_ == end_ && !refill()) fail_truncated();
      size_t k = std::min(n, static_cast<size_t>(end_ - cur_));
      std::memcpy(out, cur_, k);
      cur_ += k;
      out += k;
      n -= k;
    }
  }
  uint8_t u8() {
    if (cur_ == end_ && !refill()) fail_truncated();
    return *cur_++;
  }
  uint32_t u32() {
    unsigned char b[4];
    bytes(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  uint64_t u64() {
    uint64_t lo = u32();
    return lo | uint64_t(u32()) << 32;
  }
  // Grows with the bytes that actually arrive, never with the declared length.
  std::string string() {
    std::string s;
    string_into(s);
    return s;
  }
  void string_into(std::string& s) {
    uint32_t n = u32();
    s.clear();
    while (n > 0) {
      if (cur_ == end_ && !refill()) fail_truncated();
      size_t k = std::min(static_cast<size_t>(n), static_cast<size_t>(end_ - cur_));
      s.append(reinterpret_cast<const char*>(cur_), k);
      cur_ += k;
      n -= static_cast<uint32_t>(k);
    }
    if (!is_valid_utf8(s)) fail(PoolFileErrorKind::InvalidUtf8, "pool file contains invalid UTF-8");
  }

 private:
  bool refill() {
    if (fd_ < 0) return false;
    charge(nullptr);
    for (;;) {
      ssize_t k = ::read(fd_, buf_, kBufferBytes);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) return false;
      cur_ = buf_;
      end_ = buf_ + k;
      return true;
    }
  }

  int fd_;
  unsigned char buf_[kBufferBytes];
  const unsigned char* cur_;
  const unsigned char* end_;
};

class Loader {
 public:
  // `size_hint`: the input's size in bytes as far as it is known (0 if not);
  // it only sizes the pool's index ahead.
  Loader(Reader& in, ExprPool& pool, uint64_t size_hint) : in_(in), pool_(pool), size_hint_(size_hint) {}

  void run() {
    if (!pool_.is_empty()) contract_fail("pool file: the target pool must be empty");
    char magic[4];
    in_.bytes(magic, 4);
    if (std::memcmp(magic, kMagic, 4) != 0) {
      fail(PoolFileErrorKind::BadMagic, "not a quorvane pool file (bad magic)");
    }
    version_ = in_.u32();
    if (version_ < 1 || version_ > kPoolFileVersion) {
      fail(PoolFileErrorKind::UnsupportedVersion, "unsupported pool file version " + std::to_string(version_) +
                                                      "; this build reads versions 1 to " +
                                                      std::to_string(kPoolFileVersion));
    }
    in_.u32();  // reserved
    const uint64_t count = in_.u64();
    if (count > uint64_t(0xFFFFFFFEu)) {
      fail_malformed("node count " + std::to_string(count) + " exceeds the id range");
    }
    // The declared count is not trusted with memory: every record takes at
    // least kMinRecordBytes, so the input's size bounds what can really come.
    pool_.reserve(std::min(count, size_hint_ / kMinRecordBytes));
    for (uint64_t i = 0; i < count; ++i) {
      // A file of tens of megabytes takes seconds: Ctrl-C is polled as it
      // goes (the call's budget, and one unit per buffer read).
      charge(nullptr);
      index_ = static_cast<ExprId>(i);
      ExprId got = pool_.intern(record());
      if (got != index_) {
        fail_malformed("record " + std::to_string(index_) + " repeats record " + std::to_string(got));
      }
    }
  }

 private:
  ExprId id() {
    uint32_t v = in_.u32();
    if (v >= index_) {
      fail_malformed("record " + std::to_string(index_) + " refers to node " + std::to_string(v) +
                     ", which is not an earlier record");
    }
    return v;
  }
  std::vector<ExprId> ids() {
    uint32_t n = in_.u32();
    std::vector<ExprId> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(id());
    return out;
  }

  // Plain texts (what the writer produces) parse directly; anything else
  // through the lenient grammar.
  static BigInt integer_text(const std::string& text, const char* field) {
    auto v = BigInt::from_string(text, 10);
    if (!v) v = parse_integer_text(text);
    if (!v) fail_numeric(std::string(field) + ": " + text);
    return std::move(*v);
  }

  ExprNode record() {
    const uint8_t tag = in_.u8();
    const bool known = tag <= 9 || (tag <= 11 && version_ >= 2) || (tag == 12 && version_ >= 3) ||
                       (tag == 13 && version_ >= 5);
    if (!known) fail(PoolFileErrorKind::UnknownNodeTag, "pool file has unknown node tag " + std::to_string(tag));
    switch (static_cast<NodeKind>(tag)) {
      case NodeKind::Symbol: {
        uint8_t domain = in_.u8();
        if (domain >= kDomainCount) {
          fail(PoolFileErrorKind::UnknownDomainTag, "pool file has unknown domain tag " + std::to_string(domain));
        }
        bool commutative = version_ >= 4 ? in_.u8() != 0 : true;
        return SymbolNode{in_.string(), static_cast<Domain>(domain), commutative};
      }
      case NodeKind::Integer:
        in_.string_into(text_);
        return IntegerNode{integer_text(text_, "integer")};
      case NodeKind::Rational: {
        in_.string_into(text_);
        in_.string_into(text2_);
        BigInt num = integer_text(text_, "numer");
        BigInt den = integer_text(text2_, "denom");
        if (den.is_zero()) fail_numeric("denom: " + text2_);
        return RationalNode{BigRat(num, den)};
      }
      case NodeKind::Float: {
        uint32_t prec = in_.u32();
        if (prec == 0 || prec > kMaxUserPrecision) fail_numeric("precision: " + std::to_string(prec));
        in_.string_into(text_);
        BigFloat value(static_cast<mpfr_prec_t>(prec));
        if (!value.set_from_text(text_, 16)) fail_numeric("float: " + text_);
        charge_float(value, prec);
        return FloatNode{std::move(value)};
      }
      case NodeKind::Add: return AddNode{ids()};
      case NodeKind::Mul: return MulNode{ids()};
      case NodeKind::Pow: {
        ExprId base = id();
        return PowNode{base, id()};
      }
      case NodeKind::Func: {
        std::string name = in_.string();
        return FuncNode{std::move(name), ids()};
      }
      case NodeKind::Piecewise: {
        uint32_t n = in_.u32();
        std::vector<std::pair<ExprId, ExprId>> branches;
        for (uint32_t i = 0; i < n; ++i) {
          ExprId c = id();
          branches.emplace_back(c, id());
        }
        return PiecewiseNode{std::move(branches), id()};
      }
      case NodeKind::Predicate: {
        uint8_t code = in_.u8();
        if (code >= kPredicateKindCount) {
          fail(PoolFileErrorKind::UnknownPredicateKind, "pool file has unknown predicate kind " + std::to_string(code));
        }
        return PredicateNode{kPredicateFromFile[code], ids()};
      }
      case NodeKind::Forall: {
        ExprId var = id();
        return ForallNode{var, id()};
      }
      case NodeKind::Exists: {
        ExprId var = id();
        return ExistsNode{var, id()};
      }
      case NodeKind::BigO: return BigONode{id()};
      case NodeKind::RootSum: {
        ExprId poly = id();
        ExprId var = id();
        return RootSumNode{poly, var, id()};
      }
    }
    fail(PoolFileErrorKind::UnknownNodeTag, "pool file has unknown node tag " + std::to_string(tag));
  }

  // A precision is a declared size: a few bytes must not claim gigabytes.
  // The bits a record's text does not pay for (a hex digit pays for 4) are
  // charged against a fixed allowance. The writer's texts pay for every bit
  // of a regular value, so only zeros, infinities and NaNs are charged, the
  // same for a file and for its rewrite.
  void charge_float(const BigFloat& value, uint32_t prec) {
    const bool special = value.is_nan() || value.is_zero() || value.is_inf();
    const uint64_t paid = 4 * uint64_t(text_.size());
    unbacked_float_bits_ += special ? prec : (prec > paid ? prec - paid : 0);
    if (unbacked_float_bits_ > kUnbackedFloatBits) {
      fail_malformed("record " + std::to_string(index_) + " declares float precision " + std::to_string(prec) +
                     " beyond what the file's size can hold");
    }
  }

  // A tag and one 4-byte field: the shortest record of any kind.
  static constexpr uint64_t kMinRecordBytes = 5;

  Reader& in_;
  ExprPool& pool_;
  uint64_t size_hint_;
  uint32_t version_ = 0;
  ExprId index_ = 0;
  std::string text_, text2_;  // number texts, reused from record to record
  uint64_t unbacked_float_bits_ = 0;
};

}  // namespace

std::string float_file_text(const BigFloat& value) {
  std::vector<char> digits;
  std::string out;
  format_float_text(value, digits, out);
  return out;
}

std::string pool_file_bytes(const ExprPool& pool) {
  StringSink sink;
  write_pool(pool, sink);
  return std::move(sink.out);
}

void checkpoint(const ExprPool& pool, const std::string& path) {
  try {
    AtomicFileWriter file(path);
    write_pool(pool, file);
    file.commit();
  } catch (const std::system_error& e) {
    fail_io(e.code().value());
  }
}

void load_from_bytes(std::string_view bytes, ExprPool& into) {
  Reader in(bytes);
  Loader(in, into, bytes.size()).run();
}

LoadStatus load_from(const std::string& path, ExprPool& into) {
  // A NUL inside the path would silently cut it short at the system call.
  if (path.find('\0') != std::string::npos) fail_io(EINVAL);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return LoadStatus::NotFound;
    fail_io(errno);
  }
  // Non-blocking so that a FIFO cannot hang the open; cleared before reading.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) fail_io(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0) fail_io(errno);
  if (S_ISDIR(st.st_mode)) fail_io(EISDIR);
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  auto in = std::make_unique<Reader>(fd);
  Loader(*in, into, S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0).run();
  return LoadStatus::Loaded;
}

}  // namespace quorvane
