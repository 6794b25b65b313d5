#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/SQLValue.hpp"
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/TypeWord.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A comparison between two types: a stateless static object in a type's
/// comparison table. A type supplies the raw comparisons of payloads known
/// not to be NULL; the shared operations add the NULL handling. A masking
/// comparison evaluates the raw comparison unconditionally and combines the
/// null indicators afterwards (fixed-width payloads); a branching one runs
/// it only when neither operand is NULL (strings, whose NULL payload may not
/// be read).
class ComparisonOperation {
    /// Is the raw comparison kept off NULL operands?
    bool branching;

    public:
    /// Constructor
    explicit constexpr ComparisonOperation(bool branching) : branching(branching) {}

    /// Does the comparison take these types? Default true
    virtual bool applies(TypeWord left, TypeWord right) const;

    /// l = r: a Bool, NULL when either operand is
    SQLValue equal(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const;
    /// l <> r: NOT equal
    SQLValue notEqual(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const;
    /// l IS NOT DISTINCT FROM r: equal, or both NULL; never NULL
    SQLValue isNotDistinctFrom(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const;
    /// l IS DISTINCT FROM r: NOT isNotDistinctFrom; never NULL
    SQLValue isDistinctFrom(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const;
    /// l < r: a Bool, NULL when either operand is
    SQLValue less(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const;
    /// l <= r: a Bool, NULL when either operand is
    SQLValue lessOrEqual(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const;
    /// -1, 0 or 1 in a total order that places NULL before (nullsFirst) or
    /// after every value; two NULLs are equal
    IRInt32 compare(const SQLValue& l, const SQLValue& r, const PackingInfo* collation, bool nullsFirst) const;

    /// Equality of payloads
    virtual IRBool equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const = 0;
    /// Order of payloads: l < r
    virtual IRBool lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const = 0;
    /// Order of payloads: l <= r
    virtual IRBool lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const = 0;
    /// Three-way order of payloads: -1, 0 or 1
    virtual IRInt32 compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const = 0;
};
//---------------------------------------------------------------------------
/// A branching comparison whose raw operations all derive from one
/// three-way order of the payloads (a run-time compare function)
class OrderComparison : public ComparisonOperation {
    public:
    /// Constructor
    constexpr OrderComparison() : ComparisonOperation(true) {}

    IRBool equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override;
    IRBool lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override;
    IRBool lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override;
    IRInt32 compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override;
    /// The order of payloads that are not NULL: negative, 0 or positive
    virtual IRInt32 order(const SQLValue& l, const SQLValue& r) const = 0;
};
//---------------------------------------------------------------------------
/// The three-way int32 of two orderings: zext(greater) - zext(less)
IRInt32 threeWay(IRBool greater, IRBool less);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
