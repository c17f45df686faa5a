#pragma once

namespace vokra_test
{

// Counts the heap allocations and frees that the calling thread makes while an instance is
// alive. Other threads, and every thread outside such a scope, are not counted.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter ();
    ~ScopedAllocationCounter ();

    int allocations () const noexcept { return counts.allocations; }
    int frees () const noexcept { return counts.frees; }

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
