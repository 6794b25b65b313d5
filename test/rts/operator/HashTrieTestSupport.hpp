#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/LinearProbingHashTrie.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::operatortest {
//---------------------------------------------------------------------------
using Trie = ::LinearProbingHashTrie;
//---------------------------------------------------------------------------
/// How the test hash function hashes the key columns
struct KeyHashing {
    /// The level number of key column 0
    uint32_t firstLevel = 0;
    /// Hash keys 2k and 2k + 1 alike
    bool coarse = false;
};
//---------------------------------------------------------------------------
/// A bijective mix of the key into all 64 bits
inline uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}
//---------------------------------------------------------------------------
/// The hash of a key as the test hash function computes it
inline uint64_t hashKey(uint64_t key, bool coarse) { return coarse ? (key & ~uint64_t(1)) * 0x9E3779B97F4A7C15ull : mix(key); }
//---------------------------------------------------------------------------
/// The generated hash function's stand-in: the record's key column of the level
inline uint64_t hashRecord(FunctionHandle* closure, uint64_t record, uint32_t level) {
    auto* hashing = static_cast<const KeyHashing*>(closure->context);
    uint64_t key = reinterpret_cast<const uint64_t*>(record + 8)[level - hashing->firstLevel];
    return hashKey(key, hashing->coarse);
}
//---------------------------------------------------------------------------
/// Records of two key columns: the link word, then the keys a and b
struct Records {
    /// Three words per record
    std::vector<uint64_t> words;

    /// The records of the keys
    explicit Records(const std::vector<std::pair<uint64_t, uint64_t>>& keys) : words(keys.size() * 3) {
        for (size_t i = 0; i < keys.size(); ++i) {
            words[3 * i + 1] = keys[i].first;
            words[3 * i + 2] = keys[i].second;
        }
    }
    /// The number of records
    size_t size() const { return words.size() / 3; }
    /// Record i
    Trie::Tuple* at(size_t i) { return reinterpret_cast<Trie::Tuple*>(words.data() + 3 * i); }
    /// The index of a record
    size_t indexOf(const Trie::Tuple* record) const { return (reinterpret_cast<const uint64_t*>(record) - words.data()) / 3; }
    /// Key column c of record i
    uint64_t key(size_t i, unsigned c) const { return words[3 * i + 1 + c]; }
};
//---------------------------------------------------------------------------
/// Storage for a trie, which generated code keeps in its state
struct alignas(16) TrieStorage {
    uint8_t bytes[sizeof(Trie)];
};
//---------------------------------------------------------------------------
/// A trie over Records with the test hash function, destroyed at the end
struct TestTrie {
    std::unique_ptr<TrieStorage> storage = std::make_unique<TrieStorage>();
    Trie* trie = reinterpret_cast<Trie*>(storage->bytes);
    KeyHashing hashing;

    /// A trie of levelCount levels whose level 0 hashes column 0 at level number levelOffset
    TestTrie(uint32_t levelCount, uint32_t levelOffset, bool coarse) : hashing{levelOffset, coarse} {
        Trie::TrieDescriptor descriptor{levelCount, levelOffset, 16, 0};
        Trie::init(trie, nullptr, &descriptor);
        trie->hashFunction = {reinterpret_cast<void*>(&hashRecord), &hashing};
    }
    ~TestTrie() { Trie::destroy(trie); }
    TestTrie(const TestTrie&) = delete;
    TestTrie& operator=(const TestTrie&) = delete;

    /// Inserts all records, split over threadCount threads that insert at the same time
    void insert(Records& records, unsigned threadCount) {
        Trie::prepareForInsertEntries(trie, records.size());
        size_t n = records.size();
        runConcurrently(threadCount, [&](unsigned t) { Trie::insertEntries(trie, records.at(n * t / threadCount), records.at(n * (t + 1) / threadCount)); });
    }
};
//---------------------------------------------------------------------------
/// The iterator of a test, destroyed at the end
struct TestIterator {
    alignas(Trie::Iterator) uint8_t storage[sizeof(Trie::Iterator)];
    Trie::Iterator& it = *reinterpret_cast<Trie::Iterator*>(storage);
    explicit TestIterator(Trie* trie) { Trie::Iterator::init(&it, trie); }
    ~TestIterator() { Trie::Iterator::destroy(&it); }
    TestIterator(const TestIterator&) = delete;
    TestIterator& operator=(const TestIterator&) = delete;
    Trie::Iterator* operator->() { return &it; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
