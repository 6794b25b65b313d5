/*
 * Gives operators that merge inputs into new IUs their output columns. The constructor or a read
 * through visit fills a column's IU and collation, and the list functions then work on whole
 * vectors in column order. A column does not store its operator, so the operator is passed to each
 * call that needs it.
 */
#include "cts/algebra/plan/OutputColumn.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
OutputColumn::OutputColumn(Operator* owner, std::unique_ptr<IU> iu, const Collation& collation)
    : collation(collation)
// The owner produces the IU
{
    // The parameter hides the member: this->iu is the slot to fill, the plain iu the argument
    // given up.
    attachIU(this->iu, owner, std::move(iu));
}
//---------------------------------------------------------------------------
void OutputColumn::visit(const PlanSerializer& serializer, Operator* owner)
// "collate" is always written; an absent key reads as no collation
{
    serializer.iu("iu", owner, iu, false);
    serializer.member("collate", &collation, readJsonCollation, writeJsonCollation, JSONSerializer::Optional);
}
//---------------------------------------------------------------------------
bool sameColumnCollation(const Collation& a, const Collation& b)
// The flag byte and the whole locale name
{
    return a == b;
}
//---------------------------------------------------------------------------
void visitOutputColumns(const PlanSerializer& serializer, std::vector<OutputColumn>& columns, Operator* owner)
// One single-line object per column
{
    // The lambda adds the owner, which recordList does not pass, and writes through the element
    // serializer rather than the outer one.
    serializer.recordList("columns", columns, false, [owner](OutputColumn& column, const PlanSerializer& element) { column.visit(element, owner); });
}
//---------------------------------------------------------------------------
bool mapOutputColumns(const std::vector<OutputColumn>& mine, const std::vector<OutputColumn>& theirs, IUMapping& mapping)
// Types on all 64 bits, nullability included
{
    // Only mine bounds the loop, so callers must have checked that the lengths match. Two empty
    // lists compare equal.
    for (size_t index = 0; index < mine.size(); ++index) {
        IU* my = mine[index].iu.get();
        IU* their = theirs[index].iu.get();
        if (my->type != their->type || !sameColumnCollation(mine[index].collation, theirs[index].collation)) return false;
        // Pairs stay in mapping after a failure: if column 0 matches and column 1 differs, the
        // result is false but column 0 is mapped.
        mapping.add(their, my);
    }
    return true;
}
//---------------------------------------------------------------------------
void collectOutputColumnIUs(std::vector<OutputColumn>& columns, std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// In column order
{
    // The slots point into the vector's elements, so growing or shrinking columns invalidates
    // them. Earlier entries of ius are kept.
    for (auto& column : columns)
        if (!onlyUsed || column.iu->firstUse()) ius.push_back(&column.iu);
}
//---------------------------------------------------------------------------
void restoreOutputColumnNullability(std::vector<OutputColumn>& columns)
// Every column IU
{
    for (auto& column : columns) column.iu->restoreNullability();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
