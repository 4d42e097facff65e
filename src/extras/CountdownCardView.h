#pragma once
// The countdown card's content: the season's title and art, the target date, and either four boxes
// counting days, hours, minutes and seconds or, on the day itself, the greeting. 344 x 164 points,
// drawn over the dark backdrop inside the card's rounded outline. Everything comes from the model;
// the card takes no clicks of its own. Main thread.
//
// layout() is the plain description the drawing follows (and tests read); draw() paints it.

#include <string>
#include <vector>

#include "platform/Color.h"
#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/TextPath.h"
#include "state/Countdown.h"

namespace tevra {

class BitmapContext;
class CountdownCardModel;

// 5 -> "05", 0 -> "00", 10 -> "10".
std::string twoDigitText(int n);

class CountdownCardView {
public:
    static constexpr Size size{344, 164};
    static constexpr double cornerRadius = 24.803664921465966;

    enum class Align { Leading, Center };
    // One line of text in the card's points (y up), shrunk to fit its box down to `minimumScale`.
    struct Text {
        std::string text;
        Font font;
        Rect box;
        Align align = Align::Leading;
        std::vector<Color> fill;  // one colour, or a gradient from the top of the text to its bottom
        double opacity = 1;
        double minimumScale = 1;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Layout {
        std::vector<Text> texts;
        std::vector<Rect> boxes;  // the counter's box backgrounds; none on the day itself
        Rect titleArt;            // empty without title art
        Rect cornerImage;         // empty without a corner picture
    };

    // The model outlives the view.
    explicit CountdownCardView(const CountdownCardModel& model) : m_model(model) {}

    Layout layout() const;
    // Paints the whole card into `context` (its origin at the card's bottom left).
    void draw(BitmapContext& context) const;
    // The card at `scale` pixels per point. What changes once a day at most (background, title,
    // date, pictures, boxes, rim) is kept from the last call: a new second draws only the counter.
    Image render(double scale) const;

private:
    void drawBase(BitmapContext& context, const Layout& layout) const;
    void drawCounter(BitmapContext& context, const Layout& layout) const;

    const CountdownCardModel& m_model;
    // The base picture and what it was drawn from.
    mutable Image m_base;
    mutable Countdown m_baseSpec;
    mutable std::string m_baseDateText;
    mutable bool m_baseToday = false;
};

}  // namespace tevra
