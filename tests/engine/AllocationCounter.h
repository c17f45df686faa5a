#pragma once

#ifndef VOKRA_SANITIZED
#define VOKRA_SANITIZED 0
#endif

namespace vokra_test
{

// Counts the heap allocations and frees that the calling thread makes while an instance is
// alive. Other threads, and every thread outside such a scope, are not counted.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    // False in sanitizer builds, where the counting allocator is left out.
    static constexpr bool isAvailable() noexcept { return ! VOKRA_SANITIZED; }

    int allocations() const noexcept { return counts.allocations; }
    int frees() const noexcept { return counts.frees; }

    struct Counts
    {
        int allocations = 0;
        int frees = 0;
    };

private:
    Counts counts;
    Counts* previous = nullptr;
};

} // namespace vokra_test
