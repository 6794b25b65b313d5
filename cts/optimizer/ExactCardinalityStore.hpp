#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A source of exact row counts for the node sets of query graphs, keyed by
/// nodeSetStoreKey. Join ordering uses it in place of estimates when the
/// optimizer options carry one; the counts it lacks may be obtained by
/// running subplans (CardinalityOracle), when it asks for that.
class ExactCardinalityStore {
    public:
    /// Destructor
    virtual ~ExactCardinalityStore() = default;

    /// Called once before a graph that uses the store is built
    virtual void prepare() = 0;
    /// The recorded count of key, negative when there is none
    virtual int64_t lookup(uint64_t key) = 0;
    /// May a missing count be obtained by running the subplan?
    virtual bool shouldCompute() = 0;
    /// Records the count of key
    virtual void store(uint64_t key, uint64_t count) = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
