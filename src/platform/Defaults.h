#pragma once
// The typed key-value store behind the user's settings. Registered defaults live in memory only and
// are never written; stored values are kept apart, each with its own type (Bool, Int, Double, String).
// A typed read returns the stored value, else the registered default, else 0/false/absent; a value of
// another type reads as 0/false. Main thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "platform/Files.h"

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

protected:
    // Called after every change of the stored values.
    virtual void persist() {}
    std::map<std::string, DefaultsValue> m_stored;

private:
    void store(const std::string& key, DefaultsValue v);
    const DefaultsValue* lookup(const std::string& key) const;
    std::map<std::string, DefaultsValue> m_registered;
};

// Kept in memory only (tests, or when no file can be used).
class MemoryDefaults final : public Defaults {};

// A flat JSON object in a file, rewritten atomically on every change. A file that cannot be parsed
// is moved aside (never overwritten), logged, and the store starts empty.
class JsonFileDefaults final : public Defaults {
public:
    explicit JsonFileDefaults(fs::path file);
    const fs::path& file() const { return m_file; }
    // The standard store: $XDG_CONFIG_HOME/app.tevra.desktop/settings.json.
    static fs::path standardFile() { return DataFolders::appConfig() / "settings.json"; }

protected:
    void persist() override;

private:
    void load();
    fs::path m_file;
    bool m_writable = true;
};

}  // namespace tevra
