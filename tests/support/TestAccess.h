#pragma once
// What tests read or script inside a class. A class that keeps state worth checking befriends its
// `<Class>TestAccess` below, so that its public header carries no accessors that only tests call.
// Tests and benchmarks only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "decorations/EaveController.h"
#include "events/CenterpieceController.h"
#include "platform/Geometry.h"
#include "platform/render/Layer.h"
#include "snow/DiscPainter.h"
#include "stage/DockAXReader.h"

namespace tevra {

struct CenterpieceControllerTestAccess {
    static const std::shared_ptr<Layer>& body(const CenterpieceController& c) { return c.m_body; }
    static const std::shared_ptr<Layer>& ornamentsLayer(const CenterpieceController& c) {
        return c.m_ornamentsLayer;
    }
    static size_t shownOrnaments(const CenterpieceController& c) { return c.m_ornamentLayers.size(); }
    static Point foot(const CenterpieceController& c) { return c.m_foot; }
    static double builtScale(const CenterpieceController& c) { return c.m_builtScale; }
};

struct DiscPainterTestAccess {
    // Makes make() fail, as where the disc painter cannot be made.
    static void setUnavailable(bool unavailable) { DiscPainter::setUnavailableForTesting(unavailable); }
};

struct DockAXReaderTestAccess {
    // The queue-side step of a read, driven directly.
    static std::optional<DockAXReader::Reading> readOnQueue(DockAXReader& reader, int32_t pid) {
        return reader.readOnQueue(pid);
    }
};

struct EaveControllerTestAccess {
    // The rows by window number, for scripting spots and growth.
    static std::map<uint32_t, EaveController::Eave>& eaves(EaveController& c) { return c.m_eaves; }
};

}  // namespace tevra
