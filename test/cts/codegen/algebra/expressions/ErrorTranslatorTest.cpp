#include "cts/codegen/algebra/expressions/ErrorTranslator.hpp"
#include "test/cts/codegen/algebra/ExpressionTestSupport.hpp"
#include "cts/algebra/expressions/ErrorExpression.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace errortranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::expressiontest;
using std::string;
//---------------------------------------------------------------------------
TEST(ErrorTranslator, RaisesItsSqlStateAndMessageWhenEvaluated) {
    struct Case {
        int32_t code;
        const char* state;
        string message;
        TypeWord type;
    };
    const Case cases[] = {
        {sqlstate::DivisionByZero, "22012", "division by zero", nullableIntegerType},
        {sqlstate::NumericValueOutOfRange, "22003", "a message longer than twelve bytes", nullableTextType},
        {sqlstate::InvalidTextRepresentation, "22P02", "", bigintType},
    };
    for (const Case& c : cases) {
        ErrorExpression error(c.type, static_cast<uint32_t>(c.code), c.message);
        ExpressionRun run{&error, {}};
        EXPECT_EQ(raisedBy(run, {}), std::make_pair(string(c.state), c.message)) << c.state;
        EXPECT_FALSE(run.hasNullIndicator) << "the zero that follows is never NULL";
    }
}
//---------------------------------------------------------------------------
namespace {
/// An error expression evaluated in a copy of the context, under a condition
struct GuardedError {
    /// The error
    ErrorExpression* error;
    /// The IU of the condition
    IU* condition;
};
/// Evaluates the error only where the bound condition holds
void emitGuardedError(void* state, SQLValue* arguments, SQLValue& output) {
    auto* run = static_cast<GuardedError*>(state);
    CodeGen& codegen = *output.codegen;
    CompilationContext context(codegen, nullptr, false);
    Pipeline pipeline(nullptr, 0, nullptr);
    context.createExpressionTranslator(run->error, &pipeline);
    IUScope scope(context, &pipeline, 0);
    ConsumerContext consumer(scope, nullptr);
    consumer.bindIU(run->condition, arguments[0]);
    struct Branch {
        ConsumerContext* consumer;
        Expression* error;
    } branch{&consumer, run->error};
    Branch* captured = &branch;
    codegen.ifThen(IRBool(&codegen, arguments[0].value), [captured]() {
        ConsumerContext inner(*captured->consumer);
        inner.evaluate(captured->error);
    });
    output = SQLValue{&codegen, IRBool(codegen, true).id, SQLValue::noValue, typeword::make(SqlTypeId::Bool), 0};
}
}
//---------------------------------------------------------------------------
TEST(ErrorTranslator, AnErrorOnAPathNotTakenRaisesNothing) {
    ErrorExpression error(integerType, static_cast<uint32_t>(sqlstate::DivisionByZero), "division by zero");
    IU condition(typeword::make(SqlTypeId::Bool), "c");
    GuardedError run{&error, &condition};
    EXPECT_EQ(generatedtest::textOf(generatedtest::runEmitter(typeword::make(SqlTypeId::Bool), {Value::makeBool(typeword::make(SqlTypeId::Bool), false)}, &emitGuardedError, &run)), "t");
    EXPECT_EQ(generatedtest::textOf(generatedtest::runEmitter(typeword::make(SqlTypeId::Bool), {Value::makeBool(typeword::make(SqlTypeId::Bool), true)}, &emitGuardedError, &run)), "raised 22012");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
