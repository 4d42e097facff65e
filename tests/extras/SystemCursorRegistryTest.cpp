/*
 * Checks how system cursors are named, replaced, copied and saved. Registration takes PNG bytes,
 * decodes them and hands pictures to the installed registry; copying goes the other way and
 * encodes the pictures found under a name. The JSON form is what lets such a copy be written out
 * and read back. A fake registry records the calls, so the tests can tell a refused request from
 * one that reached it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "extras/SystemCursorRegistry.h"
#include "support/FakeCursorRegistry.h"

using namespace tevra;
using Images = SystemCursorRegistry::Images;

namespace {

// A picture of one colour in encoded form; the size is multiplied as size_t so that the product is
// not formed in int.
std::vector<uint8_t> png(int w, int h, uint32_t argb) {
    std::vector<uint32_t> pixels(size_t(w) * h, argb);
    return *Image::fromPixels(w, h, pixels.data()).encodePNG();
}

// Installs a bare pointer to a member. The constructor body runs once fake exists and the
// destructor body before it is destroyed, so the registry never points at a dead fake.
class RegistryFixture : public testing::Test {
protected:
    RegistryFixture() { SystemCursorRegistry::install(&fake); }
    ~RegistryFixture() override { SystemCursorRegistry::install(nullptr); }
    test::FakeCursorRegistry fake;
};

}  // namespace

TEST(SystemCursorNames, EveryNameBelongsToOneRoleAndRolesStartWithTheirCursorFontName) {
    // insert reports false in second when the name is already there, which is how a name shared by
    // two roles is found.
    std::set<std::string> seen;
    size_t total = 0;
    for (PointerRole role : allPointerRoles) {
        const auto& names = SystemCursorRegistry::systemNames(role);
        ASSERT_FALSE(names.empty()) << rawValue(role);
        for (const auto& name : names) EXPECT_TRUE(seen.insert(name).second) << name << " is in two roles";
        total += names.size();
    }
    EXPECT_EQ(seen.size(), total);
    // The position matters, not just membership: each role's list must begin with this name.
    const std::vector<std::pair<PointerRole, std::string>> first{
        {PointerRole::arrow, "left_ptr"},           {PointerRole::pointingHand, "hand2"},
        {PointerRole::iBeam, "xterm"},              {PointerRole::crosshair, "crosshair"},
        {PointerRole::resizeLeftRight, "sb_h_double_arrow"}, {PointerRole::resizeUpDown, "sb_v_double_arrow"}};
    for (const auto& [role, name] : first) EXPECT_EQ(SystemCursorRegistry::systemNames(role).front(), name);
    EXPECT_EQ(SystemCursorRegistry::systemNames(PointerRole::arrow)[1], "default");
}

TEST_F(RegistryFixture, RegistrationSkipsUndecodablePngsAndCountsAtLeastOneFrame) {
    const std::vector<uint8_t> junk{'n', 'o', 't', ' ', 'p', 'n', 'g'};
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> pngs;
        int frames;
        bool registered;
        size_t images;
        int framesSent;
    };
    // An empty byte list counts as undecodable just like junk. One good picture is enough to
    // register, while none at all must be refused before the registry is called.
    const std::vector<Case> cases{
        {"frames 0 count as 1", {png(4, 4, 0xff0000ff)}, 0, true, 1, 1},
        {"a bad PNG among good ones is skipped", {junk, png(4, 4, 0xff00ff00), png(8, 8, 0xff00ff00)}, 1, true, 2, 1},
        {"nothing decodes", {junk, {}}, 1, false, 0, 0},
        {"no PNGs at all", {}, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        // The fake lives through all cases, so its record is wiped each time; otherwise the count
        // of register calls would add up and an old picture could answer for a new case.
        fake.shown.clear();
        fake.calls.clear();
        const bool ok = SystemCursorRegistry::registerImages("left_ptr", {4, 4, 1, 1, c.frames, 0.5, c.pngs});
        EXPECT_EQ(ok, c.registered) << c.what;
        EXPECT_EQ(fake.count("register"), c.registered ? 1u : 0u) << c.what;
        // Nothing was stored for a refused case, and at() below would throw.
        if (!c.registered) continue;
        const CursorPictures& sent = fake.shown.at("left_ptr");
        EXPECT_EQ(sent.images.size(), c.images) << c.what;
        EXPECT_EQ(sent.frames, c.framesSent) << c.what;
        EXPECT_EQ(sent.frameDuration, 0.5) << c.what;
    }
}

TEST_F(RegistryFixture, CopyEncodesEveryImageOrAnswersNothing) {
    const uint32_t red = 0xffff0000;
    fake.shown["xterm"] = {3, 6, 1, 2.5, 1, 1, {Image::fromPixels(1, 1, &red), Image::fromPixels(1, 1, &red, 2)}};
    // The second image is empty and cannot be encoded. One such picture makes the whole copy fail,
    // instead of yielding a shorter list.
    fake.shown["broken"] = {3, 6, 1, 2.5, 1, 1, {Image::fromPixels(1, 1, &red), Image{}}};
    const auto copied = SystemCursorRegistry::copy("xterm");
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->pngs.size(), 2u);
    EXPECT_EQ(copied->hotspotY, 2.5);
    ASSERT_TRUE(Image::decode(copied->pngs[0]));
    EXPECT_EQ(Image::decode(copied->pngs[0])->pixel(0, 0), red);
    EXPECT_FALSE(SystemCursorRegistry::copy("broken")) << "a half-read original is never kept";
    EXPECT_FALSE(SystemCursorRegistry::copy("missing"));
    // xterm is still in the fake, so the refusals below are due to availability alone.
    fake.isAvailable = false;
    EXPECT_FALSE(SystemCursorRegistry::copy("xterm"));
    EXPECT_FALSE(SystemCursorRegistry::registerImages("xterm", *copied));
    // Registration gave up by itself, without passing the call on.
    EXPECT_EQ(fake.count("register"), 0u);
}

TEST(SystemCursorImagesJSON, RoundTripKeepsEveryValueAndThePngBytes) {
    // The second and third entries are not PNGs, and one is empty: this form carries bytes without
    // looking into them. Decoding pictures is left to registration.
    const Images images{15, 30, 6, 2.4, 3, 0.125, {png(15, 30, 0x80402010), {0, 1, 2, 255}, {}}};
    // The order is checked on the text, because a parsed nlohmann::json object sorts its keys and
    // would hide it.
    const std::string text = SystemCursorRegistry::toJSON(images).dump();
    // Written in the documented order.
    EXPECT_LT(text.find("\"width\""), text.find("\"height\""));
    EXPECT_LT(text.find("\"hotspotY\""), text.find("\"frames\""));
    EXPECT_LT(text.find("\"frameDuration\""), text.find("\"pngs\""));
    const auto back = SystemCursorRegistry::imagesFromJSON(nlohmann::json::parse(text));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, images);
}

TEST(SystemCursorImagesJSON, DamagedFormsDoNotDecode) {
    const auto good = nlohmann::json::parse(SystemCursorRegistry::toJSON({4, 4, 1, 1, 1, 1, {{1, 2, 3}}}).dump());
    // If the undamaged form did not decode, all the refusals below would pass for the wrong
    // reason.
    ASSERT_TRUE(SystemCursorRegistry::imagesFromJSON(good));
    // Every key is required and must have its type, so each is first removed and then replaced by
    // text, starting each time from a fresh copy.
    for (const char* key : {"width", "height", "hotspotX", "hotspotY", "frames", "frameDuration", "pngs"}) {
        auto damaged = good;
        damaged.erase(key);
        EXPECT_FALSE(SystemCursorRegistry::imagesFromJSON(damaged)) << "without " << key;
        damaged = good;
        damaged[key] = "text";
        EXPECT_FALSE(SystemCursorRegistry::imagesFromJSON(damaged)) << key << " as text";
    }
    // Values of nearly the right kind: 1.5 must not be cut to 1, and 2 to the power of 40 must not
    // wrap into an int. The braces make one-element arrays, so the fault lies in the element and
    // not in the list.
    const std::vector<std::pair<const char*, nlohmann::json>> others{
        {"frames not an integer", [&] { auto j = good; j["frames"] = 1.5; return j; }()},
        {"frames beyond 32 bits", [&] { auto j = good; j["frames"] = 1ll << 40; return j; }()},
        {"a PNG that is not Base64", [&] { auto j = good; j["pngs"] = {"ab$d"}; return j; }()},
        {"a PNG that is a number", [&] { auto j = good; j["pngs"] = {12}; return j; }()},
        {"an array", nlohmann::json::array({good})},
    };
    for (const auto& [what, json] : others) EXPECT_FALSE(SystemCursorRegistry::imagesFromJSON(json)) << what;
}
