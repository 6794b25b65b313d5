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
/// Constructs the translator of an update for the factory. Until the update
/// translator exists it asks the target table's format for its update logic,
/// so that a format that cannot update refuses with its own 0A000 naming the
/// storage, and refuses every other update with 0A000 as well.
std::unique_ptr<OperatorTranslator> makeUpdateTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
