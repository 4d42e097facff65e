/*
 * Turns the build's macros into values the program can read: version and update settings go into
 * one dictionary without the unset ones, while links and credit are handed out as plain strings.
 */
#include "extras/BuildInfo.h"

// Set for this file by the build (CMakeLists.txt); empty when not given.
#ifndef TEVRA_VERSION
#define TEVRA_VERSION ""
#endif
#ifndef TEVRA_BUILD_NUMBER
#define TEVRA_BUILD_NUMBER ""
#endif
#ifndef TEVRA_UPDATE_FEED_URL
#define TEVRA_UPDATE_FEED_URL ""
#endif
#ifndef TEVRA_UPDATE_PUBLIC_KEY
#define TEVRA_UPDATE_PUBLIC_KEY ""
#endif
#ifndef TEVRA_WEBSITE
#define TEVRA_WEBSITE ""
#endif
#ifndef TEVRA_WEBSITE_HOST
#define TEVRA_WEBSITE_HOST ""
#endif
#ifndef TEVRA_CREDIT_TITLE
#define TEVRA_CREDIT_TITLE ""
#endif
#ifndef TEVRA_CREDIT_AUTHOR
#define TEVRA_CREDIT_AUTHOR ""
#endif
#ifndef TEVRA_CREDIT_SITE
#define TEVRA_CREDIT_SITE ""
#endif
#ifndef TEVRA_CREDIT_PAGE
#define TEVRA_CREDIT_PAGE ""
#endif
#ifndef TEVRA_CREDIT_LICENCE
#define TEVRA_CREDIT_LICENCE ""
#endif
#ifndef TEVRA_CREDIT_LICENCE_PAGE
#define TEVRA_CREDIT_LICENCE_PAGE ""
#endif

namespace tevra {

namespace {
void putIfSet(InfoDictionary& info, const char* key, const char* value) {
    // Leaving the key out lets a reader tell an unset value by a failed lookup.
    if (value[0] != '\0') info[key] = std::string(value);
}
}  // namespace

const InfoDictionary& BuildInfo::info() {
    // Built on the first call; C++ makes this initialisation safe across threads, and the returned
    // reference stays valid for the run.
    static const InfoDictionary info = [] {
        InfoDictionary d;
        putIfSet(d, "CFBundleShortVersionString", TEVRA_VERSION);
        putIfSet(d, "CFBundleVersion", TEVRA_BUILD_NUMBER);
        putIfSet(d, Updater::kFeedKey, TEVRA_UPDATE_FEED_URL);
        putIfSet(d, Updater::kPublicKeyKey, TEVRA_UPDATE_PUBLIC_KEY);
        return d;
    }();
    return info;
}

std::string BuildInfo::website() { return TEVRA_WEBSITE; }
std::string BuildInfo::websiteHost() { return TEVRA_WEBSITE_HOST; }

BuildInfo::Credit BuildInfo::credit() {
    // Filled by position: the order must match Credit's members, and as all are strings, a swap
    // would still compile.
    return {TEVRA_CREDIT_TITLE,  TEVRA_CREDIT_AUTHOR,   TEVRA_CREDIT_SITE,
            TEVRA_CREDIT_PAGE,   TEVRA_CREDIT_LICENCE,  TEVRA_CREDIT_LICENCE_PAGE};
}

}  // namespace tevra
