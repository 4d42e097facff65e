/*
 * A thread's first call seeds its own engine; no lock is needed.
 */
#include "platform/SystemRandom.h"

#include <random>

namespace tevra {

uint64_t systemRandom() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine();
}

}  // namespace tevra
