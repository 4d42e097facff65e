/*
 * Builds one snowfall per table row through makeSnowfall, then reads the choice back from the
 * object's dynamic type and the fake panel's display links. Each row after the first flips a
 * single input of the row that yields discs, so a failing row points at one condition.
 */
#include <gtest/gtest.h>

#include "platform/Defaults.h"
#include "snow/FlakeRenderer.h"
#include "snow/ParticleField.h"
#include "state/ParticleStyle.h"
#include "snow/Snowfall.h"
#include "state/WinterContent.h"
#include "support/FakePanel.h"
#include "support/TestAccess.h"
#include "support/VirtualMainLoop.h"

namespace tevra {
namespace {

// Which snowfall an overlay gets: the disc renderer, on the overlay panel's display link, when the
// style has a fall model, "debug.emitter" is off and a painter can be made; else the emitter field.
struct ChoiceCase {
    const char* name;
    bool fallModel;
    bool emitterSwitch;
    bool painterAvailable;
    // Expected outcome, not an input: true for the disc renderer, false for the emitter field.
    bool discs;
};

class SnowfallChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(SnowfallChoice, PicksTheDiscRendererOnlyWhenItCan) {
    const ChoiceCase& c = GetParam();
    // Declared before the snowfall, the loop, panel and defaults are destroyed after it.
    test::VirtualMainLoop loop;
    test::FakePanel panel{1, PanelLevel::AboveWindows, Rect{0, 0, 400, 300}, "overlay"};
    MemoryDefaults defaults;
    defaults.setBool("debug.emitter", c.emitterSwitch);
    ParticleStyle style = winterParticles();
    if (!c.fallModel) style.fall.reset();
    DiscPainterTestAccess::setUnavailable(!c.painterAvailable);
    const auto snowfall = makeSnowfall(style, defaults, panel);
    // Cleared before the assertions because a failing ASSERT returns at once, and the static
    // switch would stay set for later tests.
    DiscPainterTestAccess::setUnavailable(false);
    ASSERT_NE(snowfall, nullptr);
    ASSERT_NE(snowfall->layer(), nullptr);
    EXPECT_EQ(dynamic_cast<FlakeRenderer*>(snowfall.get()) != nullptr, c.discs);
    EXPECT_EQ(dynamic_cast<ParticleField*>(snowfall.get()) != nullptr, !c.discs);
    // With NoPainter this expects 0, so a fallback that left a display link behind would fail.
    EXPECT_EQ(panel.displayLinks().size(), c.discs ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SnowfallChoice,
                         testing::Values(ChoiceCase{"Discs", true, false, true, true},
                                         ChoiceCase{"EmitterSwitch", true, true, true, false},
                                         ChoiceCase{"NoFallModel", false, false, true, false},
                                         ChoiceCase{"NoPainter", true, false, false, false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tevra
