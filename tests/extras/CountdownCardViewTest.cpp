/*
 * Checks what the countdown card draws, from the text list and boxes of its layout down to the
 * bytes of the rendered picture. A test fills a CountdownCardModel, wraps it in a
 * CountdownCardView and asks for a layout or an image, with no panel or controller. The layout's
 * texts come in a fixed order, title, date, then counter or greeting, and the tests index into it.
 * The last test leaves the view out and watches the model's change tracking through a virtual
 * loop.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "extras/CountdownCardController.h"
#include "extras/CountdownCardView.h"
#include "state/WinterSeason.h"
#include "support/VirtualMainLoop.h"

using namespace tevra;

namespace {

TEST(TwoDigitText, PadsOnlySingleDigits) {
    // Two digits are a minimum, not a limit: 123 passes through uncut.
    const std::pair<int, const char*> cases[] = {{0, "00"}, {5, "05"}, {9, "09"}, {10, "10"}, {59, "59"}, {123, "123"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(twoDigitText(n), text) << n;
}

struct TextsCase {
    const char* name;
    Countdown::Reading reading;
    std::vector<std::string> counter;  // the texts after the title and the date
};

class CardTexts : public testing::TestWithParam<TextsCase> {};

std::vector<std::string> counterTexts(const CountdownCardView::Layout& layout) {
    std::vector<std::string> out;
    // With fewer than two texts the loop does not run and the list is empty.
    for (size_t i = 2; i < layout.texts.size(); ++i) out.push_back(layout.texts[i].text);
    return out;
}

TEST_P(CardTexts, ShowTheCountOrTheGreeting) {
    CountdownCardModel model(*WinterSeason().countdown());
    model.setReading(GetParam().reading);
    model.setDateText("Thursday, December 25");
    const auto layout = CountdownCardView(model).layout();
    ASSERT_GE(layout.texts.size(), 3u);
    EXPECT_EQ(layout.texts[0].text, "Christmas");
    EXPECT_EQ(layout.texts[1].text, "Thursday, December 25");
    EXPECT_EQ(counterTexts(layout), GetParam().counter);
    const bool today = std::holds_alternative<Countdown::Today>(GetParam().reading);
    EXPECT_EQ(layout.boxes.size(), today ? 0u : 4u);
    // The greeting keeps the counter's place and height.
    const Rect counter = today ? layout.texts[2].box : layout.boxes[0];
    EXPECT_GE(counter.height(), 66);
    EXPECT_DOUBLE_EQ(counter.minY(), 14);
}

// The day count is not padded and has the singular for 1 but the plural for 0; the other three
// figures have two digits.
INSTANTIATE_TEST_SUITE_P(
    Readings, CardTexts,
    testing::Values(
        TextsCase{"OneDay", Countdown::Remaining{1, 7, 5, 9}, {"1", "DAY", "07", "HOURS", "05", "MIN", "09", "SEC"}},
        TextsCase{"ZeroDays", Countdown::Remaining{0, 10, 0, 0}, {"0", "DAYS", "10", "HOURS", "00", "MIN", "00", "SEC"}},
        TextsCase{"ManyDays", Countdown::Remaining{364, 23, 59, 59}, {"364", "DAYS", "23", "HOURS", "59", "MIN", "59", "SEC"}},
        TextsCase{"Today", Countdown::Today{}, {"Merry Christmas!"}}),
    [](const auto& info) { return info.param.name; });

TEST(CardTexts, FiguresAreWhiteWithoutDigitColoursAndGradedWithThem) {
    Countdown spec = *WinterSeason().countdown();
    for (bool withDigits : {true, false}) {
        // Clearing changes the shared spec for good, so the pass with digit colours has to come
        // first.
        if (!withDigits) spec.digits.clear();
        for (Countdown::Reading reading : {Countdown::Reading{Countdown::Remaining{3, 1, 2, 3}}, Countdown::Reading{Countdown::Today{}}}) {
            CountdownCardModel model(spec);
            model.setReading(reading);
            const auto layout = CountdownCardView(model).layout();
            // Index 2 is the day figure \"3\" in one reading and the whole greeting in the other,
            // so both follow one colour rule.
            const auto& figure = layout.texts[2];
            EXPECT_EQ(figure.fill, withDigits ? spec.digits : std::vector<Color>{Color::white(1)}) << figure.text;
            EXPECT_DOUBLE_EQ(figure.minimumScale, 0.6) << figure.text;
        }
    }
}

TEST(CardTexts, PicturesOnlyWhenTheCountdownHasThem) {
    Countdown spec = *WinterSeason().countdown();
    // Both pictures are optional, and without them the layout must give empty rectangles.
    spec.image.reset();
    spec.titleArt.reset();
    CountdownCardModel model(spec);
    const auto layout = CountdownCardView(model).layout();
    EXPECT_TRUE(layout.cornerImage.isEmpty());
    EXPECT_TRUE(layout.titleArt.isEmpty());
    CountdownCardModel full(*WinterSeason().countdown());
    const auto withArt = CountdownCardView(full).layout();
    // Up and to the left of the top-right corner, reaching past the outline.
    EXPECT_DOUBLE_EQ(withArt.cornerImage.maxX(), CountdownCardView::size.width - 4);
    EXPECT_DOUBLE_EQ(withArt.cornerImage.maxY(), CountdownCardView::size.height + 3);
}

TEST(CardPicture, TintFillsTheRoundedCardAndTheCornersStayClear) {
    CountdownCardModel model(*WinterSeason().countdown());
    model.setReading(Countdown::Remaining{1, 2, 3, 4});
    const Image picture = CountdownCardView(model).render(1);
    ASSERT_EQ(picture.pixelWidth(), 344);
    ASSERT_EQ(picture.pixelHeight(), 164);
    auto alphaAt = [&](int x, int yFromTop) {
        // Rows are stepped by bytesPerRow, which need not equal width * 4; alpha is the fourth
        // byte of a pixel.
        const uint8_t* row = picture.bytes() + yFromTop * picture.bytesPerRow();
        return row[x * 4 + 3];
    };
    EXPECT_EQ(alphaAt(1, 1), 0) << "outside the rounded outline";
    // One pixel in from the last column, 343, and the last row, 163, so the opposite corner is
    // tested like the first.
    EXPECT_EQ(alphaAt(342, 162), 0);
    EXPECT_GT(alphaAt(172, 60), 240) << "the tint over the backdrop";
    const uint8_t* mid = picture.bytes() + 60 * picture.bytesPerRow() + 172 * 4;
    EXPECT_GT(mid[2], 3 * mid[1]) << "red";  // BGRA in memory
}

// The kept base must follow every change of what it shows: each render equals a fresh whole draw.
TEST(CardPicture, KeptBaseFollowsTheDateTheDayAndTheCountdown) {
    CountdownCardModel model(*WinterSeason().countdown());
    // This one view lives through all the steps, so it can carry a stale base from one to the
    // next; the view it is compared with is new each time.
    const CountdownCardView kept(model);
    Countdown other = *WinterSeason().countdown();
    other.tint = {Color::rgba(0.1, 0.3, 0.8)};
    // The order matters, as each step starts from what the last one left. The second is one second
    // after the first and keeps the day at 3, while the later ones change the date, the day or the
    // countdown.
    const std::function<void()> steps[] = {
        [&] { model.setReading(Countdown::Remaining{3, 2, 1, 0}); },
        [&] { model.setReading(Countdown::Remaining{3, 2, 0, 59}); },
        [&] { model.setDateText("Thursday, December 25"); },
        [&] { model.setReading(Countdown::Today{}); },
        [&] { model.setReading(Countdown::Remaining{364, 0, 0, 0}); },
        [&] { model.setSpec(other); },
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i]();
        const Image a = kept.render(1), b = CountdownCardView(model).render(1);
        ASSERT_EQ(a.bytesPerRow(), b.bytesPerRow());
        EXPECT_EQ(std::memcmp(a.bytes(), b.bytes(), size_t(a.bytesPerRow()) * a.pixelHeight()), 0) << "step " << i;
    }
}

TEST(CardModel, NotifiesOnlyRealChanges) {
    test::VirtualMainLoop loop;
    CountdownCardModel model(*WinterSeason().countdown());
    int runs = 0;
    // Reading the three values inside the callback is what subscribes it to them.
    trackChanges([&] {
        ++runs;
        model.spec();
        model.reading();
        model.dateText();
    });
    loop.runPending();
    // Taken as a baseline, so the test depends on further runs and not on how many the set-up
    // needs.
    const int first = runs;
    model.setReading(Countdown::Today{});  // the value it has
    model.setDateText("");
    model.setSpec(*WinterSeason().countdown());
    loop.runPending();
    EXPECT_EQ(runs, first);
    model.setReading(Countdown::Remaining{1, 2, 3, 4});
    // Two changes before the loop runs must merge into a single run.
    model.setDateText("Thursday, December 25");
    loop.runPending();
    EXPECT_EQ(runs, first + 1) << "one redraw per burst";
    model.setReading(Countdown::Remaining{1, 2, 3, 4});
    loop.runPending();
    EXPECT_EQ(runs, first + 1);
}

}  // namespace
