/*
 * Starts an update controller when the build information names both a signing key and a feed, and
 * mirrors the controller's readiness into a flag on the main thread. make hands over the
 * controller before it calls configure, which either logs why nothing starts or subscribes and
 * then starts. The shared instance is made without a controller, so it stays unconfigured.
 */
#include "extras/Updater.h"

#include "extras/BuildInfo.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"

namespace tevra {

std::shared_ptr<Updater> Updater::make(const InfoDictionary* info, std::unique_ptr<UpdaterController> controller) {
    std::shared_ptr<Updater> updater(new Updater);
    updater->m_controller = std::move(controller);
    // Must run after the shared_ptr exists, because configure calls weak_from_this, which would
    // otherwise be empty.
    updater->configure(info);
    return updater;
}

Updater& Updater::shared() {
    static const std::shared_ptr<Updater> instance = make(&BuildInfo::info(), nullptr);
    return *instance;
}

// Text of only spaces and tabs counts as missing, as does a value that is not a string.
bool Updater::hasInfoValue(const InfoDictionary* info, const std::string& key) {
    if (!info) return false;
    const auto it = info->find(key);
    if (it == info->end()) return false;
    const auto* text = std::get_if<std::string>(&it->second);
    return text && text->find_first_not_of(" \t") != std::string::npos;
}

void Updater::configure(const InfoDictionary* info) {
    // The signing key first, then the feed.
    m_isConfigured = hasInfoValue(info, kPublicKeyKey) && hasInfoValue(info, kFeedKey);
    if (m_isConfigured && !m_controller) {
        m_isConfigured = false;
        Log::error("Tevra: no update framework is built in; updates come from the package manager");
        return;
    }
    if (!m_isConfigured) {
        Log::error("Tevra: the update framework was not started: the signing key or the feed address is missing "
                   "from the build information");
        return;
    }
    // Subscribed before the start, so that a change during the start is not missed.
    m_observation = m_controller->observeCanCheck([weak = weak_from_this()] {
        // Any thread: the flag is read on the main thread.
        MainLoop::postToMain([weak] {
            if (auto self = weak.lock()) self->observeCanCheck();
        });
    });
    m_controller->startUpdater();
}

// Reads the current value instead of carrying one along, so late or repeated posts still end at
// the newest state.
void Updater::observeCanCheck() {
    if (m_controller) setCanCheckForUpdates(m_controller->canCheckForUpdates());
}

// Each part falls back alone: a missing build number gives "1.2 (?)", and no dictionary gives "?
// (?)".
std::string versionText(const InfoDictionary* info) {
    auto part = [info](const char* key) -> std::string {
        if (!info) return "?";
        const auto it = info->find(key);
        if (it == info->end()) return "?";
        const auto* text = std::get_if<std::string>(&it->second);
        return text ? *text : "?";
    };
    return part("CFBundleShortVersionString") + " (" + part("CFBundleVersion") + ")";
}

}  // namespace tevra
