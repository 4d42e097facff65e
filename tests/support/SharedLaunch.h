#pragma once
// The shared settings, season engine and store of one launch: a memory settings store, the given
// seasons (winter alone unless named) and a temporary state folder; background reads answer inline,
// since the virtual loop is the only thread. Installed on construction, uninstalled on destruction;
// whatever holds them (a manager, a delegate) must be gone by then.

#include <memory>
#include <vector>

#include "extras/CursorController.h"
#include "platform/Defaults.h"
#include "platform/SerialQueue.h"
#include "state/AppState.h"
#include "state/SeasonEngine.h"
#include "state/Store.h"
#include "state/WinterSeason.h"
#include "support/TempDir.h"

namespace tevra::test {

class SharedLaunch {
public:
    explicit SharedLaunch(std::vector<std::shared_ptr<const Season>> seasons = {std::make_shared<WinterSeason>()}) {
        SerialQueue::setFactory([](const std::string& n) { return std::make_unique<InlineSerialQueue>(n); });
        AppState::setShared(std::make_shared<AppState>(settings));
        SeasonEngine::setShared(std::make_shared<SeasonEngine>(std::move(seasons), settings));
        Store::setShared(std::make_shared<Store>(dir.path()));
        CursorController::setShared(std::make_shared<CursorController>(dir.path() / "pointers-backup.json"));
    }
    ~SharedLaunch() {
        CursorController::setShared(nullptr);
        Store::setShared(nullptr);
        SeasonEngine::setShared(nullptr);
        AppState::setShared(nullptr);
        SerialQueue::setFactory({});
    }
    SharedLaunch(const SharedLaunch&) = delete;
    SharedLaunch& operator=(const SharedLaunch&) = delete;

    std::shared_ptr<MemoryDefaults> settings = std::make_shared<MemoryDefaults>();
    TempDir dir;
};

}  // namespace tevra::test
