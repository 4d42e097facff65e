/*
 * Turns a burst of save requests into few atomic writes of one file and brings the newest result
 * back to the owner. save() puts a request into a slot for one, and kick() starts a writer unless
 * one is busy. drain() empties the slot, running each request under a lock file shared with other
 * processes; deliver() then counts failures, sets the retry timer and calls the owner. The slot,
 * the busy flag and the newest outcome sit in a shared Core behind its mutex, so the writer never
 * touches the saver itself.
 */
#include "platform/FileSaver.h"

#include "platform/BackgroundSaves.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "platform/SerialQueue.h"

namespace tevra {

namespace {
std::atomic<bool> g_background{false};
}  // namespace

// kick() reads the switch each time, so a job already queued stays on its queue.
void setSavesInBackground(bool on) { g_background = on; }
bool savesInBackground() { return g_background; }

FileStamp FileStamp::of(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    // Seconds and nanoseconds join into one number: 2 s and 5 ns give 2'000'000'005. The empty
    // stamp returned above has size -1, so it differs from that of an empty file, whose size is 0.
    return {uint64_t(st.st_ino), int64_t(st.st_size), int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

struct FileSaver::Core {
    fs::path file;
    FileMode mode;
    std::mutex mutex;
    std::condition_variable idle;
    std::optional<Compose> pending;  // the newest save not yet written (or failed, kept for the retry)
    bool busy = false;               // a job is queued or writing
    uint64_t sequence = 0;
    uint64_t latestSequence = 0;
    Outcome latest;

    // Writes the pending saves one after another until none is left or one fails. Returns the
    // sequence of the last outcome (0: nothing written).
    uint64_t drain() {
        uint64_t last = 0;
        for (;;) {
            Compose compose;
            uint64_t seq = 0;
            {
                std::lock_guard lock(mutex);
                if (!pending) break;
                compose = std::move(*pending);
                pending.reset();
                seq = ++sequence;
            }
            // Runs without the mutex, so save() on the main thread does not wait for the disk.
            Outcome outcome = writeLocked(compose);
            std::lock_guard lock(mutex);
            latest = outcome;
            latestSequence = seq;
            last = seq;
            if (!outcome.ok) {
                // Kept for the retry unless a newer save replaced it meanwhile.
                if (!pending) pending = std::move(compose);
                break;
            }
        }
        std::lock_guard lock(mutex);
        busy = false;
        idle.notify_all();
        return last;
    }

    Outcome writeLocked(const Compose& compose) const {
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        // Another instance of the program (another display, same home) saves the same file.
        const int lockFd = ::open(lockFile(file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (lockFd >= 0)
            while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
            }
        // Read under the lock and held until after the rename: a process that takes the same lock
        // cannot save in between and have its change overwritten. When the lock file cannot be
        // opened, the save goes ahead without it.
        auto onDisk = readRegularFile(file, kMaxSavedFileBytes);
        Outcome outcome;
        if (auto bytes = compose(onDisk.bytes)) {
            if (auto written = atomicWrite(file, *bytes, mode)) outcome.onFile = std::move(bytes);
            else outcome = {false, written.error, std::nullopt};
        } else {
            // Nothing to write counts as a success, and the owner gets the bytes just read as the
            // file's content.
            outcome.onFile = std::move(onDisk.bytes);
        }
        // Closing the descriptor also releases the flock.
        if (lockFd >= 0) ::close(lockFd);
        return outcome;
    }
};

FileSaver::FileSaver(fs::path file, std::string what, FileMode mode, Done done)
    : m_core(std::make_shared<Core>()), m_queue(SerialQueue::make("tevra-save-" + what)), m_what(std::move(what)),
      m_done(std::move(done)) {
    m_core->file = std::move(file);
    m_core->mode = mode;
}

FileSaver::~FileSaver() {
    flush();
    m_queue.reset();
}

fs::path FileSaver::lockFile(const fs::path& file) {
    return file.parent_path() / ("." + file.filename().string() + ".lock");
}

double FileSaver::retryDelay(int failures) {
    // One failure gives 1 << 0 = 1 s, three give 4 s; seven give 64, cut to 60. The clamp keeps
    // the shift within 0 to 6 for zero or very many failures.
    return std::min(60.0, double(uint64_t(1) << std::clamp(failures - 1, 0, 6)));
}

bool FileSaver::hasUnsaved() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->busy || m_core->pending.has_value();
}

void FileSaver::save(Compose compose) {
    {
        std::lock_guard lock(m_core->mutex);
        // A request replaced here never runs, so each one must carry all the owner's unsaved
        // changes, not just the latest.
        m_core->pending = std::move(compose);
    }
    // A new change is written at once, also while a failed one waits for its retry.
    kick();
}

void FileSaver::kick() {
    {
        std::lock_guard lock(m_core->mutex);
        if (m_core->busy || !m_core->pending) return;
        m_core->busy = true;
    }
    if (!g_background || !MainLoop::hasMain()) {
        // With no background writer the owner's callback runs inside save(), before it returns.
        if (const uint64_t seq = m_core->drain()) deliver(seq, m_core->latest);
        return;
    }
    // The guard drops the report once this saver is gone; the job itself holds only the shared
    // Core.
    auto reportOn = m_lifetime.guard([this](uint64_t seq) {
        Outcome outcome;
        {
            std::lock_guard lock(m_core->mutex);
            if (m_core->latestSequence != seq) return;  // a later outcome is on its way
            outcome = m_core->latest;
        }
        deliver(seq, outcome);
    });
    m_queue->dispatch([core = m_core, reportOn = std::move(reportOn)] {
        const uint64_t seq = core->drain();
        if (!seq) return;
        auto report = [reportOn, seq]() mutable { reportOn(seq); };
        if (MainLoop::hasMain() && MainLoop::main().isMainThread()) report();
        else MainLoop::postToMain(std::move(report));
    });
}

void FileSaver::flush() {
    m_retry.cancel();
    {
        std::unique_lock lock(m_core->mutex);
        m_core->idle.wait(lock, [&] { return !m_core->busy; });
        if (m_core->pending) m_core->busy = true;
    }
    // Retried here even just after a failure: at quit there is no later.
    if (m_core->busy) m_core->drain();
    Outcome latest;
    uint64_t seq = 0;
    {
        std::lock_guard lock(m_core->mutex);
        seq = m_core->latestSequence;
        latest = m_core->latest;
    }
    if (seq) deliver(seq, latest);
}

void FileSaver::deliver(uint64_t sequence, const Outcome& outcome) {
    // flush() may already have delivered an outcome whose report is still queued; the number stops
    // it from being counted and told twice.
    if (sequence <= m_delivered) return;
    m_delivered = sequence;
    Outcome told = outcome;
    if (outcome.ok) {
        told.recovered = m_failures > 0;
        m_failures = 0;
        m_loggedError.clear();
        m_retry.cancel();
        m_retry = {};
    } else {
        ++m_failures;
        // A success clears the remembered error, so the same reason counts as new when it comes
        // back later.
        told.newReason = outcome.error != m_loggedError;
        m_loggedError = outcome.error;
        if (MainLoop::hasMain()) {
            m_retry.cancel();
            m_retry = MainLoop::main().after(retryDelay(m_failures), m_lifetime.guard([this] {
                m_retry = {};
                kick();
            }));
        }
    }
    if (m_done) m_done(told);
}

}  // namespace tevra
