/*
 * Keeps a process-wide table from display number to UUID, replaced whole on each publish and read
 * under one mutex.
 */
#include "platform/desktop/Screens.h"

#include <map>
#include <mutex>

namespace tevra {

namespace {

std::mutex g_uuidMutex;
std::map<uint32_t, std::string> g_uuids;  // guarded by g_uuidMutex

}  // namespace

std::string displayUuid(uint32_t number) {
    std::lock_guard lock(g_uuidMutex);
    auto it = g_uuids.find(number);
    return it == g_uuids.end() ? std::string() : it->second;
}

void publishDisplayUuids(const std::vector<Screen>& screens) {
    std::map<uint32_t, std::string> uuids;
    for (const Screen& s : screens)
        if (!s.uuid.empty()) uuids[s.number] = s.uuid;
    // The new map is built before locking, so readers wait only for the move.
    std::lock_guard lock(g_uuidMutex);
    g_uuids = std::move(uuids);
}

}  // namespace tevra
