// Counting the heap allocations a piece of work makes: this header replaces the
// program's global operator new and delete, so exactly one source file of a test
// program may include it (directly or through a helper such as the object harness).
// Allocations are counted per thread, and only while a count runs on that thread.
// The replacements pair malloc with free throughout; they all stay out of line, or
// GCC sees malloc() or free() inlined where a constructor's clean-up path meets the
// other and warns of a mismatch. Aligned forms keep the library's own.
#pragma once

#include "allocation_tally.h"

#include <cstddef>
#include <cstdlib>
#include <new>

// The replacements (not inline, as the language requires).
[[gnu::noinline]] void* operator new(std::size_t size)
{
    return allocations::allocateOrThrow(size);
}
[[gnu::noinline]] void* operator new[](std::size_t size)
{
    return allocations::allocateOrThrow(size);
}
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocations::allocateOrNull(size);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocations::allocateOrNull(size);
}
[[gnu::noinline]] void operator delete(void* block) noexcept
{
    std::free(block);
}
[[gnu::noinline]] void operator delete[](void* block) noexcept
{
    std::free(block);
}
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
[[gnu::noinline]] void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}
[[gnu::noinline]] void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
[[gnu::noinline]] void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
