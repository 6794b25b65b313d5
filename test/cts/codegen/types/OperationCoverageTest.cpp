#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include <gtest/gtest.h>
#include <set>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace operationcoveragetest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The codes of every type's unary, binary and n-ary tables
set<uint32_t> servedCodes() {
    set<uint32_t> codes;
    for (unsigned id = 0; id <= maxSqlTypeId; ++id) {
        const TypeLogic& logic = logicForType(typeword::make(static_cast<SqlTypeId>(id)));
        for (const FunctionEntry& entry : logic.functions()) codes.insert(static_cast<uint32_t>(entry.operation));
        for (const BinaryFunctionEntry& entry : logic.binaryFunctions()) codes.insert(static_cast<uint32_t>(entry.operation));
        for (const NaryFunctionEntry& entry : logic.naryFunctions()) codes.insert(static_cast<uint32_t>(entry.operation));
    }
    return codes;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(OperationCoverageTest, EveryCodeHasAFunctionAndItsJsonName)
// Each code is served by some table or listed with where it is served instead
{
    set<uint32_t> served = servedCodes();
    // Parsed from EXTRACT but given no field function by any type: extract of
    // the session's zone offset is not supported (0A000 from the lookup)
    set<uint32_t> unsupported = {31, 32, 33};
    for (uint32_t code = 0; code <= operation::Last; ++code) {
        const char* name = operationJsonName(code);
        ASSERT_NE(name, nullptr) << code;
        SCOPED_TRACE(string(name) + " " + to_string(code));
        uint32_t read = ~0u;
        EXPECT_TRUE(operationCode(name, read));
        EXPECT_EQ(read, code);
        EXPECT_TRUE(served.count(code) || unsupported.count(code)) << "no function";
        EXPECT_FALSE(served.count(code) && unsupported.count(code)) << "listed but served";
    }
    for (uint32_t code : served) EXPECT_LE(code, operation::Last);
    for (uint32_t code : unsupported) {
        EXPECT_EQ(string(operationName(code).name).rfind("extracttimezone", 0), 0u);
        TypeWord accepted = 0;
        try {
            requireUnaryFunction(code, typeword::make(SqlTypeId::TimestampTZ), accepted);
            ADD_FAILURE() << code << " has a function";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), "0A000");
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
