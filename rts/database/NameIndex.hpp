#pragma once
//---------------------------------------------------------------------------
#include "infra/util/JSONSerializer.hpp"
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class JSONValue;
//---------------------------------------------------------------------------
/// The parts of NameIndex that do not depend on the value type
namespace nameindex {
/// The stored 32-bit hash of a name, never 0
uint32_t hashName(std::string_view name);
/// The shift of the bucket array that holds n distinct names: 32 minus the
/// base-2 logarithm of the smallest power of two above n / 0.8
uint32_t bucketShift(uint64_t n);
/// Reads the elements {"key": name, "value": value} of a name index in
/// document order; insert reads the value through the element's serializer
/// and adds the pair
void readElements(void* readContext, const JSONValue& value, void* index, void (*insert)(void* index, const std::string& name, const JSONSerializer& element));
}
//---------------------------------------------------------------------------
/// The JSON form of the values of a name index: the read and write functions
/// handed to JSONSerializer::member. Specialised per value type; the table
/// object ids of the catalog add theirs.
template <typename Value>
struct NameIndexValueForm;
//---------------------------------------------------------------------------
/// Ids are unsigned numbers
template <>
struct NameIndexValueForm<uint32_t> {
    /// Reads the value
    static constexpr JSONSerializer::ReadFunction read = readJsonUInt32;
    /// Writes the value
    static constexpr JSONSerializer::WriteFunction write = writeJsonUInt32;
};
//---------------------------------------------------------------------------
/// A hash multimap from catalog object names to values (ids). Names are
/// compared as exact byte strings. Open addressing with linear probing and
/// robin-hood placement over a power-of-two bucket array; the first value of
/// a name sits in its bucket entry, the later ones in an overflow list
/// chained from it, newest first. Pairs are only ever added; clear empties
/// the whole index.
///
/// No lock of its own: read under the shared catalog latch, changed under
/// the exclusive one. References to entries are valid until the next insert.
template <typename Value>
class NameIndex {
    public:
    /// One (name, value) pair; the same record in buckets and overflow
    struct Entry {
        /// The name's hash; 0 marks an empty bucket
        uint32_t hash = 0;
        /// 1-based position in the overflow list of the next value of the name; 0 ends the chain
        uint32_t next = 0;
        /// The name
        std::string name;
        /// The value
        Value value{};
    };
    /// The entries of one name in order: the bucket entry, then its chain
    class Chain {
        /// The index
        const NameIndex* index;
        /// The bucket entry, or null when the name is absent
        const Entry* first;

        public:
        /// Steps along the chain
        class Iterator {
            /// The index
            const NameIndex* index;
            /// The current entry; null at the end
            const Entry* entry;

            public:
            /// Constructor
            Iterator(const NameIndex* index, const Entry* entry) : index(index), entry(entry) {}
            /// The entry
            const Entry& operator*() const { return *entry; }
            /// The entry
            const Entry* operator->() const { return entry; }
            /// The next entry of the name
            Iterator& operator++() {
                entry = index->nextInChain(*entry);
                return *this;
            }
            /// Comparison
            bool operator==(const Iterator& other) const { return entry == other.entry; }
        };

        /// Constructor
        Chain(const NameIndex* index, const Entry* first) : index(index), first(first) {}
        /// The bucket entry
        Iterator begin() const { return Iterator(index, first); }
        /// Past the last entry
        Iterator end() const { return Iterator(index, nullptr); }
        /// Is the name absent?
        bool empty() const { return !first; }
    };

    private:
    /// The bucket array of 2^(32 - shift) entries; null until the first insert
    std::unique_ptr<Entry[]> buckets;
    /// The second and further values of names, chained from their bucket entries
    std::vector<Entry> overflow;
    /// The number of (name, value) pairs
    uint64_t count = 0;
    /// The number of occupied buckets (distinct names)
    uint64_t distinct = 0;
    /// The number of distinct names at which the bucket array grows; 0 without buckets
    uint64_t threshold = 0;
    /// 32 minus the base-2 logarithm of the bucket count; 32 without buckets
    uint32_t shift = 32;

    /// The position mask of the bucket array
    uint32_t mask() const { return 0xFFFFFFFFu >> shift; }
    /// The distance of the entry with this hash at a position from its home position
    uint32_t displacement(uint32_t hash, uint32_t position) const { return (position - (hash >> shift)) & mask(); }
    /// The bucket for an insertion of hash (robin hood): the bucket of the
    /// name when it is present, otherwise the empty bucket where the name
    /// belongs, freed by moving each displaced entry on to the first position
    /// whose occupant is strictly nearer its own home. A null name is known
    /// to be absent (growth).
    Entry& findInsertBucket(uint32_t hash, const std::string_view* name);
    /// Grows the bucket array to hold n distinct names, re-placing the entries by their stored hashes
    void grow(uint64_t n);

    public:
    /// Constructor; empty, without buckets
    NameIndex() = default;
    /// Move constructor; the other index becomes empty
    NameIndex(NameIndex&& other) noexcept { *this = std::move(other); }
    /// Move assignment; the other index becomes empty
    NameIndex& operator=(NameIndex&& other) noexcept {
        buckets = std::move(other.buckets);
        overflow = std::move(other.overflow);
        other.overflow.clear();
        count = std::exchange(other.count, 0);
        distinct = std::exchange(other.distinct, 0);
        threshold = std::exchange(other.threshold, 0);
        shift = std::exchange(other.shift, 32);
        return *this;
    }

    /// The bucket entry of a name, or null when it is absent. Its chain
    /// (nextInChain) holds the name's other values.
    const Entry* find(std::string_view name) const;
    /// The entries of a name: the first value inserted, then the later ones newest first
    Chain entriesOf(std::string_view name) const { return Chain(this, find(name)); }
    /// The next entry of the same name, or null
    const Entry* nextInChain(const Entry& entry) const { return entry.next ? &overflow[entry.next - 1] : nullptr; }
    /// Adds a pair, also when it is present already; returns the entry that
    /// holds it (the bucket entry for a new name, else a new overflow entry)
    Entry& insert(std::string_view name, Value value);
    /// Removes all pairs and the bucket array
    void clear() {
        buckets.reset();
        overflow.clear();
        count = distinct = threshold = 0;
        shift = 32;
    }
    /// Calls f(entry) for every pair: buckets in position order, each bucket entry followed by its chain
    template <typename F>
    void forEach(F&& f) const {
        for (uint64_t position = 0, bucketCount = getBucketCount(); position < bucketCount; ++position)
            if (buckets[position].hash)
                for (const Entry* entry = &buckets[position]; entry; entry = nextInChain(*entry)) f(*entry);
    }

    /// The number of pairs
    uint64_t getCount() const { return count; }
    /// The number of distinct names
    uint64_t getDistinct() const { return distinct; }
    /// The number of distinct names at which the bucket array grows
    uint64_t getThreshold() const { return threshold; }
    /// The number of buckets; 0 without a bucket array
    uint64_t getBucketCount() const { return buckets ? (uint64_t(1) << (32 - shift)) : 0; }
    /// The bucket at a position below the bucket count; its hash is 0 when it is empty
    const Entry& getBucket(uint64_t position) const { return buckets[position]; }

    /// Reads the index from its JSON form (a JSONSerializer read function):
    /// clears it and inserts the pairs in document order
    static void readJson(void* readContext, const JSONValue& value, void* field) {
        auto& index = *static_cast<NameIndex*>(field);
        index.clear();
        nameindex::readElements(readContext, value, &index, [](void* target, const std::string& name, const JSONSerializer& element) {
            Value read{};
            JSONSerializer::member(element, "value", &read, NameIndexValueForm<Value>::read, NameIndexValueForm<Value>::write, JSONSerializer::Required);
            static_cast<NameIndex*>(target)->insert(name, read);
        });
    }
    /// Writes the index as its JSON form (a JSONSerializer write function):
    /// one element {"key": name, "value": value} per pair in iteration order
    static void writeJson(JSONWriter& writer, const void* field) {
        JSONWriter::Array elements(writer);
        static_cast<const NameIndex*>(field)->forEach([&](const Entry& entry) {
            auto element = elements.beginObject();
            element.writeString("key", entry.name);
            element.key("value");
            NameIndexValueForm<Value>::write(writer, &entry.value);
        });
    }
};
//---------------------------------------------------------------------------
template <typename Value>
const typename NameIndex<Value>::Entry* NameIndex<Value>::find(std::string_view name) const
// Probe from the home position until the name, an empty bucket or an entry
// nearer its home than the probe distance shows the name is absent
{
    if (!buckets) return nullptr;
    uint32_t hash = nameindex::hashName(name);
    for (uint32_t position = hash >> shift, distance = 0;; position = (position + 1) & mask(), ++distance) {
        const Entry& entry = buckets[position];
        if (entry.hash == hash && entry.name == name) return &entry;
        if (!entry.hash || distance > displacement(entry.hash, position)) return nullptr;
    }
}
//---------------------------------------------------------------------------
template <typename Value>
typename NameIndex<Value>::Entry& NameIndex<Value>::findInsertBucket(uint32_t hash, const std::string_view* name)
// The first position whose occupant is strictly nearer its home than the
// carried entry becomes the target; later displacements swap contents
// through the target, so that only the final move fills the empty bucket
{
    uint32_t position = hash >> shift;
    if (!buckets[position].hash) return buckets[position];
    uint32_t carried = hash;
    uint32_t distance = 0;
    Entry* target = nullptr;
    for (; buckets[position].hash; position = (position + 1) & mask(), ++distance) {
        Entry& occupant = buckets[position];
        uint32_t occupantHash = occupant.hash;
        uint32_t occupantDistance = displacement(occupantHash, position);
        if (!target && occupantHash == carried && name && occupant.name == *name) return occupant;
        if (occupantDistance < distance) {
            if (!target)
                target = &occupant;
            else
                std::swap(*target, occupant);
            carried = occupantHash;
            distance = occupantDistance;
        }
    }
    if (!target) return buckets[position];
    buckets[position] = std::move(*target);
    *target = Entry();
    return *target;
}
//---------------------------------------------------------------------------
template <typename Value>
void NameIndex<Value>::grow(uint64_t n)
// Allocate the larger bucket array and re-place the old entries in position order
{
    if (!n || n < threshold) return;
    uint64_t oldBucketCount = getBucketCount();
    auto oldBuckets = std::move(buckets);
    shift = nameindex::bucketShift(n);
    uint64_t bucketCount = uint64_t(1) << (32 - shift);
    threshold = static_cast<uint64_t>(static_cast<double>(bucketCount) * 0.8);
    buckets = std::make_unique<Entry[]>(bucketCount);
    for (uint64_t position = 0; position < oldBucketCount; ++position)
        if (oldBuckets[position].hash) findInsertBucket(oldBuckets[position].hash, nullptr) = std::move(oldBuckets[position]);
}
//---------------------------------------------------------------------------
template <typename Value>
typename NameIndex<Value>::Entry& NameIndex<Value>::insert(std::string_view name, Value value)
// Grow when due, then fill an empty bucket or chain a further value
{
    if (distinct + 1 >= threshold) grow(2 * distinct + 2);
    uint32_t hash = nameindex::hashName(name);
    Entry& entry = findInsertBucket(hash, &name);
    ++count;
    if (!entry.hash) {
        entry.hash = hash;
        entry.next = 0;
        entry.name.assign(name);
        entry.value = value;
        ++distinct;
        return entry;
    }
    overflow.push_back(Entry{hash, entry.next, std::string(name), value});
    entry.next = static_cast<uint32_t>(overflow.size());
    return overflow.back();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
