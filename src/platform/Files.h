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

// Writes to a temporary file beside the file, flushes it to disk, then renames it over the file.
// A `path` that is a symbolic link is written through: the temporary goes beside the link's final
// target and replaces that, so the link stays. An existing file keeps its permission bits; a new
// one gets 0666 less the umask. The file and then its folder are flushed to disk. Creates the folder when missing. Refuses to replace anything but a regular file (a
// FIFO or a device stays as it is). A failure leaves any existing file untouched.
// FileMode::Private makes the file readable by this user only (0600), also when it existed.
enum class FileMode { Shared, Private };
FileResult atomicWrite(const fs::path& path, std::string_view bytes, FileMode fileMode = FileMode::Shared);

// Why a file could not be read.
// Denied: the permissions refuse this user (the file is fine, only not ours to read).
enum class ReadFailure { None, NotFound, NotRegular, Denied, TooLarge, Failed };

struct FileContents {
    std::optional<std::string> bytes;  // none when it could not be read
    ReadFailure failure = ReadFailure::None;
    std::string error;  // empty when read
};

// Reads a regular file of at most `maxBytes` without ever blocking on it: a FIFO, a device, a
// socket or a folder is refused (NotRegular) and left alone, a larger file is refused (TooLarge).
FileContents readRegularFile(const fs::path& path, size_t maxBytes);

// What a saved settings or state file may hold at the most.
inline constexpr size_t kMaxSavedFileBytes = size_t(4) << 20;

// The whole file (a regular one of at most 256 MiB), or nothing when it cannot be read (`error`
// says why).
std::optional<std::string> readFile(const fs::path& path, std::string* error = nullptr);

// Removes the temporaries an interrupted atomicWrite of `path` left behind: regular files named
// "." + file name + "." + six letters or digits, not written in the last minute (a write in progress
// is never touched), beside `path` and beside the target of a link at `path`. Returns how many.
int removeStaleTemporaries(const fs::path& path);

// A name beside `path` that does not exist yet: `path` + suffix, then suffix + "-2", "-3", ...
// Used to move a bad file aside without ever replacing an earlier one.
fs::path unusedSibling(const fs::path& path, const std::string& suffix);

// Appends to `path`, creating it readable by this user only (0600) when missing. A symbolic link
// at `path` is never followed: the call fails instead of writing where another user points it.
FileResult appendPrivate(const fs::path& path, std::string_view bytes);

}  // namespace tevra
