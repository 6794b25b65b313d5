#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "rts/runtime/types/TypeOperations.hpp"
//---------------------------------------------------------------------------
namespace talvo {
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
