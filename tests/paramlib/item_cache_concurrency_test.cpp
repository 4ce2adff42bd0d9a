// Several gradient contexts at once: one thread refreshes caches while
// others look items up in theirs. ItemCacheLock keeps them apart, and every
// answer is one that a complete refresh stored.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "paramlib/item_cache.h"
#include "tests/support/fake_items.h"

using namespace ondle;

namespace {

TEST(ItemCacheConcurrency, RefreshesAndLookupsFromSeveralThreads) {
    FakeItems fake;
    const LWItemID light = fake.addLight(1, LWLIGHT_POINT, {0, 0, 0});
    fake.items[light].velocity = {1, 0, 0};
    const LWItemID object = fake.addObject(2, {5, 5, 5});
    fake.addBone(object, 3);
    fake.install();

    ItemParamCache *shared = createItemParamCache();
    refreshItemParams(shared, 1.0, 30);

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                double out[3] = {-1, -1, -1};
                lookupItemParam(shared, light, LWIP_W_POSITION, out);
                // Refreshed only at whole times 1 to 4: x is one of those.
                const bool ok = out[1] == 0 && out[2] == 0 && out[0] >= 1 && out[0] <= 4 &&
                                out[0] == static_cast<int>(out[0]);
                wrong += !ok;
            }
        });
    std::thread refresher([&] {
        for (int i = 0; i < 200; ++i) {
            refreshItemParams(shared, 1.0 + i % 4, i);
            ItemParamCache *own = createItemParamCache();
            refreshItemParams(own, 0.5, 15);
            destroyItemParamCache(own);
        }
        stop.store(true);
    });
    refresher.join();
    for (std::thread &t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    destroyItemParamCache(shared);
}

} // namespace
