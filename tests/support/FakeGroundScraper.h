#pragma once
// The plough's hold on the ground piles as a test scripts it: no pile, nothing scraped and nothing
// done until the test sets the closures. Tests and benchmarks only.

#include <cstdint>
#include <functional>
#include <optional>

#include "toys/GroundSweeperController.h"

namespace tevra::test {

class FakeGroundScraper final : public GroundScraper {
public:
    std::function<std::optional<double>(uint32_t display)> fullnessFn = [](uint32_t) { return std::nullopt; };
    std::function<double(uint32_t display, double x0, double x1)> scrapeFn = [](uint32_t, double, double) {
        return 0.0;
    };
    std::function<void(uint32_t display)> releaseFn = [](uint32_t) {};

    std::optional<double> groundFullness(uint32_t display) const override { return fullnessFn(display); }
    double scrapeGround(uint32_t display, double x0, double x1) override { return scrapeFn(display, x0, x1); }
    void releaseScrape(uint32_t display) override { releaseFn(display); }
};

}  // namespace tevra::test
