#include "snow/DriftLayer.h"

#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"

namespace tevra {

DriftLayer::DriftLayer() : m_layer(Layer::make()), m_dockLayer(Layer::make()) {
    m_layer->setName("drifts");
    m_dockLayer->setName("dock drift");
}

void DriftLayer::resize(double width, double height) {
    Transaction::Scope transaction;
    m_layer->setFrame({0, 0, width, height});
}

}  // namespace tevra
