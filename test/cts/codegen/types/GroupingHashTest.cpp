/*
 * Checks that values which group together also hash equally, and that generated code computes the
 * same hash as the compile-time packing. The test takes groups of values written in different
 * ways, confirms for each ordered pair that the runtime treats them as equal for grouping, casts
 * both to one common type and compares their hashes. Each hash is itself computed twice from the
 * same value and collation, once directly and once by an emitter run through the value evaluator,
 * which receives the collation through an untyped state pointer.
 */
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/types/PackValues.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace groupinghashtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A nullable type word
constexpr TypeWord nullable(SqlTypeId id, uint32_t modifier1 = 0, uint16_t modifier2 = 0) { return typeword::make(id, modifier1, modifier2, true); }
//---------------------------------------------------------------------------
/// A value parsed by its type's input
Value parsed(TypeWord type, string_view text) { return Value::fromText(text.data(), text.size(), type); }
//---------------------------------------------------------------------------
/// The collation of the generated hash
struct HashState {
    /// The collation; all zero for none
    Collation collation;
};
//---------------------------------------------------------------------------
/// The generated hash of argument 0 under the collation
void emitGroupingHash(void* state, SQLValue* arguments, SQLValue& output) {
    // The state arrives untyped, so the caller must pass a HashState that stays alive until the
    // evaluation returns; groupingHash keeps it on its stack.
    PackedValue value{arguments[0], static_cast<const HashState*>(state)->collation};
    // The hash is wrapped as a BigInt without a null flag, so a NULL argument also yields an
    // ordinary, comparable number rather than NULL.
    output = SQLValue{output.codegen, generateValuePacking(*output.codegen, &value, 1, true).id, SQLValue::noValue, typeword::make(SqlTypeId::BigInt), 0};
}
//---------------------------------------------------------------------------
/// The compile-time hash of a value, after checking that the generated one is equal
uint64_t groupingHash(const Value& value, const Collation& collation) {
    // One entry, the same collation and the same final flag as in emitGroupingHash; if the two
    // sides differ in one of these, the comparison below loses its meaning.
    PackValueEntry entry{value, collation};
    uint64_t expected = packValues(&entry, 1, true);
    HashState state{collation};
    // The copy serves as the one-element argument array, which matches the count of 1 passed to
    // the evaluator.
    Value argument = value;
    // SQL has no unsigned 64-bit type here, so the hash travels as a signed BigInt and is cast
    // back: a result of -1 stands for the hash with all 64 bits set. This has to be an EXPECT,
    // because gtest's ASSERT macros return without a value and this function returns one.
    EXPECT_EQ(static_cast<uint64_t>(evaluateValueOperation(typeword::make(SqlTypeId::BigInt), 1, &argument, &emitGroupingHash, &state, 0).getInt64()), expected) << "generated hash of " << value.toText();
    return expected;
}
//---------------------------------------------------------------------------
/// Values that group together under a collation
struct Group {
    /// What they are
    const char* name;
    /// The collation name; empty for none
    const char* collation;
    /// The values
    vector<Value> values;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(GroupingHashTest, ValuesThatGroupTogetherHashEqually)
// Within a type, and across types after the promotion to their common type
{
    // groupingHash calls the evaluator without opening a transaction, so this one has to span the
    // parsing, the casts and the hashing of the whole test.
    Transaction transaction(nullptr);
    TransactionContextScope scope(&transaction);
    TypeWord doubleType = nullable(SqlTypeId::Double);
    TypeWord text = nullable(SqlTypeId::Text);
    // Within a group, every value must equal every other under the group's collation, since the
    // loops below check the full cross product. A useful entry holds values whose input differs
    // while the meaning is the same, such as 0.0 and -0.0, or a JSON object with its keys in
    // another order.
    Group groups[] = {
        {"NULLs", "", {Value::makeNull(nullable(SqlTypeId::Integer)), Value::makeNull(nullable(SqlTypeId::Integer))}},
        {"signed zeros", "", {Value::makeDouble(doubleType, 0.0), Value::makeDouble(doubleType, -0.0)}},
        {"NaNs", "", {Value::makeDouble(doubleType, nan("")), Value::makeDouble(doubleType, -nan("")), Value::makeDouble(doubleType, nan("7"))}},
        {"case-insensitive texts", "en_US_CI", {Value::makeText(text, "Straße"), Value::makeText(text, "STRAßE"), Value::makeText(text, "straße")}},
        {"long case-insensitive texts", "en_US_CI", {Value::makeText(text, "a string longer than twelve bytes"), Value::makeText(text, "A STRING LONGER THAN TWELVE BYTES")}},
        {"char with blanks", "", {parsed(nullable(SqlTypeId::Char, 5), "ab"), parsed(nullable(SqlTypeId::Char, 5), "ab   ")}},
        {"one instant", "", {parsed(nullable(SqlTypeId::TimestampTZ), "2024-01-01 00:00:00+00"), parsed(nullable(SqlTypeId::TimestampTZ), "2023-12-31 19:00:00-05")}},
        // Intervals compare field-wise (1 day and 24 hours differ), so their payloads decide
        {"jsonb objects", "", {parsed(nullable(SqlTypeId::JSONB), "{\"a\": 1, \"b\": [true]}"), parsed(nullable(SqlTypeId::JSONB), "{\"b\":[true],\"a\":1}")}},
        {"jsonb numbers", "", {parsed(nullable(SqlTypeId::JSONB), "[1.0]"), parsed(nullable(SqlTypeId::JSONB), "[1]"), parsed(nullable(SqlTypeId::JSONB), "[1e0]")}},
        {"double arrays", "", {parsed(typeword::arrayOf(doubleType), "{0,NaN,NULL}"), parsed(typeword::arrayOf(doubleType), "{-0,-NaN,NULL}")}},
        {"arrays with other bounds", "", {parsed(typeword::arrayOf(nullable(SqlTypeId::Integer)), "{1,2}"), parsed(typeword::arrayOf(nullable(SqlTypeId::Integer)), "[0:1]={1,2}")}},
        {"numbers", "", {Value::makeInt16(nullable(SqlTypeId::SmallInt), 1), Value::makeInt32(nullable(SqlTypeId::Integer), 1), Value::makeInt64(nullable(SqlTypeId::BigInt), 1), parsed(nullable(SqlTypeId::Numeric, 10, 2), "1.00"), parsed(nullable(SqlTypeId::BigNumeric, 30, 5), "1"), Value::makeDouble(doubleType, 1.0)}},
        {"texts", "", {Value::makeText(text, "ab"), parsed(nullable(SqlTypeId::Text, 5), "ab"), parsed(nullable(SqlTypeId::Char, 5), "ab")}},
        {"dates", "", {parsed(nullable(SqlTypeId::Date), "2024-02-29"), parsed(nullable(SqlTypeId::Timestamp), "2024-02-29 00:00:00")}},
    };
    for (const Group& group : groups) {
        SCOPED_TRACE(group.name);
        // An empty name selects the default Collation directly and is not handed to the name
        // parser.
        Collation collation = *group.collation ? parseCollationName(group.collation) : Collation{};
        // Running both loops over the full list checks each pair in both orders, and each value
        // against itself. The order matters because the search for a common type below starts from
        // a's type.
        for (const Value& a : group.values)
            for (const Value& b : group.values) {
                SCOPED_TRACE(a.toText() + " " + sqlTypeSpelling(a.type) + " vs " + b.toText() + " " + sqlTypeSpelling(b.type));
                // Equal hashes are required just for values that group together, so a pair that
                // does not is a mistake in the table and ends the test here.
                ASSERT_TRUE(Value::equalsForGrouping(a, b, &collation));
                // The hash packs physical classes: values of other types meet in the wider type
                TypeWord common = a.type, promoted = 0;
                // With equal table indexes a's type is kept, modifiers included, and b is cast to
                // it. Otherwise b's type is tried against a's first. The promoted word is just an
                // output of the call; the cast target stays a.type or becomes b.type.
                if (tableIndex(a.type) != tableIndex(b.type) && !promoteType(b.type, tableIndex(a.type), promoted)) {
                    // Reached when b does not promote to a's type, so the opposite direction has
                    // to work.
                    ASSERT_TRUE(promoteType(a.type, tableIndex(b.type), promoted)) << "no common type";
                    common = b.type;
                }
                // The nullable bit lets the NULL group pass through the same casts. As
                // groupingHash also compares generated and compile-time results, this line checks
                // three equalities: both ways for a, both ways for b, and a against b.
                EXPECT_EQ(groupingHash(a.castTo(common | typeword::nullableBit), collation), groupingHash(b.castTo(common | typeword::nullableBit), collation));
            }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
