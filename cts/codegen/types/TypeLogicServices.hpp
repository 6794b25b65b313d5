#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct ValueCodeGeneration;
//---------------------------------------------------------------------------
/// Installs the services through which the layers below code generation
/// reach the type logic: the table of the type logics behind logicForType
/// and the lookups (rts/runtime/types), and the constant casts and
/// comparisons of values with the evaluation of generated code on values
/// (ValueCodeGeneration of rts/runtime). Called at start-up and on the code
/// generation driver's path; installing again changes nothing.
void installTypeLogics();
/// What values need of code generation (ValueEvaluation)
const ValueCodeGeneration& valueEvaluation();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
