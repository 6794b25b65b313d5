#pragma once
//---------------------------------------------------------------------------
#include <initializer_list>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompilationContext;
class ConsumerContext;
class Expression;
class IU;
class IUSet;
class Pipeline;
class TableFunction;
struct SQLValue;
//---------------------------------------------------------------------------
/// Creates the translators a set-returning function needs: its input's,
/// asked for what the consumers and the arguments read except the
/// function's own IU, then those of the arguments in order
void createTableFunctionTranslators(CompilationContext& context, TableFunction& op, Pipeline* pipeline, IUSet* requiredIUs, std::initializer_list<Expression*> arguments);
/// Hands the tuple up with the function's IU bound to a value that the
/// tuple owns while its consumers run: a computed string is freed after them
void consumeOwnedValue(ConsumerContext& consumer, IU* iu, const SQLValue& value);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
