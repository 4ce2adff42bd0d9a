#include "mesh/adjacency.h"

#include <algorithm>
#include <new>

namespace ondle {

AdjacencyRegistry adjacencyRegistry;

namespace {

// What the scan callbacks need; the host threads it through as user data.
struct ScanData {
    LWMeshInfoID mesh;
    ObjectAdjacency *cache;
    bool failed = false;
};

} // namespace

// ---- Lookup -------------------------------------------------------------

std::uint32_t ObjectAdjacency::findOrAdd(LWPntID point) {
    // Keep the table at most half full so that probes stay short.
    if ((entries_.size() + 1) * 2 > slots_.size())
        rehash(std::max<std::size_t>(64, slots_.size() * 2));
    // Every key so far has the low keyShift_ bits clear; one that has any of
    // them set is new and changes the hash.
    if (keyOf(point) & ((std::uintptr_t{1} << keyShift_) - 1)) {
        keyBits_ |= keyOf(point);
        rehash(slots_.size());
    }
    keyBits_ |= keyOf(point);
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = slotOf(point);
    for (;; s = (s + 1) & mask) {
        const std::uint32_t index = slots_[s];
        if (index == kEmptySlot)
            break;
        if (entries_[index].key == point)
            return index;
    }
    const auto index = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back({point, {}});
    slots_[s] = index;
    return index;
}

void ObjectAdjacency::rehash(std::size_t slotCount) {
    slotBits_ = 1;
    while ((std::size_t{1} << slotBits_) < slotCount)
        ++slotBits_;
    // At most 16 low bits are left out: beyond that, handles are not records
    // of an array and the mix of the high bits does better.
    keyShift_ = 0;
    while (keyShift_ < 16 && !(keyBits_ & (std::uintptr_t{1} << keyShift_)))
        ++keyShift_;
    slots_.assign(std::size_t{1} << slotBits_, kEmptySlot);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        std::size_t s = slotOf(entries_[i].key);
        while (slots_[s] != kEmptySlot)
            s = (s + 1) & mask;
        slots_[s] = i;
    }
}

PointPolygonList &ObjectAdjacency::lateListFor(LWPntID point) {
    return lateEntries_[keyOf(point)];
}

bool ObjectAdjacency::hasEntry(LWPntID point) const {
    return find(point) != kEmptySlot || lateEntries_.count(keyOf(point)) != 0;
}

std::size_t ObjectAdjacency::memoryBytes() const {
    std::size_t arenaEntries = 0;
    for (const Entry &entry : entries_)
        arenaEntries += static_cast<std::size_t>(entry.list.count);
    // A map node holds its value plus three links and a colour word.
    const std::size_t lateNode =
        sizeof(std::uintptr_t) + sizeof(PointPolygonList) + 4 * sizeof(void *);
    return sizeof(*this) + entries_.capacity() * sizeof(Entry) + arenaEntries * sizeof(LWPolID) +
           slots_.capacity() * sizeof(std::uint32_t) + lateEntries_.size() * lateNode;
}

// ---- Build --------------------------------------------------------------

void ObjectAdjacency::clear() {
    entries_.clear();
    arena_.reset();
    slots_.clear();
    slotBits_ = 0;
    keyShift_ = 16;
    keyBits_ = 0;
    lateEntries_.clear();
    droppedUses_ = 0;
    std::vector<std::uint32_t>().swap(scanUses_); // only the build needs it
    fillPosition_ = 0;
}

int ObjectAdjacency::countPolygon(void *data, LWPolID polygon) noexcept {
    auto &scan = *static_cast<ScanData *>(data);
    try {
        LWMeshInfoID mesh = scan.mesh;
        ObjectAdjacency &self = *scan.cache;
        const int n = mesh->polSize(mesh, polygon);
        for (int i = 0; i < n; ++i) {
            const std::uint32_t index = self.findOrAdd(mesh->polVertex(mesh, polygon, i));
            self.entries_[index].list.count += 1;
            self.scanUses_.push_back(index);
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
            const LWPntID point = mesh->polVertex(mesh, polygon, i);
            // While the second scan repeats the first, the use at the same
            // position names the same point and needs no lookup.
            const std::size_t position = self.fillPosition_++;
            PointPolygonList &list = position < self.scanUses_.size() &&
                                             self.entries_[self.scanUses_[position]].key == point
                                         ? self.entries_[self.scanUses_[position]].list
                                         : self.listFor(point);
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
    try {
        // 1. Count every use, entering the points in the order the scan meets them.
        mesh->scanPolys(mesh, &ObjectAdjacency::countPolygon, &scan);
        if (scan.failed)
            throw std::bad_alloc();

        // The entries live as long as the cache: give back what their growth
        // left over when that is worth a copy.
        if (entries_.capacity() > entries_.size() + entries_.size() / 8)
            entries_.shrink_to_fit();

        // 2. Give each list its exact share of one arena.
        std::size_t total = 0;
        for (const Entry &entry : entries_)
            total += static_cast<std::size_t>(entry.list.count);
        arena_.reset(total ? new LWPolID[total] : nullptr);
        LWPolID *next = arena_.get();
        for (Entry &entry : entries_) {
            entry.list.polys = next;
            next += entry.list.count;
        }

        // 3. Fill the lists in the order in which the host visits the polygons.
        fillPosition_ = 0;
        mesh->scanPolys(mesh, &ObjectAdjacency::fillPolygon, &scan);
        if (scan.failed)
            throw std::bad_alloc();
    } catch (...) {
        clear();
        throw;
    }
    std::vector<std::uint32_t>().swap(scanUses_); // only the build needs it

    // A host whose second scan reported fewer uses leaves lists short; they
    // are cut to what was written so that no reader meets an unset entry.
    for (Entry &entry : entries_) {
        PointPolygonList &list = entry.list;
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

void AdjacencyRegistry::releaseAll() noexcept {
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

void releaseAdjacencyCaches() noexcept {
    adjacencyRegistry.releaseAll();
}

} // namespace ondle
