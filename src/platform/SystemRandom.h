#pragma once
// Random numbers for what the user sees vary from run to run (where a toy lands, which way it
// flies); a generator per thread, seeded from the kernel. Controllers take a generator that tests
// replace with a fixed sequence.

#include <cstdint>

namespace tevra {

uint64_t systemRandom();

}  // namespace tevra
