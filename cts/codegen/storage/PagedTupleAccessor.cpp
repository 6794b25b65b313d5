#include "cts/codegen/storage/PagedTupleAccessor.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include "rts/storage/RelationPagedPartitionReader.hpp"
#include <cstddef>
#include <numeric>
//---------------------------------------------------------------------------
// The page as generated code sees it: slot words at tupleData + 8s, the
// column of tuple offset o at tupleData + capacity x (8 + o), the null bytes
// at tupleData + capacity x (8 + nullOffset), long strings as offsets from
// pageData (byte 80 of the page, where the page form counts them from; a
// rebuilt tuple keeps its strings in the page).
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char pagedTupleAccessorSource[] = "cts/codegen/storage/PagedTupleAccessor";
/// The published page
using PagedPageAccess = RelationPagedPartition::PageAccessState;
/// The storage class of a long string loaded from a page: borrowed, since
/// the bytes stay in place only while the page is latched (writers move
/// them), so a consumer that keeps the string copies it
constexpr uint64_t pagedStoredStringTag = uint64_t(RuntimeString::Borrowed) << RuntimeString::classShift;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
PagedTupleAccessor::PagedTupleAccessor(const PagedTupleLayout& plan, IRPtr pageAccessState)
    : AttributeAccessor(*pageAccessState.codegen), plan(plan)
// Every column
{
    std::vector<uint32_t> columns(plan.attributes.size());
    std::iota(columns.begin(), columns.end(), 0);
    build(pageAccessState, columns);
}
//---------------------------------------------------------------------------
PagedTupleAccessor::PagedTupleAccessor(const PagedTupleLayout& plan, IRPtr pageAccessState, const std::vector<uint32_t>& columns, std::optional<IRUInt64> slot)
    : AttributeAccessor(*pageAccessState.codegen), plan(plan), slot(slot)
// The listed columns
{
    build(pageAccessState, columns);
}
//---------------------------------------------------------------------------
void PagedTupleAccessor::build(IRPtr pageAccessState, const std::vector<uint32_t>& columns)
// One address per mapped column, the null area only when a mapped column is nullable
{
    const IRType byte(IRTypeKind::Int8), pointer(IRTypeKind::Int8, 1);
    pageData = IRPtr(codegen, pageAccessState.elementAt(offsetof(PagedPageAccess, pageData), byte).load(pointer));
    tupleData = IRPtr(codegen, pageAccessState.elementAt(offsetof(PagedPageAccess, tupleData), byte).load(pointer));
    capacity = IRUInt64(IRUInt32(codegen, pageAccessState.elementAt(offsetof(PagedPageAccess, capacity), byte).load(IRType(IRTypeKind::Int32))));
    columnPointers.reserve(columns.size());
    bool anyNullable = false;
    for (uint32_t column : columns) {
        if (column >= plan.attributes.size()) throw RuntimeException(sqlstate::InternalError, sourceMessage(pagedTupleAccessorSource, "column index out of range"));
        auto& attribute = plan.attributes[column];
        IRUInt64 start = capacity * IRUInt64(*codegen, uint64_t(attribute.offset) + 8);
        columnPointers[column] = tupleData.elementAtValue(start, IRType(IRTypeKind::Int8));
        anyNullable |= attribute.isNullable();
    }
    if (anyNullable) nullArea = tupleData.elementAtValue(capacity * IRUInt64(*codegen, uint64_t(plan.nullOffset) + 8), IRType(IRTypeKind::Int8));
}
//---------------------------------------------------------------------------
SQLValue PagedTupleAccessor::loadAttribute(uint32_t column)
// The null bit of a nullable column, the element of the column's array at
// the slot, a long string rebased on the page
{
    auto found = columnPointers.find(column);
    if (found == columnPointers.end()) throw RuntimeException(sqlstate::InternalError, sourceMessage(pagedTupleAccessorSource, "column not mapped by the accessor"));
    if (!slot) throw RuntimeException(sqlstate::InternalError, sourceMessage(pagedTupleAccessorSource, "tuple slot not set"));
    auto& attribute = plan.attributes[column];
    IRUInt64 s = *slot;
    SQLValue result;
    result.codegen = codegen;
    result.type = attribute.type;
    if (attribute.isNullable()) {
        uint32_t bit = attribute.nullBit;
        IRUInt64 byteOffset = s * IRUInt64(*codegen, plan.nullBytes) + IRUInt64(*codegen, bit >> 3);
        IRUInt8 byte(codegen, nullArea->loadAtValue(byteOffset, IRType(IRTypeKind::Int8)));
        result.isNull = ((byte & static_cast<uint8_t>(1u << (bit & 7))) != IRUInt8(*codegen, 0)).id;
    }
    auto physicalClass = static_cast<uint8_t>(physicalClassOf(attribute.type));
    IRPtr element = found->second.elementAtValue(s, irTypeOfPhysicalClass(physicalClass));
    if (!attribute.isString()) {
        result.value = element.load(irTypeOfPhysicalClass(physicalClass));
        return result;
    }
    const IRType word(IRTypeKind::Int64);
    IRUInt64 first(codegen, element.loadAt(0, word));
    IRUInt64 second(codegen, element.loadAt(1, word));
    IRBool isLong = IRUInt32(first) > IRUInt32(*codegen, PagedTupleLayout::inlineStringLength);
    IRUInt64 rebased = pagedStoredStringTag ? (second + IRUInt64(pageData)) | pagedStoredStringTag : second + IRUInt64(pageData);
    result.value = IRData128::build(first, IRUInt64(codegen, isLong.select(rebased.id, second.id))).id;
    result.lifetime = 1;
    return result;
}
//---------------------------------------------------------------------------
IRUInt64 PagedTupleAccessor::tupleIdOf()
// The slot word without its four flag bits
{
    if (!slot) throw RuntimeException(sqlstate::InternalError, sourceMessage(pagedTupleAccessorSource, "tuple slot not set"));
    IRUInt64 word(codegen, tupleData.loadAtValue(*slot, IRType(IRTypeKind::Int64)));
    return word & PagedPage::tidMask;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
