#pragma once
//---------------------------------------------------------------------------
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace crchashmap {
/// The seed of the bucket hash
inline constexpr uint32_t hashSeed = 0x04C11DB7;
/// Sorts node addresses, so that containsAddress can bisect them
void sortAddresses(std::vector<void*>& addresses);
/// Is address among the sorted addresses?
bool containsAddress(const std::vector<void*>& sortedAddresses, const void* address);
}
//---------------------------------------------------------------------------
/// The machine-code backend's small lookup tables: chained buckets indexed by
/// a CRC-32C hash of an integer key, nodes allocated from a chunked pool with
/// a free list. Nodes never move, so a value may be referred to by address
/// for as long as its node lives; growing only re-links the nodes. insert
/// does not look for the key: the caller looks it up first.
template <typename K, typename V>
class CrcHashMap {
    static_assert(std::is_integral_v<K> && sizeof(K) <= 8, "keys are integers hashed as one 64-bit word");

    public:
    /// A node of a bucket's chain
    struct Node {
        /// The next node of the chain
        Node* next;
        /// The key
        K key;
        /// The value
        V value;
    };

    private:
    /// The header of a pool chunk; its nodes follow at nodeOffset
    struct Chunk {
        /// The next node not yet handed out
        Node* fill;
        /// Behind the last node
        Node* end;
        /// The chunk appended after this one
        Chunk* next;
    };
    static_assert(sizeof(Chunk) == 24);
    /// Where the nodes of a chunk start
    static constexpr size_t nodeOffset = (sizeof(Chunk) + alignof(Node) - 1) / alignof(Node) * alignof(Node);
    static_assert(alignof(Node) <= alignof(std::max_align_t), "malloc must align the nodes");

    /// The chains (null = empty); the length is 0 or a power of two
    std::vector<Node*> buckets;
    /// The number of nodes of the next chunk; doubles with every chunk
    uint64_t nextChunkCapacity = 16;
    /// The first chunk, or null
    Chunk* firstChunk = nullptr;
    /// The chunk nodes are taken from
    Chunk* currentChunk = nullptr;
    /// Erased nodes, reused last-in first-out
    std::vector<void*> freeList;
    /// The number of live nodes
    uint64_t count = 0;
    /// The bucket count x 0.7, truncated; reaching it grows the table
    uint64_t threshold = 0;
    /// The bucket count - 1
    uint64_t mask = 0;

    /// A node's storage: an erased one, or the next of the pool
    Node* allocateNode() {
        if (!freeList.empty()) {
            void* node = freeList.back();
            freeList.pop_back();
            return static_cast<Node*>(node);
        }
        if (currentChunk && currentChunk->fill == currentChunk->end && currentChunk->next) currentChunk = currentChunk->next;
        if (!currentChunk || currentChunk->fill == currentChunk->end) {
            void* memory = std::malloc(nodeOffset + nextChunkCapacity * sizeof(Node));
            if (!memory) throw std::bad_alloc();
            auto chunk = static_cast<Chunk*>(memory);
            chunk->fill = reinterpret_cast<Node*>(static_cast<char*>(memory) + nodeOffset);
            chunk->end = chunk->fill + nextChunkCapacity;
            chunk->next = nullptr;
            if (currentChunk)
                currentChunk->next = chunk;
            else
                firstChunk = chunk;
            currentChunk = chunk;
            nextChunkCapacity *= 2;
        }
        return currentChunk->fill++;
    }
    /// Calls f for every live node: the pool's nodes up to each chunk's fill
    /// position that are not in the free list
    template <typename F>
    void forEachLiveNode(F&& f) {
        crchashmap::sortAddresses(freeList);
        for (Chunk* chunk = firstChunk; chunk; chunk = chunk->next) {
            Node* first = reinterpret_cast<Node*>(reinterpret_cast<char*>(chunk) + nodeOffset);
            for (Node* node = first; node != chunk->fill; ++node)
                if (!crchashmap::containsAddress(freeList, node)) f(node);
        }
    }
    /// Pushes a node on its bucket's chain
    void link(Node* node) {
        Node*& head = buckets[hashOf(node->key) & mask];
        node->next = head;
        head = node;
    }

    public:
    /// Constructor; no buckets until the first reserve or insert
    CrcHashMap() = default;
    /// Destructor; destroys the live values and frees the pool
    ~CrcHashMap() {
        if constexpr (!std::is_trivially_destructible_v<V>) forEachLiveNode([](Node* node) { node->~Node(); });
        for (Chunk* chunk = firstChunk; chunk;) {
            Chunk* next = chunk->next;
            std::free(chunk);
            chunk = next;
        }
    }
    CrcHashMap(const CrcHashMap&) = delete;
    CrcHashMap& operator=(const CrcHashMap&) = delete;

    /// The CRC-32C step over the key as a 64-bit word, before masking
    static uint32_t hashOf(K key) { return static_cast<uint32_t>(__builtin_ia32_crc32di(crchashmap::hashSeed, static_cast<uint64_t>(key))); }

    /// The number of live nodes
    uint64_t size() const { return count; }
    /// The number of buckets
    uint64_t bucketCount() const { return buckets.size(); }
    /// The count whose insert grows the table
    uint64_t getThreshold() const { return threshold; }

    /// Sizes the table for n nodes: the smallest power of two (at least 2)
    /// above n / 0.7 buckets, with every live node re-linked
    void reserve(uint64_t n) {
        auto wanted = static_cast<uint64_t>(static_cast<double>(n) / 0.7);
        uint64_t bucketCount = 2;
        while (bucketCount <= wanted) bucketCount *= 2;
        buckets.assign(bucketCount, nullptr);
        mask = bucketCount - 1;
        threshold = static_cast<uint64_t>(static_cast<double>(bucketCount) * 0.7);
        forEachLiveNode([this](Node* node) { link(node); });
    }
    /// Adds a node with key and value and returns it; the key must not be
    /// there yet
    Node* insert(K key, V value) {
        if (count + 1 >= threshold) reserve(2 * (count + 1));
        Node* node = allocateNode();
        try {
            new (node) Node{nullptr, key, std::move(value)};
        } catch (...) {
            freeList.push_back(node);
            throw;
        }
        ++count;
        link(node);
        return node;
    }
    /// The node of key, or null
    Node* find(K key) const {
        if (buckets.empty()) return nullptr;
        for (Node* node = buckets[hashOf(key) & mask]; node; node = node->next)
            if (node->key == key) return node;
        return nullptr;
    }
    /// The value of key; a default value is inserted first when it is missing
    V& findOrInsert(K key) {
        if (Node* node = find(key)) return node->value;
        return insert(key, V())->value;
    }
    /// Removes the node of key and destroys its value; false when the key is
    /// missing. The node's storage is reused by a later insert.
    bool erase(K key) {
        if (buckets.empty()) return false;
        for (Node** link = &buckets[hashOf(key) & mask]; *link; link = &(*link)->next) {
            Node* node = *link;
            if (node->key != key) continue;
            // Room first, so that a failure leaves the node in place
            freeList.reserve(freeList.size() + 1);
            *link = node->next;
            node->~Node();
            freeList.push_back(node);
            --count;
            return true;
        }
        return false;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
