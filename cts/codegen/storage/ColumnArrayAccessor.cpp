#include "cts/codegen/storage/ColumnArrayAccessor.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/storage/RelationLayout.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char columnArrayAccessorSource[] = "cts/codegen/storage/ColumnArrayAccessor";
/// The longest string kept inline in its slot
constexpr uint32_t inlineStringLength = RuntimeString::inlineCapacity;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
int32_t recordMemberIndex(const IRType& type, const char* name)
// A missing member is a fault of the declarations
{
    const auto& members = type.members();
    for (uint32_t index = 0; index < members.size(); ++index)
        if (members[index].name && std::strcmp(members[index].name, name) == 0) return static_cast<int32_t>(index);
    throw RuntimeException(sqlstate::InternalError, sourceMessage(columnArrayAccessorSource, "run-time type member missing"));
}
//---------------------------------------------------------------------------
uint32_t loadRecordMember(IRPtr record, const IRType& type, const char* name)
// By its position in the member list
{
    return record.loadMember(recordMemberIndex(type, name), type);
}
//---------------------------------------------------------------------------
void storeRecordMember(IRPtr record, const IRType& type, const char* name, IRValue value)
// By its position in the member list
{
    record.storeMember(recordMemberIndex(type, name), type, value);
}
//---------------------------------------------------------------------------
SQLValue ColumnArrayAccessor::loadAttribute(uint32_t column)
// Loads only the column asked for
{
    if (column >= rows.getTypes().size()) throw RuntimeException(sqlstate::InternalError, sourceMessage(columnArrayAccessorSource, "column index out of range"));
    TypeWord type = rows.getTypes()[column];
    SQLValue result;
    result.codegen = codegen;
    result.type = type;
    if (typeword::isNullable(type)) {
        uint32_t bit = rows.getEntries()[column].nullBit;
        IRUInt64 byteOffset = position * IRUInt64(*codegen, layout.nullBytes) + IRUInt64(*codegen, bit >> 3);
        IRUInt8 byte(codegen, nullIndicatorStart().loadAtValue(byteOffset, IRType(IRTypeKind::Int8)));
        result.isNull = ((byte & static_cast<uint8_t>(1u << (bit & 7))) != IRUInt8(*codegen, 0)).id;
    }
    auto physicalClass = static_cast<uint8_t>(physicalClassOf(type));
    IRPtr element = columnStart(column).elementAtValue(position, irTypeOfPhysicalClass(physicalClass));
    if (physicalClass != static_cast<uint8_t>(PhysicalClass::String)) {
        result.value = element.load(irTypeOfPhysicalClass(physicalClass));
        return result;
    }
    const IRType word(IRTypeKind::Int64);
    IRUInt64 first(codegen, element.loadAt(0, word));
    IRUInt64 second(codegen, element.loadAt(1, word));
    IRBool isLong = IRUInt32(first) > IRUInt32(*codegen, inlineStringLength);
    // Never the class Transient, which would make a consumer that clears a row slot release the bytes
    uint64_t tag = uint64_t(storageClass) << RuntimeString::classShift;
    IRUInt64 rebased = tag ? (second + strings) | tag : second + strings;
    result.value = IRData128::build(first, IRUInt64(codegen, isLong.select(rebased.id, second.id))).id;
    result.lifetime = 1;
    return result;
}
//---------------------------------------------------------------------------
IRPtr BlockAccessor::columnStart(uint32_t column)
// A constant byte offset from the block
{
    uint64_t offset = uint64_t(rows.getEntries()[column].offset) * arrayRows;
    return block.elementAtValue(IRUInt64(*codegen, offset), IRType(IRTypeKind::Int8));
}
//---------------------------------------------------------------------------
IRPtr BlockAccessor::nullIndicatorStart()
// A constant byte offset from the block
{
    return block.elementAtValue(IRUInt64(*codegen, uint64_t(layout.nullOffset) * arrayRows), IRType(IRTypeKind::Int8));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
