#pragma once
// Updates. Tevra comes from the package manager or a source build, so no update framework ships
// and nothing is ever downloaded or run here. The Updater decides whether a framework may run
// (its feed address and signing key must both be set in the program's build information), starts
// it, and mirrors its can-check flag for the About page. With the keys empty, as in our builds,
// it is never configured: one log line, and the About page's "Updates" stays dimmed.
// Main thread, except where said.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "platform/Observation.h"
#include "platform/desktop/Subscription.h"

namespace tevra {

// The program's build information: string values under their keys (a value may also be a number
// or a flag, which no string reader accepts).
using InfoValue = std::variant<std::string, int64_t, bool>;
using InfoDictionary = std::map<std::string, InfoValue>;

// The standard updater controller of an update framework.
class UpdaterController {
public:
    virtual ~UpdaterController() = default;
    virtual void startUpdater() = 0;
    virtual bool canCheckForUpdates() const = 0;
    // `changed` may be called on any thread, once at once with the initial value.
    virtual Subscription observeCanCheck(std::function<void()> changed) = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual void checkForUpdates() = 0;
};

class Updater : public std::enable_shared_from_this<Updater> {
public:
    static constexpr const char* kFeedKey = "TevraUpdateFeedURL";
    static constexpr const char* kPublicKeyKey = "TevraUpdatePublicKey";

    // `info` null: the program has no build information. `controller` null: no framework.
    static std::shared_ptr<Updater> make(const InfoDictionary* info, std::unique_ptr<UpdaterController> controller);
    // Made on first use over the program's build information; no framework is built in.
    static Updater& shared();

    // True only for a string that is not empty once spaces and tabs are trimmed from both ends
    // (line breaks count as content).
    static bool hasInfoValue(const InfoDictionary* info, const std::string& key);

    bool isConfigured() const { return m_isConfigured; }
    // Observed; false until the framework's first mirrored value arrives.
    bool canCheckForUpdates() const { return m_canCheck.get(); }
    void setCanCheckForUpdates(bool v) { m_canCheck.set(v); }
    UpdaterController* controller() const { return m_controller.get(); }

private:
    Updater() = default;
    void configure(const InfoDictionary* info);
    void observeCanCheck();

    Observed<bool> m_canCheck{false};
    bool m_isConfigured = false;
    std::unique_ptr<UpdaterController> m_controller;
    Subscription m_observation;
};

}  // namespace tevra
