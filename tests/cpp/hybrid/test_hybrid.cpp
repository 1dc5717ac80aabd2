// Events and hybrid ODEs: texts, resets, guards.
#include <gtest/gtest.h>

#include "core/hybrid/hybrid.hpp"
#include "tests/cpp/support/model_fixture.hpp"

namespace quorvane {
namespace {

class HybridTest : public test::ModelFixture {
 protected:
  // These initializers run after the base fixture is built, so its symbol helper is ready for
  // them.
  ExprId h = sym("h");
  ExprId v = sym("v");
  ExprId w = sym("w");
  // A bouncing ball: h' = v, v' = −10.
  HybridODE ball() { return HybridODE{ODE::make({h, v}, {v, n(-10)}, t, pool), {}}; }
};

TEST_F(HybridTest, EventTexts) {
  // No direction is set here, so the text shows the default, a two-way arrow; the assignments
  // below switch it to up or down.
  Event hit = Event::make("hit", x, {});
  EXPECT_EQ(hit.fmt(pool), "event 'hit' \xE2\x86\x95 [x]: no reset");
  hit.direction = EventDirection::Rising;
  EXPECT_EQ(hit.fmt(pool), "event 'hit' \xE2\x86\x91 [x]: no reset");
  Event bounce = Event::make("bounce", h, {{v, mul({n(-1), v})}, {w, n(0)}});
  bounce.direction = EventDirection::Falling;
  EXPECT_EQ(bounce.fmt(pool), "event 'bounce' \xE2\x86\x93 [h]: v := (v * -1), w := 0");
}

TEST_F(HybridTest, ResetsAndGuards) {
  // x is reset twice on purpose: the later entry wins, so x becomes 3 and not 1.
  const Event e = Event::make("e", h, {{x, n(1)}, {y, n(2)}, {x, n(3)}});
  // The first list holds the current values and the second names their variables. v has no reset
  // entry, so its slot keeps its value.
  EXPECT_EQ(e.apply_reset({h, v, w}, {x, v, y}), (std::vector<ExprId>{n(3), v, n(2)}));
  // With one value and two variables the result has one entry, and the reset of y is dropped.
  EXPECT_EQ(e.apply_reset({h}, {x, y}), std::vector<ExprId>{n(3)});
  const HybridODE hy = ball().add_event(e).add_event(Event::make("f", h, {{v, w}}));
  // Guards are listed per event, repeats included, whereas the reset variables below appear once
  // each, in order of first appearance.
  EXPECT_EQ(hy.guards(), (std::vector<ExprId>{h, h}));
  EXPECT_EQ(hy.reset_variables(), (std::vector<ExprId>{x, y, v}));
  EXPECT_TRUE(hy.guard_depends_on(h, pool));
  // Event f resets v, but only the guard expressions count, and both are h.
  EXPECT_FALSE(hy.guard_depends_on(v, pool));
  // A guard that holds the variable inside a Piecewise depends on it.
  const HybridODE pw_guard = ball().add_event(Event::make("p", pool.piecewise({{pool.gt(v, n(0)), h}}, n(1)), {}));
  // Here v occurs only in the branch condition v > 0, not in a branch value.
  EXPECT_TRUE(pw_guard.guard_depends_on(v, pool));
}

TEST_F(HybridTest, SimplifyEventsAndText) {
  Event e = Event::make("bounce", add({h, h}), {{v, mul({n(-1), n(2), v})}});
  e.direction = EventDirection::Falling;
  const HybridODE hy = ball().add_event(e);
  const HybridODE s = hy.simplify_events(pool);
  // Simplifying returns a new system; the original event keeps its unsimplified h + h.
  EXPECT_EQ(hy.events[0].condition, e.condition);
  EXPECT_EQ(text(s.events[0].condition), "(h * 2)");
  EXPECT_EQ(text(s.events[0].reset_map[0].second), "(v * -2)");
  EXPECT_EQ(s.events[0].direction, EventDirection::Falling);
  // Without events the text ends after the equations, with no "Events:" heading.
  EXPECT_EQ(ball().fmt(pool), "Continuous dynamics:\n  dh/dt = v\n  dv/dt = -10");
  EXPECT_EQ(s.fmt(pool),
            "Continuous dynamics:\n  dh/dt = v\n  dv/dt = -10\nEvents:\n  event 'bounce' \xE2\x86\x93 [(h * 2)]: "
            "v := (v * -2)");
}

}  // namespace
}  // namespace quorvane
