// The per-thread tally of heap allocations that the counting allocation functions
// (allocation_counter.h, in one source file of a program) keep: what a program's
// other source files include to count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace allocations {

inline thread_local bool t_counting = false;
inline thread_local uint64_t t_allocations = 0;

// The heap allocations the calling thread makes while it runs `work`.
template <typename Work>
uint64_t countAllocations(Work&& work)
{
    t_allocations = 0;
    t_counting = true;
    work();
    t_counting = false;
    return t_allocations;
}

inline void* allocateOrNull(std::size_t size) noexcept
{
    if (t_counting)
        ++t_allocations;
    return std::malloc(size == 0 ? 1 : size);
}

inline void* allocateOrThrow(std::size_t size)
{
    void* block = allocateOrNull(size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

} // namespace allocations
