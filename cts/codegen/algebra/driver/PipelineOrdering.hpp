#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompilationContext;
class Pipeline;
//---------------------------------------------------------------------------
/// Generates the pipeline and every pipeline it depends on, in dependency
/// order, into the plan steps that follow the current one
void generatePipelines(CompilationContext& context, Pipeline& pipeline);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
