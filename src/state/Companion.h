#pragma once
// The elf companion: its animation clips by action and the sizes, speeds and reaches its planner
// works with. Lengths in points, speeds in pt/s, times in seconds; `foot` and `swingHand` are
// fractions of the sprite's width and height.

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/Color.h"
#include "platform/Geometry.h"
#include "platform/ClosedRange.h"
#include "state/AssetName.h"

namespace tevra {

enum class CompanionAction { idle, run, jump, rise, fall, land, climb, turn, wave, sit, toss, rope, swing };

inline constexpr std::array<CompanionAction, 13> allCompanionActions{
    CompanionAction::idle, CompanionAction::run,   CompanionAction::jump, CompanionAction::rise,
    CompanionAction::fall, CompanionAction::land,  CompanionAction::climb, CompanionAction::turn,
    CompanionAction::wave, CompanionAction::sit,   CompanionAction::toss, CompanionAction::rope,
    CompanionAction::swing};

// The raw value is the case name ("idle", "run", ...).
std::string_view rawValue(CompanionAction action);
// None for a string that names no action.
std::optional<CompanionAction> companionAction(std::string_view raw);

struct CompanionClip {
    std::vector<AssetName> frames;  // played in order
    double fps = 0;

    friend bool operator==(const CompanionClip&, const CompanionClip&) = default;
};

struct Companion {
    std::map<CompanionAction, CompanionClip> clips;  // a missing clip: default timing or a skipped step
    Size size;                    // sprite size
    Point foot;                   // the feet; the body layer's anchor point
    Size body;                    // collision box
    int turnFront = 0;            // turn frames shown to face the viewer before a sit
    double runSpeed = 0;
    double climbSpeed = 0;
    double reach = 0;             // farthest horizontal leap
    double leap = 0;              // highest rise of a leap
    double drop = 0;              // deepest drop of a leap
    double maxClimb = 0;          // highest wall climbed
    double wallGap = 0;
    double hangDepth = 0;         // fraction of the body height
    double ropeX = 0;             // x of the rope hand, fraction of the sprite
    double ropeRelease = 0;       // fraction of the toss clip after which the rope flies
    Color ropeColor;
    double ropeWidth = 0;
    double ropeSpeed = 0;
    double maxRope = 0;           // highest rise climbed by rope
    double ropeHang = 0;          // fraction of the body height
    Point swingHand;
    ClosedRange<double> swingRise;  // rises climbed by swinging
    double swingReach = 0;
    ClosedRange<double> rest;     // idle seconds
    ClosedRange<double> sitTime;  // sitting seconds

    friend bool operator==(const Companion&, const Companion&) = default;
};

}  // namespace tevra
