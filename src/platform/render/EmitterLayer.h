#pragma once
// The particle engine: a layer that emits small pictures (snowflakes, clumps of a puff) from a
// point, a line or a rectangle, each particle flying on its own from its birth and dying at the
// end of its lifetime.
//
// Conventions (layer points, y up; media seconds; angles in radians):
// - Direction: a cell emits along (sin L, -cos L), L being its emission longitude: L = 0 falls
//   straight down, L = pi rises, a positive L drifts toward +x.
// - Ranges: a range r spreads its value uniformly over value - r ... value + r (lifetime, velocity,
//   scale, alpha, spin). The emission range is the whole width of the cone: L - r/2 ... L + r/2.
// - Shapes: the emitter sits at emitterPosition. A point emits there; a line along x over
//   emitterSize.width centred on it; a rectangle of emitterSize centred on it, inside (Surface) or
//   on its edges (Outline).
// - Births: each cell gives birth at fixed times, 1 / rate apart, counted from the begin time, at
//   the rate cell.birthRate x the layer's birthRate; the first at the begin time itself.
//   Particle k of cell c draws its values from a generator seeded by the layer's seed, c and k, so
//   a frame at media time T shows the same particles however the earlier frames fell, and a begin
//   time in the past (prewarm) is arithmetic, not a replay.
// - Motion from birth, age a: position = birth point + v a + acceleration a^2 / 2; scale =
//   scale + scaleSpeed a (not below 0); alpha = colour alpha + alphaSpeed a (0...1); rotation =
//   spin a. The picture is contents at contentsScale pixels per point, times the scale, tinted by
//   the colour.
// - Changes: a change of a cell, of the shape, size, position or rate applies to the particles
//   born after it (from the transaction's media time on); those alive keep flying as they were
//   born. A new begin time or seed starts the history again from the begin time.
// - An animation of "emitterPosition" moves where later particles are born.
// - Render modes: Unordered draws over (in birth order); Additive adds the colours (plus).
//
// Drawing: each cell's picture is scaled once per pixel size (and rotation step) and then
// copied at whole pixels; a frame allocates nothing once that cache is warm. The layer's content
// bounds are the particles' bounds of the frame, so the compositor redraws only where they fly.
// isLive() while it has cells; liveUntil() is the last particle's death once no cell emits.
// Main thread only.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/BitmapContext.h"
#include "platform/render/Layer.h"

namespace tevra {

struct EmitterCell {
    std::string name;  // for the key paths "emitterCells.NAME.PROPERTY"
    Image contents;
    double contentsScale = 1;  // pixels of contents per point
    double birthRate = 0;      // per second
    double lifetime = 0, lifetimeRange = 0;
    double velocity = 0, velocityRange = 0;  // pt/s
    double emissionLongitude = 0, emissionRange = 0;
    double xAcceleration = 0, yAcceleration = 0;  // pt/s²
    double scale = 1, scaleRange = 0, scaleSpeed = 0;
    Color color = Color::white(1);  // tint; its alpha is the particles' starting alpha
    double alphaRange = 0, alphaSpeed = 0;  // alphaSpeed per second
    double spin = 0, spinRange = 0;         // rad/s

    friend bool operator==(const EmitterCell&, const EmitterCell&) = default;
};

enum class EmitterShape { Point, Line, Rectangle };
enum class EmitterMode { Surface, Outline };
enum class EmitterRenderMode { Unordered, Additive };

class EmitterLayer : public Layer {
public:
    // Begins at the transaction's media time.
    EmitterLayer();
    static std::shared_ptr<EmitterLayer> make() { return std::make_shared<EmitterLayer>(); }

    EmitterShape emitterShape() const { return m_state.shape; }
    void setEmitterShape(EmitterShape shape);
    EmitterMode emitterMode() const { return m_state.mode; }
    void setEmitterMode(EmitterMode mode);
    Point emitterPosition() const { return model().emitterPosition; }
    void setEmitterPosition(Point p);
    Size emitterSize() const { return m_state.size; }
    void setEmitterSize(Size s);
    // Multiplies every cell's birth rate.
    double birthRate() const { return m_state.rate; }
    void setBirthRate(double rate);
    uint32_t seed() const { return m_seed; }
    void setSeed(uint32_t seed);
    // Media seconds of the first births.
    double beginTime() const { return m_beginTime; }
    void setBeginTime(double mediaTime);
    EmitterRenderMode renderMode() const { return m_renderMode; }
    void setRenderMode(EmitterRenderMode mode);

    const std::vector<EmitterCell>& cells() const { return m_state.cells; }
    void setCells(std::vector<EmitterCell> cells);
    // "emitterCells.NAME.PROPERTY" with PROPERTY one of the numeric cell fields by their names
    // (birthRate, lifetime, emissionLongitude, scale, scaleRange, ...); false (and logged once)
    // for an unknown cell or property.
    bool setValue(std::string_view keyPath, double value);
    std::optional<double> value(std::string_view keyPath) const;

    struct Particle {
        Point position;  // layer points
        double scale = 0;
        double alpha = 0;
        double rotation = 0;
        double birthTime = 0;
        uint32_t cell = 0;  // index into the cells in effect at its birth
        uint64_t index = 0;  // birth number within its cell
        const EmitterCell* source = nullptr;  // those cells' copy; valid with the list
    };
    // The particles alive at `mediaTime`, by cell in birth order; valid until the next call.
    const std::vector<Particle>& particlesAt(double mediaTime) const;

    std::string_view typeName() const override { return "EmitterLayer"; }
    bool drawsContent() const override { return true; }
    void drawContent(BitmapContext& ctx, const LayerValues& v, double mediaTime) const override;
    Rect contentBounds(const LayerValues& v) const override;
    bool isLive() const override;
    double liveUntil(double mediaTime) const override;
    void prepareFrame(double mediaTime) override;

protected:
    void describe(std::string& out) const override;

private:
    // What births follow from, from `start` until the next era starts.
    struct Era {
        double start = 0;
        std::vector<EmitterCell> cells;
        std::vector<double> countAtStart;  // births of each cell before `start` (fractional)
        double rate = 1;
        EmitterShape shape = EmitterShape::Point;
        EmitterMode mode = EmitterMode::Surface;
        Point position;
        Size size;
    };
    struct Sprite {
        Image image;
        double width = 0, height = 0;  // pixels
    };

    // The properties set now take effect from the transaction's media time.
    void commitState();
    void restart();
    void edited();
    double eraEnd(size_t i) const;
    // Birth numbers first ... last of cell c of era i born from `from` to `until` (both included,
    // the era's end not); last < first for none. The cell emits.
    std::pair<double, double> births(size_t i, size_t c, double from, double until) const;
    void compute(double mediaTime) const;
    const Sprite* sprite(const EmitterCell& cell, int pixels, int turn) const;

    std::vector<Era> m_eras;  // oldest first; never empty
    Era m_state;              // the properties as set now
    uint32_t m_seed = 0;
    double m_beginTime = 0;
    EmitterRenderMode m_renderMode = EmitterRenderMode::Unordered;

    mutable std::vector<Particle> m_particles;
    mutable double m_computedAt = std::numeric_limits<double>::quiet_NaN();
    mutable Rect m_particleBounds = Rect::null();  // layer points
    mutable LayerValues m_scratch;
    mutable std::unordered_map<uint64_t, Sprite> m_sprites;
    mutable std::vector<BitmapContext::PixelSprite> m_drawList;
    uint64_t m_version = 1;  // grows with every change of the history
    mutable uint64_t m_liveVersion = 0;
    mutable double m_liveUntil = 0;
};

}  // namespace tevra
