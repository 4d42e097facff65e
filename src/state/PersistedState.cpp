/*
 * Turns the saved state into JSON text and back, and merges two diverged copies of it. The encode
 * and decode helpers build or read one section after another and throw CodingError with the path
 * of the first bad value; the public methods catch it and return an empty optional with the
 * message, so no partial result gets out. Reading checks the JSON type of a value before
 * converting it. Merging works on decoded states alone and compares both copies with the base they
 * started from.
 */
#include "state/PersistedState.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "state/InternetDate.h"

namespace tevra {

using nlohmann::json;

namespace {

// A value that cannot be written or read, with where it is ("keepsakes[2].x").
struct CodingError {
    std::string message;
};

// ---- writing

json number(double v, const std::string& path) {
    // JSON has no form for NaN or infinity, and the library would write null, which the reader
    // takes as a missing key. Throwing here stops the save instead of producing a file that fails
    // or loses the value when read.
    if (!std::isfinite(v)) throw CodingError{path + ": " + std::to_string(v) + " is not a finite number"};
    return json(v);
}

// Fails for a date that is not finite or lies outside years 0000 to 9999. Fractions are dropped,
// so a date read back can be up to a second earlier than the one in memory.
json date(Date d, const std::string& path) {
    auto text = formatInternetDate(d);
    if (!text) throw CodingError{path + ": the date " + std::to_string(d) + " cannot be written"};
    return json(*text);
}

json encodeOrnament(const SavedOrnament& o, const std::string& path) {
    json j = json::object();
    j["uid"] = o.uid.string();
    j["id"] = o.id.rawValue;
    j["x"] = number(o.x, path + ".x");
    j["y"] = number(o.y, path + ".y");
    return j;
}

// Builds the whole document in memory before any text is made, so a throw from a nested value
// leaves nothing half written. Optional fields are left out when unset, while the sections
// themselves are written even when empty. Keys and optional fields must match what decodeState
// reads.
json encodeState(const PersistedState& s) {
    json root = json::object();
    root["schemaVersion"] = s.schemaVersion;

    json opened = json::array();
    for (size_t i = 0; i < s.openedEvents.size(); ++i) {
        const auto& e = s.openedEvents[i];
        // A braced list made up of pairs that begin with a string becomes a JSON object, not an
        // array of arrays.
        opened.push_back({{"eventID", e.eventID},
                          {"seasonYear", e.seasonYear},
                          {"openedAt", date(e.openedAt, "openedEvents[" + std::to_string(i) + "].openedAt")}});
    }
    root["openedEvents"] = std::move(opened);

    json owned = json::array();
    for (size_t i = 0; i < s.collectibles.size(); ++i) {
        const auto& c = s.collectibles[i];
        json j = {{"id", c.id.rawValue},
                  {"obtainedAt", date(c.obtainedAt, "collectibles[" + std::to_string(i) + "].obtainedAt")}};
        if (c.source) j["source"] = *c.source;
        owned.push_back(std::move(j));
    }
    root["collectibles"] = std::move(owned);

    json saved = json::object();
    for (const auto& [screen, w] : s.savedWallpapers) {
        // The url is written only when there is a picture, matching the reader, which demands one
        // just in that case. Scaling and clipping are kept either way.
        json j = w.noPicture ? json{{"noPicture", true}} : json{{"url", w.url}};
        if (w.scaling) j["scaling"] = *w.scaling;
        if (w.allowClipping) j["allowClipping"] = *w.allowClipping;
        saved[screen] = std::move(j);
    }
    root["savedWallpapers"] = std::move(saved);

    json applied = json::object();
    for (const auto& [screen, id] : s.appliedWallpapers) applied[screen] = id.rawValue;
    root["appliedWallpapers"] = std::move(applied);

    // A screen with an empty list still gets its key, and decodeState restores it as an empty
    // entry, so the difference between no entry and an empty one survives a save.
    json figures = json::object();
    for (const auto& [screen, list] : s.figures) {
        json arr = json::array();
        for (size_t i = 0; i < list.size(); ++i) {
            const auto& f = list[i];
            // Names the exact value in an error, such as "figures.Left[0].radii[2]" for the third
            // radius of the first figure on a screen called Left.
            const std::string path = "figures." + screen + "[" + std::to_string(i) + "]";
            json radii = json::array();
            for (size_t k = 0; k < f.radii.size(); ++k)
                radii.push_back(number(f.radii[k], path + ".radii[" + std::to_string(k) + "]"));
            json j = {{"season", f.season}, {"x", number(f.x, path + ".x")}, {"radii", std::move(radii)}};
            if (f.y) j["y"] = number(*f.y, path + ".y");
            if (f.rest) j["rest"] = *f.rest;
            arr.push_back(std::move(j));
        }
        figures[screen] = std::move(arr);
    }
    root["figures"] = std::move(figures);

    json keepsakes = json::array();
    for (size_t i = 0; i < s.keepsakes.size(); ++i) {
        const auto& k = s.keepsakes[i];
        json j = {{"id", k.id.rawValue},
                  {"x", number(k.x, "keepsakes[" + std::to_string(i) + "].x")},
                  {"onWindow", k.onWindow}};
        if (k.screen) j["screen"] = *k.screen;
        keepsakes.push_back(std::move(j));
    }
    root["keepsakes"] = std::move(keepsakes);

    json trees = json::object();
    for (const auto& [season, c] : s.centerpieces) {
        const std::string path = "centerpieces." + season;
        json ornaments = json::array();
        for (size_t i = 0; i < c.ornaments.size(); ++i)
            ornaments.push_back(encodeOrnament(c.ornaments[i], path + ".ornaments[" + std::to_string(i) + "]"));
        json j = {{"x", number(c.x, path + ".x")}, {"ornaments", std::move(ornaments)}};
        if (c.screen) j["screen"] = *c.screen;
        if (c.y) j["y"] = number(*c.y, path + ".y");
        if (c.scale) j["scale"] = number(*c.scale, path + ".scale");
        trees[season] = std::move(j);
    }
    root["centerpieces"] = std::move(trees);
    return root;
}

// ---- reading

// The member `key` of `obj`; null counts as absent.
const json* member(const json& obj, const char* key) {
    // The pointer refers into the parsed document and is valid only while that document lives
    // unchanged. Treating null as absent means a required key set to null is reported as missing.
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

// The error gives the path of the enclosing object and names the key separately, since there is no
// value to point at.
const json& required(const json& obj, const char* key, const std::string& path) {
    if (const json* v = member(obj, key)) return *v;
    throw CodingError{path + ": the required key \"" + key + "\" is missing"};
}

// At the root the path is empty, and the key then stands alone without a leading dot.
std::string at(const std::string& path, const char* key) { return path.empty() ? key : path + "." + key; }

// nlohmann converts numbers and booleans into one another silently; every reader checks the JSON
// type itself first.
const json& object(const json& v, const std::string& path) {
    if (!v.is_object()) throw CodingError{path + ": expected an object"};
    return v;
}

const json& array(const json& v, const std::string& path) {
    if (!v.is_array()) throw CodingError{path + ": expected an array"};
    return v;
}

std::string text(const json& v, const std::string& path) {
    if (!v.is_string()) throw CodingError{path + ": expected a string"};
    return v.get<std::string>();
}

bool boolean(const json& v, const std::string& path) {
    if (!v.is_boolean()) throw CodingError{path + ": expected true or false"};
    return v.get<bool>();
}

// The parser stores non-negative integers as unsigned and negative ones as signed, so both kinds
// are handled. 2025 takes the first branch and -1 the second; 2025.0 is a floating-point value and
// is refused. 9223372036854775808, one above INT64_MAX, is refused too, as the cast would not keep
// its value.
int64_t integer(const json& v, const std::string& path) {
    if (v.is_number_unsigned()) {
        if (v.get<uint64_t>() > uint64_t(INT64_MAX)) throw CodingError{path + ": the integer is too large"};
        return int64_t(v.get<uint64_t>());
    }
    if (v.is_number_integer()) return v.get<int64_t>();
    throw CodingError{path + ": expected an integer"};
}

// Only the parser's unsigned kind is accepted, so -1 is an error rather than wrapping to a huge
// value.
uint64_t unsignedInteger(const json& v, const std::string& path) {
    if (v.is_number_unsigned()) return v.get<uint64_t>();
    throw CodingError{path + ": expected an unsigned integer"};
}

// Integers are accepted as well: a coordinate written as 3 reads as 3.0.
double real(const json& v, const std::string& path) {
    if (!v.is_number()) throw CodingError{path + ": expected a number"};
    const double d = v.get<double>();
    // Defensive: the parser already rejects a number beyond double's range, so none should get here.
    if (!std::isfinite(d)) throw CodingError{path + ": the number is out of range"};
    return d;
}

Date readDate(const json& v, const std::string& path) {
    auto d = parseInternetDate(text(v, path));
    if (!d) throw CodingError{path + ": expected a date such as 2025-12-01T08:30:00Z"};
    return *d;
}

Uuid readUuid(const json& v, const std::string& path) {
    auto u = Uuid::parse(text(v, path));
    if (!u) throw CodingError{path + ": expected a UUID"};
    return *u;
}

// A null pointer, which member returns for an absent or null key, counts as an empty list. A key
// that must be there is passed through required first, so that its absence throws before this is
// reached.
template <class F>
void eachElement(const json* v, const std::string& path, F&& f) {
    if (!v) return;
    array(*v, path);
    for (size_t i = 0; i < v->size(); ++i) f((*v)[i], path + "[" + std::to_string(i) + "]");
}

// Same rule for objects used as maps. A null value inside the map is still handed to f, whose type
// check then refuses it, unlike a null field looked up with member.
template <class F>
void eachMember(const json* v, const std::string& path, F&& f) {
    if (!v) return;
    object(*v, path);
    for (const auto& [key, value] : v->items()) f(key, value, path + "." + key);
}

SavedOrnament decodeOrnament(const json& j, const std::string& p) {
    object(j, p);
    SavedOrnament o;
    o.uid = readUuid(required(j, "uid", p), at(p, "uid"));
    o.id = text(required(j, "id", p), at(p, "id"));
    o.x = real(required(j, "x", p), at(p, "x"));
    o.y = real(required(j, "y", p), at(p, "y"));
    return o;
}

// Absent sections stay empty, so a root of {} decodes to a state without entries. One bad item
// fails the whole decode rather than being skipped. Unknown keys are ignored and would not be
// written again by encodeState.
PersistedState decodeState(const json& root) {
    object(root, "the file");
    PersistedState s;
    const json* version = member(root, "schemaVersion");
    // A file without a version reads as version 0.
    s.schemaVersion = version ? integer(*version, "schemaVersion") : 0;

    eachElement(member(root, "openedEvents"), "openedEvents", [&](const json& j, const std::string& p) {
        object(j, p);
        OpenedEvent e;
        e.eventID = text(required(j, "eventID", p), at(p, "eventID"));
        e.seasonYear = integer(required(j, "seasonYear", p), at(p, "seasonYear"));
        e.openedAt = readDate(required(j, "openedAt", p), at(p, "openedAt"));
        s.openedEvents.push_back(std::move(e));
    });
    eachElement(member(root, "collectibles"), "collectibles", [&](const json& j, const std::string& p) {
        object(j, p);
        OwnedCollectible c;
        c.id = text(required(j, "id", p), at(p, "id"));
        c.obtainedAt = readDate(required(j, "obtainedAt", p), at(p, "obtainedAt"));
        if (const json* v = member(j, "source")) c.source = text(*v, at(p, "source"));
        s.collectibles.push_back(std::move(c));
    });
    eachMember(member(root, "savedWallpapers"), "savedWallpapers",
               [&](const std::string& screen, const json& j, const std::string& p) {
                   object(j, p);
                   SavedWallpaper w;
                   if (const json* none = member(j, "noPicture")) w.noPicture = boolean(*none, at(p, "noPicture"));
                   // With noPicture true, any url present is neither checked nor kept. False
                   // behaves like a missing key, and a url that is not empty is then required.
                   if (!w.noPicture) {
                       w.url = text(required(j, "url", p), at(p, "url"));
                       if (w.url.empty()) throw CodingError{at(p, "url") + ": expected a URL"};
                   }
                   if (const json* v = member(j, "scaling")) w.scaling = unsignedInteger(*v, at(p, "scaling"));
                   if (const json* v = member(j, "allowClipping")) w.allowClipping = boolean(*v, at(p, "allowClipping"));
                   s.savedWallpapers[screen] = std::move(w);
               });
    eachMember(member(root, "appliedWallpapers"), "appliedWallpapers",
               [&](const std::string& screen, const json& j, const std::string& p) {
                   s.appliedWallpapers[screen] = WallpaperID(text(j, p));
               });
    eachMember(member(root, "figures"), "figures", [&](const std::string& screen, const json& list, const std::string& lp) {
        // Indexing creates the entry before any figure is read, which is what keeps a screen with
        // an empty list. The reference stays good during the loop because nothing else is inserted
        // into the map.
        auto& figures = s.figures[screen];
        eachElement(&list, lp, [&](const json& j, const std::string& p) {
            object(j, p);
            SavedFigure f;
            f.season = text(required(j, "season", p), at(p, "season"));
            f.x = real(required(j, "x", p), at(p, "x"));
            // The radii key must be present, but its array may be empty.
            eachElement(&required(j, "radii", p), at(p, "radii"),
                        [&](const json& r, const std::string& rp) { f.radii.push_back(real(r, rp)); });
            if (const json* v = member(j, "y")) f.y = real(*v, at(p, "y"));
            if (const json* v = member(j, "rest")) f.rest = text(*v, at(p, "rest"));
            figures.push_back(std::move(f));
        });
    });
    eachElement(member(root, "keepsakes"), "keepsakes", [&](const json& j, const std::string& p) {
        object(j, p);
        SavedKeepsake k;
        k.id = text(required(j, "id", p), at(p, "id"));
        if (const json* v = member(j, "screen")) k.screen = text(*v, at(p, "screen"));
        k.x = real(required(j, "x", p), at(p, "x"));
        k.onWindow = boolean(required(j, "onWindow", p), at(p, "onWindow"));
        s.keepsakes.push_back(std::move(k));
    });
    eachMember(member(root, "centerpieces"), "centerpieces",
               [&](const std::string& season, const json& j, const std::string& p) {
                   object(j, p);
                   SavedCenterpiece c;
                   if (const json* v = member(j, "screen")) c.screen = text(*v, at(p, "screen"));
                   c.x = real(required(j, "x", p), at(p, "x"));
                   if (const json* v = member(j, "y")) c.y = real(*v, at(p, "y"));
                   if (const json* v = member(j, "scale")) c.scale = real(*v, at(p, "scale"));
                   // Ornaments are required even for a bare tree, which is written as an empty
                   // array.
                   eachElement(&required(j, "ornaments", p), at(p, "ornaments"),
                               [&](const json& o, const std::string& op) { c.ornaments.push_back(decodeOrnament(o, op)); });
                   s.centerpieces[season] = std::move(c);
               });
    return s;
}

// Keeps the library's exceptions inside: syntax errors come back as an empty optional. This checks
// syntax only; that the root is an object is left to the callers.
std::optional<json> parse(std::string_view bytes, std::string* error) {
    try {
        return json::parse(bytes);
    } catch (const json::exception& e) {
        // Drop the library's "[json.exception.parse_error.101] " tag.
        std::string what = e.what();
        // The search from position 0 backwards is a prefix test, so a "] " elsewhere in an
        // untagged message does not cut it short.
        if (auto close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
            what.erase(0, close + 2);
        if (error) *error = "not valid JSON: " + what;
        return std::nullopt;
    }
}

// Our JSON writer leaves "/" bare; the file's form escapes it. A slash can only occur inside a
// string of the dumped text, so every one of them is replaced.
std::string escapeSlashes(std::string text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        // "a/b" becomes "a\/b", which a JSON parser reads back as "a/b", so decoding needs no
        // reverse step.
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

// Looks at the version alone, so it can succeed on a file whose other sections
// PersistedState::decode would refuse. The text must still be valid JSON throughout with an object
// at the root. An absent version leaves the field at its default.
std::optional<PersistedHeader> PersistedHeader::decode(std::string_view bytes, std::string* error) {
    auto doc = parse(bytes, error);
    if (!doc) return std::nullopt;
    try {
        object(*doc, "the file");
        PersistedHeader h;
        if (const json* v = member(*doc, "schemaVersion")) h.schemaVersion = integer(*v, "schemaVersion");
        return h;
    } catch (const CodingError& e) {
        if (error) *error = e.message;
        return std::nullopt;
    }
}

// Syntax errors are reported by parse and wrong or missing values by decodeState. The error string
// is written only on failure, and a null pointer for it is allowed.
std::optional<PersistedState> PersistedState::decode(std::string_view bytes, std::string* error) {
    auto doc = parse(bytes, error);
    if (!doc) return std::nullopt;
    try {
        return decodeState(*doc);
    } catch (const CodingError& e) {
        if (error) *error = e.message;
        return std::nullopt;
    }
}

// The catch blocks fall through to the empty result at the end. CodingError comes from values
// without a written form, json::exception from the library itself.
std::optional<std::string> PersistedState::encode(std::string* error) const {
    try {
        // Invalid UTF-8 (a screen's name, say) is replaced rather than failing every later save.
        return escapeSlashes(encodeState(*this).dump(2, ' ', false, json::error_handler_t::replace)) + "\n";
    } catch (const CodingError& e) {
        if (error) *error = e.message;
    } catch (const json::exception& e) {
        if (error) *error = e.what();
    }
    return std::nullopt;
}

namespace {

// Lists whose items are told apart by `key`: an item is kept when both have it, or one has it
// and it is not in `base` (added there); its value is `mine`'s when that added or changed it since
// `base` (the file holds times in whole seconds: ours may be finer).
template <class T, class Key>
std::vector<T> mergeList(const std::vector<T>& base, const std::vector<T>& mine, const std::vector<T>& theirs, Key key) {
    // Linear search by key, returning the first match. The pointer leads into the list searched,
    // so it must not be kept across a change to that list.
    auto find = [&](const std::vector<T>& list, const T& item) -> const T* {
        for (const auto& x : list)
            if (key(x) == key(item)) return &x;
        return nullptr;
    };
    std::vector<T> merged;
    // Walking theirs first keeps its order; items found only in mine are appended afterwards.
    for (const auto& t : theirs) {
        const T* m = find(mine, t);
        const T* b = find(base, t);
        if (!m && b) continue;  // removed here
        // With a base value of A, mine A and theirs B give B, and mine C and theirs B give C. When
        // both added the item separately there is no base, and mine is taken.
        merged.push_back(m && (!b || !(*m == *b)) ? *m : t);
    }
    // An item missing from theirs is added only if the base lacked it too; if the base had it,
    // theirs removed it, and that removal wins even over a change in mine. The search in merged
    // drops repeated keys within mine.
    for (const auto& m : mine)
        if (!find(theirs, m) && !find(base, m) && !find(merged, m)) merged.push_back(m);
    return merged;
}

// Starts from theirs and replays on top whatever mine added, changed or removed since base. Where
// both changed the same key, mine wins.
template <class V>
std::map<std::string, V> mergeMap(const std::map<std::string, V>& base, const std::map<std::string, V>& mine,
                                  const std::map<std::string, V>& theirs) {
    std::map<std::string, V> merged = theirs;
    auto take = [&](const std::string& key) {
        auto m = mine.find(key);
        auto b = base.find(key);
        // True when the key is absent from both or present in both with equal values. The end
        // tests come first because an end iterator must not be dereferenced.
        const bool same = (m == mine.end()) == (b == base.end()) && (m == mine.end() || m->second == b->second);
        if (same) return;
        if (m != mine.end()) merged[key] = m->second;
        else merged.erase(key);
    };
    for (const auto& [key, _] : mine) take(key);
    // Going through base finds the keys mine removed. Keys in both maps are handled twice with the
    // same outcome, and a key found only in theirs is never visited, so it stays. Unlike in
    // mergeList, an entry changed in mine comes back even if theirs removed it.
    for (const auto& [key, _] : base) take(key);
    return merged;
}

}  // namespace

// Three-way merge: base is the state both copies started from, and without it a removal on one
// side could not be told from an addition on the other. The inputs are left unchanged.
PersistedState PersistedState::merge(const PersistedState& base, const PersistedState& mine,
                                     const PersistedState& theirs) {
    PersistedState merged;
    // Set outright, whatever versions the three inputs carry.
    merged.schemaVersion = 1;
    // A door opened in both runs is one door: told apart by event and season year, not the time.
    merged.openedEvents = mergeList(base.openedEvents, mine.openedEvents, theirs.openedEvents,
                                    [](const OpenedEvent& e) { return std::pair(e.eventID, e.seasonYear); });
    merged.collectibles = mergeList(base.collectibles, mine.collectibles, theirs.collectibles,
                                    [](const OwnedCollectible& c) { return c.id; });
    merged.keepsakes =
        mergeList(base.keepsakes, mine.keepsakes, theirs.keepsakes, [](const SavedKeepsake& k) { return k.id; });
    merged.savedWallpapers = mergeMap(base.savedWallpapers, mine.savedWallpapers, theirs.savedWallpapers);
    merged.appliedWallpapers = mergeMap(base.appliedWallpapers, mine.appliedWallpapers, theirs.appliedWallpapers);
    // A map entry is taken whole: if both sides changed the figures of one screen, the list in
    // mine replaces the other rather than being joined with it. The same holds for the ornaments
    // of a centerpiece.
    merged.figures = mergeMap(base.figures, mine.figures, theirs.figures);
    merged.centerpieces = mergeMap(base.centerpieces, mine.centerpieces, theirs.centerpieces);
    return merged;
}

}  // namespace tevra
