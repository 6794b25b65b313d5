#include "rts/operator/HashTrieJoinOperator.hpp"
#include "rts/operator/HashTrieTestSupport.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <mutex>
#include <random>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace hashtriejoinoperatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
using Iterator = LinearProbingHashTrie::Iterator;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An operator of a test, destroyed at the end
struct TestOperator {
    alignas(HashTrieJoinOperator) uint8_t storage[sizeof(HashTrieJoinOperator)];
    HashTrieJoinOperator& op = *reinterpret_cast<HashTrieJoinOperator*>(storage);
    explicit TestOperator(uint32_t levelCount) { HashTrieJoinOperator::init(&op, levelCount); }
    ~TestOperator() { HashTrieJoinOperator::destroy(&op); }
    TestOperator(const TestOperator&) = delete;
    TestOperator& operator=(const TestOperator&) = delete;
    HashTrieJoinOperator* operator->() { return &op; }
    /// The list of a level
    std::vector<Iterator*> level(uint32_t number) { return {HashTrieJoinOperator::getBegin(&op, number), HashTrieJoinOperator::getEnd(&op, number)}; }
};
//---------------------------------------------------------------------------
/// Records (i, i) for i below count
Records diagonal(uint64_t count) {
    std::vector<std::pair<uint64_t, uint64_t>> keys;
    for (uint64_t i = 0; i < count; ++i) keys.push_back({i, i});
    return Records(keys);
}
//---------------------------------------------------------------------------
using HashTrieJoinOperatorTest = OperatorTest;
//---------------------------------------------------------------------------
TEST_F(HashTrieJoinOperatorTest, NextOrdersTheNewLevelBySize) {
    // Tries of 100 (128 root slots), 3 (4) and 20 (32) records; the 3-record
    // trie's entries are all single records
    Records large = diagonal(100), small = diagonal(3), middle = diagonal(20);
    TestTrie largeTrie(2, 0, false), smallTrie(2, 0, false), middleTrie(2, 0, false);
    largeTrie.insert(large, 1);
    smallTrie.insert(small, 1);
    middleTrie.insert(middle, 1);
    TestIterator a(largeTrie.trie), b(smallTrie.trie), c(middleTrie.trie);
    for (Iterator* it : {&a.it, &b.it, &c.it}) Iterator::reset(it);

    TestOperator op(3);
    EXPECT_TRUE(op.level(0).empty());
    HashTrieJoinOperator::registerIterator(&op.op, &a.it, 0);
    for (Iterator* it : {&a.it, &b.it, &c.it}) HashTrieJoinOperator::registerIterator(&op.op, it, 1);
    HashTrieJoinOperator::registerIterator(&op.op, &c.it, 2);
    HashTrieJoinOperator::registerIterator(&op.op, &a.it, 2);
    EXPECT_EQ(op.level(1), (std::vector<Iterator*>{&a.it, &b.it, &c.it}));

    HashTrieJoinOperator::next(&op.op);
    EXPECT_EQ(op->depth, 1u);
    EXPECT_EQ(op.level(1), (std::vector<Iterator*>{&b.it, &c.it, &a.it}));
    // A level with one iterator stays as it is; level 0 was never ordered
    HashTrieJoinOperator::next(&op.op);
    EXPECT_EQ(op.level(2), (std::vector<Iterator*>{&c.it, &a.it}));
    EXPECT_EQ(op.level(0), (std::vector<Iterator*>{&a.it}));

    // Back up, let the large trie's iterator stand in a one-record chain: it now leads
    HashTrieJoinOperator::previous(&op.op);
    HashTrieJoinOperator::previous(&op.op);
    EXPECT_EQ(op->depth, 0u);
    EXPECT_EQ(op.level(1), (std::vector<Iterator*>{&b.it, &c.it, &a.it}));
    ASSERT_TRUE(a->lookup(hashKey(5, false)));
    Iterator::down(&a.it);
    ASSERT_EQ(a->size(), 1u);
    HashTrieJoinOperator::next(&op.op);
    EXPECT_EQ(op.level(1), (std::vector<Iterator*>{&a.it, &b.it, &c.it}));
    HashTrieJoinOperator::reset(&op.op);
    EXPECT_EQ(op->depth, 0u);
    EXPECT_EQ(op.level(1).size(), 3u);
}
//---------------------------------------------------------------------------
/// The triangle R(a, b), S(b, c), T(a, c): join level 0 is a (R, T), 1 is
/// b (R, S), 2 is c (S, T). R's levels are numbered 0 and 1, S's 1 and 2,
/// T's 10 and 11, so that each trie's hash function reads its own columns.
struct Triangle {
    Records r, s, t;
    TestTrie rTrie, sTrie, tTrie;

    Triangle(Records r, Records s, Records t, bool coarse) : r(std::move(r)), s(std::move(s)), t(std::move(t)), rTrie(2, 0, coarse), sTrie(2, 1, coarse), tTrie(2, 10, coarse) {}

    /// The triples (r, s, t) of record numbers that match, by nested loops
    std::vector<std::array<size_t, 3>> nestedLoops() {
        std::vector<std::array<size_t, 3>> result;
        for (size_t i = 0; i < r.size(); ++i)
            for (size_t j = 0; j < s.size(); ++j) {
                if (r.key(i, 1) != s.key(j, 0)) continue;
                for (size_t k = 0; k < t.size(); ++k)
                    if (r.key(i, 0) == t.key(k, 0) && s.key(j, 1) == t.key(k, 1)) result.push_back({i, j, k});
            }
        std::sort(result.begin(), result.end());
        return result;
    }
};
//---------------------------------------------------------------------------
/// One worker's probe side, as generated code walks the tries: the scan
/// job hands out R's root slots, the operator orders each deeper level's
/// iterators, the smallest leads and the others look its hashes up
struct TriangleWorker {
    Triangle& triangle;
    TestIterator r, s, t;
    TestOperator op{3};
    std::vector<std::array<size_t, 3>> result;

    explicit TriangleWorker(Triangle& triangle) : triangle(triangle), r(triangle.rTrie.trie), s(triangle.sTrie.trie), t(triangle.tTrie.trie) {
        HashTrieJoinOperator::registerIterator(&op.op, &r.it, 0);
        HashTrieJoinOperator::registerIterator(&op.op, &t.it, 0);
        HashTrieJoinOperator::registerIterator(&op.op, &r.it, 1);
        HashTrieJoinOperator::registerIterator(&op.op, &s.it, 1);
        HashTrieJoinOperator::registerIterator(&op.op, &s.it, 2);
        HashTrieJoinOperator::registerIterator(&op.op, &t.it, 2);
        for (Iterator* it : {&r.it, &s.it, &t.it}) Iterator::reset(it);
    }

    /// Descends all iterators of a level, enumerates below, ascends again
    void descend(uint32_t level, Iterator** begin, Iterator** end) {
        for (Iterator** it = begin; it != end; ++it) Iterator::down(*it);
        if (level + 1 < 3) HashTrieJoinOperator::next(&op.op);
        enumerate(level + 1);
        if (level + 1 < 3) HashTrieJoinOperator::previous(&op.op);
        for (Iterator** it = begin; it != end; ++it) Iterator::up(*it);
    }
    /// Every match below the current level; the keys are compared at the end
    void enumerate(uint32_t level) {
        if (level == 3) {
            for (auto* x = reinterpret_cast<Trie::Tuple*>(r->get()); x; x = x->next)
                for (auto* y = reinterpret_cast<Trie::Tuple*>(s->get()); y; y = y->next)
                    for (auto* z = reinterpret_cast<Trie::Tuple*>(t->get()); z; z = z->next) {
                        size_t i = triangle.r.indexOf(x), j = triangle.s.indexOf(y), k = triangle.t.indexOf(z);
                        if (triangle.r.key(i, 1) == triangle.s.key(j, 0) && triangle.r.key(i, 0) == triangle.t.key(k, 0) && triangle.s.key(j, 1) == triangle.t.key(k, 1)) result.push_back({i, j, k});
                    }
            return;
        }
        Iterator** begin = HashTrieJoinOperator::getBegin(&op.op, level);
        Iterator** end = HashTrieJoinOperator::getEnd(&op.op, level);
        Iterator* lead = *begin;
        if (!lead->first()) return;
        do {
            uint64_t hash = lead->hash();
            if (std::all_of(begin + 1, end, [&](Iterator* other) { return other->lookup(hash); })) descend(level, begin, end);
        } while (lead->next());
    }
    /// The matches of R's root slots of one morsel
    void run(const Trie::ScanMorsel& morsel) {
        HashTrieJoinOperator::reset(&op.op);
        for (Trie::Entry* slot = morsel.from; slot != morsel.to; ++slot) {
            if (!slot->hash.load()) continue;
            r->seek(reinterpret_cast<uint8_t*>(slot));
            if (t->lookup(r->hash())) descend(0, HashTrieJoinOperator::getBegin(&op.op, 0), HashTrieJoinOperator::getEnd(&op.op, 0));
        }
    }
};
//---------------------------------------------------------------------------
TEST_F(HashTrieJoinOperatorTest, TriangleEnumerationEqualsNestedLoops) {
    struct Case {
        const char* name;
        uint64_t rows;
        uint64_t domain;
        bool skewed;
        bool coarse;
        unsigned workers;
    };
    for (Case c : {Case{"empty", 0, 10, false, false, 1}, Case{"one row each", 1, 1, false, false, 8}, Case{"uniform", 400, 20, false, false, 1}, Case{"uniform in parallel", 400, 20, false, false, 8},
                   Case{"skewed", 400, 40, true, false, 8}, Case{"colliding hashes", 300, 16, false, true, 8}}) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 random(c.rows * 31 + c.domain);
        auto relation = [&] {
            std::vector<std::pair<uint64_t, uint64_t>> keys(c.rows);
            auto value = [&] { return c.skewed ? random() % (1 + random() % c.domain) : random() % c.domain; };
            for (auto& key : keys) key = {value(), value()};
            return Records(keys);
        };
        Records r = relation(), s = relation(), t = relation();
        Triangle triangle(std::move(r), std::move(s), std::move(t), c.coarse);
        triangle.rTrie.insert(triangle.r, c.workers);
        triangle.sTrie.insert(triangle.s, c.workers);
        triangle.tTrie.insert(triangle.t, c.workers);

        JobArea<Trie::ScanJob> area(triangle.rTrie.trie);
        std::vector<std::array<size_t, 3>> result;
        std::mutex mutex;
        runConcurrently(c.workers, [&](unsigned w) {
            TriangleWorker worker(triangle);
            Trie::ScanMorsel morsel;
            while (area.job().pickStaticMorsel(w, &morsel) == PickResult::Picked) worker.run(morsel);
            std::lock_guard lock(mutex);
            result.insert(result.end(), worker.result.begin(), worker.result.end());
        });
        std::sort(result.begin(), result.end());
        auto expected = triangle.nestedLoops();
        EXPECT_EQ(result.size(), expected.size());
        EXPECT_TRUE(result == expected);
        if (c.rows >= 400) EXPECT_GT(expected.size(), 100u);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
