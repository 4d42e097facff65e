/*
 * Pins down the JSON form of the saved state and the date and UUID text it depends on. One
 * filled-in state is encoded, inspected as raw text and as parsed JSON, decoded again and
 * compared; a table of hand-written documents then shows what the decoder accepts or refuses.
 * Encoding and decoding both report failure through an empty result plus an error text. Smaller
 * tests cover the header, which reads just the version, and the limits of the two text formats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "state/InternetDate.h"
#include "state/PersistedState.h"
#include "state/Uuid.h"

using namespace tevra;

namespace {

constexpr Date kDec1 = 1764577800;  // 2025-12-01T08:30:00Z

// Dereferences the parse result unchecked, so it is meant for literals known to be valid UUIDs.
Uuid uuid(const char* text) { return *Uuid::parse(text); }

// Every record, with every optional field both present and absent somewhere.
PersistedState fullState() {
    PersistedState s;
    s.openedEvents = {{"winter_advent_01", 2025, kDec1}, {"winter_advent_02", 2025, kDec1 + 86400}};
    s.collectibles = {{"winter_collectible_ornament_star", kDec1, "winter_advent_01"},
                      {"winter_collectible_knit_hat", kDec1 + 5, std::nullopt}};
    s.savedWallpapers["display-1"] = {"file:///usr/share/backgrounds/hill.png", 3, true};
    // Key and URL are chosen for escaping: a space, a slash, a backslash, a non-ASCII letter and
    // quotes. The URL holds a real backslash right before a slash, which must not be confused with
    // the escaped slash that the encoder itself writes.
    s.savedWallpapers["screen-HDMI 1/\\é"] = {"file:///tmp/a\\/plain \"1\".jpg", std::nullopt, std::nullopt};
    s.appliedWallpapers["display-1"] = WallpaperID("winter_wallpaper_03");
    // The first figure fills both optional fields, the second leaves them out and has no radii.
    // The tests below index radii[1] of the first, so it needs at least two.
    s.figures["display-1"] = {{"winter", 120.5, {14, 10.25, 7}, 33.0, "window"},
                              {"winter", -4, {}, std::nullopt, std::nullopt}};
    s.keepsakes = {{"winter_collectible_mitten", "display-1", 10.5, true},
                   {"winter_collectible_pinecone", std::nullopt, 0, false}};
    SavedCenterpiece tree;
    tree.screen = "display-1";
    tree.x = 413;
    tree.y = 20;
    tree.scale = 0.83;
    tree.ornaments = {{uuid("0B5C9E52-3F4D-4A8B-9C1E-2D3F4A5B6C7D"), "winter_collectible_holly", 0.123, 1},
                      {uuid("1B5C9E52-3F4D-4A8B-9C1E-2D3F4A5B6C7D"), "winter_collectible_holly", 0, 0.001}};
    s.centerpieces["winter"] = tree;
    // Left at its defaults on purpose: WrittenForm uses it to show which keys are dropped when a
    // tree has nothing special to store.
    s.centerpieces["spring"] = SavedCenterpiece{};
    return s;
}

}  // namespace

TEST(PersistedState, RoundTripsEveryField) {
    const PersistedState s = fullState();
    std::string error;
    auto text = s.encode(&error);
    ASSERT_TRUE(text) << error;
    auto back = PersistedState::decode(*text, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, s);
    // Writing again gives the same bytes.
    EXPECT_EQ(back->encode(), text);
}

TEST(PersistedState, WrittenForm) {
    auto text = fullState().encode();
    ASSERT_TRUE(text);
    // Sorted root keys, all eight of them.
    const auto doc = nlohmann::json::parse(*text);
    // nlohmann::json keeps object keys sorted, so this list proves which keys exist but not their
    // order in the file. The position checks on the raw text below do that.
    std::vector<std::string> rootKeys;
    for (const auto& [k, v] : doc.items()) rootKeys.push_back(k);
    EXPECT_EQ(rootKeys, (std::vector<std::string>{"appliedWallpapers", "centerpieces", "collectibles", "figures",
                                                  "keepsakes", "openedEvents", "savedWallpapers", "schemaVersion"}));
    EXPECT_LT(text->find("\"appliedWallpapers\""), text->find("\"centerpieces\""));
    EXPECT_LT(text->find("\"openedEvents\""), text->find("\"schemaVersion\""));
    EXPECT_NE(text->find("\n  \"schemaVersion\": 1"), std::string::npos);  // pretty printed
    EXPECT_NE(text->find("\"openedAt\": \"2025-12-01T08:30:00Z\""), std::string::npos);
    EXPECT_NE(text->find("\"uid\": \"0B5C9E52-3F4D-4A8B-9C1E-2D3F4A5B6C7D\""), std::string::npos);
    // Slashes are written as \/, which JSON reads back as a plain slash. Parsing would undo the
    // escape, so the check has to look at the raw text.
    EXPECT_NE(text->find(R"("url": "file:\/\/\/usr\/share\/backgrounds\/hill.png")"), std::string::npos);
    // A plain text search, which works as long as no string in fullState contains the word "null".
    EXPECT_EQ(text->find("null"), std::string::npos);  // absent fields are left out

    // A keepsake that never landed.
    EXPECT_EQ(doc["keepsakes"][1], nlohmann::json::parse(R"({"id":"winter_collectible_pinecone","x":0,"onWindow":false})"));
    // An unplaced tree at scale 1 on the bottom of its screen: no screen, y or scale.
    EXPECT_EQ(doc["centerpieces"]["spring"], nlohmann::json::parse(R"({"x":0,"ornaments":[]})"));
    EXPECT_FALSE(doc["collectibles"][1].contains("source"));
    // The parser types 3 as unsigned but 3.0 as floating point, so this shows that the scaling is
    // written as a bare non-negative integer. The decoder in turn refuses -1 and 1.5.
    EXPECT_TRUE(doc["savedWallpapers"]["display-1"]["scaling"].is_number_unsigned());

    // The empty state still writes every collection.
    auto empty = nlohmann::json::parse(*PersistedState{}.encode());
    // A state made in memory starts at version 1. That differs from decoding a document without
    // the key, which gives version 0.
    EXPECT_EQ(empty, nlohmann::json::parse(R"({"appliedWallpapers":{},"centerpieces":{},"collectibles":[],
        "figures":{},"keepsakes":[],"openedEvents":[],"savedWallpapers":{},"schemaVersion":1})"));
}

TEST(PersistedState, DatesAreTruncatedToWholeSeconds) {
    PersistedState s;
    // 0.9 is used because rounding to the nearest second would move on to 08:30:01, while the
    // expected result stays at 08:30:00.
    s.openedEvents = {{"e", 2025, kDec1 + 0.9}};
    auto back = PersistedState::decode(*s.encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->openedEvents[0].openedAt, kDec1);
}

// A value JSON cannot hold (or a date the form cannot hold) fails the encoding instead of
// reaching the file, where it would make the whole file unreadable.
TEST(PersistedState, UnwritableValuesFailTheEncoding) {
    // Each entry pairs the path that the error must begin with and a function that spoils just
    // that field. 1e300 is a finite number, so it fails for lying far outside the four-digit
    // years, not for being NaN or infinite.
    const std::vector<std::pair<const char*, std::function<void(PersistedState&)>>> cases = {
        {"keepsakes[1].x", [](PersistedState& s) { s.keepsakes[1].x = NAN; }},
        {"figures.display-1[0].radii[1]", [](PersistedState& s) { s.figures["display-1"][0].radii[1] = INFINITY; }},
        {"figures.display-1[0].y", [](PersistedState& s) { s.figures["display-1"][0].y = -INFINITY; }},
        {"centerpieces.winter.scale", [](PersistedState& s) { s.centerpieces["winter"].scale = NAN; }},
        {"centerpieces.winter.ornaments[0].y", [](PersistedState& s) { s.centerpieces["winter"].ornaments[0].y = NAN; }},
        {"openedEvents[0].openedAt", [](PersistedState& s) { s.openedEvents[0].openedAt = NAN; }},
        {"collectibles[0].obtainedAt", [](PersistedState& s) { s.collectibles[0].obtainedAt = 1e300; }},
    };
    for (const auto& [where, spoil] : cases) {
        // A fresh copy for each case, so that the field spoiled before cannot be the one reported.
        PersistedState s = fullState();
        spoil(s);
        std::string error;
        EXPECT_FALSE(s.encode(&error)) << where;
        // rfind with start position 0 can match only at the very beginning, so this is a prefix
        // test; the wording after the path is left free.
        EXPECT_EQ(error.rfind(where, 0), 0u) << error;
    }
}

// The json text goes to the decoder as it stands, and reads says whether decoding must succeed.
// Names become part of the test name, so they may hold only letters, digits and underscores.
struct DecodeCase {
    const char* name;
    const char* json;
    bool reads;
};

class PersistedStateDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(PersistedStateDecode, StrictAboutRequiredKeysAndTypesTolerantOfTheRest) {
    const auto& c = GetParam();
    std::string error;
    auto s = PersistedState::decode(c.json, &error);
    EXPECT_EQ(s.has_value(), c.reads) << error;
    if (!c.reads) {
        // A refusal must come with a reason, because the empty result alone does not say what was
        // wrong.
        EXPECT_FALSE(error.empty());
        return;
    }
    // Whatever reads can be written again: otherwise every later save would fail.
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->encode(&error)) << error;
}

// A valid record of each kind, spliced into the cases below.
#define OPENED R"({"eventID":"winter_advent_01","seasonYear":2025,"openedAt":"2025-12-01T08:30:00Z"})"
// Both macros are string literals, so the compiler joins them with the text on either side. The
// UUID is in lower case on purpose: this is what the LowerCaseUuid case tests.
#define ORNAMENT R"({"uid":"0b5c9e52-3f4d-4a8b-9c1e-2d3f4a5b6c7d","id":"h","x":0.5,"y":1})"

// The date range applies after conversion to UTC, since dates are written back with Z and a
// four-digit year. Midnight at the start of year 0000 with offset -01:00 is 01:00 UTC and fits;
// with +01:00 it falls in the year before and is refused. Likewise 23:30 on the last day of 9999
// is 22:30 UTC with +01:00, but 00:30 in year 10000 with -01:00. An absent or null optional is
// fine, whereas a null required field is not. 1e400 is valid JSON grammar but exceeds the largest
// double, about 1.8e308.
INSTANTIATE_TEST_SUITE_P(
    Files, PersistedStateDecode,
    testing::Values(
        DecodeCase{"EmptyObject", "{}", true},
        DecodeCase{"AnyLayout", "  {\"openedEvents\"\t:[\n" OPENED "]}\n", true},
        DecodeCase{"CollectibleWithoutSource", R"({"collectibles":[{"id":"a","obtainedAt":"2025-12-01T08:30:00Z"}]})", true},
        DecodeCase{"NullOptional", R"({"collectibles":[{"id":"a","obtainedAt":"2025-12-01T08:30:00Z","source":null}]})", true},
        DecodeCase{"UnknownKeysEverywhere",
                   R"({"extra":1,"openedEvents":[{"eventID":"e","seasonYear":1,"openedAt":"2025-12-01T08:30:00Z","why":[]}],
                       "centerpieces":{"winter":{"x":1,"ornaments":[{"uid":"0B5C9E52-3F4D-4A8B-9C1E-2D3F4A5B6C7D","id":"h","x":0,"y":0,"z":9}],"tilt":2}}})",
                   true},
        DecodeCase{"LowerCaseUuid", R"({"centerpieces":{"winter":{"x":1,"ornaments":[)" ORNAMENT "]}}}", true},
        DecodeCase{"IntegerForDouble", R"({"keepsakes":[{"id":"k","x":3,"onWindow":false}]})", true},
        DecodeCase{"DateWithOffset", R"({"openedEvents":[{"eventID":"e","seasonYear":1,"openedAt":"2025-12-01T09:30:00+01:00"}]})", true},
        DecodeCase{"FigureMinimal", R"({"figures":{"display-1":[{"season":"winter","x":1,"radii":[]}]}})", true},
        DecodeCase{"NegativeVersion", R"({"schemaVersion":-3})", true},
        DecodeCase{"FirstWritableDateViaOffset", R"({"openedEvents":[{"eventID":"e","seasonYear":1,"openedAt":"0000-01-01T00:00:00-01:00"}]})", true},
        DecodeCase{"LastWritableDateViaOffset", R"({"collectibles":[{"id":"a","obtainedAt":"9999-12-31T23:30:00+01:00"}]})", true},

        DecodeCase{"NotJson", "snow", false},
        DecodeCase{"Empty", "", false},
        DecodeCase{"TrailingGarbage", "{} {}", false},
        DecodeCase{"RootArray", "[]", false},
        DecodeCase{"VersionText", R"({"schemaVersion":"1"})", false},
        DecodeCase{"CollectionOfWrongKind", R"({"openedEvents":{}})", false},
        DecodeCase{"CollectibleWithoutDate", R"({"collectibles":[{"id":"a"}]})", false},
        DecodeCase{"OrnamentWithoutUid", R"({"centerpieces":{"winter":{"x":1,"ornaments":[{"id":"h","x":0,"y":0}]}}})", false},
        DecodeCase{"TreeWithoutOrnaments", R"({"centerpieces":{"winter":{"x":1}}})", false},
        DecodeCase{"BadUuid", R"({"centerpieces":{"winter":{"x":1,"ornaments":[{"uid":"0B5C9E52","id":"h","x":0,"y":0}]}}})", false},
        DecodeCase{"FractionalSecond", R"({"openedEvents":[{"eventID":"e","seasonYear":1,"openedAt":"2025-12-01T08:30:00.5Z"}]})", false},
        DecodeCase{"DateWithoutZone", R"({"openedEvents":[{"eventID":"e","seasonYear":1,"openedAt":"2025-12-01T08:30:00"}]})", false},
        DecodeCase{"ImpossibleDay", R"({"openedEvents":[{"eventID":"e","seasonYear":1,"openedAt":"2025-02-29T08:30:00Z"}]})", false},
        DecodeCase{"OffsetBeforeYearZero", R"({"openedEvents":[{"eventID":"e","seasonYear":1,"openedAt":"0000-01-01T00:00:00+01:00"}]})", false},
        DecodeCase{"OffsetPastYear9999", R"({"collectibles":[{"id":"a","obtainedAt":"9999-12-31T23:30:00-01:00"}]})", false},
        DecodeCase{"DateAsNumber", R"({"openedEvents":[{"eventID":"e","seasonYear":1,"openedAt":786}]})", false},
        // nlohmann would convert these silently.
        DecodeCase{"YearAsText", R"({"openedEvents":[{"eventID":"e","seasonYear":"2025","openedAt":"2025-12-01T08:30:00Z"}]})", false},
        DecodeCase{"YearWithFraction", R"({"openedEvents":[{"eventID":"e","seasonYear":2025.5,"openedAt":"2025-12-01T08:30:00Z"}]})", false},
        DecodeCase{"BoolForDouble", R"({"keepsakes":[{"id":"k","x":true,"onWindow":false}]})", false},
        DecodeCase{"NumberForBool", R"({"keepsakes":[{"id":"k","x":1,"onWindow":1}]})", false},
        DecodeCase{"NumberForId", R"({"keepsakes":[{"id":7,"x":1,"onWindow":false}]})", false},
        DecodeCase{"NegativeScaling", R"({"savedWallpapers":{"d":{"url":"file:\/\/\/a.png","scaling":-1}}})", false},
        DecodeCase{"FractionalScaling", R"({"savedWallpapers":{"d":{"url":"file:///a.png","scaling":1.5}}})", false},
        DecodeCase{"EmptyUrl", R"({"savedWallpapers":{"d":{"url":""}}})", false},
        DecodeCase{"WallpaperIdAsObject", R"({"appliedWallpapers":{"d":{"rawValue":"w"}}})", false},
        DecodeCase{"RadiusAsText", R"({"figures":{"display-1":[{"season":"winter","x":1,"radii":["3"]}]}})", false},
        DecodeCase{"NumberBeyondDouble", R"({"keepsakes":[{"id":"k","x":1e400,"onWindow":false}]})", false},
        DecodeCase{"NullRequired", R"({"keepsakes":[{"id":"k","x":null,"onWindow":false}]})", false},
        DecodeCase{"InvalidUtf8", "{\"keepsakes\":[{\"id\":\"\xff\",\"x\":1,\"onWindow\":false}]}", false}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(PersistedState, EmptyObjectReadsAsVersionZeroAndTheHeaderAsNoVersion) {
    auto s = PersistedState::decode("{}");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->schemaVersion, 0);
    PersistedState empty;
    // The default is 1, so it has to be lowered before the comparison. The equality then shows
    // that all other fields keep their defaults.
    empty.schemaVersion = 0;
    EXPECT_EQ(*s, empty);
    auto h = PersistedHeader::decode("{}");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->schemaVersion, std::nullopt);
}

TEST(PersistedState, HeaderReadsTheVersionOfAnyNewerFile) {
    // The rest may be of a newer format that this one cannot read.
    const char* newer = R"({"schemaVersion":3,"openedEvents":"elsewhere"})";
    // openedEvents is a string here, which the full decoder refuses. The header succeeds because
    // it does not look at that key, so a caller can learn the version before trying to read the
    // rest.
    EXPECT_EQ(PersistedHeader::decode(newer)->schemaVersion, 3);
    EXPECT_FALSE(PersistedState::decode(newer));
    // A version of the wrong type is an error, unlike an absent one, which decodes to a header
    // without a version.
    EXPECT_FALSE(PersistedHeader::decode(R"({"schemaVersion":true})"));
    EXPECT_FALSE(PersistedHeader::decode("[3]"));
}

TEST(InternetDate, FormatsAndParsesTheInternetForm) {
    struct Case {
        Date date;
        const char* text;
    };
    // Each pair is checked in both directions. The table covers the epoch, a second before it, a
    // leap day in a century year divisible by 400, and the first and last writable seconds.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {kDec1, "2025-12-01T08:30:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
        {-62167219200, "0000-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatInternetDate(c.date), c.text);
        EXPECT_EQ(parseInternetDate(c.text), c.date) << c.text;
    }
    // Fractions go down to the earlier second, also before 1970. Cutting towards zero would give
    // 1970-01-01T00:00:00Z instead.
    EXPECT_EQ(formatInternetDate(-0.5), "1969-12-31T23:59:59Z");
    // The offset is subtracted to reach UTC: 03:00 at -05:30 is 08:30 UTC.
    EXPECT_EQ(parseInternetDate("2025-12-01T03:00:00-05:30"), kDec1);
    // The parser takes one exact spelling: capital T and Z, a colon in the offset, no sign or
    // trailing space. Hour 24 and second 60 are refused too, so there are no leap seconds.
    for (const char* bad : {"2025-12-01 08:30:00Z", "2025-12-01T08:30:00z", "2025-13-01T08:30:00Z",
                            "2025-11-31T08:30:00Z", "2025-12-01T24:00:00Z", "2025-12-01T08:30:60Z",
                            "2025-12-01T08:30:00+0100", "2025-12-01T08:30:00Z ", "+2025-12-01T08:30:00Z"})
        EXPECT_EQ(parseInternetDate(bad), std::nullopt) << bad;
    EXPECT_EQ(formatInternetDate(NAN), std::nullopt);
    // One second past the last entry of the table that can be written, which would need a
    // five-digit year.
    EXPECT_EQ(formatInternetDate(253402300800), std::nullopt);
}

TEST(Uuid, RandomVersionFourUpperCaseAndParsedInEitherCase) {
    std::set<Uuid> seen;
    for (int i = 0; i < 100; ++i) {
        const Uuid u = Uuid::random();
        const std::string s = u.string();
        ASSERT_EQ(s.size(), 36u);
        // Character 14 is the version digit. Character 19 carries the variant, whose top two bits
        // are 10, which leaves 8, 9, A or B.
        EXPECT_EQ(s[14], '4');
        EXPECT_NE(std::string("89AB").find(s[19]), std::string::npos);
        EXPECT_EQ(s.find_first_of("abcdef"), std::string::npos);
        EXPECT_EQ(Uuid::parse(s), u);
        seen.insert(u);
    }
    // The set drops duplicates, so a size of 100 means that all the draws differed.
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(Uuid::parse("0b5c9e52-3f4d-4a8b-9c1e-2d3f4a5b6c7d")->string(), "0B5C9E52-3F4D-4A8B-9C1E-2D3F4A5B6C7D");
    // Hyphens are required at their exact places, and every other position must be a hex digit; a
    // text that is one digit short fails as well.
    for (const char* bad : {"", "0B5C9E523F4D4A8B9C1E2D3F4A5B6C7D", "0B5C9E52-3F4D-4A8B-9C1E-2D3F4A5B6C7",
                            "0B5C9E52-3F4D-4A8B-9C1E_2D3F4A5B6C7D", "GB5C9E52-3F4D-4A8B-9C1E-2D3F4A5B6C7D",
                            "{B5C9E52-3F4D-4A8B-9C1E-2D3F4A5B6C7D}"})
        EXPECT_EQ(Uuid::parse(bad), std::nullopt) << bad;
}
