#pragma once
// Data folders (XDG) and safe file writes.

#include <filesystem>
#include <optional>
#include <string>

namespace tevra {

namespace fs = std::filesystem;

inline constexpr const char* kAppFolderName = "app.tevra.desktop";

struct DataFolders {
    static fs::path home();        // $HOME, else the password database's entry
    static fs::path configHome();  // $XDG_CONFIG_HOME if absolute, else ~/.config
    static fs::path dataHome();    // $XDG_DATA_HOME if absolute, else ~/.local/share
    static fs::path appConfig() { return configHome() / kAppFolderName; }
    static fs::path appData() { return dataHome() / kAppFolderName; }
    // The folder of bundled images and sounds: $TEVRA_RESOURCES, else <prefix>/share/tevra
    // beside the executable, else the source tree's assets/ (set at build time for the program).
    static fs::path resources();
    static void setResourcesFallback(fs::path path);
};

struct FileResult {
    bool ok = true;
    std::string error;  // empty when ok
    explicit operator bool() const { return ok; }
};

// Writes to a temporary file in the same folder, flushes it to disk, then renames it over `path`.
// Creates the folder when missing. A failure leaves any existing file untouched.
FileResult atomicWrite(const fs::path& path, std::string_view bytes);

// The whole file, or nothing when it cannot be read (`error` says why).
std::optional<std::string> readFile(const fs::path& path, std::string* error = nullptr);

// A name beside `path` that does not exist yet: `path` + suffix, then suffix + "-2", "-3", ...
// Used to move a bad file aside without ever replacing an earlier one.
fs::path unusedSibling(const fs::path& path, const std::string& suffix);

// Appends to `path`, creating it readable by this user only (0600) when missing. A symbolic link
// at `path` is never followed: the call fails instead of writing where another user points it.
FileResult appendPrivate(const fs::path& path, std::string_view bytes);

}  // namespace tevra
