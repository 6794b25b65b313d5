#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <random>
#include <set>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// Random index sets a, b and c with the relations between them, computed
/// on ordered sets, to check a set representation against
struct ReferenceSets {
    using Members = std::vector<uint32_t>;

    /// The indices as drawn, unsorted and with duplicates
    Members a, b, c;
    /// Relations of a to b and c
    bool subsetOfB = true, subsetOfUnion = true, intersectsB = false, intersectsC = false;
    /// The members of a or b, of a not in b, and of a and b, ascending
    Members united, difference, intersection;

    /// Constructor; up to maxCount indices below a random limit up to maxLimit
    ReferenceSets(std::mt19937& random, uint32_t maxLimit, uint32_t maxCount) {
        auto draw = [&]() {
            Members members;
            uint32_t limit = 1 + random() % maxLimit;
            uint32_t count = random() % (maxCount + 1);
            for (uint32_t i = 0; i < count; ++i) members.push_back(random() % limit);
            return members;
        };
        a = draw();
        b = draw();
        c = draw();
        std::set<uint32_t> as(a.begin(), a.end()), bs(b.begin(), b.end()), cs(c.begin(), c.end());
        std::set<uint32_t> unitedSet = as;
        unitedSet.insert(bs.begin(), bs.end());
        united.assign(unitedSet.begin(), unitedSet.end());
        for (uint32_t m : as) {
            bool inB = bs.count(m), inC = cs.count(m);
            subsetOfB &= inB;
            subsetOfUnion &= inB || inC;
            intersectsB |= inB;
            intersectsC |= inC;
            (inB ? intersection : difference).push_back(m);
        }
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
