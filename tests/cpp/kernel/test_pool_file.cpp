/*
 * Checks the binary form of an expression pool from both directions: bytes written from a pool are
 * compared with hand-spelled ones, and bytes assembled by hand are loaded into fresh pools.
 * fill_every_kind supplies a varied pool for round trips, while FileBytes builds input without
 * going through the writer, so it can also state lengths, counts and tags that no real pool would
 * produce. The in-memory calls and the file calls share one format, so saved files are compared
 * with pool_file_bytes. File tests work in a TempDir and read its listing to show that no
 * temporary file stays behind. Refusals are judged by the PoolFileError kind and, where it is
 * pinned, the message.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/kernel/pool_file.hpp"
#include "core/base/budget.hpp"
#include "tests/cpp/support/stop_poll.hpp"
#include "tests/cpp/support/temp_dir.hpp"

namespace quorvane {
namespace {

using testing::slurp;
using testing::TempDir;

// Takes ints so that character literals and plain numbers can share one braced list; each is cut
// to a single byte.
std::string bytes_of(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

// Little builder of hand-made files.
struct FileBytes {
  std::string s;
  // Each method appends and returns the same object, so a chain reads in file order. Nothing is
  // validated here: a test that needs a false length writes u32 and raw itself instead of calling
  // str.
  FileBytes& raw(const std::string& t) { s += t; return *this; }
  FileBytes& u8(uint8_t v) { s.push_back(static_cast<char>(v)); return *this; }
  // Shifting puts the low byte first whatever the host's byte order: 5 becomes 5, 0, 0, 0.
  FileBytes& u32(uint32_t v) {
    for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>(v >> (8 * k)));
    return *this;
  }
  // The low half goes first, keeping all eight bytes little-endian: 2^40 is written as u32(0),
  // then u32(256).
  FileBytes& u64(uint64_t v) { return u32(uint32_t(v)).u32(uint32_t(v >> 32)); }
  // The prefix counts bytes, not characters, so a two-byte UTF-8 letter has length 2.
  FileBytes& str(const std::string& t) { return u32(uint32_t(t.size())).raw(t); }
  // Always 20 bytes: 4 of magic, 4 of version, 4 zero bytes and 8 of record count. The count is
  // whatever the caller claims, not what follows.
  FileBytes& header(uint32_t version, uint64_t count) { return raw("QRVP").u32(version).u32(0).u64(count); }
  // Writes the commutative byte (the third, set to 1), so this fits versions 4 and 5 only; a
  // version 3 symbol has to be spelled out by hand.
  FileBytes& symbol(const std::string& name, uint8_t domain = 0) { return u8(0).u8(domain).u8(1).str(name); }
  FileBytes& integer(const std::string& text) { return u8(1).str(text); }
};

// A pool holding every node kind, every predicate kind and the awkward numbers.
void fill_every_kind(ExprPool& p) {
  ExprId x = p.symbol("x", Domain::Real);
  ExprId y = p.symbol("\xCE\xB3", Domain::NonZero, false);  // γ, non-commutative
  ExprId big = p.integer(*BigInt::from_string("-123456789012345678901234567890"));
  ExprId r = p.rational_i32(-3, 2);
  ExprId r1 = p.rational_i32(4, 2);
  std::vector<ExprId> floats;
  for (double v : {0.1, 0.5, -2.5, 16.0, 1e300, 0.0, -0.0, double(INFINITY), double(-INFINITY), double(NAN)}) {
    floats.push_back(p.float_(v, 53));
  }
  // The same double at a precision far below and far above 53 bits, so the stored precision has to
  // survive along with the value.
  floats.push_back(p.float_(1.0 / 3.0, 1));
  floats.push_back(p.float_(1.0 / 3.0, 200));
  ExprId sum = p.add({x, big, r, r1});
  ExprId prod = p.mul({y, x});
  ExprId pw = p.pow(sum, floats[0]);
  ExprId fn = p.func("sin", {pw, prod});
  std::vector<ExprId> preds;
  for (int k = 0; k < kPredicateKindCount; ++k) {
    auto kind = static_cast<PredicateKind>(k);
    // Codes 0 to 5 get two arguments and the later ones an empty list; a conjunction with
    // arguments is added separately below.
    preds.push_back(p.predicate(kind, k <= 5 ? std::vector<ExprId>{x, big} : std::vector<ExprId>{}));
  }
  preds.push_back(p.pred_and({preds[0], preds[1]}));
  ExprId piece = p.piecewise({{preds[0], fn}, {preds[2], floats[3]}}, x);
  p.forall(x, preds.back());
  p.exists(y, piece);
  p.big_o(p.pow(x, p.integer_i64(3)));
  p.root_sum(p.add({p.pow(x, p.integer_i64(2)), p.integer_i64(-2)}), x, p.func("log", {x}));
  // An empty name with no arguments, and next an empty sum, cover zero lengths and zero counts.
  p.func("", {});
  p.add({});
  // The name stays the same and only the domain changes, so a reader that lost the domain would
  // see one symbol repeated.
  for (int dom = 0; dom < kDomainCount; ++dom) p.symbol("d", static_cast<Domain>(dom));
}

TEST(PoolFile, WritesTheDocumentedBytes) {
  ExprPool empty;
  EXPECT_EQ(pool_file_bytes(empty), FileBytes().header(5, 0).s);

  ExprPool p;
  ExprId x = p.symbol("x", Domain::Real);
  ExprId two = p.integer_i64(2);
  p.add({x, two});
  // Header 20 bytes, symbol 8 (tag, domain, commutative flag, length, 'x'), integer 6 (tag,
  // length, '2') and sum 13 (tag, count 2, ids 0 and 1), 47 in all. Children are named by record
  // position, which is also their id.
  const std::string want = bytes_of({'Q', 'R', 'V', 'P', 5, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 1, 1, 0, 0, 0, 'x',  //
                                     1, 1, 0, 0, 0, '2',        //
                                     4, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
  ASSERT_EQ(want.size(), 47u);
  EXPECT_EQ(pool_file_bytes(p), want);

  ExprPool q;
  q.integer_i64(42);
  // Skips the 20-byte header, leaving the single integer record with its decimal text.
  EXPECT_EQ(pool_file_bytes(q).substr(20), bytes_of({1, 2, 0, 0, 0, '4', '2'}));
}

TEST(PoolFile, FloatTexts) {
  // Texts are hexadecimal, with a power of 16 after '@': 0.5 is 8 * 16^-1 and 2^100 is 16^25. The
  // digit counts here fit 1 + ceil((prec - 1) / 4), so 53 bits give 14 digits and 8 bits give 3.
  // 255 does not fit in 5 bits and rounds to 256, hence "1.0@2".
  struct Case {
    double value;
    uint32_t prec;
    const char* text;
  } cases[] = {
      {1.0, 53, "1.0000000000000"},       {16.0, 53, "10.000000000000"},
      {-2.5, 53, "-2.8000000000000"},     {0.5, 53, "8.0000000000000@-1"},
      {0.1, 53, "1.999999999999a@-1"},    {std::ldexp(1.0, 100), 53, "1.0000000000000@25"},
      {0.0, 53, "0"},                     {-0.0, 53, "-0"},
      {double(INFINITY), 53, "@inf@"},    {double(-INFINITY), 53, "-@inf@"},
      {double(NAN), 53, "@NaN@"},         {1.0, 1, "1"},
      {0.5, 1, "8@-1"},                   {255.0, 8, "ff.0"},                {255.0, 5, "1.0@2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(float_file_text(BigFloat(c.value, c.prec)), c.text) << c.value << " at " << c.prec;
  }
}

TEST(PoolFile, RoundTripsEveryKind) {
  ExprPool p;
  fill_every_kind(p);
  const std::string first = pool_file_bytes(p);
  ExprPool q;
  load_from_bytes(first, q);
  // Fatal on mismatch, because the loops below use p's ids to index q.
  ASSERT_EQ(q.len(), p.len());
  for (ExprId id = 0; id < p.len(); ++id) {
    // Nodes refer to children by id, so this equality also requires the records to load in their
    // original order.
    EXPECT_TRUE(p.node(id) == q.node(id)) << "id " << id;
    // A sum's record holds only its tag, count and child ids, so this flag and the next must be
    // worked out again while loading.
    EXPECT_EQ(p.is_commutative(id), q.is_commutative(id)) << "id " << id;
    EXPECT_EQ(p.holds_non_finite_float(id), q.holds_non_finite_float(id)) << "id " << id;
  }
  // Signed zeros and NaN survive too (equality alone does not show the sign).
  for (ExprId id = 0; id < p.len(); ++id) {
    if (const auto* f = p.node(id).get_if<FloatNode>()) {
      EXPECT_EQ(f->value.sign_bit(), q.node(id).as<FloatNode>().value.sign_bit());
    }
  }
  EXPECT_EQ(pool_file_bytes(q), first);
}

TEST(PoolFile, CheckpointAndLoadThroughFiles) {
  TempDir dir;
  ExprPool p;
  fill_every_kind(p);
  const std::string target = dir / "state.pool";
  checkpoint(p, target);
  EXPECT_EQ(slurp(target), pool_file_bytes(p));
  // Only the target may be listed; a leftover temporary would appear as a second entry.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"state.pool"});
  ExprPool q;
  ASSERT_EQ(load_from(target, q), LoadStatus::Loaded);
  EXPECT_EQ(pool_file_bytes(q), pool_file_bytes(p));

  // Saving again replaces the file.
  ExprPool small;
  small.symbol("only", Domain::Real);
  // The new content is shorter than the old, so bytes left over from the first save would show in
  // the comparison.
  checkpoint(small, target);
  EXPECT_EQ(slurp(target), pool_file_bytes(small));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"state.pool"});

  // A name near the file system's limit still leaves room for the temporary.
  const std::string long_name(250, 'n');
  // With the common limit of 255 bytes per name, 250 leaves room for just 5 more, so a temporary
  // named by adding a longer suffix to the target could not be created.
  checkpoint(small, dir / long_name);
  EXPECT_EQ(slurp(dir / long_name), pool_file_bytes(small));

  ExprPool none;
  EXPECT_EQ(load_from(dir / "missing.pool", none), LoadStatus::NotFound);
  // A missing parent folder counts as absence when loading, whereas saving into one is an Io
  // error.
  EXPECT_EQ(load_from(dir / "missing/inner.pool", none), LoadStatus::NotFound);
}

// A load polls the thread's current budget as it reads (the Python call's,
// which Ctrl-C stops), from memory and from a file alike: a poll that asks to
// stop ends it with Interrupted, long before the last record.
TEST(PoolFile, ALoadAnswersTheCurrentBudgetsPoll) {
  ExprPool many;
  constexpr int64_t kRecords = 100000;
  for (int64_t i = 0; i < kRecords; ++i) many.integer_i64(i);
  TempDir dir;
  const std::string target = dir / "many.pool";
  checkpoint(many, target);
  const std::string bytes = pool_file_bytes(many);
  for (const bool from_file : {false, true}) {
    SCOPED_TRACE(from_file ? "file" : "bytes");
    // Made anew on each pass, so the file load starts with its own poll count.
    testing::StopAtPoll stop{0, 3};
    Budget budget(Budget::kUnlimited, testing::StopAtPoll::poll, &stop);
    // Entered only after the pool, the file and the byte string are ready, so the polls counted
    // belong to the load alone.
    CurrentBudgetScope scope(&budget);
    ExprPool into;
    // The cast discards the LoadStatus so that both arms of the conditional have type void, which
    // the language requires here.
    EXPECT_THROW(from_file ? static_cast<void>(load_from(target, into)) : load_from_bytes(bytes, into), Interrupted);
    // Exactly 3 means the load stopped at the poll that asked for it and did not poll again while
    // unwinding.
    EXPECT_EQ(stop.calls, 3);
    EXPECT_LT(into.len(), uint32_t{kRecords / 2});
  }
}

// Catches only PoolFileError; an exception of another type leaves the helper and fails the test
// through GoogleTest.
void expect_io_error(const std::function<void()>& f, const char* what) {
  try {
    f();
    ADD_FAILURE() << what << ": no error";
  } catch (const PoolFileError& e) {
    EXPECT_EQ(e.kind(), PoolFileErrorKind::Io) << what << ": " << e.what();
    EXPECT_EQ(std::string(e.code()), "E-IO-001");
  }
}

TEST(PoolFile, FileSystemFailures) {
  TempDir dir;
  ExprPool p;
  p.symbol("x", Domain::Real);
  ExprPool sink;
  expect_io_error([&] { checkpoint(p, dir / "no/such/folder/f.pool"); }, "save into a missing folder");
  expect_io_error([&] { load_from(dir.path(), sink); }, "load a folder");
  // The NUL is added by count because a literal would end at it. A path cut at the NUL would
  // create "bad", which the empty listing below would reveal.
  expect_io_error([&] { checkpoint(p, std::string(dir / "bad") + std::string(1, '\0') + "x"); }, "embedded NUL");
  EXPECT_TRUE(dir.entries().empty());

  // A failed rename (the target is a non-empty folder) removes the temporary file.
  ASSERT_EQ(::mkdir((dir / "taken").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "taken/inside").c_str(), 0755), 0);
  expect_io_error([&] { checkpoint(p, dir / "taken"); }, "rename over a folder");
  // The save gets as far as the rename before failing, so this listing shows that its temporary
  // was cleaned up.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"taken"});

  // Present but unreadable for another reason than absence: a link loop.
  ASSERT_EQ(::symlink("loop_b", (dir / "loop_a").c_str()), 0);
  ASSERT_EQ(::symlink("loop_a", (dir / "loop_b").c_str()), 0);
  // Each link names the other, so the path never resolves although the entry exists; that must be
  // an error rather than NotFound.
  expect_io_error([&] { load_from(dir / "loop_a", sink); }, "link loop");

  if (::geteuid() != 0) {  // permissions do not bind root
    checkpoint(p, dir / "locked.pool");
    ::chmod((dir / "locked.pool").c_str(), 0);
    expect_io_error([&] { load_from(dir / "locked.pool", sink); }, "unreadable file");
    ASSERT_EQ(::mkdir((dir / "closed").c_str(), 0755), 0);
    // Has to be saved while the folder is still open. The mode is restored at the end of the block
    // so the folder's contents can be removed again.
    checkpoint(p, dir / "closed/f.pool");
    ::chmod((dir / "closed").c_str(), 0);
    // The file exists behind a folder we may not search: not "not found".
    expect_io_error([&] { load_from(dir / "closed/f.pool", sink); }, "unsearchable folder");
    expect_io_error([&] { checkpoint(p, dir / "closed/g.pool"); }, "unwritable folder");
    ::chmod((dir / "closed").c_str(), 0755);
  }
}

TEST(PoolFile, ConcurrentSavesNeverShareATemporaryFile) {
  TempDir dir;
  ExprPool a, b;
  a.symbol("a", Domain::Real);
  for (int k = 0; k < 50; ++k) b.integer_i64(k);
  const std::string target = dir / "shared.pool";
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it while earlier threads are still running.
    threads.emplace_back([&, t] {
      // Odd threads save the one-record pool and even threads the 50-record one, 200 saves onto
      // one path, with four threads reading each pool at once.
      for (int k = 0; k < 25; ++k) checkpoint(t % 2 ? a : b, target);
    });
  }
  for (auto& th : threads) th.join();
  const std::string got = slurp(target);
  // Which save lands last is open, but the file must be one complete image; a mix of the two would
  // match neither.
  EXPECT_TRUE(got == pool_file_bytes(a) || got == pool_file_bytes(b));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"shared.pool"});
}

struct BadFile {
  const char* what;
  std::string bytes;
  PoolFileErrorKind kind;
  // Null means only the kind is checked and the wording is left free.
  const char* message;
};

TEST(PoolFile, RejectsMalformedFiles) {
  using K = PoolFileErrorKind;
  // The deduced return type is a value, so the builder is copied out; returning the reference that
  // header() yields would leave it pointing at a destroyed temporary.
  auto h = [](uint32_t version, uint64_t count) { return FileBytes().header(version, count); };
  const BadFile cases[] = {
      {"shorter than the magic", "QRV", K::Truncated, "pool file truncated or incomplete"},
      {"wrong magic", FileBytes().raw("QRVX").u32(5).s, K::BadMagic, "not a quorvane pool file (bad magic)"},
      {"version 0", h(0, 0).s, K::UnsupportedVersion, "unsupported pool file version 0; this build reads versions 1 to 5"},
      {"version 6", h(6, 0).s, K::UnsupportedVersion, "unsupported pool file version 6; this build reads versions 1 to 5"},
      {"count beyond the records", h(5, 2).symbol("x").s, K::Truncated, "pool file truncated or incomplete"},
      // The loader sizes the pool's index by the input, never by this count.
      {"the largest count and a single record", h(5, 0xFFFFFFFEu).symbol("x").s, K::Truncated, nullptr},
      {"RootSum before version 5", h(3, 1).u8(13).s, K::UnknownNodeTag, "pool file has unknown node tag 13"},
      {"Forall in version 1", h(1, 1).u8(10).s, K::UnknownNodeTag, "pool file has unknown node tag 10"},
      {"BigO in version 2", h(2, 1).u8(12).s, K::UnknownNodeTag, "pool file has unknown node tag 12"},
      {"tag 14", h(5, 1).u8(14).s, K::UnknownNodeTag, "pool file has unknown node tag 14"},
      {"domain 6", h(5, 1).u8(0).u8(6).s, K::UnknownDomainTag, "pool file has unknown domain tag 6"},
      {"predicate code 11", h(5, 1).u8(9).u8(11).u32(0).s, K::UnknownPredicateKind,
       "pool file has unknown predicate kind 11"},
      {"integer 12a", h(5, 1).integer("12a").s, K::InvalidNumeric, "pool file has invalid numeric: integer: 12a"},
      {"empty integer", h(5, 1).integer("").s, K::InvalidNumeric, "pool file has invalid numeric: integer: "},
      {"bad numerator", h(5, 1).u8(2).str("x").str("2").s, K::InvalidNumeric, "pool file has invalid numeric: numer: x"},
      {"zero denominator", h(5, 1).u8(2).str("1").str("0").s, K::InvalidNumeric,
       "pool file has invalid numeric: denom: 0"},
      {"float xyz", h(5, 1).u8(3).u32(53).str("xyz").s, K::InvalidNumeric, "pool file has invalid numeric: float: xyz"},
      {"float with a NUL", h(5, 1).u8(3).u32(53).str(std::string("1\0", 2)).s, K::InvalidNumeric,
       nullptr},
      {"precision 0", h(5, 1).u8(3).u32(0).str("1").s, K::InvalidNumeric, "pool file has invalid numeric: precision: 0"},
      {"precision above the cap", h(5, 1).u8(3).u32(kMaxUserPrecision + 1).str("1").s, K::InvalidNumeric, nullptr},
      {"precision beyond MPFR", h(5, 1).u8(3).u32(0xFFFFFFFFu).str("1").s, K::InvalidNumeric, nullptr},
      {"invalid UTF-8 name", h(5, 1).u8(0).u8(0).u8(1).str("\xC3\x28").s, K::InvalidUtf8,
       "pool file contains invalid UTF-8"},
      {"overlong UTF-8", h(5, 1).u8(0).u8(0).u8(1).str("\xC0\xAF").s, K::InvalidUtf8, nullptr},
      {"surrogate in UTF-8", h(5, 1).u8(0).u8(0).u8(1).str("\xED\xA0\x80").s, K::InvalidUtf8, nullptr},
      {"string length past the end", h(5, 1).u8(1).u32(0xFFFFFFFFu).raw("12").s, K::Truncated, nullptr},
      {"list count past the end", h(5, 2).symbol("x").u8(4).u32(0xFFFFFFFFu).u32(0).s, K::Truncated, nullptr},
      {"piecewise count past the end", h(5, 2).symbol("x").u8(8).u32(0x7FFFFFFFu).s, K::Truncated, nullptr},
      {"child refers forward", h(5, 2).symbol("x").u8(12).u32(5).s, K::MalformedRecord,
       "pool file has a malformed record: record 1 refers to node 5, which is not an earlier record"},
      {"child refers to itself", h(5, 2).symbol("x").u8(4).u32(1).u32(1).s, K::MalformedRecord, nullptr},
      {"a repeated record", h(5, 2).symbol("x").symbol("x").s, K::MalformedRecord,
       "pool file has a malformed record: record 1 repeats record 0"},
      {"node count beyond the id range", h(5, uint64_t(1) << 40).s, K::MalformedRecord, nullptr},
      {"floats claiming gigabytes from a few bytes (each regular value short of digits)", [&] {
         // Each record claims 16777216 bits, or 2 MiB of digits, from a few bytes of text. Records
         // 0 to 63 reach 128 MiB, and the message expects the refusal at record 64. Using k + 1 as
         // the text keeps the values distinct, so none is refused as a repeat instead.
         FileBytes fb = h(5, 200);
         for (int k = 0; k < 200; ++k) fb.u8(3).u32(kMaxUserPrecision).str(std::to_string(k + 1));
         return fb.s;
       }(), K::MalformedRecord,
       "pool file has a malformed record: record 64 declares float precision 16777216 beyond what the file's size "
       "can hold"},
      {"zeros of many precisions claiming gigabytes", [&] {
         FileBytes fb = h(5, 200);
         // The text is "0" each time, so the precision varies to keep the records distinct.
         for (uint32_t k = 0; k < 200; ++k) fb.u8(3).u32(kMaxUserPrecision - k).str("0");
         return fb.s;
       }(), K::MalformedRecord, nullptr},
  };
  for (const auto& c : cases) {
    // A fresh pool per case keeps ids starting at 0, which the messages naming record numbers rely
    // on.
    ExprPool pool;
    try {
      load_from_bytes(c.bytes, pool);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const PoolFileError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.what << ": " << e.what();
      if (c.message != nullptr) {
        EXPECT_EQ(e.message(), c.message) << c.what;
      }
    }
  }
}

TEST(PoolFile, ReadsOlderVersionsAndLenientTexts) {
  // Version 3: no commutative byte, so symbols are commutative.
  ExprPool p;
  // Tag 0, domain 2 and the name follow each other directly; the second record, tag 12, is a BigO
  // over node 0. A reader expecting a commutative byte here would take the first length byte for
  // it.
  load_from_bytes(FileBytes().header(3, 2).u8(0).u8(2).str("n").u8(12).u32(0).s, p);
  EXPECT_EQ(p.node(0).as<SymbolNode>().domain, Domain::Integer);
  EXPECT_TRUE(p.node(0).as<SymbolNode>().commutative);
  // Version 4+: any nonzero byte is true.
  ExprPool v4;
  load_from_bytes(FileBytes().header(4, 2).u8(0).u8(0).u8(7).str("a").u8(0).u8(0).u8(0).str("b").s, v4);
  EXPECT_TRUE(v4.node(0).as<SymbolNode>().commutative);
  EXPECT_FALSE(v4.node(1).as<SymbolNode>().commutative);

  ExprPool q;
  load_from_bytes(FileBytes()
                      .header(5, 4)
                      .u8(2).str("6").str("4")            // canonicalised to 3/2
                      .u8(2).str("3").str("1")            // stays a Rational
                      .integer(" -1_000 000")             // white space and underscores
                      .u8(3).u32(53).str("  8.0@-1 ")     // 0.5 with white space around
                      .s,
                  q);
  const auto& r = q.node(0).as<RationalNode>().value;
  EXPECT_EQ(r.numerator().to_string(), "3");
  EXPECT_EQ(r.denominator().to_string(), "2");
  // A denominator of 1 does not turn the record into an Integer; doing so would change the node's
  // kind on loading.
  EXPECT_EQ(q.node(1).kind(), NodeKind::Rational);
  EXPECT_EQ(q.node(2).as<IntegerNode>().value.to_string(), "-1000000");
  EXPECT_EQ(q.node(3).as<FloatNode>().value.to_double(), 0.5);
  // Bytes after the last record are ignored.
  ExprPool tail;
  // The header's count of 1 ends the reading, so "junk" is never taken for a record tag.
  load_from_bytes(FileBytes().header(5, 1).symbol("x").raw("junk").s, tail);
  EXPECT_EQ(tail.len(), 1u);
}

// Every single-byte corruption and every truncation of a valid file either
// loads or fails with PoolFileError: no crash, no other exception.
TEST(PoolFile, SurvivesEveryByteFlipAndTruncation) {
  ExprPool p;
  ExprId x = p.symbol("x", Domain::Real);
  ExprId n = p.integer_i64(-12);
  ExprId r = p.rational_i32(1, 3);
  ExprId f = p.float_(0.75, 53);
  ExprId s = p.add({x, n, r, f});
  ExprId c = p.lt(s, n);
  ExprId pw = p.piecewise({{c, p.func("sin", {s})}}, p.pow(x, n));
  // Adds the remaining quantifier, BigO and RootSum records. The pool stays small because each of
  // its bytes costs three loads.
  p.root_sum(pw, x, p.forall(x, p.exists(x, p.big_o(c))));
  const std::string good = pool_file_bytes(p);
  size_t loaded = 0, refused = 0;
  // Catches PoolFileError alone, so any other exception escapes and fails the test. Both outcomes
  // are allowed: 'x' with its low bit flipped is 'y', still a valid name.
  auto attempt = [&](const std::string& bytes) {
    ExprPool q;
    try {
      load_from_bytes(bytes, q);
      ++loaded;
    } catch (const PoolFileError&) {
      ++refused;
    }
  };
  for (size_t i = 0; i < good.size(); ++i) {
    // Flips the lowest bit, the highest bit and all bits: near-miss values, non-ASCII text or huge
    // lengths, and complete inversion.
    for (int mask : {0x01, 0x80, 0xFF}) {
      std::string bad = good;
      bad[i] = static_cast<char>(bad[i] ^ mask);
      attempt(bad);
    }
  }
  for (size_t len = 0; len < good.size(); ++len) {
    ExprPool q;
    // Unlike a flipped byte, a cut must always be refused: the header promises every record, so
    // each shorter prefix, the empty one included, runs out of data.
    EXPECT_THROW(load_from_bytes(good.substr(0, len), q), PoolFileError) << "length " << len;
  }
  // Both counters must move, or the flips would have exercised only one of the two outcomes.
  EXPECT_GT(loaded, 0u);
  EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace quorvane
