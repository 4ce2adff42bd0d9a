/*
 * Checks that a refresh copies the host's answers into the cache and that lookups then read that
 * copy alone. The fixture builds a small scene in which each pair of item and code has an answer
 * of its own, then installs the fake host. Apart from the test of the null cache, each test
 * creates a cache, refreshes it at a chosen time and frame, looks values up and destroys it.
 * Lookups start from a vector that is no item's answer, so a miss shows as an output left as it
 * was.
 */
#include "paramlib/item_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "tests/support/fake_items.h"

using namespace ondle;

namespace {

// Every code of every item answers a vector of its own: (item, code, 0.5).
ondle::Vector3 answer(std::uintptr_t item, int code) {
    return {static_cast<double>(item), static_cast<double>(code), 0.5};
}

struct ItemCacheTest : ::testing::Test {
    FakeItems fake;
    LWItemID light, camera, objectA, objectB, boneA1, boneA2, boneB1;

    // Parameters are filled in by handle value, so the light made with 10 answers code 3 with (10,
    // 3, 0.5). A record filed under the wrong item or code therefore shows up as a wrong vector.
    void SetUp() override {
        light = fake.addLight(10, LWLIGHT_POINT);
        camera = fake.addCamera(20);
        objectA = fake.addObject(30);
        objectB = fake.addObject(40);
        boneA1 = fake.addBone(objectA, 31);
        boneA2 = fake.addBone(objectA, 32);
        boneB1 = fake.addBone(objectB, 41);
        for (LWItemID id : all())
            for (int code = 1; code <= 12; ++code)
                fake.items[id].params[code] = answer(reinterpret_cast<std::uintptr_t>(id), code);
        fake.install();
    }
    std::vector<LWItemID> all() const {
        return {light, camera, objectA, objectB, boneA1, boneA2, boneB1};
    }
    // The lookup reports a miss only by leaving the output alone, hence the start value. Every
    // stored answer has an item number of at least 10 in x, so (-7, -7, -7) cannot be mistaken for
    // one.
    static Vector3 lookup(const ItemParamCache *cache, LWItemID item, int code,
                          Vector3 start = {-7, -7, -7}) {
        double out[3];
        start.toArray(out);
        lookupItemParam(cache, item, code, out);
        return Vector3::fromArray(out);
    }
};

TEST_F(ItemCacheTest, RefreshRecordsEveryItemKindWithAllTwelveCodes) {
    ItemParamCache *cache = createItemParamCache();
    ASSERT_NE(cache, nullptr);
    refreshItemParams(cache, 0.0, 0);

    ASSERT_EQ(cache->records.size(), 7u); // bones of both objects included
    for (LWItemID id : all()) {
        const auto n = reinterpret_cast<std::uintptr_t>(id);
        EXPECT_EQ(cache->records.at(n)->itemTypeCode, fake.items[id].type);
        for (int code = 1; code <= 12; ++code)
            EXPECT_EQ(lookup(cache, id, code), answer(n, code)) << "item " << n << " code " << code;
    }
    // One type and twelve parameter questions per item, none for the lookups.
    EXPECT_EQ(fake.typeCalls.load(), 7);
    EXPECT_EQ(fake.paramCalls.load(), 7 * 12);
    destroyItemParamCache(cache);
}

TEST_F(ItemCacheTest, AnswersFromTheTimeOfTheRefreshNotTheHostsLaterAnswer) {
    fake.items[light].velocity = {1, 0, 0};
    ItemParamCache *cache = createItemParamCache();
    refreshItemParams(cache, 2.0, 60);
    EXPECT_EQ(cache->cachedTime, 2.0);
    EXPECT_EQ(cache->cachedFrame, 60);

    fake.items[light].params[LWIP_W_POSITION] = {100, 100, 100};
    // The light moves by 1 along x per unit of time, so at time 2 its x is 10 + 2 = 12. The host's
    // value is overwritten after the refresh, and the lookup must still give 12.
    const Vector3 atTwo = answer(10, LWIP_W_POSITION) + Vector3(2, 0, 0);
    EXPECT_EQ(lookup(cache, light, LWIP_W_POSITION), atTwo);
    destroyItemParamCache(cache);
}

TEST_F(ItemCacheTest, UnknownItemsAndCodesLeaveTheOutputAlone) {
    ItemParamCache *cache = createItemParamCache();
    refreshItemParams(cache, 0.0, 0);
    const struct {
        LWItemID item;
        int code;
    } cases[] = {
        {fakeHandle<LWItemID>(99), LWIP_POSITION}, // never in the scene
        {LWITEM_NULL, LWIP_POSITION},
        {light, 0},
        {light, 13},
        {objectA, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lookup(cache, c.item, c.code), Vector3(-7, -7, -7)) << c.code;
    destroyItemParamCache(cache);
}

TEST_F(ItemCacheTest, RefreshForgetsItemsThatLeftTheScene) {
    ItemParamCache *cache = createItemParamCache();
    refreshItemParams(cache, 0.0, 0);
    fake.lights.clear();
    // Only the object's bone list changes; boneA1 keeps its entry in fake.items. Its later miss
    // shows that the refresh finds bones through their object.
    fake.items[objectA].bones = {boneA2};
    refreshItemParams(cache, 1.0, 30);

    EXPECT_EQ(lookup(cache, light, LWIP_POSITION), Vector3(-7, -7, -7));
    EXPECT_EQ(lookup(cache, boneA1, LWIP_POSITION), Vector3(-7, -7, -7));
    EXPECT_EQ(lookup(cache, boneA2, LWIP_POSITION), answer(32, LWIP_POSITION));
    // Seven items less the light and boneA1 leave five: the camera, two objects, boneA2 and
    // boneB1.
    EXPECT_EQ(cache->records.size(), 5u);
    destroyItemParamCache(cache);
}

TEST_F(ItemCacheTest, RefreshReadsOnlyTheActivationsItemInfo) {
    ItemParamCache *cache = createItemParamCache();
    refreshItemParams(cache, 1.0, 30);

    // The library's own table is not the one the cache uses.
    activationServices.itemInfo.store(nullptr);
    ASSERT_NE(hostServices.itemInfo.load(), nullptr);
    fake.paramCalls = 0;
    refreshItemParams(cache, 5.0, 150);

    EXPECT_EQ(fake.paramCalls.load(), 0);
    EXPECT_EQ(cache->cachedTime, 1.0); // a refresh without the service keeps everything
    EXPECT_EQ(cache->cachedFrame, 30);
    EXPECT_EQ(lookup(cache, camera, LWIP_UP), answer(20, LWIP_UP));
    destroyItemParamCache(cache);
}

TEST_F(ItemCacheTest, NullCacheDoesNothingAndTakesNoLock) {
    std::promise<void> locked, release;
    std::thread holder([&] {
        std::lock_guard<std::mutex> lock(ItemCacheLock);
        locked.set_value();
        release.get_future().wait();
    });
    // Waits until the holder really has the lock. Otherwise the null calls could run first and
    // finish even if they did take it.
    locked.get_future().wait();

    // With the lock held elsewhere, these would block if they took it.
    auto calls = std::async(std::launch::async, [this] {
        refreshItemParams(nullptr, 1.0, 30);
        double out[3] = {1, 2, 3};
        lookupItemParam(nullptr, light, LWIP_POSITION, out);
        destroyItemParamCache(nullptr);
        return Vector3::fromArray(out);
    });
    const bool finished = calls.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The holder is let go and joined before the assertion, which may leave the test early.
    // Destroying a thread that is still joinable ends the program, and the future's destructor
    // waits for its task, which could not finish while the lock was held.
    release.set_value();
    holder.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(calls.get(), Vector3(1, 2, 3));
    EXPECT_EQ(fake.paramCalls.load(), 0);
}

} // namespace
