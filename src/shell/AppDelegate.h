#pragma once
// Starts the desktop machinery once the program has launched, and restores the system pointers
// when it terminates (every way of quitting goes through applicationWillTerminate). Main thread
// only.

#include <functional>
#include <memory>

#include "platform/desktop/Desktop.h"
#include "shell/DoorWatch.h"

namespace tevra {

class OverlayManager;
class PowerManager;

class AppDelegate {
public:
    struct Environment {
        Desktop desktop;  // its objects outlive the delegate
        // A new, not yet started, power and presence watcher.
        std::function<std::shared_ptr<PowerManager>()> makePowerManager;
    };

    explicit AppDelegate(Environment environment);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationDidFinishLaunching() { start(); }
    void applicationWillTerminate();
    // Builds and starts everything, in a fixed order; a second call does nothing.
    void start();

    const std::shared_ptr<OverlayManager>& overlayManager() const { return m_overlayManager; }
    const DoorWatch& doorWatch() const { return m_doorWatch; }

private:
    Environment m_environment;
    std::shared_ptr<OverlayManager> m_overlayManager;
    DoorWatch m_doorWatch;
};

}  // namespace tevra
