// What a frame of falling snow sends to the X server: the boxes the panel uploads must grow with
// the flakes that changed, not with the panel, however many flakes there are.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <span>

#include "platform/BitmapContext.h"
#include "platform/render/Compositor.h"
#include "platform/render/Damage.h"
#include "platform/render/Layer.h"
#include "snow/DiscPainter.h"
#include "snow/OnDemandSurface.h"
#include "support/VirtualMainLoop.h"

namespace tevra {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// One 1920 x 1080 panel as the flake renderer builds it: the disc painter's on-demand surface in
// the panel's root, composited into the panel's picture.
class SnowUpload : public testing::Test {
protected:
    test::VirtualMainLoop loop;
    DiscPainter painter;
    std::shared_ptr<Layer> root = Layer::make();
    std::shared_ptr<Layer> flakes = Layer::make();
    OnDemandSurface surface{painter, flakes, 1};
    Compositor compositor;
    BitmapContext picture{kWidth, kHeight, 1};
    double time = 0;

    void SetUp() override {
        root->setAnchorPoint({0, 0});
        root->setBounds({0, 0, kWidth, kHeight});
        flakes->setFrame({0, 0, kWidth, kHeight});
        root->addSublayer(flakes);
        surface.resize(kWidth, kHeight, 1);
    }

    // Draws `count` flakes of `size` points on a grid `pitch` points apart, shifted down by `fall`,
    // composites the frame and returns the bytes its upload boxes hold.
    int64_t frame(int count, float size, int pitch, float fall) {
        const auto drawable = surface.nextDrawable();
        EXPECT_TRUE(drawable);
        if (!drawable) return -1;
        std::span<DiscInstance> discs = painter.instanceBuffer(size_t(count));
        const int perRow = kWidth / pitch;
        for (int i = 0; i < count; ++i) {
            const float x = float(pitch / 2 + (i % perRow) * pitch);
            const float y = float(pitch / 2 + (i / perRow) * pitch) + fall;
            discs[size_t(i)] = {x, y, 0, -20, size, 1, 0.5f, 0};
        }
        const PixelBox changed = painter.draw(drawable->pixels, drawable->uniforms, size_t(count));
        surface.present(changed, painter.changedRects().rects());
        const Damage& damage = compositor.renderInto(*root, time += 1.0 / 30, picture);
        std::array<DamageRect, Damage::capacity> boxes;
        int64_t bytes = 0;
        for (const DamageRect& r : std::span(boxes).first(size_t(damage.uploadBoxes(boxes)))) bytes += r.area() * 4;
        return bytes;
    }
};

struct DensityCase {
    const char* name;
    int count;  // flakes on the panel
    int pitch;  // points between neighbours: they never share a tile
};

class SnowUploadDensity : public SnowUpload, public testing::WithParamInterface<DensityCase> {};

TEST_P(SnowUploadDensity, SendsAboutTheFlakesNotThePanel) {
    const DensityCase& c = GetParam();
    ASSERT_LE((c.count + kWidth / c.pitch - 1) / (kWidth / c.pitch) * c.pitch, kHeight) << "the grid fits";
    constexpr float size = 5;
    frame(c.count, size, c.pitch, 0);
    const int64_t bytes = frame(c.count, size, c.pitch, 2);
    // A flake falling 2 points clears its old disc and draws the new: two rows of 8-pixel tiles
    // round a 5-point disc with its feather, 8 x 16 pixels. Twice that leaves room for joining
    // boxes when there are many; the panel's whole picture is 5 times more at the densest.
    const int64_t perFlake = 16 * 16 * 4;
    EXPECT_GT(bytes, 0);
    EXPECT_LE(bytes, int64_t(c.count) * perFlake)
        << bytes / c.count << " bytes a flake; the panel is " << int64_t(kWidth) * kHeight * 4;
}

INSTANTIATE_TEST_SUITE_P(Cases, SnowUploadDensity,
                         testing::Values(DensityCase{"Few", 12, 160}, DensityCase{"Defaults", 400, 64},
                                         DensityCase{"Dense", 1500, 36}, DensityCase{"Densest", 3000, 25}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tevra
