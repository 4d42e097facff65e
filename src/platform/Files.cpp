/*
 * Locates the program's data folders and reads, replaces and appends files, handing failures of
 * those reads and writes back as values with a reason. atomicWrite() follows links to the real
 * file, fills a temporary beside it and renames that into place. removeStaleTemporaries() clears
 * up after interrupted writes and relies on the same link walk and name pattern, so the two must
 * change together. readFile() is readRegularFile() with a fixed limit. The fallback resource
 * folder is the one piece of state shared between threads, and a mutex guards it.
 */
#include "platform/Files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <mutex>
#include <random>

#include "platform/Log.h"

namespace tevra {

namespace {
std::mutex g_resMutex;
fs::path g_resourcesFallback;

// An unset, empty or relative value gives an empty path, which the callers take as a sign to use
// their own default. A relative one would otherwise depend on the current folder.
fs::path absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    if (v && *v && v[0] == '/') return fs::path(v);
    return {};
}
}  // namespace

fs::path DataFolders::home() {
    if (auto h = absoluteEnv("HOME"); !h.empty()) return h;
    // The entry belongs to the real user id, not the effective one.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
    return fs::path("/tmp");
}

fs::path DataFolders::configHome() {
    if (auto p = absoluteEnv("XDG_CONFIG_HOME"); !p.empty()) return p;
    return home() / ".config";
}

fs::path DataFolders::dataHome() {
    if (auto p = absoluteEnv("XDG_DATA_HOME"); !p.empty()) return p;
    return home() / ".local" / "share";
}

fs::path DataFolders::resources() {
    if (auto p = absoluteEnv("TEVRA_RESOURCES"); !p.empty()) return p;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // The program at /opt/x/bin/tevra looks for /opt/x/share/tevra: one parent_path() drops
        // the file name, the other drops bin.
        const fs::path installed = exe.parent_path().parent_path() / "share" / "tevra";
        if (fs::is_directory(installed, ec)) return installed;
    }
    std::lock_guard lock(g_resMutex);
    return g_resourcesFallback;
}

void DataFolders::setResourcesFallback(fs::path path) {
    std::lock_guard lock(g_resMutex);
    g_resourcesFallback = std::move(path);
}

namespace {

// The file a write to `path` lands in: `path` itself, or the end of the chain of links it names.
std::optional<fs::path> linkTarget(const fs::path& path, std::string* error) {
    fs::path p = path;
    // The limit ends a loop such as a → b → a, which would otherwise never reach a plain name.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
        const fs::path next = fs::read_symlink(p, ec);
        if (ec) {
            *error = "cannot read the link " + p.string() + ": " + ec.message();
            return std::nullopt;
        }
        // A relative link counts from the folder that holds it, not from the current one: /a/s
        // pointing to ../b/f becomes /a/../b/f.
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    *error = "too many levels of links at " + path.string();
    return std::nullopt;
}

// The name pattern of atomicWrite's temporaries for a file called `name`.
bool isTemporaryOf(const std::string& entry, const std::string& name) {
    const std::string prefix = "." + name + ".";
    // For settings.json the prefix has 15 characters, so only names of 21 fit. The lock file
    // .settings.json.lock has 19 and is therefore never taken for a temporary.
    if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(entry.begin() + long(prefix.size()), entry.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

int removeTemporariesIn(const fs::path& dir, const std::string& name, time_t writtenBefore) {
    int removed = 0;
    std::error_code ec;
    // A folder that cannot be opened yields an empty iteration, and so a count of 0.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (!isTemporaryOf(entry.path().filename().string(), name)) continue;
        struct stat st {};
        // lstat looks at the entry itself, so a link that happens to match the pattern is skipped
        // rather than judged by its target.
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_mtime >= writtenBefore) continue;
        if (::unlink(entry.path().c_str()) == 0) ++removed;
    }
    return removed;
}

// Six letters or digits, as mkstemp's.
std::string randomSuffix() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string s(6, 'x');
    // The size less one leaves out the terminating zero, so the index runs from 0 to 61.
    for (char& c : s) c = kChars[rng() % (sizeof kChars - 1)];
    return s;
}

}  // namespace

// The order carries the guarantee: all bytes are written and flushed to the temporary before the
// rename, so a reader opening the name gets either the old file or the complete new one. Each
// failure before or at the rename removes the temporary that was made.
FileResult atomicWrite(const fs::path& link, std::string_view bytes, FileMode fileMode) {
    std::string linkError;
    const auto target = linkTarget(link, &linkError);
    if (!target) return {false, linkError};
    const fs::path& path = *target;
    std::error_code ec;
    const fs::path dir = path.parent_path();
    if (!dir.empty()) {
        fs::create_directories(dir, ec);
        if (ec) return {false, "cannot create " + dir.string() + ": " + ec.message()};
    }
    // A new file gets 0666 less the umask, as any program's would; an existing one keeps its mode.
    std::optional<mode_t> mode;
    if (struct stat st {}; ::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return {false, path.string() + " is not a regular file; it was not replaced"};
        // Keeps the permission bits with setuid, setgid and sticky, and drops the file type:
        // 0100644 becomes 0644.
        mode = st.st_mode & 07777;
    }
    if (fileMode == FileMode::Private) mode = 0600;
    std::string tmpl;
    int fd = -1;
    // O_EXCL on a fresh random name, like mkstemp, but created 0666 so that the umask applies.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // The temporary must be in the target's own folder, since rename cannot move a file across
        // file systems.
        tmpl = (dir / ("." + path.filename().string() + "." + randomSuffix())).string();
        fd = ::open(tmpl.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        // Only a name already taken is worth another try; a missing permission or a full disk
        // would fail the same way each time.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return {false, "cannot create a temporary file in " + dir.string() + ": " + std::strerror(errno)};
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // write may take fewer bytes than offered, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            const std::string err = std::strerror(errno);
            ::close(fd);
            ::unlink(tmpl.c_str());
            return {false, "cannot write " + path.string() + ": " + err};
        }
        p += n;
        left -= size_t(n);
    }
    // The umask cuts the mode given to open but not the one given here: an old file of 0664 stays
    // 0664 under umask 022 instead of becoming 0644.
    if (mode) fchmod(fd, *mode);
    // Close even when the flush fails (a full disk may only tell here), or every failed save
    // would keep a descriptor open.
    const bool flushed = ::fsync(fd) == 0;
    // Saved at once, because the close below may overwrite errno.
    const int flushError = errno;
    const bool closed = ::close(fd) == 0;
    if (!flushed || !closed) {
        const std::string err = std::strerror(flushed ? errno : flushError);
        ::unlink(tmpl.c_str());
        return {false, "cannot flush " + path.string() + ": " + err};
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        const std::string err = std::strerror(errno);
        ::unlink(tmpl.c_str());
        return {false, "cannot replace " + path.string() + ": " + err};
    }
    // The rename lives in the folder: flush it too, or a power cut may bring back the old file.
    if (const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

// Checks the opened descriptor rather than the path, so the file that was checked is the one that
// is read, even if the name is replaced meanwhile.
FileContents readRegularFile(const fs::path& path, size_t maxBytes) {
    FileContents result;
    auto fail = [&](ReadFailure failure, std::string error) {
        result.failure = failure;
        result.error = std::move(error);
        return result;
    };
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer, forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        // A file where a folder of the path should be also means there is no such file.
        const ReadFailure failure = err == ENOENT || err == ENOTDIR ? ReadFailure::NotFound
                                    : err == EACCES || err == EPERM ? ReadFailure::Denied
                                                                    : ReadFailure::Failed;
        return fail(failure,
                    "cannot open " + path.string() + ": " + std::strerror(err));
    }
    // Closes the descriptor on each of the returns below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(ReadFailure::Failed, "cannot read " + path.string() + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail(ReadFailure::NotRegular, path.string() + " is not a regular file");
    auto tooLarge = [&](uint64_t size) {
        return fail(ReadFailure::TooLarge, path.string() + " is too large (" + std::to_string(size) +
                                               " bytes; at most " + std::to_string(maxBytes) + ")");
    };
    if (uint64_t(st.st_size) > maxBytes) return tooLarge(uint64_t(st.st_size));
    std::string bytes(size_t(st.st_size), '\0');
    size_t used = 0;
    // Read to the end, not to the size seen: the file may be growing.
    for (;;) {
        // The buffer must have room before each read: asking for 0 bytes returns 0, which would
        // look like the end of the file.
        if (used == bytes.size()) {
            if (bytes.size() > maxBytes) return tooLarge(bytes.size());
            // Growth stops one byte past the limit, and that byte tells a file of just the allowed
            // size from a larger one. With a limit of 10 and 10 bytes read, the buffer grows to
            // 11: a read of 0 accepts the file, a read of 1 refuses it. A file reporting size 0
            // starts with up to 4096.
            bytes.resize(std::min(std::max<size_t>(bytes.size() * 2, 4096), maxBytes + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(ReadFailure::Failed, "cannot read " + path.string() + ": " + std::strerror(errno));
        }
        if (n == 0) break;
        used += size_t(n);
    }
    if (used > maxBytes) return tooLarge(used);
    // Cuts off the unused part of the buffer, also when the file shrank after its size was taken.
    bytes.resize(used);
    result.bytes = std::move(bytes);
    return result;
}

std::optional<std::string> readFile(const fs::path& path, std::string* error) {
    auto contents = readRegularFile(path, size_t(256) << 20);
    if (!contents.bytes && error) *error = std::move(contents.error);
    return std::move(contents.bytes);
}

// Looks beside the link as well as beside its target, because atomicWrite() puts its temporaries
// next to the target.
int removeStaleTemporaries(const fs::path& path) {
    const time_t writtenBefore = std::time(nullptr) - 60;
    int removed = removeTemporariesIn(path.parent_path(), path.filename().string(), writtenBefore);
    std::string ignored;
    if (auto target = linkTarget(path, &ignored); target && *target != path)
        removed += removeTemporariesIn(target->parent_path(), target->filename().string(), writtenBefore);
    if (removed > 0)
        Log::info("Tevra: removed " + std::to_string(removed) + " leftover temporary file(s) of " + path.string());
    return removed;
}

fs::path unusedSibling(const fs::path& path, const std::string& suffix) {
    std::error_code ec;
    fs::path candidate = path.string() + suffix;
    // symlink_status does not follow links, so a dangling link also counts as a name in use. With
    // the suffix ".bad", settings.json gives settings.json.bad, then settings.json.bad-2.
    for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n)
        candidate = path.string() + suffix + "-" + std::to_string(n);
    return candidate;
}

FileResult appendPrivate(const fs::path& path, std::string_view bytes) {
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    // The mode applies only when this call creates the file; an existing one keeps its
    // permissions. The folder must already exist.
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) return {false, path.string() + ": " + std::strerror(errno)};
    FileResult result;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Bytes appended before the failure stay in the file, so repeating the whole call may
            // write them twice.
            result = {false, path.string() + ": " + std::strerror(errno)};
            break;
        }
        bytes.remove_prefix(size_t(n));
    }
    ::close(fd);
    return result;
}

}  // namespace tevra
