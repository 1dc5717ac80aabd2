// Products and sums of polynomials whose storage would not fit in the memory
// left are refused with AllocationRefused (a std::bad_alloc) before FLINT
// allocates: FLINT stops the process when an allocation of its own fails.
// The limit is an address-space limit set in a forked child.
#include <flint/fmpz_mpoly.h>
#include <flint/mpoly.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/memory_room.hpp"
#include "core/flint/mpoly.hpp"
#include "core/flint/mpoly_room.hpp"

namespace quorvane {
namespace {

// Every product x_i x_j x_k of distinct variables among `first` ... `first`
// + 31 of a 64-variable context: 4960 terms, eight exponent words each.
FlintMpoly triples(const MpolyCtxRef& ctx, uint64_t first) {
  FlintMpoly p(ctx);
  std::vector<uint64_t> exps(64, 0);
  for (uint64_t i = 0; i < 32; ++i) {
    for (uint64_t j = i + 1; j < 32; ++j) {
      for (uint64_t k = j + 1; k < 32; ++k) {
        std::fill(exps.begin(), exps.end(), 0);
        exps[first + i] = exps[first + j] = exps[first + k] = 1;
        p.push_term(BigInt(int64_t{1}), exps.data());
      }
    }
  }
  p.finish_terms();
  return p;
}

// The mapped size of this process in bytes.
uint64_t mapped_bytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long long pages = 0;
  if (f == nullptr || std::fscanf(f, "%llu", &pages) != 1) std::abort();
  std::fclose(f);
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Lowers the address-space limit to `extra` bytes past what is mapped now.
void limit_address_space(uint64_t extra) {
  const rlim_t limit = static_cast<rlim_t>(mapped_bytes() + extra);
  struct rlimit r {limit, limit};
  if (setrlimit(RLIMIT_AS, &r) != 0) std::abort();
}

TEST(MemoryRoom, AnEstimatePastTheMachinesMemoryIsRefusedWithItsSizes) {
  EXPECT_NO_THROW(require_allocatable(1 << 20, "a small table"));
  EXPECT_LT(allocatable_bytes(), uint64_t(1) << 62);
  try {
    require_allocatable(1e18, "a sum of polynomials");
    FAIL() << "an exabyte was not refused";
  } catch (const std::bad_alloc& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("a sum of polynomials would need about 953674316406 MiB"), std::string::npos) << text;
    EXPECT_NE(text.find("can allocate about"), std::string::npos) << text;
  }
}

// A walk's memo that grows by an item a node reads the room once per
// kGrowthCheckItems items, asking for as many more: items of a petabyte
// each are refused at the first check, after the first items went
// unchecked; small items pass every check.
TEST(MemoryRoom, AGrowingStructureIsRefusedAtTheCheckItsNextItemsWouldNotFit) {
  GrowthRoom small(64.0, "a memo of balls");
  for (uint64_t i = 0; i < 10 * GrowthRoom::kGrowthCheckItems; ++i) small.add();
  GrowthRoom huge(1e15, "a memo of quotients");
  for (uint64_t i = 0; i + 1 < GrowthRoom::kGrowthCheckItems; ++i) huge.add();
  try {
    huge.add();
    FAIL() << "the check after the first items did not refuse";
  } catch (const std::bad_alloc& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.find("a memo of quotients would need about "), 0U) << text;
    EXPECT_NE(text.find("can allocate about"), std::string::npos) << text;
  }
}

// AddressSanitizer reserves terabytes of shadow memory and maps its own
// arenas: an address-space limit says nothing there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Exit codes of the children: 0 when the check holds.
int room_under_a_limit() {
  limit_address_space(uint64_t(256) << 20);
  const uint64_t room = allocatable_bytes();
  return room <= (uint64_t(256) << 20) && room > (uint64_t(200) << 20) ? 0 : 1;
}

// 4960 x 4960 distinct terms: 1.8 GB of exponents, against 256 MiB left.
// The sum of the two is small and still answers under the same limit.
int product_under_a_limit() {
  MpolyCtxRef ctx = FlintMpolyCtx::create(64);
  const FlintMpoly a = triples(ctx, 0);
  const FlintMpoly b = triples(ctx, 32);
  limit_address_space(uint64_t(256) << 20);
  if (FlintMpoly::add(a, b).length() != 2 * 4960) return 2;
  try {
    FlintMpoly::mul(a, b);
  } catch (const AllocationRefused&) {
    return 0;
  }
  return 1;
}

// 300,000 terms of a 64-variable context whose exponents are the base-64
// digits of their index placed from variable `first` on: eight exponent
// words a term (21 MB), no two alike, none alike across distinct `first`.
FlintMpoly numbered(const MpolyCtxRef& ctx, uint64_t first) {
  FlintMpoly p(ctx);
  std::vector<uint64_t> exps(64, 0);
  for (uint64_t i = 0; i < 300000; ++i) {
    exps[first] = i % 64;
    exps[first + 1] = i / 64 % 64;
    exps[first + 2] = i / 4096 + 1;
    p.push_term(BigInt(int64_t{1}), exps.data());
  }
  p.finish_terms();
  return p;
}

// Their sum and their exact quotient by a binomial take 43 MB each, below
// the 64 MiB from which memory_room reads the limits by itself: under a
// limit of 24 MiB past the mapped size, such steps went unread and FLINT
// stopped the process (the difference in the 8x8 determinant of symbols).
int small_steps_under_a_limit() {
  MpolyCtxRef ctx = FlintMpolyCtx::create(64);
  const FlintMpoly a = numbered(ctx, 0);
  const FlintMpoly b = numbered(ctx, 3);
  const FlintMpoly binomial = FlintMpoly::add(FlintMpoly::gen(ctx, 63), FlintMpoly::constant(ctx, BigInt(int64_t{1})));
  const FlintMpoly multiple = FlintMpoly::mul(a, binomial);
  limit_address_space(uint64_t(24) << 20);
  int refused = 0;
  try {
    FlintMpoly::add(a, b);
  } catch (const AllocationRefused&) {
    refused += 1;
  }
  try {
    FlintMpoly::divides(multiple, binomial);
  } catch (const AllocationRefused&) {
    refused += 2;
  }
  return refused == 3 ? 0 : 10 + refused;
}

// (1 + a + b + c + d + e)^13 squared: 169,911 terms, 12 MB of slots at
// FLINT's peak. Its coefficients reach 26 bits, so a pair's product with the
// spread of its 6188 terms passes a word, but they sum to 6^26 = 2^67.2:
// at most 37 of the product's coefficients are past a word. Counted each as
// wide, the estimate was 8 MB more than the product takes, and the product
// was refused under a limit of 18 MiB past the mapped size (22 MiB with the
// scratch) where it fits (14 MiB).
int product_counted_by_its_norms() {
  fmpz_mpoly_ctx_t ctx;
  fmpz_mpoly_ctx_init(ctx, 5, ORD_LEX);
  fmpz_mpoly_t p;
  fmpz_mpoly_init(p, ctx);
  fmpz_mpoly_set_ui(p, 1, ctx);
  for (slong v = 0; v < 5; ++v) {
    fmpz_mpoly_t x;
    fmpz_mpoly_init(x, ctx);
    fmpz_mpoly_gen(x, v, ctx);
    fmpz_mpoly_add(p, p, x, ctx);
    fmpz_mpoly_clear(x, ctx);
  }
  fmpz_mpoly_pow_ui(p, p, 13, ctx);
  limit_address_space(uint64_t(18) << 20);
  int refused = 0;
  try {
    ProductRoom(p, p, ctx).require(static_cast<uint64_t>(p->length));
  } catch (const AllocationRefused&) {
    refused = 1;
  }
  fmpz_mpoly_clear(p, ctx);
  fmpz_mpoly_ctx_clear(ctx);
  return refused;
}

TEST(MemoryRoomDeathTest, UnderAnAddressLimitTheRoomIsWhatTheLimitLeaves) {
  if (kAddressSanitizer) GTEST_SKIP() << "an address-space limit under AddressSanitizer";
  EXPECT_EXIT(std::_Exit(room_under_a_limit()), ::testing::ExitedWithCode(0), "");
}

TEST(MemoryRoomDeathTest, AProductPastTheRoomLeftIsRefusedNotAborted) {
  if (kAddressSanitizer) GTEST_SKIP() << "an address-space limit under AddressSanitizer";
  EXPECT_EXIT(std::_Exit(product_under_a_limit()), ::testing::ExitedWithCode(0), "");
}

TEST(MemoryRoomDeathTest, SumsAndQuotientsBelowTheUsualThresholdAreReadUnderATightLimit) {
  if (kAddressSanitizer) GTEST_SKIP() << "an address-space limit under AddressSanitizer";
  EXPECT_EXIT(std::_Exit(small_steps_under_a_limit()), ::testing::ExitedWithCode(0), "");
}

TEST(MemoryRoomDeathTest, AProductsWideCoefficientsAreCountedByTheOperandsNorms) {
  if (kAddressSanitizer) GTEST_SKIP() << "an address-space limit under AddressSanitizer";
  EXPECT_EXIT(std::_Exit(product_counted_by_its_norms()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quorvane
