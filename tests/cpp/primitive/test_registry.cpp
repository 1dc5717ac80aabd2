/*
 * Pins down the text and number forms of a capability bit set, then the contents of the default
 * primitive registry. The registry tests each build their own instance, so replacing an entry in
 * one cannot affect another. Expected flags are checked by name, as a sorted listing and as a
 * Markdown table, so a new primitive or capability has to be entered in several places here. A
 * small primitive defined below then takes over an existing name to show how its flags follow from
 * what it implements.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/primitive/registry.hpp"
#include "core/render/call_forms.hpp"

namespace quorvane {
namespace {

using Caps = PrimitiveCapabilities;

TEST(Capabilities, TextForms) {
  struct Case {
    uint32_t bits;
    const char* flags;
    const char* debug;
    const char* list;
  };
  // Bit 128 has no name, so the flag and debug texts keep it in hex while the list drops it. Zero
  // separates the first two: an empty flag text against "0x0".
  const Case cases[] = {
      {0, "", "0x0", "[]"},
      {1 | 2 | 128, "SIMPLIFY | DIFF_FORWARD | 0x80", "SIMPLIFY | DIFF_FORWARD | 0x80", "[simplify, diff_fwd]"},
      {128, "0x80", "0x80", "[]"},
      {2 | 64, "DIFF_FORWARD | LEAN_THEOREM", "DIFF_FORWARD | LEAN_THEOREM", "[diff_fwd, lean]"},
  };
  for (const Case& c : cases) {
    Caps caps(c.bits);
    EXPECT_EQ(caps.flag_text(), c.flags);
    EXPECT_EQ(caps.debug_text(), c.debug);
    EXPECT_EQ(caps.list_text(), c.list);
    // The flag text parses back to the same bits.
    auto back = Caps::parse(caps.flag_text());
    // Stops the test here on a failed parse, since the next line dereferences the result.
    ASSERT_TRUE(back) << c.flags;
    EXPECT_EQ(back->bits(), c.bits);
  }
  // 90 = 64 + 16 + 8 + 2, hence 1011010 in binary, 132 in octal and 5A in hex; the second argument
  // selects upper-case digits.
  EXPECT_EQ(Caps(90).radix_text(2), "1011010");
  EXPECT_EQ(Caps(90).radix_text(8), "132");
  EXPECT_EQ(Caps(90).radix_text(16, true), "5A");
  EXPECT_EQ(Caps::from_name("NUMERIC_BALL")->bits(), 16u);
  EXPECT_FALSE(Caps::from_name("numeric_ball"));
  // In turn: an empty part between separators, an unknown name, invalid hex digits, and a leading
  // separator.
  for (const char* bad : {"SIMPLIFY ||", "NOPE", "0xzz", "| SIMPLIFY"}) EXPECT_FALSE(Caps::parse(bad)) << bad;
  EXPECT_EQ(Caps::parse(" SIMPLIFY |  0x10 ")->bits(), 17u);
  // 256 has no name and is left out, so three set bits give two entries, lowest bit first.
  auto named = Caps(2 | 16 | 256).named_flags();
  ASSERT_EQ(named.size(), 2u);
  EXPECT_STREQ(named[0].first, "DIFF_FORWARD");
  EXPECT_STREQ(named[1].first, "NUMERIC_BALL");
}

TEST(Registry, DefaultCapabilities) {
  PrimitiveRegistry r = PrimitiveRegistry::default_registry();
  EXPECT_EQ(r.size(), 27u);
  // The derivative flags are set for the rows with partial derivatives.
  struct Row {
    const char* names;
    bool fwd, rev, ball, lean;
  };
  const Row rows[] = {
      {"EllipticE EllipticK", true, true, true, false},
      {"EllipticF EllipticPi", true, true, false, false},
      {"abs ceil floor round sign", false, false, true, false},
      {"acos asin erf erfc", true, true, true, false},
      {"atan cos cosh exp log sin sinh sqrt tan tanh", true, true, true, true},
      {"atan2", false, false, false, true},
      {"gamma", false, false, true, true},
      {"max min", false, false, false, false},
  };
  for (const Row& row : rows) {
    std::string names = row.names;
    size_t start = 0;
    while (start < names.size()) {
      size_t end = names.find(' ', start);
      // The last name has no space after it; its end becomes the string's size, and start then
      // passes that size and ends the loop.
      if (end == std::string::npos) end = names.size();
      std::string name = names.substr(start, end - start);
      start = end + 1;
      Caps c = r.capabilities(name);
      EXPECT_TRUE(c.contains(Caps::NUMERIC_F64)) << name;
      EXPECT_EQ(c.contains(Caps::DIFF_FORWARD), row.fwd) << name;
      EXPECT_EQ(c.contains(Caps::DIFF_REVERSE), row.rev) << name;
      EXPECT_EQ(c.contains(Caps::NUMERIC_BALL), row.ball) << name;
      EXPECT_EQ(c.contains(Caps::LEAN_THEOREM), row.lean) << name;
      EXPECT_FALSE(c.contains(Caps::SIMPLIFY) || c.contains(Caps::LOWER_LLVM)) << name;
    }
  }
  EXPECT_TRUE(r.capabilities("Sin").is_empty());
  EXPECT_FALSE(r.is_registered("Sin"));
  EXPECT_FALSE(r.call_numeric_f64("nope", std::vector<double>{1.0}));
}

TEST(Registry, SortedListingAndMarkdown) {
  PrimitiveRegistry r = PrimitiveRegistry::default_registry();
  auto entries = r.entries_sorted();
  std::string order;
  for (const auto& [name, caps] : entries) order += name + " ";
  // Byte order puts upper case before lower case, and a prefix such as atan before atan2.
  EXPECT_EQ(order,
            "EllipticE EllipticF EllipticK EllipticPi abs acos asin atan atan2 ceil cos cosh erf erfc exp floor "
            "gamma log max min round sign sin sinh sqrt tan tanh ");
  std::string md = PrimitiveRegistry::coverage_report_markdown(entries);
  EXPECT_NE(md.find("\n| sin | \xE2\x9C\x97 | \xE2\x9C\x93 | \xE2\x9C\x93 | \xE2\x9C\x93 | \xE2\x9C\x93 | "
                    "\xE2\x9C\x97 | \xE2\x9C\x93 |\n"),
            std::string::npos);
  // With rows present the report ends without a newline, whereas the header-only report below ends
  // with one.
  EXPECT_NE(md.back(), '\n');
  EXPECT_EQ(PrimitiveRegistry::coverage_report_markdown({}),
            "| Primitive | simplify | diff_fwd | diff_rev | numeric_f64 | numeric_ball | lower_llvm | lean |\n"
            "|---|---|---|---|---|---|---|---|\n");
}

// A primitive with a forward rule: the probe finds it, and registering under
// an existing name replaces the old entry.
class Custom final : public Primitive {
 public:
  const char* name() const override { return "sin"; }
  CallForm display_form() const override { return CallForm::enclose("custom", ""); }
  std::optional<ExprId> diff_forward(std::span<const ExprId> args, ArgumentDerivatives& d,
                                     ExprPool& pool) const override {
    // Declines unless the variable is the middle one of exactly three arguments, so a probe call
    // of another shape would not reveal the rule.
    if (args.size() != 3 || d.var() != args[1]) return std::nullopt;
    return pool.integer_i64(1);
  }
  std::optional<double> numeric_f64(std::span<const double>) const override { return std::nullopt; }
};

TEST(Registry, ProbeAndReplacement) {
  PrimitiveRegistry r = PrimitiveRegistry::default_registry();
  r.register_primitive(std::make_unique<Custom>());
  EXPECT_EQ(r.size(), 27u);
  // Exact equality shows that no flag of the replaced sin survives; numeric_f64 returning nothing
  // leaves NUMERIC_F64 unset.
  EXPECT_EQ(r.capabilities("sin").bits(), Caps::DIFF_FORWARD);
  ExprPool pool;
  std::vector<ExprId> none;
  EXPECT_EQ(display_call(*r.get("sin"), none, pool), "custom");
  PrimitiveRegistry empty;
  EXPECT_EQ(empty.size(), 0u);
}

}  // namespace
}  // namespace quorvane
