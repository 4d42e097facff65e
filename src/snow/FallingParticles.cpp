#include "snow/FallingParticles.h"

#include <algorithm>
#include <cmath>

#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"

namespace tevra {

void FallingParticles::setOpacity(double opacity) {
    if (std::isnan(opacity)) return;
    // Rounded as the layer stores it, so that an unchanged value is recognised.
    const double o = double(float(std::clamp(opacity, 0.0, 1.0)));
    const std::shared_ptr<Layer> target = layer();
    if (o == target->opacity()) return;
    Transaction::Scope scope;
    target->setOpacity(o);
}

}  // namespace tevra
