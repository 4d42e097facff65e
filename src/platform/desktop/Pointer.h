#pragma once
// The pointer: where it is, which buttons are down, which modifiers are held, and global monitors
// that observe pointer events anywhere on the desktop. Monitors only watch: they never grab the
// pointer or take events from other programs. Main thread only; handlers run on the main thread.

#include <cstdint>
#include <functional>

#include "platform/Geometry.h"
#include "platform/desktop/Subscription.h"

namespace tevra {

// Pressed buttons as a mask: bit 0 the left button, bit 1 the right, bit 2 the middle.
struct MouseButtons {
    static constexpr uint32_t left = 1u << 0;
    static constexpr uint32_t right = 1u << 1;
    static constexpr uint32_t middle = 1u << 2;
};

// Modifier keys as a mask. Alt stands for the Option key.
struct ModifierFlags {
    static constexpr uint64_t capsLock = 1u << 16;
    static constexpr uint64_t shift = 1u << 17;
    static constexpr uint64_t control = 1u << 18;
    static constexpr uint64_t option = 1u << 19;   // Alt (Mod1)
    static constexpr uint64_t command = 1u << 20;  // Super (Mod4)
};

enum class PointerEventType { LeftMouseDown = 1, LeftMouseUp = 2, MouseMoved = 5, LeftMouseDragged = 6 };

// Masks of event types for a monitor: bit n stands for the type with value n.
struct PointerEventMask {
    static constexpr uint64_t leftMouseDown = 1u << 1;
    static constexpr uint64_t leftMouseUp = 1u << 2;
    static constexpr uint64_t mouseMoved = 1u << 5;
    static constexpr uint64_t leftMouseDragged = 1u << 6;
    static constexpr uint64_t of(PointerEventType t) { return uint64_t(1) << int(t); }
};

struct PointerEvent {
    PointerEventType type = PointerEventType::MouseMoved;
    Point location;          // global points
    uint32_t buttons = 0;    // MouseButtons mask after the event
    uint64_t modifiers = 0;  // ModifierFlags mask
    friend bool operator==(const PointerEvent&, const PointerEvent&) = default;
};

class Pointer {
public:
    virtual ~Pointer() = default;
    virtual Point location() const = 0;  // global points
    virtual uint32_t pressedButtons() const = 0;
    virtual uint64_t modifierFlags() const = 0;
    // Calls handler for every event whose type is in `mask` until the token is dropped.
    virtual Subscription addGlobalMonitor(uint64_t mask, std::function<void(const PointerEvent&)> handler) = 0;
    // Asks where the pointer is now, for a pointer that may miss some moves (a warp over one of our
    // own windows); a change reaches location() and the monitors a little later.
    virtual void refresh() {}
};

}  // namespace tevra
