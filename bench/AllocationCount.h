#pragma once
// Heap allocations made by the calling thread so far, counted by the benchmarks' replaced global
// operator new: a benchmark reads it before and after the work it measures and reports the
// difference per frame.

#include <cstdint>

namespace tevra::bench {

uint64_t allocationsOnThisThread();

// Counts the allocations made while it lives.
class AllocationScope {
public:
    AllocationScope() : m_start(allocationsOnThisThread()) {}
    uint64_t count() const { return allocationsOnThisThread() - m_start; }

private:
    uint64_t m_start;
};

}  // namespace tevra::bench
