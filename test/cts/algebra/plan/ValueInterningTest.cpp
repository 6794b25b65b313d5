/*
 * Checks that interning expressions into a vector yields positions usable as identities: a repeat
 * returns the position of its first occurrence, and only new content makes the vector grow. The
 * same calls run once without an index and once with a hash index, and must give the same
 * positions both times. Sort keys then go through the same vector, so the expected order entries
 * depend on the positions the earlier calls assigned.
 */
#include "cts/algebra/plan/ValueInterning.hpp"
#include "cts/algebra/plan/ChainedHashIndex.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/sort/SortSpec.hpp"
#include "rts/runtime/Value.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace valueinterningtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// A sort key over a new reference to iu
SortSpec keyOn(IU& iu, bool descending, bool nullsFirst, Collation collation) {
    SortSpec key;
    // The key gets a reference object of its own, so it can match an interned value only by
    // content, never by address.
    key.value = ExpressionPtr(nullptr, make_unique<IURefExpression>(&iu));
    key.collation = collation;
    key.descending = descending;
    key.nullsFirst = nullsFirst;
    return key;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ValueInterning, EqualValuesShareOnePosition)
// With and without an index: an equal expression finds its position, a new one is appended without owner
{
    // Both IUs have the same type, so only their identity separates position 0 from position 2.
    // They live outside the loop because the interned references point at them.
    IU a(integerType, "a"), b(integerType, "b");
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed);
        ChainedHashIndex<uint32_t> index;
        ChainedHashIndex<uint32_t>* probe = indexed ? &index : nullptr;
        vector<ExpressionPtr> values;
        EXPECT_EQ(internValue(values, nullptr, make_unique<IURefExpression>(&a), probe), 0u);
        EXPECT_EQ(internValue(values, nullptr, make_unique<ConstExpression>(Value::makeInt32(integerType, 7)), probe), 1u);
        EXPECT_EQ(internValue(values, nullptr, make_unique<IURefExpression>(&b), probe), 2u);
        EXPECT_EQ(internValue(values, nullptr, make_unique<ConstExpression>(Value::makeInt32(integerType, 7)), probe), 1u);
        EXPECT_EQ(internValue(values, nullptr, make_unique<IURefExpression>(&a), probe), 0u);
        ASSERT_EQ(values.size(), 3u);
        // With a null probe the local index is never passed on and stays empty; otherwise it gains
        // one entry per distinct value, not one per call.
        EXPECT_EQ(index.size(), indexed ? 3u : 0u);
        for (auto& value : values) {
            EXPECT_TRUE(value->getParent().isNull());
            // Growth may have moved the elements, so each expression must name the slot that holds
            // it now.
            EXPECT_EQ(value->getOwnerSlot(), &value);
        }

        // Sort keys become order entries over the interned values, in key order
        vector<SortSpec> keys;
        // The keys come in the reverse of the interning order, so positions 2, 0 show that the
        // result follows the keys.
        keys.push_back(keyOn(b, true, false, parseCollationName("en_CI")));
        keys.push_back(keyOn(a, false, true, Collation{}));
        OrderList order = internOrder(values, nullptr, std::move(keys), probe);
        EXPECT_EQ(values.size(), 3u);
        // b still finds position 2 although its key carries a collation: that goes into the order
        // entry and plays no part in the match.
        EXPECT_EQ(order, (OrderList{{parseCollationName("en_CI"), 2, true, false}, {Collation{}, 0, false, true}}));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
