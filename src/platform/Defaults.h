#pragma once
// The typed key-value store behind the user's settings. Registered defaults live in memory only and
// are never written; stored values are kept apart, each with its own type (Bool, Int, Double, String).
// A typed read returns the stored value, else the registered default, else 0/false/absent; a value of
// another type reads as 0/false, and the first such read of a key logs the key, the type it should
// have and the value used (the stored value stays as it is until the setting is changed). Main
// thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <variant>

#include "platform/FileSaver.h"
#include "platform/Files.h"
#include "platform/Lifetime.h"
#include "platform/MainLoop.h"

namespace tevra {

using DefaultsValue = std::variant<bool, int64_t, double, std::string>;

class Defaults {
public:
    virtual ~Defaults() = default;

    void registerDefaults(const std::map<std::string, DefaultsValue>& values);

    bool boolValue(const std::string& key) const;
    int64_t intValue(const std::string& key) const;
    double doubleValue(const std::string& key) const;
    std::optional<std::string> stringValue(const std::string& key) const;

    void setBool(const std::string& key, bool v) { store(key, v); }
    void setInt(const std::string& key, int64_t v) { store(key, v); }
    void setDouble(const std::string& key, double v) { store(key, v); }
    void setString(const std::string& key, std::string v) { store(key, std::move(v)); }
    void remove(const std::string& key);

    // The stored value only (registered defaults excluded).
    std::optional<DefaultsValue> storedValue(const std::string& key) const;
    const std::map<std::string, DefaultsValue>& storedValues() const { return m_stored; }

    // Writes any change still waiting to be saved, now (at quit).
    virtual void flush() {}

    // Called after stored values changed on disk (another instance, a hand edit) were taken in.
    void setChangedElsewhere(std::function<void()> handler) { m_changedElsewhere = std::move(handler); }

protected:
    // Called after every change of the stored values.
    virtual void persist() {}
    // Drops a value kept from the file that the program does not read; true when there was one.
    virtual bool forgetKept(const std::string&) { return false; }
    std::map<std::string, DefaultsValue> m_stored;
    std::function<void()> m_changedElsewhere;

private:
    void store(const std::string& key, DefaultsValue v);
    void noteWrongType(const std::string& key, const DefaultsValue& v, const char* expected, const char* used) const;
    mutable std::set<std::string> m_warned;  // keys whose wrong type was logged
    const DefaultsValue* lookup(const std::string& key) const;
    std::map<std::string, DefaultsValue> m_registered;
};

// Kept in memory only (tests, or when no file can be used).
class MemoryDefaults final : public Defaults {};

// A flat JSON object in a file. Changes are handed to a background writer once per turn of the main
// loop, however many there were in it, and written at flush() or destruction at the latest; without
// a main loop, at once. Each write merges: under the file's lock it reads what is on disk and keeps
// every key another instance (or a hand edit) changed since this store last read the file, unless
// this store changed that key too (the newer change wins). A change on disk is also picked up while
// running (the file is looked at every two seconds). A failed write is tried again with back-off.
// Keys holding values it does not read (null, arrays, objects, integers beyond 64 bits) are kept
// exactly as they were in the file. A file that cannot be parsed is moved aside (never
// overwritten), logged, and the store starts empty; one that is not a regular file (a FIFO, a
// device) or that its permissions keep from us is left where it is and nothing is saved this
// session.
class JsonFileDefaults final : public Defaults {
public:
    explicit JsonFileDefaults(fs::path file);
    ~JsonFileDefaults() override;
    JsonFileDefaults(const JsonFileDefaults&) = delete;
    JsonFileDefaults& operator=(const JsonFileDefaults&) = delete;

    const fs::path& file() const { return m_file; }
    // The standard store: $XDG_CONFIG_HOME/app.tevra.desktop/settings.json.
    static fs::path standardFile() { return DataFolders::appConfig() / "settings.json"; }

    void flush() override;
    // Reads the file again now if it changed on disk (the periodic look does this by itself).
    void checkDisk();

protected:
    void persist() override;
    bool forgetKept(const std::string& key) override;

private:
    void load();
    void refuse(const std::string& reason, bool movable);
    void write();
    std::map<std::string, std::string> currentTexts() const;
    void saved(const FileSaver::Outcome& outcome);
    void takeIn(const std::string& bytes);

    fs::path m_file;
    bool m_writable = true;
    bool m_dirty = false;
    bool m_flushPosted = false;
    std::map<std::string, std::string> m_kept;  // keys it does not read → their JSON text in the file
    std::map<std::string, std::string> m_base;  // the file as last read or written, key → value text
    FileStamp m_stamp;
    TimerHandle m_watch;
    Lifetime m_lifetime;  // ends the posted write and the watch with this
    std::unique_ptr<FileSaver> m_saver;  // last: flushed first at destruction
};

}  // namespace tevra
