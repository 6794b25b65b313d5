#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include <tsl/hopscotch_map.h>
#include <cstdint>
#include <memory>
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IU;
class IURefExpression;
class Operator;
//---------------------------------------------------------------------------
/// The record map of operator hashing: the hash of every operator visited
struct OperatorHashMap {
    /// The hashes
    tsl::hopscotch_map<const Operator*, uint64_t> hashes;

    /// Constructor
    OperatorHashMap() { hashes.max_load_factor(0.9f); }
    /// The recorded hash of op, 0 when absent
    uint64_t find(const Operator* op) const;
};
//---------------------------------------------------------------------------
/// The IU correspondence found by comparing two operator trees: maps the
/// IUs of the second tree onto those of the first. Usable to remap (IUMapper)
/// and to clone (IURefReplacer) expressions of the second tree onto the first.
/// Moved, never shared.
class IUMapping : public IUMapper, public IURefReplacer {
    public:
    /// The map type
    using Map = tsl::hopscotch_map<IU*, IU*>;

    private:
    /// The pairs
    Map pairs;

    public:
    /// Constructor; empty
    IUMapping();
    /// Move constructor
    IUMapping(IUMapping&& other) noexcept;
    /// Move assignment
    IUMapping& operator=(IUMapping&& other) noexcept;
    /// Destructor
    ~IUMapping() override;
    IUMapping(const IUMapping&) = delete;
    IUMapping& operator=(const IUMapping&) = delete;

    /// The mapped IU, or iu itself when it has no entry
    IU* map(IU* iu) override;
    /// A new reference to the mapped IU
    std::unique_ptr<Expression> replace(const IURefExpression& ref) override;

    /// Adds a pair unless from is mapped already
    void add(IU* from, IU* to) { pairs.try_emplace(from, to); }
    /// Adds a pair, replacing an existing image of from
    void set(IU* from, IU* to) { pairs.insert_or_assign(from, to); }
    /// The image of from, null when none
    IU* find(IU* from) const;
    /// Adds the pairs of other in its order; false when one contradicts an existing pair
    bool merge(const IUMapping& other);
    /// The pairs
    const Map& getPairs() const { return pairs; }
    /// The number of pairs
    uint64_t size() const { return pairs.size(); }
};
//---------------------------------------------------------------------------
/// The state of one top-level comparison of two operator trees
class TreeComparisonState {
    public:
    /// The map type
    using Map = tsl::hopscotch_map<const Operator*, const Operator*>;

    /// Pairs of operators found equal: first tree -> second tree
    Map matchedOperators;
    /// Pairs of operators referenced at corresponding places: first tree -> second tree
    Map referencedOperators;

    /// Constructor
    TreeComparisonState();
    /// Pairs two referenced operators; false when mine is paired with another already
    bool pairReferences(const Operator* mine, const Operator* theirs);
};
//---------------------------------------------------------------------------
/// A mapping from b's IUs to a's when the trees are equal, empty otherwise
std::optional<IUMapping> compareOperatorTrees(const Operator* a, const Operator* b);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
