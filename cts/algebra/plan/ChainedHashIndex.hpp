#pragma once
//---------------------------------------------------------------------------
#include <bit>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The hash function of ChainedHashIndex: the high 32 bits of key *
/// 0x9e3779b97f4a7c15, 1 when those are 0 (0 marks an empty bucket)
uint32_t chainedHashKey(uint64_t key);
//---------------------------------------------------------------------------
/// A hash multimap from 64-bit keys (usually expression hashes) to small
/// values (positions in a list the caller keeps, or pointers): open
/// addressing with Robin Hood placement, one bucket per distinct key, the
/// further entries of a key chained in an overflow array. Every insertion
/// adds an entry; the caller compares the entries of a key itself, so equal
/// keys of unequal elements are fine. Entries are never removed. A new index
/// allocates nothing.
template <typename V>
class ChainedHashIndex {
    public:
    /// A bucket or overflow entry
    struct Entry {
        /// The 32-bit hash of the key; 0 marks an empty bucket
        uint32_t hash;
        /// The 1-based position of the next entry of the key in the overflow array; 0 ends the chain
        uint32_t next;
        /// The full key
        uint64_t key;
        /// The value
        V value;
    };

    /// Designates one entry of a key; walks the entries of that key.
    /// Valid until the next insertion into the index.
    class Iterator {
        /// The entry, null at the end
        const Entry* entry;
        /// The index
        const ChainedHashIndex* index;

        public:
        /// Constructor
        Iterator(const Entry* entry, const ChainedHashIndex* index) : entry(entry), index(index) {}
        /// Is an entry designated?
        explicit operator bool() const { return entry; }
        /// The key of the entry
        uint64_t key() const { return entry->key; }
        /// The value of the entry
        V value() const { return entry->value; }
        /// Moves to the next entry of the same key, or to the end
        void next() { entry = entry->next ? &index->overflow[entry->next - 1] : nullptr; }
    };

    private:
    /// The buckets; a power of two many, null until the first reservation
    std::unique_ptr<Entry[]> buckets;
    /// The entries that are not the first of their key; positions never change
    std::vector<Entry> overflow;
    /// The number of entries, in buckets and overflow together
    uint64_t entryCount = 0;
    /// The number of occupied buckets: the number of distinct keys
    uint64_t keyCount = 0;
    /// The occupancy limit, floor(bucket count * 0.8); 0 without buckets
    uint64_t growLimit = 0;
    /// 32 minus the base-2 logarithm of the bucket count
    uint32_t shift = 0;

    /// The bucket mask
    uint32_t mask() const { return 0xFFFFFFFFu >> shift; }
    /// The home bucket of a hash
    uint32_t home(uint32_t hash) const { return hash >> shift; }
    /// The distance of an entry standing in a bucket from its home bucket
    uint32_t distance(uint32_t bucket, uint32_t hash) const { return (bucket + (mask() + 1) - home(hash)) & mask(); }

    /// The bucket that holds key, or an empty bucket where a new entry
    /// with hash belongs after Robin Hood displacement of the occupants
    Entry& placeForInsert(uint32_t hash, uint64_t key) {
        uint32_t bucket = home(hash);
        if (!buckets[bucket].hash) return buckets[bucket];
        Entry* reserved = nullptr;
        uint32_t carriedDistance = 0;
        while (true) {
            Entry& current = buckets[bucket];
            if (!reserved && current.hash == hash && current.key == key) return current;
            uint32_t occupantDistance = distance(bucket, current.hash);
            if (occupantDistance < carriedDistance) {
                // The carried entry settles here; the occupant is carried on from the reserved bucket
                if (!reserved)
                    reserved = &current;
                else
                    std::swap(current, *reserved);
                carriedDistance = occupantDistance;
            }
            bucket = (bucket + 1) & mask();
            ++carriedDistance;
            if (!buckets[bucket].hash) {
                if (!reserved) return buckets[bucket];
                buckets[bucket] = *reserved;
                reserved->hash = 0;
                return *reserved;
            }
        }
    }

    public:
    /// Constructor; empty, without buckets
    ChainedHashIndex() = default;
    /// Move constructor
    ChainedHashIndex(ChainedHashIndex&&) noexcept = default;
    /// Move assignment
    ChainedHashIndex& operator=(ChainedHashIndex&&) noexcept = default;
    ChainedHashIndex(const ChainedHashIndex&) = delete;
    ChainedHashIndex& operator=(const ChainedHashIndex&) = delete;

    /// The 32-bit hash of a key
    static uint32_t hashKey(uint64_t key) { return chainedHashKey(key); }

    /// Makes room for n distinct keys: the smallest power of two above n /
    /// 0.8 buckets; nothing when n is 0 or below the current limit
    void reserve(uint64_t n) {
        if (!n || n < growLimit) return;
        auto scaled = static_cast<uint32_t>(static_cast<double>(n) / 0.8);
        uint32_t newShift = static_cast<uint32_t>(std::countl_zero(scaled));
        uint64_t oldCount = buckets ? (uint64_t(mask()) + 1) : 0;
        std::unique_ptr<Entry[]> old = std::move(buckets);
        shift = newShift;
        buckets = std::make_unique<Entry[]>(uint64_t(mask()) + 1);
        growLimit = static_cast<uint64_t>(static_cast<double>(uint64_t(mask()) + 1) * 0.8);
        for (uint64_t bucket = 0; bucket < oldCount; ++bucket)
            if (old[bucket].hash) placeForInsert(old[bucket].hash, old[bucket].key) = old[bucket];
    }
    /// Adds an entry; a key that is present gets one more entry
    Iterator insert(uint64_t key, V value) {
        if (keyCount + 1 >= growLimit) reserve(2 * keyCount + 2);
        uint32_t hash = hashKey(key);
        Entry& bucket = placeForInsert(hash, key);
        ++entryCount;
        if (!bucket.hash) {
            bucket = {hash, 0, key, value};
            ++keyCount;
            return Iterator(&bucket, this);
        }
        overflow.push_back({hash, bucket.next, key, value});
        bucket.next = static_cast<uint32_t>(overflow.size());
        return Iterator(&overflow.back(), this);
    }
    /// The first entry of key (the first inserted; then the others from the
    /// newest back to the second), or the end
    Iterator find(uint64_t key) const {
        if (!buckets) return Iterator(nullptr, this);
        uint32_t hash = hashKey(key);
        uint32_t bucket = home(hash);
        for (uint32_t probes = 0;; ++probes) {
            const Entry& current = buckets[bucket];
            if (current.hash == hash && current.key == key) return Iterator(&current, this);
            if (!current.hash || distance(bucket, current.hash) < probes) return Iterator(nullptr, this);
            bucket = (bucket + 1) & mask();
        }
    }

    /// The number of entries
    uint64_t size() const { return entryCount; }
    /// The number of distinct keys
    uint64_t keys() const { return keyCount; }
    /// The number of buckets; 0 before the first reservation
    uint64_t bucketCount() const { return buckets ? uint64_t(mask()) + 1 : 0; }
    /// The occupancy limit
    uint64_t getGrowLimit() const { return growLimit; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
