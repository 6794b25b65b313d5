/*
 * Replaces a plain sort below a writing operator by a temp over the same input, editing the
 * operator tree in place; any other input shape stays as it is.
 */
#include "cts/codegen/algebra/WriterInput.hpp"
#include "cts/algebra/Sort.hpp"
#include "cts/algebra/Temp.hpp"
#include "cts/codegen/algebra/TranslatorFactory.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void prepareWriterInput(Operator& writer)
// The sort's input moves under a new temp in the sort's slot, which destroys the sort
{
    OperatorPtr* slot = writer.getInputSlot(0);
    if (!slot || !*slot || (*slot)->getKind() != OperatorKind::Sort) return;
    auto& sort = static_cast<Sort&>(**slot);
    if (sort.limit || sort.offset || sort.distinct || hasOperatorTranslator(sort)) return;
    // Release comes first: the assign below destroys the sort, and an input still owned by it
    // would go too.
    Operator* input = sort.getInputSlot(0)->release();
    slot->assign(&writer, new Temp(OperatorPtr(input)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
