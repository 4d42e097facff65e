/*
 * Builds a figure's layers and sizes them. The constructor makes only an empty root; the balls
 * come into being in layout, which calls makeBall until there is one for each radius, takes the
 * centre heights from ballOffsets and then sizes the balls. The radii passed to layout, not the
 * node, thus decide the figure's shape, and each call sets bounds, positions and corner radii
 * afresh.
 */
#include "companions/FigureNode.h"

#include <algorithm>

#include "platform/render/GradientLayer.h"
#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"
#include "state/SettlingRule.h"
#include "state/AssetName.h"
#include "state/PileFigure.h"

namespace tevra {

FigureNode::FigureNode(const PileFigure& spec, const SettlingRule& rule, double scale)
    : root(Layer::make()), image(AssetName::image(spec.ball)), shadeColor(rule.edge), scale(scale) {
    Transaction::Scope transaction;
    root->setAnchorPoint({0, 0});
    root->setBounds({0, 0, 0, 0});
}

FigureNode::Ball FigureNode::makeBall() {
    Ball ball{Layer::make(), Layer::make(), 0};
    ball.sprite->setContents(image);
    ball.sprite->setContentsGravity(ContentsGravity::Resize);
    ball.sprite->setContentsScale(scale);
    ball.body->addSublayer(ball.sprite);

    // Light from the upper left, the pile's foot colour on the lower right.
    auto shade = GradientLayer::make();
    shade->setType(GradientLayer::Type::Radial);
    shade->setColors({Color::white(1, 0.45), Color::white(1, 0), shadeColor.withAlpha(0.55)});
    shade->setLocations({0, 0.45, 1});
    shade->setStartPoint({0.36, 0.66});
    shade->setEndPoint({1.16, -0.14});
    shade->setMasksToBounds(true);
    // layout finds this layer by its name, so the string must match the one tested there.
    shade->setName("shade");
    ball.body->addSublayer(shade);

    root->addSublayer(ball.body);
    return ball;
}

void FigureNode::layout(const std::vector<double>& radii, double x, double y, double nest) {
    Transaction::Scope transaction;
    root->setPosition({x, y});
    while (balls.size() < radii.size()) balls.push_back(makeBall());
    // One height per radius; balls beyond radii.size() are not touched and keep their last
    // geometry.
    const std::vector<double> offsets = ballOffsets(radii, nest);
    for (size_t i = 0; i < radii.size(); ++i) {
        const double r = radii[i];
        const Ball& ball = balls[i];
        ball.body->setBounds({0, 0, 2 * r, 2 * r});
        ball.body->setPosition({0, offsets[i]});
        ball.sprite->setBounds({0, 0, 2 * r, 2 * r});
        ball.sprite->setPosition({r, r});
        ball.sprite->setTransform(AffineTransform::rotation(ball.spin));
        for (const auto& sub : ball.body->sublayers()) {
            if (sub->name() != "shade") continue;
            sub->setFrame({0, 0, 2 * r, 2 * r});
            sub->setCornerRadius(r);
            break;
        }
    }
}

std::vector<double> FigureNode::ballOffsets(const std::vector<double>& radii, double nest) {
    std::vector<double> offsets;
    offsets.reserve(radii.size());
    for (size_t i = 0; i < radii.size(); ++i) {
        if (i == 0) {
            offsets.push_back(radii[0]);
        } else {
            const double below = radii[i - 1], r = radii[i];
            // With radii {20, 14} and nest 0.25 the first centre is at 20 and the second at 20 +
            // 20 + 14 - 3.5 = 50.5, so the balls overlap by 3.5.
            offsets.push_back(offsets.back() + below + r - std::min(below, r) * nest);
        }
    }
    return offsets;
}

}  // namespace tevra
