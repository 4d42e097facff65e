#include "platform/Defaults.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/Log.h"

namespace tevra {

void Defaults::registerDefaults(const std::map<std::string, DefaultsValue>& values) {
    for (const auto& [k, v] : values) m_registered[k] = v;
}

const DefaultsValue* Defaults::lookup(const std::string& key) const {
    if (auto it = m_stored.find(key); it != m_stored.end()) return &it->second;
    if (auto it = m_registered.find(key); it != m_registered.end()) return &it->second;
    return nullptr;
}

bool Defaults::boolValue(const std::string& key) const {
    const auto* v = lookup(key);
    return v && std::holds_alternative<bool>(*v) ? std::get<bool>(*v) : false;
}

int64_t Defaults::intValue(const std::string& key) const {
    const auto* v = lookup(key);
    return v && std::holds_alternative<int64_t>(*v) ? std::get<int64_t>(*v) : 0;
}

double Defaults::doubleValue(const std::string& key) const {
    const auto* v = lookup(key);
    return v && std::holds_alternative<double>(*v) ? std::get<double>(*v) : 0.0;
}

std::optional<std::string> Defaults::stringValue(const std::string& key) const {
    const auto* v = lookup(key);
    if (v && std::holds_alternative<std::string>(*v)) return std::get<std::string>(*v);
    return std::nullopt;
}

std::optional<DefaultsValue> Defaults::storedValue(const std::string& key) const {
    if (auto it = m_stored.find(key); it != m_stored.end()) return it->second;
    return std::nullopt;
}

void Defaults::store(const std::string& key, DefaultsValue v) {
    m_stored[key] = std::move(v);
    persist();
}

void Defaults::remove(const std::string& key) {
    if (m_stored.erase(key)) persist();
}

JsonFileDefaults::JsonFileDefaults(fs::path file) : m_file(std::move(file)) { load(); }

void JsonFileDefaults::load() {
    std::error_code ec;
    if (!fs::exists(m_file, ec)) return;
    std::string error;
    auto bytes = readFile(m_file, &error);
    nlohmann::json doc;
    bool good = false;
    if (bytes) {
        doc = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
        good = doc.is_object();
    }
    if (!good) {
        const fs::path aside = unusedSibling(m_file, ".corrupt-" + std::to_string(std::time(nullptr)));
        fs::rename(m_file, aside, ec);
        if (ec) {
            // Keep the user's file untouched: run on defaults and write nothing this session.
            m_writable = false;
            Log::error("Tevra: settings file " + m_file.string() + " is unreadable and could not be moved aside (" +
                       ec.message() + "); settings will not be saved this session");
        } else {
            Log::error("Tevra: settings file " + m_file.string() + " is unreadable; moved to " + aside.string() +
                       ", starting on defaults");
        }
        return;
    }
    for (const auto& [key, value] : doc.items()) {
        if (value.is_boolean()) m_stored[key] = value.get<bool>();
        else if (value.is_number_integer()) {
            if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX)) continue;
            m_stored[key] = value.get<int64_t>();
        } else if (value.is_number_float()) m_stored[key] = value.get<double>();
        else if (value.is_string()) m_stored[key] = value.get<std::string>();
        else Log::error("Tevra: settings key \"" + key + "\" has an unsupported value; ignored");
    }
}

void JsonFileDefaults::persist() {
    if (!m_writable) return;
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [key, value] : m_stored) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // JSON cannot hold NaN or infinity; such a value is kept in memory only.
                if constexpr (std::is_same_v<T, double>) {
                    if (!std::isfinite(v)) return;
                }
                doc[key] = v;
            },
            value);
    }
    // Text that is not UTF-8 is written repaired: throwing here would end the program.
    const std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (auto r = atomicWrite(m_file, text); !r)
        logOnce("defaults-write", LogLevel::Error, {}, "Tevra: cannot save settings: " + r.error);
}

}  // namespace tevra
