/*
 * Generates the comparison, equality and partition code of sorts and checks its shape without
 * running it. StoredKeys supplies the key descriptions and the callbacks through which the
 * generators load tuples and pick key values. The tests then look at the generated program: they
 * count return instructions, ask for the opcode of a result, or search for an instruction by name.
 * Most expectations depend on where a string key stands, because an early exit comes before a
 * string key that follows other keys.
 */
#include "cts/codegen/algebra/sort/SortKeyComparison.hpp"
#include "test/cts/ir/CodeGenTestSupport.hpp"
#include "cts/codegen/algebra/tuples/SQLValueVector.hpp"
#include "cts/codegen/algebra/sort/SortPartitionFunction.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/ir/IRProgram.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace sortkeycomparisontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const TypeWord integerType = typeword::make(SqlTypeId::Integer);
const TypeWord nullableIntegerType = typeword::make(SqlTypeId::Integer, 0, 0, true);
const TypeWord textType = typeword::make(SqlTypeId::Text);
//---------------------------------------------------------------------------
/// Keys stored as one row of their types, with the callbacks over it
struct StoredKeys {
    /// The key descriptions
    vector<SortKeyInfo> keys;
    /// The row of the keys
    RowLayout row;

    /// Constructor; ascending keys of the types
    explicit StoredKeys(vector<TypeWord> types) {
        // One description per type in the given order, so position p means the same key in keys,
        // in the row and in value().
        for (TypeWord type : types) keys.push_back({type, 0, 0, {}});
        row.setTypes(types.data(), static_cast<uint32_t>(types.size()));
    }
    /// Loads a tuple's keys
    void load(IRBytePtr tuple, SQLValueVector& values) const {
        // loadRow fills a standard vector, whose values are then handed on in the vector type the
        // generators work with.
        vector<SQLValue> loaded;
        row.loadRow(loaded, 1, tuple);
        values.assign(loaded.begin(), loaded.end());
    }
    SortLoadBothKeys loadBoth() const {
        // The callback captures this, so the StoredKeys object must stay alive and in place until
        // the generator has returned.
        return [this](IRBytePtr left, IRBytePtr right, SQLValueVector& l, SQLValueVector& r) {
            load(left, l);
            load(right, r);
        };
    }
    static const SQLValue& value(const SQLValueVector& values, uint32_t p) { return values[p]; }
};
//---------------------------------------------------------------------------
/// The number of records of an opcode in a function
uint32_t countOpcode(irtest::CodeGenWithFunction& f, uint32_t function, IROpcode opcode) {
    uint32_t count = 0;
    // Counts instructions in the generated code, not executions: a return on a path that is rarely
    // taken counts like any other.
    for (uint32_t block : f.blockOrder(function))
        for (IROpcode op : f.opcodes(block)) count += op == opcode;
    return count;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(SortKeyComparison, CompareReturnsEarlyOnlyBeforeStringKeys) {
    struct Case {
        const char* name;
        vector<TypeWord> types;
        uint32_t returns;
    };
    // The final return plus one early return before every string key that has keys before it
    const Case cases[] = {
        {"no key", {}, 1},
        {"integers", {integerType, nullableIntegerType, integerType}, 1},
        {"integer, text, integer", {integerType, textType, integerType}, 2},
        {"text, text", {textType, textType}, 2},
        {"text first", {textType, integerType}, 1},
    };
    // For "text, text" the first key has nothing before it and the second has one key, which gives
    // 1 + 1 = 2 returns. For "text first" the string stands at position 0 and the integer behind
    // it adds nothing, so 1 remains.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        irtest::CodeGenWithFunction f;
        StoredKeys stored(c.types);
        uint32_t compare = generateCompareFunction(f.codegen, static_cast<uint32_t>(c.types.size()), stored.loadBoth(), stored.keys.data(), &StoredKeys::value);
        // Searches within the name, so a prefix or suffix added to it does not matter.
        EXPECT_EQ(f.program().function(compare).name.find("compare") != string::npos, true);
        EXPECT_EQ(countOpcode(f, compare, IROpcode::Return), c.returns);
    }
}
//---------------------------------------------------------------------------
TEST(SortKeyComparison, EqualityReturnsEarlyBeforeStringKeys) {
    struct Case {
        vector<TypeWord> types;
        uint32_t k;
        uint32_t returns;
    };
    // Only the first k keys take part. With integer and text, k = 2 adds an early return before
    // the text and gives 2, while k = 1 leaves the text out and gives 1. With k = 0 just the final
    // return is left, although both keys are strings.
    for (const Case& c : {Case{{integerType, textType}, 2, 2}, Case{{integerType, textType}, 1, 1}, Case{{textType, textType}, 0, 1}, Case{{integerType, integerType}, 2, 1}}) {
        irtest::CodeGenWithFunction f;
        StoredKeys stored(c.types);
        uint32_t equality = generateKeyEqualityFunction(f.codegen, "isSameGroup", c.k, stored.loadBoth(), stored.keys.data(), &StoredKeys::value);
        EXPECT_EQ(countOpcode(f, equality, IROpcode::Return), c.returns) << c.k;
    }
}
//---------------------------------------------------------------------------
TEST(SortKeyComparison, InlineComparisonJoinsItsEarlyExitsInOneBlock) {
    struct Case {
        vector<TypeWord> types;
        bool exitBlock;
    };
    for (const Case& c : {Case{{integerType, textType}, true}, Case{{integerType, integerType}, false}}) {
        irtest::CodeGenWithFunction f;
        StoredKeys stored(c.types);
        SQLValueVector x, y;
        IRPtr base(f.codegen);
        // Unlike the function generators, the inline form takes values that are already loaded.
        // Both sides may come from the same address, since the code is not run and just its form
        // counts.
        stored.load(IRBytePtr(&f.codegen, base.id, 0), x);
        stored.load(IRBytePtr(&f.codegen, base.id, 0), y);
        IRInt32 result = emitKeyComparison(f.codegen, stored.keys.data(), &StoredKeys::value, static_cast<uint32_t>(c.types.size()), x, y);
        EXPECT_TRUE(result.isPresent());
        // The early exits and the end meet in a phi of the results
        EXPECT_EQ(f.program().opcodeOf(result.id) == IROpcode::Phi, c.exitBlock);
    }
}
//---------------------------------------------------------------------------
TEST(SortKeyComparison, PartitionEmitsTheDuplicatePassOnlyWhenAsked) {
    struct Case {
        vector<TypeWord> types;
        bool duplicates;
        uint32_t size;
    };
    // The fields are the key types, whether the duplicate pass is wanted, and the size handed to
    // the generator. The last case alone passes a size other than 0, and the number of returns
    // must not depend on it.
    const Case cases[] = {{{integerType}, true, 0}, {{integerType}, false, 0}, {{nullableIntegerType, textType}, true, 0}, {{integerType, integerType}, true, 13}};
    for (const Case& c : cases) {
        irtest::CodeGenWithFunction f;
        StoredKeys stored(c.types);
        // New vectors for every case, because the loaded values belong to the program of that
        // case's code generator.
        SQLValueVector pivot, element;
        SortLoadKeys loadOne = [&stored](IRBytePtr tuple, SQLValueVector& values) { stored.load(tuple, values); };
        uint32_t partition = generatePartitionFunction(f.codegen, static_cast<uint32_t>(c.types.size()), stored.keys.data(), loadOne, &StoredKeys::value, c.duplicates, pivot, element, c.size);
        EXPECT_NE(f.program().function(partition).name.find("partition"), string::npos);
        // The early return of an already partitioned range and the final one
        EXPECT_EQ(countOpcode(f, partition, IROpcode::ReturnVoid), 2u);
        // The pass is recognised by an instruction called "misses". If the generator renamed it,
        // the cases that ask for the pass would fail, but the case without it would pass without
        // checking anything.
        bool hasDuplicatePass = false;
        for (uint32_t block : f.blockOrder(partition))
            for (uint32_t id : f.instructions(block))
                if (f.nameOf(id) == "misses") hasDuplicatePass = true;
        EXPECT_EQ(hasDuplicatePass, c.duplicates);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
