#include "rts/runtime/types/TypeLogic.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace typelogicinstallationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
constexpr TypeWord bigIntType = typeword::make(SqlTypeId::BigInt);
constexpr TypeWord nullableBigInt = typeword::make(SqlTypeId::BigInt, 0, 0, true);
//---------------------------------------------------------------------------
/// Takes away what code generation installed (the test executable installs
/// it at start-up) and puts it back at the end of the scope
class WithoutCodeGeneration {
    /// The installed table
    const TypeLogicTable* table;
    /// The installed services of values
    const ValueCodeGeneration* values;

    public:
    /// Constructor
    WithoutCodeGeneration() : table(installTypeLogicTable(nullptr)), values(installValueCodeGeneration(nullptr)) {}
    /// Destructor
    ~WithoutCodeGeneration() {
        installTypeLogicTable(table);
        installValueCodeGeneration(values);
    }
};
//---------------------------------------------------------------------------
/// The SQLSTATE of what the call raises; empty when it raises nothing
string stateOf(const function<void()>& call) {
    try {
        call();
    } catch (const RuntimeException& error) {
        return error.sqlState();
    }
    return {};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TypeLogicInstallationTest, LookupsAndValueOperationsRaiseAnInternalErrorBeforeTheInstallation) {
    WithoutCodeGeneration without;
    Value one = Value::makeInt32(integerType, 1), two = Value::makeInt32(integerType, 2);
    const vector<pair<const char*, function<void()>>> calls = {
        {"logicForType", [] { logicForType(integerType); }},
        {"findCast", [] { findCast(integerType, bigIntType); }},
        {"findBinaryOperation", [] { findBinaryOperation(integerType, bigIntType); }},
        {"Value::castTo", [&] { one.castTo(bigIntType); }},
        {"Value::compare", [&] { Value::compare(one, two, nullptr, false); }},
        {"Value::equals", [&] { Value::equals(one, two, nullptr); }},
        {"Value::coerceTo", [&] { Value copy = one; copy.coerceTo(bigIntType, 0, 2); }},
        {"evaluateValueOperation", [&] { evaluateValueOperation(integerType, 1, &one, nullptr, nullptr, 0); }},
    };
    for (const auto& [name, call] : calls) EXPECT_EQ(stateOf(call), "XX000") << name;
}
//---------------------------------------------------------------------------
TEST(TypeLogicInstallationTest, WhatValuesDecideThemselvesNeedsNoInstallation) {
    WithoutCodeGeneration without;
    Value null = Value::makeNull(nullableBigInt);
    Value one = Value::makeInt32(integerType, 1);
    // NULLs, a mere change of nullability and a NULL against a value are answered by the values
    EXPECT_EQ(null.coerceTo(integerType, 0, 0), 6);
    Value relabelled = Value::makeInt64(bigIntType, 5);
    EXPECT_EQ(relabelled.coerceTo(nullableBigInt, 0, 2), 1);
    EXPECT_EQ(relabelled.type, nullableBigInt);
    EXPECT_EQ(Value::compare(Value::makeNull(nullableBigInt), one, nullptr, true), -1);
    EXPECT_EQ(Value::equals(Value::makeNull(nullableBigInt), one, nullptr), 1);
}
//---------------------------------------------------------------------------
TEST(TypeLogicInstallationTest, InstalledLookupsReachCodeGeneration) {
    // Installed by the test executable, as the server installs it at start-up
    EXPECT_EQ(logicForType(integerType).physicalClass(), static_cast<uint8_t>(PhysicalClass::Int32));
    EXPECT_NE(findCast(integerType, bigIntType), nullptr);
    EXPECT_EQ(Value::compare(Value::makeInt32(integerType, 1), Value::makeInt64(bigIntType, 2), nullptr, false), -1);
    EXPECT_EQ(Value::makeInt32(integerType, 7).castTo(bigIntType).getInt64(), 7);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
