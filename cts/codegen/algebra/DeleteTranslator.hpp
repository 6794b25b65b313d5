#pragma once
//---------------------------------------------------------------------------
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompilationContext;
class IUSet;
class Operator;
class OperatorTranslator;
class Pipeline;
//---------------------------------------------------------------------------
/// Constructs the translator of a delete for the factory. Until the delete
/// translator exists it asks the target table's format for its delete logic,
/// so that a format that cannot delete refuses with its own 0A000 naming the
/// storage, and refuses every other delete with 0A000 as well.
std::unique_ptr<OperatorTranslator> makeDeleteTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
