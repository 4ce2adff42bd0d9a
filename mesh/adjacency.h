// Per-object point-to-polygon adjacency, built from two scans of the host's
// mesh info and shared by every surface and shader instance of the object.
//
// Layout: the points that the build met are kept in one array with their
// lists, in the order in which the scan first met them, and every list's
// polygons live in one arena, so a build makes a handful of allocations
// instead of one per point. An open hash of indices into that array answers
// lookups; it keeps neighbouring handles in neighbouring slots, so the scans
// and the lookups of nearby spots stay within a few cache lines. Points
// looked up after the build that it never met get an empty list of their
// own, kept aside in an ordered map so that the built arrays never move
// (lists handed out stay valid).
//
// Nothing here locks: every caller holds ShadeLock.
#ifndef ONDLE_MESH_ADJACENCY_H
#define ONDLE_MESH_ADJACENCY_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "host/meshinfo.h"

namespace ondle {

// The polygons that use one point, in the order in which the host's scan
// visited them; a polygon naming the point at two vertex indices is listed
// twice. polys points into the owning cache's arena and is null while count
// is 0. Once a build is over, count == filled and polys holds count entries.
struct PointPolygonList {
    std::int32_t count = 0;
    LWPolID *polys = nullptr;
    std::int32_t filled = 0;
};

class ObjectAdjacency {
public:
    explicit ObjectAdjacency(LWItemID objectID) : objectID_(objectID) {}
    virtual ~ObjectAdjacency() = default;
    ObjectAdjacency(const ObjectAdjacency &) = delete;
    ObjectAdjacency &operator=(const ObjectAdjacency &) = delete;

    // Counts every point use in one scan of the mesh's polygons, sizes every
    // list exactly, and fills them in a second scan. The mesh info is not
    // destroyed. Throws std::bad_alloc when memory runs out (the cache is
    // then empty).
    void build(LWMeshInfoID mesh);

    // The list of a point; a point without an entry gets a new empty one,
    // which later lookups find again. The reference stays valid for the
    // cache's lifetime.
    PointPolygonList &listFor(LWPntID point) {
        const std::uint32_t index = find(point);
        return index != kEmptySlot ? entries_[index].list : lateListFor(point);
    }

    LWItemID objectID() const { return objectID_; }

    // Inspection, for tests and measurements.
    std::size_t entryCount() const { return entries_.size() + lateEntries_.size(); }
    bool hasEntry(LWPntID point) const;
    // Point uses of the fill scan that found no room in their list because
    // the host's second scan reported more than its first; they are dropped.
    std::int64_t droppedUses() const { return droppedUses_; }
    // Bytes held by the cache, its own record included.
    std::size_t memoryBytes() const;

private:
    static constexpr std::uint32_t kEmptySlot = 0xffffffffu;

    // A point's handle as the number the table keys on.
    static std::uintptr_t keyOf(LWPntID point) { return reinterpret_cast<std::uintptr_t>(point); }
    // Inline: every smoothed-normal request looks up four points.
    std::uint32_t find(LWPntID point) const {
        if (slots_.empty())
            return kEmptySlot;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t s = slotOf(point);; s = (s + 1) & mask) {
            const std::uint32_t index = slots_[s];
            if (index == kEmptySlot || entries_[index].key == point)
                return index;
        }
    }
    std::size_t slotOf(LWPntID point) const {
        // Host handles are mostly consecutive numbers or addresses of records
        // in arrays. Dropping the low bits that all of them share and keeping
        // the rest in order puts neighbouring handles in neighbouring slots;
        // the higher bits are mixed in by a multiply, which is a constant for
        // handles close together and so keeps that order.
        const std::uint64_t x = static_cast<std::uint64_t>(keyOf(point)) >> keyShift_;
        const std::uint64_t high = (x >> slotBits_) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>((x ^ (high >> (64 - slotBits_))) & (slots_.size() - 1));
    }
    // The list of a point that the build never met, made on its first lookup.
    PointPolygonList &lateListFor(LWPntID point);
    std::uint32_t findOrAdd(LWPntID point);
    void rehash(std::size_t slotCount);
    void clear();
    static int countPolygon(void *data, LWPolID polygon) noexcept;
    static int fillPolygon(void *data, LWPolID polygon) noexcept;

    LWItemID objectID_;
    // A point and its list side by side: a lookup's key check and its list
    // share a cache line.
    struct Entry {
        LWPntID key;
        PointPolygonList list;
    };
    std::vector<Entry> entries_;       // in the order the count scan met the points
    std::unique_ptr<LWPolID[]> arena_; // every list's polygons, lists in entries_ order
    std::vector<std::uint32_t> slots_; // open hash of indices into entries_
    unsigned slotBits_ = 0;
    unsigned keyShift_ = 16;              // low bits that every key has clear, left out of the hash
    std::uintptr_t keyBits_ = 0;          // every key so far or-ed together
    std::vector<std::uint32_t> scanUses_; // during a build: the key index of every counted use
    std::size_t fillPosition_ = 0;
    std::map<std::uintptr_t, PointPolygonList> lateEntries_; // points the build never met
    std::int64_t droppedUses_ = 0;
};

// The owner of every object's cache, one per process.
class AdjacencyRegistry {
public:
    AdjacencyRegistry() = default;
    virtual ~AdjacencyRegistry() = default;
    AdjacencyRegistry(const AdjacencyRegistry &) = delete;
    AdjacencyRegistry &operator=(const AdjacencyRegistry &) = delete;

    // The first cache of that object, in order of creation, or null.
    ObjectAdjacency *lookup(LWItemID objectID) const;
    // Appends a finished cache.
    void add(std::unique_ptr<ObjectAdjacency> cache);
    // Deletes every cache, first to last; the array keeps its storage.
    void releaseAll() noexcept;

    std::size_t size() const { return caches_.size(); }

private:
    std::vector<std::unique_ptr<ObjectAdjacency>> caches_;
};

extern AdjacencyRegistry adjacencyRegistry;

// The object's cache, built from this mesh info on the first request since
// the caches were last released. The caller holds ShadeLock.
ObjectAdjacency &adjacencyFor(LWMeshInfoID mesh, LWItemID objectID);

// Drops the caches of every object; later requests rebuild what they need.
// The caller holds ShadeLock.
void releaseAdjacencyCaches() noexcept;

} // namespace ondle

#endif
