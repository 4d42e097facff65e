#pragma once
// A desktop picture service in memory: a picture per screen key, calls recorded, and failures a
// test switches on.

#include <map>
#include <string>
#include <vector>

#include "platform/desktop/DesktopPictures.h"
#include "support/InlineQueues.h"

namespace tevra::test {

class FakeDesktopPictures final : public DesktopPictures {
public:
    struct SetCall {
        std::string key, url;
        DesktopPictureOptions options;
    };
    std::map<std::string, DesktopPicture> pictures;  // by screen key
    std::vector<SetCall> sets;
    std::string refuseSet;      // non-empty: set fails with this
    std::string refuseCurrent;  // non-empty: current fails with this (no copy could be kept)
    int callsOffQueue = 0;      // calls made outside a queue job (on the main thread)

    Current current(const Screen&, const std::string& key) override {
        if (queueDepth == 0) ++callsOffQueue;
        if (!refuseCurrent.empty()) return {std::nullopt, refuseCurrent};
        auto it = pictures.find(key);
        if (it == pictures.end()) return {};
        return {it->second, {}};
    }
    DesktopPictureResult set(const Screen&, const std::string& key, const std::string& url,
                             const DesktopPictureOptions& options) override {
        if (queueDepth == 0) ++callsOffQueue;
        if (!refuseSet.empty()) return {refuseSet};
        sets.push_back({key, url, options});
        pictures[key] = {url, options};
        return {};
    }
    DesktopPictureResult clear(const Screen&, const std::string& key) override {
        if (queueDepth == 0) ++callsOffQueue;
        if (!refuseSet.empty()) return {refuseSet};
        sets.push_back({key, "", {}});
        pictures.erase(key);
        return {};
    }
};

}  // namespace tevra::test
