#include "shell/AppDelegate.h"

#include "extras/CursorController.h"
#include "extras/SystemCursorRegistry.h"
#include "companions/PileFigureController.h"
#include "platform/Log.h"
#include "shell/OverlayManager.h"
#include "state/AppState.h"
#include "state/PowerManager.h"
#include "state/SeasonEngine.h"
#include "state/Store.h"

namespace tevra {

AppDelegate::AppDelegate(Environment environment) : m_environment(std::move(environment)) {}

AppDelegate::~AppDelegate() {
    // The registry belongs to the desktop, which need not outlive us.
    if (m_overlayManager) SystemCursorRegistry::install(nullptr);
}

void AppDelegate::start() {
    if (m_overlayManager) return;
    AppState& state = AppState::shared();
    SeasonEngine& seasons = SeasonEngine::shared();
    auto power = m_environment.makePowerManager ? m_environment.makePowerManager() : nullptr;
    auto manager = OverlayManager::make(state, seasons, std::move(power), m_environment.desktop);
    manager->start();
    m_overlayManager = std::move(manager);
    m_doorWatch.start(state, seasons, Store::shared());
    SystemCursorRegistry::install(m_environment.desktop.cursors);
    CursorController::shared().start(state, seasons);
}

void AppDelegate::applicationWillTerminate() {
    CursorController::shared().restore();
    // Nothing is torn down at termination: a snowman built in the last second is saved here.
    if (m_overlayManager) m_overlayManager->figures().persist();
    Log::info("Tevra: terminating");
}

}  // namespace tevra
