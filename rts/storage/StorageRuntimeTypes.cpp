/*
 * Describes the storage classes to generated code: one macro list yields an index, a shape and a
 * getter for each class, and attach adds the names of fields that generated code reads. The list
 * order is the shared key, since the enumerators, the shapes and the slots that attach fills are
 * matched by position. The static assertions pin sizes and offsets, so a layout change that breaks
 * one stops the build instead of making generated code read the wrong bytes. The getters index a
 * group that is constant-initialized, so its setup does not depend on the order in which other
 * static objects are initialized.
 */
#include "cts/ir/RuntimeTypeLayout.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/storage/RelationMapped.hpp"
#include "rts/storage/RelationPagedOld.hpp"
#include "rts/storage/RelationPagedPartitionWrite.hpp"
#include "rts/storage/RelationStream.hpp"
#include "rts/storage/RelationTiles.hpp"
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// Most run-time classes have virtual functions or mix access levels, which
// makes offsetof conditionally supported; GCC defines it for every class
// without virtual bases, which is all that these layouts need.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace storageruntimetypes {
//---------------------------------------------------------------------------
/// The run-time classes of rts/storage that generated code handles: getter
/// suffix, declared name, C++ class
#define TALVO_STORAGE_RUNTIME_TYPES(X) \
    X(RelationMapped, "talvo::RelationMapped", RelationMapped) \
    X(RelationMappedReader, "talvo::RelationMapped::Reader", RelationMapped::Reader) \
    X(RelationMappedReaderLocalState, "talvo::RelationMapped::ReaderLocalState", RelationMapped::ReaderLocalState) \
    X(RelationMappedWriter, "talvo::RelationMapped::Writer", RelationMapped::Writer) \
    X(RelationPagedOld, "talvo::RelationPagedOld", RelationPagedOld) \
    X(RelationPagedOldReader, "talvo::RelationPagedOld::Reader", RelationPagedOld::Reader) \
    X(RelationPagedOldReaderLocalState, "talvo::RelationPagedOld::ReaderLocalState", RelationPagedOld::ReaderLocalState) \
    X(RelationPagedOldWriter, "talvo::RelationPagedOld::Writer", RelationPagedOld::Writer) \
    X(RelationPagedPartitionFullPageInsertLocalState, "talvo::RelationPagedPartition::FullPageInsertLocalState", RelationPagedPartition::FullPageInsertLocalState) \
    X(RelationPagedPartitionWriterGlobalState, "talvo::RelationPagedPartition::WriterGlobalState", RelationPagedPartition::WriterGlobalState) \
    X(RelationPagedPartitionDeleteLocalState, "talvo::RelationPagedPartition::DeleteLocalState", RelationPagedPartition::DeleteLocalState) \
    X(RelationStream, "talvo::RelationStream", RelationStream) \
    X(RelationStreamWriter, "talvo::RelationStream::Writer", RelationStream::Writer) \
    X(RelationStreamReader, "talvo::RelationStream::Reader", RelationStream::Reader) \
    X(RelationTiles, "talvo::RelationTiles", RelationTiles) \
    X(RelationTilesReader, "talvo::RelationTiles::Reader", RelationTiles::Reader) \
    X(RelationTilesJSONBReader, "talvo::RelationTiles::JSONBReader", RelationTiles::JSONBReader) \
    X(RelationTilesComputationLayout, "talvo::RelationTiles::ComputationLayout", RelationTiles::ComputationLayout) \
    X(RelationTilesWriter, "talvo::RelationTiles::Writer", RelationTiles::Writer)
//---------------------------------------------------------------------------
/// The position of each class in the group
enum TypeIndex : uint32_t { TALVO_STORAGE_RUNTIME_TYPES(TALVO_RUNTIME_TYPE_INDEX) typeCount };
/// The name, size and alignment of each class
constexpr RuntimeTypeShape shapes[] = {TALVO_STORAGE_RUNTIME_TYPES(TALVO_RUNTIME_TYPE_SHAPE)};
//---------------------------------------------------------------------------
// Sizes and offsets that generated code relies on
// Generated code places the statistics local state behind these states
static_assert(sizeof(RelationPagedPartition::FullPageInsertLocalState) == 24 && sizeof(RelationPagedPartition::WriterGlobalState) == 8);
// The statistics local state thus starts 24, 8 or 40 bytes in, depending on which of the three
// states precedes it. Growing one of them moves that start, so the number here and the generated
// code have to change together.
static_assert(sizeof(RelationPagedPartition::DeleteLocalState) == 40 && offsetof(RelationPagedPartition::DeleteLocalState, access) == 0 && offsetof(RelationPagedPartition::DeleteLocalState, localIndex) == 24);
// The mapped relation's reader parts follow in their fixed order; the reader
// local state's column pointers follow its fixed part
static_assert(sizeof(RelationReader) == 40 && offsetof(RelationMapped::Reader, tupleCount) == 40 && sizeof(RelationMapped::Reader) == 120);
// The list holds 512 entries of 4 bytes, 2048 bytes in all, so it runs from byte 40 to byte 2088,
// where the next assertion expects blockFirstTuple. Another capacity would shift the offsets
// checked there.
static_assert(offsetof(RelationMapped::ReaderLocalState, positions) == 40 && sizeof(RelationMapped::ReaderLocalState::positions) == 512 * sizeof(uint32_t));
// The fixed part ends at byte 2112, which is where the column pointers begin. A member appended to
// the class would push them back, even if the offsets before it stayed the same.
static_assert(offsetof(RelationMapped::ReaderLocalState, blockFirstTuple) == 2088 && offsetof(RelationMapped::ReaderLocalState, nullIndicators) == 2104 && sizeof(RelationMapped::ReaderLocalState) == 2112);
// insertLocalStateSize has to stay usable in a constant expression, because the assertion
// evaluates it at compile time. The stream and tile relations are held to the same 24 bytes below.
static_assert(sizeof(RelationMapped::Writer) == 72 && RelationMapped::insertLocalStateSize() == 24);
// The stream reader's members follow the common part in their fixed order:
// tupleCount, data, the snapshot (padding), firstReadable, relation
static_assert(offsetof(RelationStream::Reader, tupleCount) == 40 && offsetof(RelationStream::Reader, data) == 48 && offsetof(RelationStream::Reader, snapshot) == 56);
// The snapshot fills the 16 bytes from 56 to 72. attach registers no name for it, but it still
// keeps the later members in place: without it, firstReadable would move to 56 and relation to 64.
static_assert(offsetof(RelationStream::Reader, firstReadable) == 72 && offsetof(RelationStream::Reader, relation) == 80 && sizeof(RelationStream::Reader) == 88);
static_assert(RelationStream::insertLocalStateSize() == 24);
// The tile reader's members follow the common part in their fixed order; the
// computation layout is filled for generated code
static_assert(offsetof(RelationTiles::Reader, tupleCount) == 40 && offsetof(RelationTiles::Reader, data) == 48 && offsetof(RelationTiles::Reader, strings) == 56 && offsetof(RelationTiles::Reader, relation) == 96);
// Pins the tail of the layout: state at 36, then column at 40 and strings at 48, ending at 56. The
// members not checked here get their offsets from the class when attach registers them.
static_assert(offsetof(RelationTiles::ComputationLayout, kind) == 24 && offsetof(RelationTiles::ComputationLayout, state) == 36 && offsetof(RelationTiles::ComputationLayout, column) == 40 && offsetof(RelationTiles::ComputationLayout, strings) == 48 && sizeof(RelationTiles::ComputationLayout) == 56);
// At 40 bytes the JSONB reader is no larger than RelationReader, so it has nothing at the offsets
// from 40 on where the plain tile reader keeps tupleCount and data. attach gives it no named
// fields.
static_assert(sizeof(RelationTiles::JSONBReader) == 40 && sizeof(RelationTiles::Writer) == 72 && RelationTiles::insertLocalStateSize() == 24);
//---------------------------------------------------------------------------
void attach(std::span<const IRType>, std::vector<RuntimeTypeMember>* named)
// The fields generated code reads, named as its code generators address them
{
    // The enumerators index named, so it needs a slot for each class in the list;
    // RelationMappedReader is the second entry and uses slot 1. Classes not mentioned in this
    // function keep the member list they came with. The quoted string is the name the generators
    // use, so a renamed C++ member can keep its string.
    named[RelationMappedReaderIndex] = {TALVO_RUNTIME_FIELD("tupleCount", RelationMapped::Reader, tupleCount), TALVO_RUNTIME_FIELD("data", RelationMapped::Reader, data), TALVO_RUNTIME_FIELD("strings", RelationMapped::Reader, strings)};
    // The column pointers get no name here, because they lie behind the fixed part and are not
    // reached through a declared member.
    named[RelationMappedReaderLocalStateIndex] = {TALVO_RUNTIME_FIELD("positions", RelationMapped::ReaderLocalState, positions), TALVO_RUNTIME_FIELD("blockFirstTuple", RelationMapped::ReaderLocalState, blockFirstTuple),
                                                  TALVO_RUNTIME_FIELD("strings", RelationMapped::ReaderLocalState, strings), TALVO_RUNTIME_FIELD("nullIndicators", RelationMapped::ReaderLocalState, nullIndicators)};
    named[RelationStreamReaderIndex] = {TALVO_RUNTIME_FIELD("tupleCount", RelationStream::Reader, tupleCount), TALVO_RUNTIME_FIELD("data", RelationStream::Reader, data),
                                        TALVO_RUNTIME_FIELD("firstReadable", RelationStream::Reader, firstReadable), TALVO_RUNTIME_FIELD("relation", RelationStream::Reader, relation)};
    // tupleCount sits at byte 40 in the mapped, stream and tile readers alike, yet each registers
    // it again because names belong to the slot of one class.
    named[RelationTilesReaderIndex] = {TALVO_RUNTIME_FIELD("tupleCount", RelationTiles::Reader, tupleCount), TALVO_RUNTIME_FIELD("data", RelationTiles::Reader, data), TALVO_RUNTIME_FIELD("strings", RelationTiles::Reader, strings),
                                       TALVO_RUNTIME_FIELD("relation", RelationTiles::Reader, relation)};
    // The run time fills this struct and generated code reads it back by these names, so a change
    // to a field's type or meaning has to reach both sides.
    named[RelationTilesComputationLayoutIndex] = {TALVO_RUNTIME_FIELD("address", RelationTiles::ComputationLayout, address), TALVO_RUNTIME_FIELD("columnOffset", RelationTiles::ComputationLayout, columnOffset),
                                                  TALVO_RUNTIME_FIELD("nullOffset", RelationTiles::ComputationLayout, nullOffset), TALVO_RUNTIME_FIELD("kind", RelationTiles::ComputationLayout, kind),
                                                  TALVO_RUNTIME_FIELD("nullBytes", RelationTiles::ComputationLayout, nullBytes), TALVO_RUNTIME_FIELD("nullBit", RelationTiles::ComputationLayout, nullBit),
                                                  TALVO_RUNTIME_FIELD("state", RelationTiles::ComputationLayout, state), TALVO_RUNTIME_FIELD("column", RelationTiles::ComputationLayout, column),
                                                  TALVO_RUNTIME_FIELD("strings", RelationTiles::ComputationLayout, strings)};
    // No assertion above covers the RelationPagedOld classes. Their fields should be addressed
    // through these names and not through fixed numbers, since a moved member does not fail the
    // build here.
    named[RelationPagedOldReaderIndex] = {TALVO_RUNTIME_FIELD("maxTid", RelationPagedOld::Reader, maxTid)};
    // columnPointersCG is a declared member and can be registered by name, unlike the trailing
    // column pointers of the mapped reader's local state.
    named[RelationPagedOldReaderLocalStateIndex] = {TALVO_RUNTIME_FIELD("isMatchesDense", RelationPagedOld::ReaderLocalState, isMatchesDense), TALVO_RUNTIME_FIELD("columnPointersCG", RelationPagedOld::ReaderLocalState, columnPointersCG),
                                                    TALVO_RUNTIME_FIELD("matchCount", RelationPagedOld::ReaderLocalState, matchCount), TALVO_RUNTIME_FIELD("matches", RelationPagedOld::ReaderLocalState, matches),
                                                    TALVO_RUNTIME_FIELD("tidBase", RelationPagedOld::ReaderLocalState, tidBase), TALVO_RUNTIME_FIELD("stringsStart", RelationPagedOld::ReaderLocalState, stringsStart),
                                                    TALVO_RUNTIME_FIELD("nullBytesPointer", RelationPagedOld::ReaderLocalState, nullBytesPointer), TALVO_RUNTIME_FIELD("tidsPointer", RelationPagedOld::ReaderLocalState, tidsPointer)};
}
//---------------------------------------------------------------------------
/// The types of the group, created on first use
constinit RuntimeTypeGroup group(shapes, attach);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
#define TALVO_GETTER(suffix, name, Class) \
    const IRType& irTypeOf##suffix() { return storageruntimetypes::group[storageruntimetypes::suffix##Index]; }
// Defines one function per list entry; the first is irTypeOfRelationMapped, which returns element
// 0 of the group. The list macro has to stay defined up to this point. A new list entry gains its
// index, shape and getter together, while its named fields need an addition in attach.
TALVO_STORAGE_RUNTIME_TYPES(TALVO_GETTER)
#undef TALVO_GETTER
#undef TALVO_STORAGE_RUNTIME_TYPES
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
#pragma GCC diagnostic pop
//---------------------------------------------------------------------------
