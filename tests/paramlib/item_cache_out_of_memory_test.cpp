// The item cache when memory runs out part-way through a refresh.
//
// The global allocation functions of this test program are replaced so that
// one chosen allocation of a record's size can be made to fail; every other
// allocation goes to malloc and free as usual.
#include "paramlib/item_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/support/fake_items.h"

namespace {

// Allocations of this size still to let through before one fails; negative
// when disarmed.
std::atomic<long> recordAllocationsBeforeFailure{-1};

void *allocate(std::size_t size) {
    if (size == sizeof(ondle::ItemParamRecord) &&
        recordAllocationsBeforeFailure.load(std::memory_order_relaxed) >= 0 &&
        recordAllocationsBeforeFailure.fetch_sub(1, std::memory_order_relaxed) == 0)
        return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

// Kept out of line: the compiler would otherwise see free() reach memory that
// came from operator new and warn about a mismatch that these replacements
// rule out.
[[gnu::noinline]] void release(void *p) noexcept {
    std::free(p);
}

} // namespace

void *operator new(std::size_t size) {
    if (void *p = allocate(size))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) {
    return ::operator new(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    return allocate(size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    return allocate(size);
}
void operator delete(void *p) noexcept {
    release(p);
}
void operator delete[](void *p) noexcept {
    release(p);
}
void operator delete(void *p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    release(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept {
    release(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept {
    release(p);
}

using namespace ondle;

namespace {

TEST(ItemCacheOutOfMemory, AnItemWhoseRecordCouldNotBeMadeIsNotCached) {
    FakeItems fake;
    const LWItemID first = fake.addLight(10, LWLIGHT_POINT, {1, 2, 3});
    const LWItemID second = fake.addLight(11, LWLIGHT_POINT, {4, 5, 6});
    const LWItemID object = fake.addObject(30, {7, 8, 9});
    fake.install();

    ItemParamCache *cache = createItemParamCache();
    ASSERT_NE(cache, nullptr);
    recordAllocationsBeforeFailure = 1; // the first light's record is made, the second's fails
    refreshItemParams(cache, 0.0, 0);
    recordAllocationsBeforeFailure = -1;

    struct Case {
        LWItemID item;
        Vector3 expected;
    };
    // The items read before the failure answer; the one that failed and those
    // after it leave the caller's vector alone.
    const Case cases[] = {
        {first, {1, 2, 3}},
        {second, {-7, -7, -7}},
        {object, {-7, -7, -7}},
    };
    for (const Case &c : cases) {
        double out[3] = {-7, -7, -7};
        lookupItemParam(cache, c.item, LWIP_W_POSITION, out);
        EXPECT_EQ(Vector3::fromArray(out), c.expected)
            << "item " << reinterpret_cast<std::uintptr_t>(c.item);
    }
    for (const auto &entry : cache->records)
        EXPECT_NE(entry.second, nullptr) << "item " << entry.first;

    // The next refresh with memory to spare finds every item again.
    refreshItemParams(cache, 0.0, 0);
    double out[3] = {-7, -7, -7};
    lookupItemParam(cache, second, LWIP_W_POSITION, out);
    EXPECT_EQ(Vector3::fromArray(out), Vector3(4, 5, 6));
    destroyItemParamCache(cache);
}

} // namespace
