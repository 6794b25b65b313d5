/*
 * Answers a request for an update translator with an error in every case: the format of the target
 * table gets the first chance to refuse, and a general refusal follows.
 */
#include "cts/codegen/algebra/UpdateTranslator.hpp"
#include "cts/algebra/Update.hpp"
#include "cts/codegen/algebra/CompilationContext.hpp"
#include "cts/codegen/algebra/OperatorTranslator.hpp"
#include "cts/codegen/algebra/TranslatorFactory.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
std::unique_ptr<OperatorTranslator> makeUpdateTranslator(CompilationContext& context, Operator* op, Pipeline* /*pipeline*/, IUSet* /*requiredIUs*/)
// The format refuses first, naming its storage; a format that could update
// still finds no translator
{
    auto& update = static_cast<Update&>(*op);
    std::vector<uint32_t> columns;
    for (const UpdateValue& value : update.getValues()) columns.push_back(value.column);
    // The result is dropped, as the call matters only for the error it may raise. It has to come
    // before the general refusal, or the message that names the storage would never be seen.
    relationLogicOfTable(update.getTableObjectRef()).createUpdateLogic(columns, context.exclusiveFlag);
    refuseMissingTranslator("the operator", "update");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
