#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/BinaryFunction.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/UnaryFunction.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include <gtest/gtest.h>
#include <optional>
#include <string>
//---------------------------------------------------------------------------
namespace talvo::numbertest {
//---------------------------------------------------------------------------
/// The value that generated code computed, or the SQLSTATE it raised
struct Outcome {
    /// The value when nothing was raised
    std::optional<Value> value;
    /// The SQLSTATE raised; empty when none
    std::string state;
};
//---------------------------------------------------------------------------
/// What an emitter under test runs: one of the three operation kinds
struct NumberOperationState {
    /// The unary function, or null
    const UnaryFunction* unary = nullptr;
    /// The binary function, or null
    const BinaryFunction* binary = nullptr;
    /// The cast, or null
    const CastOperation* cast = nullptr;
    /// The cast's target type
    TypeWord target = 0;
    /// The emit mode
    uint32_t mode = 0;
};
//---------------------------------------------------------------------------
/// Emits the operation of the state on the arguments
inline void emitNumberOperation(void* state, SQLValue* arguments, SQLValue& output) {
    auto* op = static_cast<const NumberOperationState*>(state);
    if (op->unary) output = op->unary->emit(arguments[0], op->mode);
    if (op->binary) output = op->binary->emit(arguments[0], arguments[1], op->mode);
    if (op->cast) output = op->cast->cast(arguments[0], op->target, op->mode);
}
//---------------------------------------------------------------------------
/// Runs an operation state on the bytecode VM
inline Outcome runNumberOperation(const NumberOperationState& state, TypeWord resultType, uint32_t count, Value* arguments) {
    try {
        return {evaluateValueOperation(resultType, count, arguments, &emitNumberOperation, const_cast<NumberOperationState*>(&state), 0), {}};
    } catch (const RuntimeException& e) {
        return {std::nullopt, e.sqlState()};
    }
}
//---------------------------------------------------------------------------
/// Runs the unary function of the operation on the argument's type
inline Outcome runUnary(uint32_t operation, uint32_t mode, Value argument) {
    NumberOperationState state;
    state.unary = findFunction(operation, argument.type);
    state.mode = mode;
    if (!state.unary) return {std::nullopt, "no function"};
    return runNumberOperation(state, state.unary->resultType(argument.type), 1, &argument);
}
//---------------------------------------------------------------------------
/// Runs the binary function of the operation on exactly the operands' types
inline Outcome runBinary(uint32_t operation, uint32_t mode, Value left, Value right) {
    NumberOperationState state;
    state.binary = findBinaryFunction(operation, left.type, right.type);
    state.mode = mode;
    if (!state.binary) return {std::nullopt, "no function"};
    Value arguments[2] = {left, right};
    return runNumberOperation(state, state.binary->resultType(left.type, right.type), 2, arguments);
}
//---------------------------------------------------------------------------
/// Runs the cast of the value into the target type
inline Outcome runCast(Value from, TypeWord target, uint32_t mode) {
    NumberOperationState state;
    state.cast = findCast(from.type, target);
    state.target = target;
    state.mode = mode;
    if (!state.cast) return {std::nullopt, "no cast"};
    return runNumberOperation(state, target, 1, &from);
}
//---------------------------------------------------------------------------
/// Expects the outcome to be the value (NULL or not), of its type id and modifiers, or the SQLSTATE
inline void expectOutcome(const Outcome& outcome, const std::optional<Value>& expected, const std::string& state) {
    ASSERT_EQ(outcome.state, state);
    if (!expected) return;
    ASSERT_TRUE(outcome.value);
    const Value& value = *outcome.value;
    EXPECT_EQ(typeword::id(value.type), typeword::id(expected->type));
    EXPECT_EQ(typeword::modifier1(value.type), typeword::modifier1(expected->type));
    EXPECT_EQ(typeword::modifier2(value.type), typeword::modifier2(expected->type));
    ASSERT_EQ(value.isNull, expected->isNull);
    EXPECT_TRUE(Value::equalsForGrouping(value, *expected, nullptr)) << "got " << value.toText() << ", expected " << expected->toText();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
