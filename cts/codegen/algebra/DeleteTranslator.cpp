#include "cts/codegen/algebra/DeleteTranslator.hpp"
#include "cts/algebra/Delete.hpp"
#include "cts/codegen/algebra/CompilationContext.hpp"
#include "cts/codegen/algebra/OperatorTranslator.hpp"
#include "cts/codegen/algebra/TranslatorFactory.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/storage/RelationWriteLogic.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
std::unique_ptr<OperatorTranslator> makeDeleteTranslator(CompilationContext& context, Operator* op, Pipeline* /*pipeline*/, IUSet* /*requiredIUs*/)
// The format refuses first, naming its storage; a format that could delete
// still finds no translator
{
    auto& target = static_cast<Delete&>(*op);
    relationLogicOfTable(target.getTableObjectRef()).createDeleteLogic(context.exclusiveFlag);
    refuseMissingTranslator("the operator", "delete");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
