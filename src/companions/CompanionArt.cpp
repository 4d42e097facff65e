// The elf's frames (loaded once per record, off the main thread), its looping clips and the snow it
// kicks and tramples while it runs.

#include <algorithm>
#include <cmath>

#include "companions/CompanionController.h"
#include "platform/Clock.h"
#include "platform/SerialQueue.h"
#include "platform/render/Animation.h"
#include "platform/render/EmitterLayer.h"
#include "platform/render/Layer.h"
#include "platform/render/Transaction.h"
#include "state/FallbackArt.h"

namespace tevra {

// Gives the frames once they are loaded, otherwise null after making sure that one load is under
// way. A finished load calls `updateWindows` with the stored windows, so that work which had to
// wait for the art can go on.
const std::map<CompanionAction, std::vector<Image>>* CompanionController::artOrLoad(const Companion& spec) {
    if (!m_art.empty()) return &m_art;
    if (m_loading) return nullptr;
    m_loading = true;
    if (!m_loader) m_loader = SerialQueue::make("companion.frames");
    // The job works on its own copy of the clips, as the controller may be gone by the time the
    // pictures are decoded. `self` is used only back on the main loop, after `alive` has been
    // checked.
    m_loader->dispatch([alive = std::weak_ptr<int>(m_alive), self = this, clips = spec.clips] {
        FrameSet set = loadFrames(clips);
        // m_loading is cleared even when the frames turn out to be outdated, so the next call is
        // free to load the new record's.
        MainLoop::postToMain([alive, self, clips, set = std::move(set)]() mutable {
            if (!alive.lock()) return;
            self->m_loading = false;
            // A record changed meanwhile: these frames belong to the old one.
            if (!self->companion || self->companion->clips != clips) return;
            self->m_art = std::move(set.frames);
            self->updateWindows(self->m_windows);
        });
    });
    return nullptr;
}

// Each name gives exactly one frame, in clip order. `clipLength` relies on this when it times a
// clip from the record's names alone.
FrameSet CompanionController::loadFrames(const std::map<CompanionAction, CompanionClip>& clips) {
    FrameSet set;
    for (const auto& [action, clip] : clips) {
        auto& frames = set.frames[action];
        frames.reserve(clip.frames.size());
        for (const AssetName& name : clip.frames) {
            // Pictures decode premultiplied already; a missing one is drawn in its place.
            if (auto image = AssetName::frameImage(name)) frames.push_back(std::move(*image));
            else frames.push_back(fallbackImage(name));
        }
    }
    return set;
}

double CompanionController::clipFps(CompanionAction action, double fallback) const {
    if (!companion) return fallback;
    auto it = companion->clips.find(action);
    return it == companion->clips.end() || it->second.fps <= 0 ? fallback : it->second.fps;
}

// Seconds for one pass: 12 frames at 24 a second give 0.5. A clip without frames but with a
// positive rate gives 0, not the fallback.
double CompanionController::clipLength(CompanionAction action, double fallback) const {
    if (!companion) return fallback;
    auto it = companion->clips.find(action);
    if (it == companion->clips.end() || it->second.fps <= 0) return fallback;
    return double(it->second.frames.size()) / it->second.fps;
}

void CompanionController::playLoop(CompanionAction action) { playClip(action, Repeat::Yes); }

void CompanionController::playOnce(CompanionAction action) { playClip(action, Repeat::No); }

// Without a body or loaded frames this returns early and leaves what is showing as it is.
void CompanionController::playClip(CompanionAction action, Repeat repeat) {
    if (!m_body) return;
    auto it = m_art.find(action);
    if (it == m_art.end() || it->second.empty()) return;
    const auto& frames = it->second;
    const size_t n = frames.size();
    Transaction::Scope scope;
    // Removed first because a clip of one frame adds no animation of its own, and the old one
    // would go on covering the new contents.
    m_body->removeAnimation("frames");
    // A loop rests on its first frame; a clip played once holds its last.
    m_body->setContents(repeat == Repeat::Yes ? frames.front() : frames.back());
    if (n < 2) return;
    KeyframeAnimation anim("contents");
    anim.values.reserve(n + 1);
    anim.keyTimes.reserve(n + 1);
    // One value more than there are frames, so that the last frame gets its full share of the
    // time. Four frames give the key times 0, 0.25, 0.5, 0.75 and 1; the closing value is frame 0
    // for a loop and frame 3 again for a clip played once, matching the contents set above.
    for (size_t i = 0; i <= n; ++i) {
        anim.values.emplace_back(frames[repeat == Repeat::Yes ? i % n : std::min(i, n - 1)]);
        anim.keyTimes.push_back(double(i) / double(n));
    }
    anim.calculationMode = CalculationMode::Discrete;
    anim.duration = double(n) / clipFps(action, 24);
    if (repeat == Repeat::Yes) anim.repeatCount = Animation::infinity;
    m_body->addAnimation(anim, "frames");
}

// Built silent, with the birth rates of emitter and cell at zero until `setKicking` raises both.
// Null when the rule's clump texture is "none"; the trampling runs without an emitter.
std::shared_ptr<EmitterLayer> CompanionController::makeKickEmitter(const Companion& spec) const {
    if (rule.clumpTexture.rawValue == "none") return nullptr;
    auto kick = EmitterLayer::make();
    kick->setName("companion.kick");
    kick->setFrame({0, 0, spec.size.width, spec.size.height});
    kick->setEmitterPosition({spec.size.width * spec.foot.x - 4, spec.size.height * spec.foot.y + 2});
    kick->setEmitterShape(EmitterShape::Line);
    kick->setEmitterSize({0.6 * spec.body.width, 0});
    kick->setRenderMode(EmitterRenderMode::Unordered);
    kick->setBirthRate(0);
    EmitterCell cell;
    cell.contents = AssetName::image(rule.clumpTexture);
    cell.contentsScale = 2;
    cell.color = rule.fill;
    cell.birthRate = 0;
    cell.emissionLongitude = M_PI;
    cell.emissionRange = 0.6;
    cell.velocity = 80;
    cell.velocityRange = 35;
    cell.xAcceleration = -320;
    cell.yAcceleration = -620;
    cell.scale = 0.16;
    cell.scaleRange = 0.08;
    cell.lifetime = 0.55;
    cell.lifetimeRange = 0.2;
    cell.alphaSpeed = -1.5;
    kick->setCells({cell});
    return kick;
}

void CompanionController::stopKick() {
    m_treadTimer.cancel();
    m_treadTimer = {};
    if (m_kick) m_kick->setBirthRate(0);
}

void CompanionController::setKicking(bool on) {
    // Stopping first serves switching off and a missing companion alike, and ends the earlier
    // timer before a new one is made.
    stopKick();
    if (!on || !companion) return;
    if (m_kick) {
        Transaction::Scope scope;
        std::vector<EmitterCell> cells = m_kick->cells();
        if (!cells.empty()) cells.front().birthRate = 45;
        m_kick->setCells(std::move(cells));
        m_kick->setBirthRate(1);
        m_kick->setBeginTime(Clock::current().media());
    }
    // Fixed when the timer is made: a body 30 points wide treads a strip of 21 points, twelve
    // times a second.
    const double width = 0.7 * companion->body.width;
    m_treadTimer = MainLoop::main().every(1.0 / 12, 0, held([width](CompanionController& self) { self.tread(width); }));
}

void CompanionController::tread(double width) {
    // The timer keeps running during climbs and while the elf is obscured; those ticks leave no
    // tracks.
    if (!m_place || m_climbing || m_obscured) return;
    const auto position = currentPosition();
    if (!position) return;
    SurfaceID surface = SurfaceID::ground(m_place->number);
    if (m_place->kind == CompanionPlace::Kind::window) surface = SurfaceID::window(m_place->number);
    else if (m_place->kind == CompanionPlace::Kind::dock) surface = SurfaceID::dock(m_place->number);
    trample(surface, position->x, m_facing, width);
}

}  // namespace tevra
