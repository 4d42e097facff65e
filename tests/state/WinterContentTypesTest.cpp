/*
 * Checks that the raw names of companion actions and pointer roles keep their spelling and order
 * and convert both ways, and that companions compare by the contents of their clips. The tests
 * share no state.
 */
#include <gtest/gtest.h>

#include <string>

#include "state/Companion.h"
#include "state/CursorSet.h"

namespace tevra {
namespace {

TEST(CompanionAction, RawValuesAreTheCaseNamesInOrder) {
    const char* names[] = {"idle", "run", "jump", "rise", "fall", "land", "climb",
                           "turn", "wave", "sit",  "toss", "rope", "swing"};
    // A fatal check: when the counts differ the test ends here, so the loop cannot index past the
    // end of allCompanionActions.
    ASSERT_EQ(allCompanionActions.size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(rawValue(allCompanionActions[i]), names[i]);
        EXPECT_EQ(companionAction(names[i]), allCompanionActions[i]);
    }
    for (const char* bad : {"", "Idle", "throw", "air", "idle "}) EXPECT_EQ(companionAction(bad), std::nullopt) << bad;
}

TEST(PointerRole, RawValuesAreTheCaseNamesInOrder) {
    const char* names[] = {"arrow",     "pointingHand", "openHand",        "closedHand",  "iBeam",
                           "crosshair", "notAllowed",   "resizeLeftRight", "resizeUpDown"};
    ASSERT_EQ(allPointerRoles.size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(rawValue(allPointerRoles[i]), names[i]);
        EXPECT_EQ(pointerRole(names[i]), allPointerRoles[i]);
    }
    for (const char* bad : {"", "Arrow", "ibeam", "pointing_hand"}) EXPECT_EQ(pointerRole(bad), std::nullopt) << bad;
}

TEST(Companion, ClipsCompareAsDictionaries) {
    // The clips go in as run then idle here and as idle then run in b, so equality must not depend
    // on the order of insertion.
    Companion a;
    a.clips[CompanionAction::run] = {{"winter_elf_run_00"}, 42};
    a.clips[CompanionAction::idle] = {{"winter_elf_idle_00"}, 12};
    Companion b;
    b.clips[CompanionAction::idle] = {{"winter_elf_idle_00"}, 12};
    b.clips[CompanionAction::run] = {{"winter_elf_run_00"}, 42};
    EXPECT_EQ(a, b);
    b.clips[CompanionAction::run].fps = 24;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tevra
