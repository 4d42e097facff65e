#pragma once
// What the build knows of itself: its version, the build number fixed when the build was
// configured, and the product's links, which the product supplies as build settings (empty until
// it does). Any thread.

#include <string>

#include "extras/Updater.h"

namespace tevra {

struct BuildInfo {
    // "CFBundleShortVersionString" (the project version), "CFBundleVersion" (the build number,
    // absent when unknown) and the update framework's keys when they were set.
    static const InfoDictionary& info();
    static std::string website();      // the product's website address, or empty
    static std::string websiteHost();  // its host name, the link's text
    // The credited model of the elf's art; all empty until the product names it.
    struct Credit {
        std::string title, author, site, page, licence, licencePage;
        bool empty() const { return title.empty(); }
    };
    static Credit credit();
};

// "2.1 (57)": the short version and the build number, each "?" when the information, the key or
// a string value is missing.
std::string versionText(const InfoDictionary* info);

}  // namespace tevra
