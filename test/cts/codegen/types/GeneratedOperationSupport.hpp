#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/BinaryFunction.hpp"
#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/TypeComparison.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/UnaryFunction.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::generatedtest {
//---------------------------------------------------------------------------
// Runs the casts, comparisons and functions that the type units generate on
// the bytecode VM over literal values.
//---------------------------------------------------------------------------
/// The result of generated code, or the SQLSTATE it raised
struct Outcome {
    /// The value when nothing was raised
    std::optional<Value> value;
    /// The SQLSTATE raised; empty when none
    std::string state;
};
//---------------------------------------------------------------------------
/// Evaluates an emitter on the arguments, catching what it raises; a
/// transaction of its own holds the run-time functions' temporaries
inline Outcome runEmitter(TypeWord resultType, std::vector<Value> arguments, ValueOperationEmitter emitter, void* state) {
    Transaction transaction(nullptr);
    TransactionContextScope scope(&transaction);
    try {
        return {evaluateValueOperation(resultType, static_cast<uint32_t>(arguments.size()), arguments.data(), emitter, state, 0), {}};
    } catch (const RuntimeException& e) {
        return {std::nullopt, e.sqlState()};
    }
}
//---------------------------------------------------------------------------
/// A cast and its mode; checked runs castChecked, whose failure becomes NULL
struct CastRun {
    /// The target type
    TypeWord target;
    /// The emit mode
    uint32_t mode;
    /// Run the checked cast?
    bool checked;
};
//---------------------------------------------------------------------------
/// The cast object of argument 0's type into the target
inline void emitCastRun(void* state, SQLValue* arguments, SQLValue& output) {
    auto* run = static_cast<const CastRun*>(state);
    const CastOperation* cast = findCast(arguments[0].type, run->target);
    if (!cast) throw RuntimeException(sqlstate::InternalError, "no cast");
    if (!run->checked) {
        output = cast->cast(arguments[0], run->target, run->mode);
        return;
    }
    IRBool failure;
    output = cast->castChecked(arguments[0], run->target, failure);
    if (failure.isPresent()) output.isNull = failure.orIfPresent(IRBool(output.codegen, output.isNull)).id;
}
//---------------------------------------------------------------------------
/// The cast of from into target in a mode
inline Outcome runCast(const Value& from, TypeWord target, uint32_t mode) {
    CastRun run{target, mode, false};
    return runEmitter(target, {from}, &emitCastRun, &run);
}
//---------------------------------------------------------------------------
/// The checked cast of a non-NULL value; true when it reports a failure
inline bool runCheckedCast(const Value& from, TypeWord target, Value& result) {
    CastRun run{typeword::withNullable(target, true), emitmode::Strict, true};
    Outcome outcome = runEmitter(run.target, {from}, &emitCastRun, &run);
    EXPECT_EQ(outcome.state, "");
    if (!outcome.value) return true;
    result = *outcome.value;
    return result.isNull;
}
//---------------------------------------------------------------------------
/// The comparisons that runComparison emits
enum class Compared { Equal, Less, LessOrEqual, NotDistinct, Order };
//---------------------------------------------------------------------------
/// The comparison of argument 0 with argument 1
inline void emitComparisonRun(void* state, SQLValue* arguments, SQLValue& output) {
    auto compared = *static_cast<const Compared*>(state);
    const ComparisonOperation* comparison = findBinaryOperation(arguments[0].type, arguments[1].type);
    if (!comparison) throw RuntimeException(sqlstate::InternalError, "no comparison");
    switch (compared) {
        case Compared::Equal: output = comparison->equal(arguments[0], arguments[1], nullptr); break;
        case Compared::Less: output = comparison->less(arguments[0], arguments[1], nullptr); break;
        case Compared::LessOrEqual: output = comparison->lessOrEqual(arguments[0], arguments[1], nullptr); break;
        case Compared::NotDistinct: output = comparison->isNotDistinctFrom(arguments[0], arguments[1], nullptr); break;
        case Compared::Order: output = SQLValue{arguments[0].codegen, comparison->compare(arguments[0], arguments[1], nullptr, true).id, SQLValue::noValue, typeword::make(SqlTypeId::Integer), 0}; break;
    }
}
//---------------------------------------------------------------------------
/// The comparison of two values: a nullable bool, or the three-way integer
/// with NULL first for Compared::Order
inline Outcome runComparison(const Value& l, const Value& r, Compared compared) {
    TypeWord result = compared == Compared::Order ? typeword::make(SqlTypeId::Integer) : typeword::make(SqlTypeId::Bool, 0, 0, compared != Compared::NotDistinct);
    return runEmitter(result, {l, r}, &emitComparisonRun, &compared);
}
//---------------------------------------------------------------------------
/// A unary operation code
struct UnaryRun {
    /// The operation code
    uint32_t operation;
};
//---------------------------------------------------------------------------
/// The type's function of the operation on argument 0
inline void emitUnaryRun(void* state, SQLValue* arguments, SQLValue& output) {
    auto* run = static_cast<const UnaryRun*>(state);
    const UnaryFunction* function = findFunction(run->operation, arguments[0].type);
    if (!function) throw RuntimeException(sqlstate::InternalError, "no function");
    output = function->emit(arguments[0], emitmode::Strict);
}
//---------------------------------------------------------------------------
/// A unary operation on a value; the function must exist
inline Outcome runUnary(uint32_t operation, const Value& argument) {
    const UnaryFunction* function = findFunction(operation, argument.type);
    if (!function) return {std::nullopt, "none"};
    UnaryRun run{operation};
    return runEmitter(function->resultType(argument.type), {argument}, &emitUnaryRun, &run);
}
//---------------------------------------------------------------------------
/// A binary function found for exact operand types
struct BinaryRun {
    /// The function
    const BinaryFunction* function;
};
//---------------------------------------------------------------------------
/// The function on arguments 0 and 1
inline void emitBinaryRun(void* state, SQLValue* arguments, SQLValue& output) {
    output = static_cast<const BinaryRun*>(state)->function->emit(arguments[0], arguments[1], emitmode::Strict);
}
//---------------------------------------------------------------------------
/// A binary operation on values of exactly its types; state "none" when there is none
inline Outcome runBinary(uint32_t operation, const Value& left, const Value& right) {
    BinaryRun run{findBinaryFunction(operation, left.type, right.type)};
    if (!run.function) return {std::nullopt, "none"};
    return runEmitter(run.function->resultType(left.type, right.type), {left, right}, &emitBinaryRun, &run);
}
//---------------------------------------------------------------------------
/// An n-ary function with the parameter types of its match
struct NaryRun {
    /// The function
    const NaryFunction* function;
    /// The parameter types
    std::vector<TypeWord> parameters;
    /// The result type
    TypeWord resultType;
};
//---------------------------------------------------------------------------
/// The function on the arguments cast to its parameter types
inline void emitNaryRun(void* state, SQLValue* arguments, SQLValue& output) {
    auto* run = static_cast<const NaryRun*>(state);
    std::vector<SQLValue> values;
    for (size_t i = 0; i < run->parameters.size(); ++i) values.push_back(castValue(arguments[i], run->parameters[i], 0));
    run->function->generate(output, *output.codegen, values.data(), static_cast<uint32_t>(values.size()), run->resultType, nullptr, 0, nullptr, 0, emitmode::Strict, nullptr);
}
//---------------------------------------------------------------------------
/// An n-ary operation on values; state "none" when no function matches
inline Outcome runNary(uint32_t operation, const std::vector<Value>& arguments) {
    std::vector<TypeWord> types;
    for (const Value& argument : arguments) types.push_back(argument.type);
    NaryRun run{nullptr, {}, 0};
    run.function = findNaryFunction(operation, types.data(), static_cast<uint32_t>(types.size()), run.parameters);
    if (!run.function) return {std::nullopt, "none"};
    run.resultType = run.function->resultType(run.parameters.data(), static_cast<uint32_t>(run.parameters.size()));
    return runEmitter(run.resultType, arguments, &emitNaryRun, &run);
}
//---------------------------------------------------------------------------
/// A nullable text
inline Value nullableTextValue(std::string_view bytes) { return Value::makeText(typeword::make(SqlTypeId::Text, 0, 0, true), bytes); }
/// A nullable integer
inline Value nullableIntegerValue(int32_t value) { return Value::makeInt32(typeword::make(SqlTypeId::Integer, 0, 0, true), value); }
/// The text of an outcome's value, or the SQLSTATE it raised
inline std::string textOf(const Outcome& outcome) { return outcome.value ? outcome.value->toText() : "raised " + outcome.state; }
//---------------------------------------------------------------------------
/// Checks every generated comparison of every pair of the values, NULLs
/// included, and the constant comparison of the left's type, against the
/// order of two values that are not NULL
inline void expectComparisonGrid(const std::vector<Value>& values, const std::function<int32_t(const Value&, const Value&)>& order) {
    for (const Value& l : values)
        for (const Value& r : values) {
            SCOPED_TRACE(l.toText() + " vs " + r.toText());
            bool anyNull = l.isNull || r.isNull;
            int32_t expectedOrder = anyNull ? 0 : order(l, r);
            if (!anyNull) {
                EXPECT_EQ(logicForType(l.type).compareConstants(l, r, nullptr), expectedOrder);
            }
            auto expected = [&](bool holds) { return anyNull ? std::string("NULL") : std::string(holds ? "t" : "f"); };
            EXPECT_EQ(textOf(runComparison(l, r, Compared::Equal)), expected(expectedOrder == 0));
            EXPECT_EQ(textOf(runComparison(l, r, Compared::Less)), expected(expectedOrder < 0));
            EXPECT_EQ(textOf(runComparison(l, r, Compared::LessOrEqual)), expected(expectedOrder <= 0));
            EXPECT_EQ(textOf(runComparison(l, r, Compared::NotDistinct)), (l.isNull && r.isNull) || (!anyNull && expectedOrder == 0) ? "t" : "f");
            Outcome three = runComparison(l, r, Compared::Order);
            ASSERT_TRUE(three.value);
            EXPECT_EQ(three.value->getInt32(), l.isNull ? (r.isNull ? 0 : -1) : (r.isNull ? 1 : expectedOrder));
        }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
