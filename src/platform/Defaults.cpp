#include "platform/Defaults.h"

#include <cctype>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "platform/MainLoop.h"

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

// A whole number is a number too: a hand-edited "weather.intensity": 1 must not read as 0.
double Defaults::doubleValue(const std::string& key) const {
    const auto* v = lookup(key);
    if (v && std::holds_alternative<double>(*v)) return std::get<double>(*v);
    if (v && std::holds_alternative<int64_t>(*v)) return double(std::get<int64_t>(*v));
    return 0.0;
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
    // A value kept from the file is removed too, or it would come back at the next write.
    const bool kept = forgetKept(key);
    if (m_stored.erase(key) || kept) persist();
}

namespace {

// The members of a JSON object's text, each as its key and the exact text of its value. `text` must
// already have parsed as an object; a later duplicate key wins, as with the parser.
std::map<std::string, std::string> memberTexts(std::string_view text) {
    std::map<std::string, std::string> members;
    size_t i = 0;
    const size_t n = text.size();
    auto skipSpace = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    };
    auto skipString = [&] {  // at the opening quote; stops after the closing one
        for (++i; i < n && text[i] != '"'; ++i)
            if (text[i] == '\\') ++i;
        ++i;
    };
    if (text.starts_with("\xEF\xBB\xBF")) i = 3;  // the parser skips a byte-order mark too
    skipSpace();
    if (i >= n || text[i] != '{') return members;
    ++i;
    for (;;) {
        skipSpace();
        if (i >= n || text[i] != '"') return members;
        const size_t keyStart = i;
        skipString();
        const auto key = nlohmann::json::parse(text.substr(keyStart, i - keyStart), nullptr, false);
        skipSpace();
        ++i;  // ':'
        skipSpace();
        const size_t valueStart = i;
        for (int depth = 0; i < n; ++i) {
            const char c = text[i];
            if (c == '"') {
                skipString();
                --i;
            } else if (c == '[' || c == '{') {
                ++depth;
            } else if (c == ']' || c == '}' || c == ',') {
                if (depth == 0) break;
                if (c != ',') --depth;
            }
        }
        size_t valueEnd = i;
        while (valueEnd > valueStart && std::isspace(static_cast<unsigned char>(text[valueEnd - 1]))) --valueEnd;
        if (key.is_string()) members[key.get<std::string>()] = std::string(text.substr(valueStart, valueEnd - valueStart));
        if (i >= n || text[i] != ',') return members;
        ++i;
    }
}

// An integer written without fraction or exponent that the parser could only hold as a double.
bool isIntegerText(std::string_view text) { return text.find_first_of(".eE") == std::string_view::npos; }

std::string jsonText(const nlohmann::json& value) {
    // Text that is not UTF-8 is written repaired: throwing here would end the program.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

JsonFileDefaults::JsonFileDefaults(fs::path file) : m_file(std::move(file)) { load(); }

JsonFileDefaults::~JsonFileDefaults() { flush(); }

void JsonFileDefaults::load() {
    removeStaleTemporaries(m_file);
    auto contents = readRegularFile(m_file, kMaxSavedFileBytes);
    if (contents.failure == ReadFailure::NotFound) return;
    if (!contents.bytes) {
        refuse(contents.error, contents.failure != ReadFailure::NotRegular);
        return;
    }
    const auto doc = nlohmann::json::parse(*contents.bytes, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) {
        refuse(doc.is_discarded() ? "not valid JSON" : "not a JSON object", true);
        return;
    }
    const auto texts = memberTexts(*contents.bytes);
    for (const auto& [key, value] : doc.items()) {
        const auto text = texts.find(key);
        if (value.is_boolean()) {
            m_stored[key] = value.get<bool>();
            continue;
        }
        if (value.is_number_integer() && !(value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX))) {
            m_stored[key] = value.get<int64_t>();
            continue;
        }
        if (value.is_number_float() && text != texts.end() && !isIntegerText(text->second)) {
            m_stored[key] = value.get<double>();
            continue;
        }
        if (value.is_string()) {
            m_stored[key] = value.get<std::string>();
            continue;
        }
        m_kept[key] = text != texts.end() ? text->second : jsonText(value);
        Log::error("Tevra: settings key \"" + key + "\" holds a value the program does not read; kept as it is");
    }
}

void JsonFileDefaults::refuse(const std::string& reason, bool movable) {
    std::error_code ec;
    if (!movable) {
        // Moving or replacing a FIFO or a device is never ours to do.
        m_writable = false;
        Log::error("Tevra: settings file " + m_file.string() + " is unreadable (" + reason +
                   "); left where it is, settings will not be saved this session");
        return;
    }
    const fs::path aside = unusedSibling(m_file, ".corrupt-" + std::to_string(std::time(nullptr)));
    fs::rename(m_file, aside, ec);
    if (ec) {
        // Keep the user's file untouched: run on defaults and write nothing this session.
        m_writable = false;
        Log::error("Tevra: settings file " + m_file.string() + " is unreadable (" + reason +
                   ") and could not be moved aside (" + ec.message() + "); settings will not be saved this session");
    } else {
        Log::error("Tevra: settings file " + m_file.string() + " is unreadable (" + reason + "); moved to " +
                   aside.string() + ", starting on defaults");
    }
}

bool JsonFileDefaults::forgetKept(const std::string& key) { return m_kept.erase(key) != 0; }

void JsonFileDefaults::persist() {
    if (!m_writable) return;
    m_dirty = true;
    if (!MainLoop::hasMain()) {
        flush();
        return;
    }
    if (m_flushPosted) return;
    m_flushPosted = true;
    MainLoop::main().post([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (!alive.lock()) return;
        m_flushPosted = false;
        flush();
    });
}

void JsonFileDefaults::flush() {
    m_flushPosted = false;
    if (!m_dirty) return;
    m_dirty = false;
    write();
}

void JsonFileDefaults::write() {
    // Sorted keys, one a line; the kept ones as their own text.
    std::map<std::string, std::string> members = m_kept;
    for (const auto& [key, value] : m_stored) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // JSON cannot hold NaN or infinity; such a value is kept in memory only.
                if constexpr (std::is_same_v<T, double>) {
                    if (!std::isfinite(v)) {
                        members.erase(key);
                        return;
                    }
                }
                members[key] = jsonText(nlohmann::json(v));
            },
            value);
    }
    std::string text = "{";
    for (const auto& [key, value] : members) {
        text += text.size() == 1 ? "\n  " : ",\n  ";
        text += jsonText(nlohmann::json(key)) + ": " + value;
    }
    text += members.empty() ? "}\n" : "\n}\n";
    if (auto r = atomicWrite(m_file, text); !r)
        logOnce("defaults-write", LogLevel::Error, {}, "Tevra: cannot save settings: " + r.error);
}

}  // namespace tevra
