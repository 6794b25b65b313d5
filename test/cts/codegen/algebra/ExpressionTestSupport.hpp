#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "cts/codegen/types/GeneratedOperationSupport.hpp"
#include "infra/util/OutputStream.hpp"
#include <memory>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::expressiontest {
//---------------------------------------------------------------------------
// Evaluates an expression over IUs bound in a consumer context inside a
// function that runs once on the bytecode VM.
//---------------------------------------------------------------------------
/// A result target that only carries parameters
class ParameterAcceptor : public ResultAcceptor {
    public:
    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext&, Pipeline*, QueryStatement&) override { return nullptr; }
};
//---------------------------------------------------------------------------
/// An expression, the IUs its arguments are bound to, and what its evaluation showed
struct ExpressionRun {
    /// The expression
    Expression* expression;
    /// The IUs bound to the arguments, in order
    std::vector<IU*> ius;
    /// The result target; may be null
    ResultAcceptor* acceptor = nullptr;
    /// The rights calls of SQL functions compile under; may be null
    const ResolvedSessionSettings* callerRights = nullptr;
    /// The marker of the evaluated value
    uint8_t marker = 0xFF;
    /// Did the evaluated value have a null indicator?
    bool hasNullIndicator = false;
    /// The program text after the evaluation
    std::string program;

    /// Constructor
    ExpressionRun(Expression* expression, std::vector<IU*> ius, ResultAcceptor* acceptor = nullptr) : expression(expression), ius(std::move(ius)), acceptor(acceptor) {}
};
//---------------------------------------------------------------------------
/// Translates the expression, binds the arguments and evaluates it
inline void emitExpressionRun(void* state, SQLValue* arguments, SQLValue& output) {
    auto* run = static_cast<ExpressionRun*>(state);
    CodeGen& codegen = *output.codegen;
    CompilationContext context(codegen, run->acceptor, false);
    context.callerRights = run->callerRights;
    Pipeline pipeline(nullptr, 0, nullptr);
    context.pipelines.push_back(&pipeline);
    context.createExpressionTranslator(run->expression, &pipeline);
    IUScope scope(context, &pipeline, 0);
    ConsumerContext consumer(scope, nullptr);
    for (size_t index = 0; index < run->ius.size(); ++index) consumer.bindIU(run->ius[index], arguments[index]);
    output = consumer.evaluate(run->expression);
    run->marker = output.lifetime;
    run->hasNullIndicator = output.isNull != SQLValue::noValue;
    StringOutputStream stream;
    codegen.dumpProgramTo(&stream, false);
    run->program = stream.str();
}
//---------------------------------------------------------------------------
/// The expression's value over the arguments bound to the IUs, or the SQLSTATE it raised
inline generatedtest::Outcome runExpression(ExpressionRun& run, std::vector<Value> arguments) {
    return generatedtest::runEmitter(run.expression->getType(), std::move(arguments), &emitExpressionRun, &run);
}
//---------------------------------------------------------------------------
/// The SQLSTATE and message the expression raised over the arguments; empty when none
inline std::pair<std::string, std::string> raisedBy(ExpressionRun& run, std::vector<Value> arguments) {
    Transaction transaction(nullptr);
    TransactionContextScope scope(&transaction);
    try {
        evaluateValueOperation(run.expression->getType(), static_cast<uint32_t>(arguments.size()), arguments.data(), &emitExpressionRun, &run, 0);
    } catch (const RuntimeException& e) {
        return {e.sqlState(), e.what()};
    }
    return {};
}
//---------------------------------------------------------------------------
/// An IU reference
inline std::unique_ptr<Expression> ref(IU& iu) { return std::make_unique<IURefExpression>(&iu); }
/// A literal
inline std::unique_ptr<Expression> literal(const Value& value) { return std::make_unique<ConstExpression>(value); }
//---------------------------------------------------------------------------
/// How often a text occurs in another
inline size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}
//---------------------------------------------------------------------------
/// Type words used by the tests
inline const TypeWord integerType = typeword::make(SqlTypeId::Integer);
/// A nullable integer
inline const TypeWord nullableIntegerType = typeword::make(SqlTypeId::Integer, 0, 0, true);
/// A bigint
inline const TypeWord bigintType = typeword::make(SqlTypeId::BigInt);
/// A nullable text
inline const TypeWord nullableTextType = typeword::make(SqlTypeId::Text, 0, 0, true);
/// A nullable bool
inline const TypeWord nullableBoolType = typeword::make(SqlTypeId::Bool, 0, 0, true);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
