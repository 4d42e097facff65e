#include "platform/Defaults.h"

#include <cctype>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/BackgroundSaves.h"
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

namespace {

std::string describe(const DefaultsValue& v) {
    return std::visit(
        [](const auto& x) {
            nlohmann::json j = x;
            return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        },
        v);
}

}  // namespace

// A stored value of another type than the read asks for reads as 0 or false; say so once per key,
// or a "yes" that turns the weather off looks like a bug.
void Defaults::noteWrongType(const std::string& key, const DefaultsValue& v, const char* expected,
                             const char* used) const {
    if (!m_warned.insert(key).second) return;
    Log::error("Tevra: setting \"" + key + "\" should be " + expected + " but holds " + describe(v) + "; using " +
               used + " (the file keeps it until the setting is changed)");
}

bool Defaults::boolValue(const std::string& key) const {
    const auto* v = lookup(key);
    if (v && std::holds_alternative<bool>(*v)) return std::get<bool>(*v);
    if (v) noteWrongType(key, *v, "true or false", "false");
    return false;
}

int64_t Defaults::intValue(const std::string& key) const {
    const auto* v = lookup(key);
    if (v && std::holds_alternative<int64_t>(*v)) return std::get<int64_t>(*v);
    if (v) noteWrongType(key, *v, "a whole number", "0");
    return 0;
}

// A whole number is a number too: a hand-edited "weather.intensity": 1 must not read as 0.
double Defaults::doubleValue(const std::string& key) const {
    const auto* v = lookup(key);
    if (v && std::holds_alternative<double>(*v)) return std::get<double>(*v);
    if (v && std::holds_alternative<int64_t>(*v)) return double(std::get<int64_t>(*v));
    if (v) noteWrongType(key, *v, "a number", "0");
    return 0.0;
}

std::optional<std::string> Defaults::stringValue(const std::string& key) const {
    const auto* v = lookup(key);
    if (v && std::holds_alternative<std::string>(*v)) return std::get<std::string>(*v);
    if (v) noteWrongType(key, *v, "a string", "nothing");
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

// The value a member reads as; none for one the program does not read (kept as its text).
std::optional<DefaultsValue> readMember(const nlohmann::json& value, const std::string* text) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer() && !(value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX)))
        return value.get<int64_t>();
    if (value.is_number_float() && text && !isIntegerText(*text)) return value.get<double>();
    if (value.is_string()) return value.get<std::string>();
    return std::nullopt;
}

using Texts = std::map<std::string, std::string>;

// The text a value is written as; none for a number JSON cannot hold.
std::optional<std::string> valueText(const DefaultsValue& value) {
    return std::visit(
        [](const auto& v) -> std::optional<std::string> {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, double>)
                if (!std::isfinite(v)) return std::nullopt;
            return jsonText(nlohmann::json(v));
        },
        value);
}

// A file's members as this store would write them (so that only real changes compare unequal);
// none when it is not a JSON object.
std::optional<Texts> fileTexts(const std::string& bytes) {
    const auto doc = nlohmann::json::parse(bytes, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    const auto raw = memberTexts(bytes);
    Texts texts;
    for (const auto& [key, value] : doc.items()) {
        const auto text = raw.find(key);
        const std::string* rawText = text != raw.end() ? &text->second : nullptr;
        if (auto v = readMember(value, rawText)) {
            if (auto t = valueText(*v)) texts[key] = *t;
        } else {
            texts[key] = rawText ? *rawText : jsonText(value);
        }
    }
    return texts;
}

// Sorted keys, one a line.
std::string render(const Texts& members) {
    std::string text = "{";
    for (const auto& [key, value] : members) {
        text += text.size() == 1 ? "\n  " : ",\n  ";
        text += jsonText(nlohmann::json(key)) + ": " + value;
    }
    text += members.empty() ? "}\n" : "\n}\n";
    return text;
}

const std::string* member(const Texts& texts, const std::string& key) {
    auto it = texts.find(key);
    return it == texts.end() ? nullptr : &it->second;
}

bool same(const std::string* a, const std::string* b) { return a == b || (a && b && *a == *b); }

// Each key as `mine` has it when it changed it since `base`, else as `theirs` has it.
Texts mergeTexts(const Texts& base, const Texts& mine, const Texts& theirs) {
    Texts merged = theirs;
    auto take = [&](const std::string& key) {
        const auto* m = member(mine, key);
        if (same(m, member(base, key))) return;
        if (m) merged[key] = *m;
        else merged.erase(key);
    };
    for (const auto& [key, _] : mine) take(key);
    for (const auto& [key, _] : base) take(key);
    return merged;
}

}  // namespace

JsonFileDefaults::JsonFileDefaults(fs::path file) : m_file(std::move(file)) {
    load();
    if (!m_writable) return;
    m_saver = std::make_unique<FileSaver>(m_file, "settings", FileMode::Shared,
                                          [this](const FileSaver::Outcome& outcome) { saved(outcome); });
    // Another instance (another display, same home) or a hand edit may change the file meanwhile.
    if (MainLoop::hasMain() && savesInBackground())
        m_watch = MainLoop::main().every(2.0, 0.5, m_lifetime.guard([this] { checkDisk(); }));
}

JsonFileDefaults::~JsonFileDefaults() {
    m_watch.cancel();
    flush();
}

void JsonFileDefaults::load() {
    removeStaleTemporaries(m_file);
    auto contents = readRegularFile(m_file, kMaxSavedFileBytes);
    if (contents.failure == ReadFailure::NotFound) return;
    if (!contents.bytes) {
        refuse(contents.error, contents.failure != ReadFailure::NotRegular && contents.failure != ReadFailure::Denied);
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
        if (auto v = readMember(value, text != texts.end() ? &text->second : nullptr)) {
            m_stored[key] = std::move(*v);
            continue;
        }
        m_kept[key] = text != texts.end() ? text->second : jsonText(value);
        Log::error("Tevra: settings key \"" + key + "\" holds a value the program does not read; kept as it is");
    }
    m_base = fileTexts(*contents.bytes).value_or(Texts{});
    m_stamp = FileStamp::of(m_file);
}

void JsonFileDefaults::refuse(const std::string& reason, bool movable) {
    std::error_code ec;
    if (!movable) {
        // Moving or replacing a FIFO, a device or a file we may not read is never ours to do.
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
    MainLoop::main().post(m_lifetime.guard([this] {
        m_flushPosted = false;
        write();
    }));
}

void JsonFileDefaults::flush() {
    write();
    if (m_saver) m_saver->flush();
}

void JsonFileDefaults::write() {
    m_flushPosted = false;
    if (!m_dirty || !m_saver) return;
    m_dirty = false;
    m_saver->save([base = m_base, mine = currentTexts()](const std::optional<std::string>& onDisk) {
        const auto theirs = onDisk ? fileTexts(*onDisk) : std::nullopt;
        return std::optional<std::string>(render(mergeTexts(base, mine, theirs.value_or(base))));
    });
}

std::map<std::string, std::string> JsonFileDefaults::currentTexts() const {
    // The kept ones as their own text; JSON cannot hold NaN or infinity: such a value stays in memory.
    Texts members = m_kept;
    for (const auto& [key, value] : m_stored) {
        if (auto text = valueText(value)) members[key] = std::move(*text);
        else members.erase(key);
    }
    return members;
}

void JsonFileDefaults::saved(const FileSaver::Outcome& outcome) {
    if (outcome.ok) {
        if (outcome.recovered) Log::info("Tevra: settings saved again");
        if (outcome.onFile) takeIn(*outcome.onFile);
    } else if (outcome.newReason) {
        Log::error("Tevra: cannot save settings: " + outcome.error + " (trying again)");
    }
}

void JsonFileDefaults::checkDisk() {
    const FileStamp now = FileStamp::of(m_file);
    if (now == m_stamp) return;
    m_stamp = now;
    auto contents = readRegularFile(m_file, kMaxSavedFileBytes);
    if (contents.bytes) takeIn(*contents.bytes);
}

void JsonFileDefaults::takeIn(const std::string& bytes) {
    m_stamp = FileStamp::of(m_file);
    const auto theirs = fileTexts(bytes);
    if (!theirs) return;  // a half-made hand edit: the next save merges what is readable then
    const Texts mine = currentTexts();
    bool changed = false;
    auto takeKey = [&](const std::string& key) {
        const auto* t = member(*theirs, key);
        const auto* b = member(m_base, key);
        // Changed there, not here: theirs is the newer change.
        if (same(t, b) || !same(member(mine, key), b) || same(t, member(mine, key))) return;
        changed = true;
        m_stored.erase(key);
        m_kept.erase(key);
        if (!t) return;
        const auto value = nlohmann::json::parse(*t, nullptr, false);
        if (auto v = readMember(value, t)) m_stored[key] = std::move(*v);
        else m_kept[key] = *t;
    };
    for (const auto& [key, _] : *theirs) takeKey(key);
    for (const auto& [key, _] : m_base) takeKey(key);
    m_base = *theirs;
    if (changed && m_changedElsewhere) m_changedElsewhere();
}

}  // namespace tevra
