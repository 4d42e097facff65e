#include "decorations/MenuBarDrapeLayer.h"

#include "platform/render/Layer.h"

namespace tevra {

MenuBarDrapeLayer::MenuBarDrapeLayer()
    : m_layer(Layer::make()), m_top(Layer::make()), m_left(Layer::make()), m_right(Layer::make()) {
    m_layer->setName("menu-bar drape");
    m_layer->setHidden(true);
    for (const auto& part : {m_top, m_left, m_right}) m_layer->addSublayer(part);
}

void MenuBarDrapeLayer::updateVisibility() {
    m_layer->setHidden(!(shown && !suppressed && !m_top->contents().isNull()));
}

}  // namespace tevra
