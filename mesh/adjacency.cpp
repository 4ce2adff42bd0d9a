#include "mesh/adjacency.h"

#include <algorithm>
#include <new>
#include <numeric>

namespace ondle {

AdjacencyRegistry adjacencyRegistry;

namespace {

inline std::uintptr_t keyOf(LWPntID point) {
    return reinterpret_cast<std::uintptr_t>(point);
}

// What the scan callbacks need; the host threads it through as user data.
struct ScanData {
    LWMeshInfoID mesh;
    ObjectAdjacency *cache;
    bool failed = false;
};

} // namespace

// ---- Lookup -------------------------------------------------------------

std::size_t ObjectAdjacency::slotOf(LWPntID point) const {
    // Fibonacci hashing: host handles are often small consecutive numbers or
    // aligned addresses, and the multiply spreads both over the top bits.
    const std::uint64_t h = static_cast<std::uint64_t>(keyOf(point)) * 0x9E3779B97F4A7C15ull;
    return slotBits_ == 0 ? 0 : static_cast<std::size_t>(h >> (64 - slotBits_));
}

std::uint32_t ObjectAdjacency::find(LWPntID point) const {
    if (slots_.empty())
        return kEmptySlot;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = slotOf(point);; s = (s + 1) & mask) {
        const std::uint32_t index = slots_[s];
        if (index == kEmptySlot || keys_[index] == point)
            return index;
    }
}

std::uint32_t ObjectAdjacency::findOrAdd(LWPntID point) {
    // Keep the table at most half full so that probes stay short.
    if ((keys_.size() + 1) * 2 > slots_.size())
        rehash(std::max<std::size_t>(64, slots_.size() * 2));
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = slotOf(point);
    for (;; s = (s + 1) & mask) {
        const std::uint32_t index = slots_[s];
        if (index == kEmptySlot)
            break;
        if (keys_[index] == point)
            return index;
    }
    const auto index = static_cast<std::uint32_t>(keys_.size());
    keys_.push_back(point);
    lists_.emplace_back();
    slots_[s] = index;
    return index;
}

void ObjectAdjacency::rehash(std::size_t slotCount) {
    slotBits_ = 0;
    while ((std::size_t{1} << slotBits_) < slotCount)
        ++slotBits_;
    slots_.assign(std::size_t{1} << slotBits_, kEmptySlot);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint32_t i = 0; i < keys_.size(); ++i) {
        std::size_t s = slotOf(keys_[i]);
        while (slots_[s] != kEmptySlot)
            s = (s + 1) & mask;
        slots_[s] = i;
    }
}

PointPolygonList &ObjectAdjacency::listFor(LWPntID point) {
    const std::uint32_t index = find(point);
    if (index != kEmptySlot)
        return lists_[index];
    return lateEntries_[keyOf(point)];
}

bool ObjectAdjacency::hasEntry(LWPntID point) const {
    return find(point) != kEmptySlot || lateEntries_.count(keyOf(point)) != 0;
}

std::size_t ObjectAdjacency::memoryBytes() const {
    std::size_t arenaEntries = 0;
    for (const PointPolygonList &list : lists_)
        arenaEntries += static_cast<std::size_t>(list.count);
    // A map node holds its value plus three links and a colour word.
    const std::size_t lateNode =
        sizeof(std::uintptr_t) + sizeof(PointPolygonList) + 4 * sizeof(void *);
    return sizeof(*this) + keys_.capacity() * sizeof(LWPntID) +
           lists_.capacity() * sizeof(PointPolygonList) + arenaEntries * sizeof(LWPolID) +
           slots_.capacity() * sizeof(std::uint32_t) + lateEntries_.size() * lateNode;
}

// ---- Build --------------------------------------------------------------

void ObjectAdjacency::clear() {
    keys_.clear();
    lists_.clear();
    arena_.reset();
    slots_.clear();
    slotBits_ = 0;
    lateEntries_.clear();
    droppedUses_ = 0;
}

int ObjectAdjacency::countPolygon(void *data, LWPolID polygon) noexcept {
    auto &scan = *static_cast<ScanData *>(data);
    try {
        LWMeshInfoID mesh = scan.mesh;
        ObjectAdjacency &self = *scan.cache;
        const int n = mesh->polSize(mesh, polygon);
        for (int i = 0; i < n; ++i) {
            const LWPntID point = mesh->polVertex(mesh, polygon, i);
            const std::uint32_t index = self.findOrAdd(point);
            self.lists_[index].count += 1;
        }
        return 0;
    } catch (...) {
        // Out of memory: stop the scan; build reports it once the host returns.
        scan.failed = true;
        return 1;
    }
}

int ObjectAdjacency::fillPolygon(void *data, LWPolID polygon) noexcept {
    auto &scan = *static_cast<ScanData *>(data);
    try {
        LWMeshInfoID mesh = scan.mesh;
        ObjectAdjacency &self = *scan.cache;
        const int n = mesh->polSize(mesh, polygon);
        for (int i = 0; i < n; ++i) {
            PointPolygonList &list = self.listFor(mesh->polVertex(mesh, polygon, i));
            // A host whose second scan reports a use that the first did not
            // count finds the list full; the use is dropped rather than
            // written past the list's end.
            if (list.filled < list.count)
                list.polys[list.filled++] = polygon;
            else
                ++self.droppedUses_;
        }
        return 0;
    } catch (...) {
        scan.failed = true;
        return 1;
    }
}

void ObjectAdjacency::build(LWMeshInfoID mesh) {
    clear();
    ScanData scan{mesh, this};

    // 1. Count every use, discovering the points in scan order.
    mesh->scanPolys(mesh, &ObjectAdjacency::countPolygon, &scan);
    if (scan.failed) {
        clear();
        throw std::bad_alloc();
    }

    // 2. Sort the points and give each list its exact share of one arena.
    try {
        std::vector<std::uint32_t> order(keys_.size());
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
            return keyOf(keys_[a]) < keyOf(keys_[b]);
        });
        std::vector<LWPntID> sortedKeys(keys_.size());
        std::vector<PointPolygonList> sortedLists(lists_.size());
        std::size_t total = 0;
        for (std::size_t i = 0; i < order.size(); ++i) {
            sortedKeys[i] = keys_[order[i]];
            sortedLists[i].count = lists_[order[i]].count;
            total += static_cast<std::size_t>(sortedLists[i].count);
        }
        keys_ = std::move(sortedKeys);
        lists_ = std::move(sortedLists);
        if (!keys_.empty())
            rehash(slots_.size());
        arena_.reset(total ? new LWPolID[total] : nullptr);
        LWPolID *next = arena_.get();
        for (PointPolygonList &list : lists_) {
            list.polys = next;
            next += list.count;
        }
    } catch (...) {
        clear();
        throw;
    }

    // 3. Fill the lists in the order in which the host visits the polygons.
    mesh->scanPolys(mesh, &ObjectAdjacency::fillPolygon, &scan);
    if (scan.failed) {
        clear();
        throw std::bad_alloc();
    }

    // A host whose second scan reported fewer uses leaves lists short; they
    // are cut to what was written so that no reader meets an unset entry.
    for (PointPolygonList &list : lists_) {
        list.count = list.filled;
        if (list.count == 0)
            list.polys = nullptr;
    }
}

// ---- Registry -----------------------------------------------------------

ObjectAdjacency *AdjacencyRegistry::lookup(LWItemID objectID) const {
    for (const auto &cache : caches_)
        if (cache && cache->objectID() == objectID)
            return cache.get();
    return nullptr;
}

void AdjacencyRegistry::add(std::unique_ptr<ObjectAdjacency> cache) {
    caches_.push_back(std::move(cache));
}

void AdjacencyRegistry::releaseAll() {
    for (auto &cache : caches_)
        cache.reset();
    caches_.clear();
}

ObjectAdjacency &adjacencyFor(LWMeshInfoID mesh, LWItemID objectID) {
    if (ObjectAdjacency *cache = adjacencyRegistry.lookup(objectID))
        return *cache;
    auto cache = std::make_unique<ObjectAdjacency>(objectID);
    cache->build(mesh);
    ObjectAdjacency &result = *cache;
    adjacencyRegistry.add(std::move(cache));
    return result;
}

void releaseAdjacencyCaches() {
    adjacencyRegistry.releaseAll();
}

} // namespace ondle
