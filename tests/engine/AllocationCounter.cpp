// Interposes the C allocator of the whole test program (operator new, juce::HeapBlock and the
// rest all end up here) with versions that count on threads inside a ScopedAllocationCounter;
// everywhere else they only forward to the C library.

#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
thread_local vokra_test::ScopedAllocationCounter::Counts* activeCounts = nullptr;

inline void countAllocation() noexcept
{
    if (activeCounts != nullptr)
        ++activeCounts->allocations;
}

inline void countFree (void* p) noexcept
{
    if (p != nullptr && activeCounts != nullptr)
        ++activeCounts->frees;
}
} // namespace

namespace vokra_test
{

ScopedAllocationCounter::ScopedAllocationCounter() : previous (activeCounts)
{
    activeCounts = &counts;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    activeCounts = previous;
}

} // namespace vokra_test

// A sanitizer brings its own allocator; interposing the C library's under it breaks the program.
#if ! VOKRA_SANITIZED
extern "C"
{
    void* malloc (std::size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        countAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        countAllocation();
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }

    void free (void* p)
    {
        countFree (p);
        __libc_free (p);
    }
}
#endif
