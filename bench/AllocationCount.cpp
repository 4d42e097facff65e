#include "AllocationCount.h"

#include <cstdlib>
#include <new>

namespace {
// Per thread: the X server's and Qt's threads do not blur the count of the frame measured.
thread_local uint64_t allocations = 0;
}  // namespace

uint64_t tevra::bench::allocationsOnThisThread() { return allocations; }

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
