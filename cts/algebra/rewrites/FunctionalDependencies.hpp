#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/IUSet.hpp"
#include <cstddef>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Expression;
class IUMapping;
class Operator;
//---------------------------------------------------------------------------
/// The functional dependencies that hold in an operator's output, and
/// optionally a key: a set of IUs whose values are unique there. Built once
/// per operator when first asked for and cached by it.
class FunctionalDependencies {
    public:
    /// One dependency: the determinant's values fix the dependents' values;
    /// an empty determinant makes the dependents constant
    struct Dependency {
        /// The determinant
        IUSet determinant;
        /// The dependents
        IUSet dependents;
    };

    /// The most dependencies a join or a union of sets keeps: each join of a
    /// shared WITH query with itself doubles the entries of its inputs, and
    /// dropping one only hides a fact, never states a false one
    static constexpr size_t maxDependencies = 1024;
    /// The dependencies in the order they were added
    std::vector<Dependency> dependencies;
    /// The key; meaningful only when hasKey is set (empty: at most one row)
    IUSet key;
    /// Is a key known?
    bool hasKey = false;

    /// Constructor; no dependencies, no key
    FunctionalDependencies() = default;
    /// Constructor; the dependencies of a followed by those of b, no key
    FunctionalDependencies(const FunctionalDependencies& a, const FunctionalDependencies& b);
    /// Constructor; a copy with every IU replaced by its image under mapping
    FunctionalDependencies(const FunctionalDependencies& dependencies, const IUMapping& mapping);
    /// Copy constructor
    FunctionalDependencies(const FunctionalDependencies&) = default;
    /// Copy assignment
    FunctionalDependencies& operator=(const FunctionalDependencies&) = default;
    /// Destructor
    virtual ~FunctionalDependencies();

    /// Extends the set by everything it determines
    void closure(IUSet& set) const;
    /// Does the set determine the key? False without a key
    bool isKey(const IUSet& set) const;
    /// Removes from the set, in ascending id order, each IU that the rest determine
    void minimize(IUSet& set) const;

    /// Sets the key
    void setKey(IUSet set);
    /// Forgets the key
    void clearKey();
    /// Sets the key and records that it determines the given IUs
    void addKey(IUSet keySet, const IUSet& determined);
    /// Records determinant -> iu, merged into an entry of an equal determinant
    void addDependency(const IUSet& determinant, IU* iu);
    /// Records {a} -> b, merged into an entry whose determinant is {a}
    void addDependency(IU* a, IU* b);
    /// Records the dependencies that a predicate's equalities imply
    void addPredicate(const Expression& predicate);

    /// The dependencies of an inner join (and of the single-inner joins)
    static FunctionalDependencies forInnerJoin(const FunctionalDependencies& left, const FunctionalDependencies& right, const Expression& condition);
    /// The dependencies of an outer join; other's rows are NULL-extended (with full, both sides')
    static FunctionalDependencies forOuterJoin(const FunctionalDependencies& preserved, const FunctionalDependencies& other, const Expression& condition, Operator* preservedOperator, Operator* otherOperator, bool full);
    /// The dependencies of a single join, which meets each preserved row with at most one partner
    static FunctionalDependencies forSingleJoin(const FunctionalDependencies& preserved, const FunctionalDependencies& other, const Expression& condition, Operator* preservedOperator, Operator* otherOperator);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
