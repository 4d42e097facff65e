#include "decorations/DockDrapeLayer.h"

#include "platform/render/Layer.h"

namespace tevra {

DockDrapeLayer::DockDrapeLayer() : m_layer(Layer::make()) {
    m_layer->setName("dock drape");
    m_layer->setHidden(true);
}

}  // namespace tevra
