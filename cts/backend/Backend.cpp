#include "cts/backend/Backend.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/IRRuntimeFunctions.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/Setting.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Produce machine code through an external compiler?
TypedSetting<bool> compileStaticSetting("compilestatic", "Compile static", false);
//---------------------------------------------------------------------------
/// Compiles through the backend; a false result raises the cancellation error or "compilation failed"
void compileOrFail(Backend& backend, std::shared_ptr<IRProgram> program, const uint32_t* functionIds, uint32_t count)
// Compiles and raises on failure
{
    if (backend.tryCompile(std::move(program), functionIds, count)) return;
    if (const IRRuntimeFunctions* functions = findIRRuntimeFunctions()) functions->raiseCancellation();
    throw RuntimeException(sqlstate::InternalError, "compilation failed");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Backend::~Backend()
// Destructor
{
}
//---------------------------------------------------------------------------
bool Backend::beginStep(FunctionHandle* /*step*/)
// Nothing to prepare
{
    return false;
}
//---------------------------------------------------------------------------
void Backend::reportProgress(BackendRun& /*run*/, uint32_t /*worker*/, double /*progress*/)
// Progress is ignored
{
}
//---------------------------------------------------------------------------
void Backend::stopStep()
// Nothing to stop
{
}
//---------------------------------------------------------------------------
void Backend::endStep(bool /*began*/)
// Nothing to end
{
}
//---------------------------------------------------------------------------
bool Backend::tryCompile(std::shared_ptr<IRProgram> program, const uint32_t* functionIds, uint32_t count)
// Collects the constants of every function, then compiles
{
    program->collectFunctionConstants();
    bool result = compileFunctions(program, functionIds, count);
    program.reset();
    return result;
}
//---------------------------------------------------------------------------
void Backend::compile(std::shared_ptr<IRProgram>&& program, const uint32_t* functionIds, uint32_t count)
// Compiles and raises on failure
{
    compileOrFail(*this, std::move(program), functionIds, count);
}
//---------------------------------------------------------------------------
void Backend::compileOne(std::shared_ptr<IRProgram>&& program, uint32_t functionId)
// Compiles the function with every generated function it reaches
{
    std::vector<uint32_t> functions{functionId};
    program->collectCalledFunctions(functions, true, false);
    compileOrFail(*this, std::move(program), functions.data(), static_cast<uint32_t>(functions.size()));
}
//---------------------------------------------------------------------------
bool isCompileStatic()
// The setting compilestatic
{
    return compileStaticSetting.get();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
