#include "toys/SkyShowController.h"

#include "platform/BitmapContext.h"

namespace tevra {

void SkyShowController::tick(Date) {}
void SkyShowController::stop() {}
void SkyShowController::showNow() {}

const Image& SkyShowController::glowImage() {
    static const Image glow = [] {
        BitmapContext ctx(48, 48, 1);
        if (!ctx.isValid()) return Image::create(48, 48, 1);
        Gradient g;
        g.colors = {Color::white(1, 1), Color::white(1, 0.45), Color::white(1, 0)};
        g.locations = {0, 0.3, 1};
        ctx.drawRadialGradient(g, {24, 24}, 0, {24, 24}, 24, GradientExtend::None);
        Image image = ctx.makeImage();
        return image ? image : Image::create(48, 48, 1);
    }();
    return glow;
}

}  // namespace tevra
