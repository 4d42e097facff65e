#pragma once
// Saves one file behind the main thread's back.
//
// save() hands over how to make the file; a save still waiting for the writer is replaced by the
// newer one, so a slider dragged for a second writes a few times, not once per frame. The writer (a
// background queue in the program, see BackgroundSaves.h; else the caller's thread) takes an
// advisory lock on a lock
// file beside the file (".<name>.lock"), reads what is on disk, lets `compose` make the bytes from
// it (so that another process's changes can be merged in), and writes them atomically, the file and
// its folder flushed to disk. The outcome comes back on the main thread.
//
// A failed write (a full disk, a read-only folder) is tried again after 1, 2, 4 ... 60 s and at
// flush(); the outcome says when its reason is new, for the owner to log it once, and again only
// when the reason changes. A newer save is written at once. Main thread only, except
// `compose`, which runs on the writer.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Files.h"
#include "platform/Lifetime.h"
#include "platform/MainLoop.h"

namespace tevra {

class SerialQueue;

// What tells a file's versions apart cheaply: its inode, size and change time.
struct FileStamp {
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t changedNs = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
    static FileStamp of(const fs::path& file);  // the empty stamp when there is no file
};

class FileSaver {
public:
    // What is on the disk now (none when there is no file or it cannot be read) → the bytes to
    // write, or none to leave the file as it is. Runs on the writer: use only what it captured.
    using Compose = std::function<std::optional<std::string>(const std::optional<std::string>& onDisk)>;
    struct Outcome {
        bool ok = true;
        std::string error;                  // why it failed; empty when ok
        std::optional<std::string> onFile;  // the file's bytes after a successful save
        bool newReason = false;             // a failure whose reason differs from the last one: log it
        bool recovered = false;             // a success after failures
    };
    using Done = std::function<void(const Outcome&)>;

    // `what` names the file in the log ("settings", "state").
    FileSaver(fs::path file, std::string what, FileMode mode, Done done);
    // Flushes.
    ~FileSaver();
    FileSaver(const FileSaver&) = delete;
    FileSaver& operator=(const FileSaver&) = delete;

    void save(Compose compose);
    // Waits for the writer, then tries a failed save once more, here. At quit, and in tests.
    void flush();
    // A save waits, is being written or failed and waits for its retry.
    bool hasUnsaved() const;
    // The lock file other instances share with this one.
    static fs::path lockFile(const fs::path& file);

    // Seconds before the retry after `failures` failures in a row.
    static double retryDelay(int failures);

private:
    struct Core;
    void kick();
    void deliver(uint64_t sequence, const Outcome& outcome);

    std::shared_ptr<Core> m_core;
    std::unique_ptr<SerialQueue> m_queue;
    std::string m_what;
    Done m_done;
    uint64_t m_delivered = 0;
    int m_failures = 0;
    std::string m_loggedError;
    TimerHandle m_retry;
    Lifetime m_lifetime;
};

}  // namespace tevra
