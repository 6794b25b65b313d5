#include "rts/runtime/selection/block/BlockPredicateSetup.hpp"
#include "rts/operator/ColumnKernel.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/selection/block/BlockSelection.hpp"
#include "rts/runtime/types/TypeLogic.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo::blockscan {
//---------------------------------------------------------------------------
using namespace block;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The status of a constant's location: absent
constexpr uint32_t locationAbsent = 0;
/// The status of a constant's location: present
constexpr uint32_t locationPresent = 1;
//---------------------------------------------------------------------------
/// The record being filled
inline BlockPredicate& currentRecord(BlockPredicateSet& set) { return set.predicate(set.predicateCount); }
//---------------------------------------------------------------------------
/// The table of the integers of a width and signedness
const SelectionPrimitiveTable& integerTable(uint32_t width, bool isSigned)
// i8 to i64, u8 to u64
{
    using enum SelectionTableKind;
    switch (width) {
        case 1: return selectionPrimitiveTable(isSigned ? Signed8 : Unsigned8);
        case 2: return selectionPrimitiveTable(isSigned ? Signed16 : Unsigned16);
        case 4: return selectionPrimitiveTable(isSigned ? Signed32 : Unsigned32);
        default: return selectionPrimitiveTable(isSigned ? Signed64 : Unsigned64);
    }
}
//---------------------------------------------------------------------------
/// The own table of an integer class 0 to 5
const SelectionPrimitiveTable& classTable(uint8_t physicalClass)
// u8, i16, i32, i64, u32, u64
{
    constexpr uint32_t widths[6] = {1, 2, 4, 8, 4, 8};
    return integerTable(widths[physicalClass], isSignedClass(physicalClass));
}
//---------------------------------------------------------------------------
/// Sets the record's primitive on codes and its code constants
void codePrimitive(BlockPredicate& record, uint32_t codeWidth, ListSelection primitive, uint64_t first, uint64_t second = 0)
// Constants packed at the code width
{
    record.primitive = primitive;
    storeLow(record.constants, first, codeWidth);
    storeLow(record.constants + codeWidth, second, codeWidth);
}
//---------------------------------------------------------------------------
/// Runs the range form of a comparison once on a stored single value; no
/// match means no row of the block matches, a match that every row does
void testSingleValue(BlockPredicateSet& set, RangeSelection range, const void* value, const void* constants, ResolvedCollation collation, TypeWord type)
// A private one-entry output
{
    uint32_t out[1];
    if (!range(out, value, constants, nullptr, type, 0, collation, 1)) set.rowLimit = 0;
}
//---------------------------------------------------------------------------
/// The location of a constant among the n entries of an integer
/// dictionary (class width W, compared by signedness)
uint64_t locateInteger(const uint8_t* entries, uint32_t n, uint32_t width, bool isSigned, uint64_t constant)
// A lower-bound search, then the status
{
    auto less = [&](uint64_t a, uint64_t b) { return isSigned ? static_cast<int64_t>(a) < static_cast<int64_t>(b) : a < b; };
    auto entry = [&](uint32_t index) { return isSigned ? static_cast<uint64_t>(loadSigned(entries + static_cast<uint64_t>(index) * width, width)) : loadUnsigned(entries + static_cast<uint64_t>(index) * width, width); };
    uint32_t p = columnkernel::lowerBound(n, [&](uint32_t index) { return less(entry(index), constant); });
    LookupClass status = p == n ? LookupClass::after : (entry(p) == constant ? LookupClass::equal : LookupClass::before);
    return lookupResult(p, status);
}
//---------------------------------------------------------------------------
/// Does a selection code take a second constant?
constexpr bool isTwoSided(uint32_t s) { return s >= 8 && s <= 11; }
/// Does a selection code bound the value from above?
constexpr bool hasUpperBound(uint32_t s) { return s == 2 || s == 4 || s == 5 || isTwoSided(s); }
//---------------------------------------------------------------------------
/// The dictionary set-up through the type's column kernel (classes 6 to 8)
void translateKernelCodes(BlockPredicateSet& set, const BlockColumn& column, const uint8_t* region, uint32_t s, const void* c1, const void* c2, bool excludeNulls)
// The kernel locates the constants in the stored dictionary
{
    const ColumnKernel& kernel = logicForType(column.type).columnKernel();
    uint8_t plain = plainKind(column.compression);
    bool wide = isWideDictionary(plain);
    uint64_t location1 = kernel.lookup(column.type, KernelCollation{}, region, c1, wide);
    uint64_t location2 = isTwoSided(s) ? kernel.lookup(column.type, KernelCollation{}, region, c2, wide) : 0;
    translateDictionaryCodes(set, codeWidth(plain), loadUnsigned(region, 4), location1, location2, s, excludeNulls);
}
//---------------------------------------------------------------------------
/// The rewrite of the truncated NULL kinds of signed values (classes 1 to 3
/// and 6) under excludeNulls: the sentinel below every value must fail
void excludeSignedSentinel(BlockPredicate& record, const SelectionPrimitiveTable& table, uint32_t width, uint32_t s)
// x <> c1 becomes neither c1 nor S; x < c1 and x <= c1 get S as lower bound
{
    uint64_t sentinel = signedMinimum(width), constant = loadUnsigned(record.constants, width);
    if (s == 3) {
        record.primitive = selectNeitherOf(width);
        storeLow(record.constants + width, sentinel, width);
    } else if (s == 4 || s == 5) {
        record.primitive = table.list[s == 4 ? 11 : 9];
        storeLow(record.constants, sentinel, width);
        storeLow(record.constants + width, constant, width);
    }
}
//---------------------------------------------------------------------------
/// The rewrite of the NULL kinds whose sentinel is all ones (truncated
/// unsigned values, every offset kind) under excludeNulls
void excludeAllOnesSentinel(BlockPredicate& record, const SelectionPrimitiveTable& table, uint32_t width, uint32_t s)
// x <> c1 becomes neither c1 nor S; x > c1 and x >= c1 get S as upper bound
{
    uint64_t sentinel = allOnes(width);
    if (s == 3) {
        record.primitive = selectNeitherOf(width);
    } else if (s == 6 || s == 7) {
        record.primitive = table.list[s == 6 ? 11 : 10];
    } else {
        return;
    }
    storeLow(record.constants + width, sentinel, width);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void translateDictionaryCodes(BlockPredicateSet& set, uint32_t codeWidth, uint32_t n, uint64_t location1, uint64_t location2, uint32_t s, bool excludeNulls)
// The code range [lo, hi] of the qualifying entries, then its cheapest form
{
    BlockPredicate& record = currentRecord(set);
    const SelectionPrimitiveTable& codes = integerTable(codeWidth, false);
    const uint64_t nullCode = allOnes(codeWidth);
    const int64_t p1 = static_cast<uint32_t>(location1), p2 = static_cast<uint32_t>(location2);
    const bool present1 = (location1 >> 32) == locationPresent, present2 = (location2 >> 32) == locationPresent;
    using enum SelectionOp;
    if (s == 3) {
        if (present1)
            excludeNulls ? codePrimitive(record, codeWidth, selectNeitherOf(codeWidth), p1, nullCode) : codePrimitive(record, codeWidth, codes.list[3], p1);
        else if (excludeNulls)
            codePrimitive(record, codeWidth, codes.list[4], n);
        return;
    }
    int64_t lo = 0, hi = static_cast<int64_t>(n) - 1;
    if (s == 6 || s == 9 || s == 11) lo = present1 ? p1 + 1 : p1;
    if (s == 2 || s == 7 || s == 8 || s == 10) lo = p1;
    if (s == 4) hi = p1 - 1;
    if (s == 2 || s == 5) hi = present1 ? p1 : p1 - 1;
    if (s == 8 || s == 9) hi = present2 ? p2 : p2 - 1;
    if (s == 10 || s == 11) hi = p2 - 1;
    if (lo > hi) {
        set.rowLimit = 0;
        return;
    }
    const int64_t last = static_cast<int64_t>(n) - 1;
    if (lo == 0 && hi == last) {
        if (excludeNulls) hasUpperBound(s) ? codePrimitive(record, codeWidth, codes.list[5], last) : codePrimitive(record, codeWidth, codes.list[4], n);
    } else if (lo == 0) {
        codePrimitive(record, codeWidth, codes.list[5], hi);
    } else if (hi == last) {
        if (!excludeNulls)
            codePrimitive(record, codeWidth, codes.list[7], lo);
        else
            hasUpperBound(s) ? codePrimitive(record, codeWidth, codes.list[8], lo, last) : codePrimitive(record, codeWidth, codes.list[10], lo, nullCode);
    } else {
        codePrimitive(record, codeWidth, codes.list[8], lo, hi);
    }
}
//---------------------------------------------------------------------------
void prepareIntegerPredicate(BlockPredicateSet& set, uint8_t physicalClass, const BlockColumn& column, const uint8_t* dataArea, uint64_t mn, uint64_t c1, uint64_t c2, uint32_t s, bool excludeNulls)
// By the compression: stored values, offsets or codes
{
    BlockPredicate& record = currentRecord(set);
    const uint8_t* region = dataArea + column.dataOffset;
    const uint8_t kind = column.compression, plain = plainKind(kind);
    const bool isSigned = isSignedClass(physicalClass);
    const uint32_t classWidth = physicalClassSizes[physicalClass];
    if (kind == kindByte(BlockCompression::Single)) {
        uint8_t constants[16];
        storeLow(constants, c1, classWidth);
        storeLow(constants + classWidth, c2, classWidth);
        return testSingleValue(set, classTable(physicalClass).range[s], region, constants, record.collation, record.type);
    }
    if (kind == kindByte(BlockCompression::AllNull)) {
        if (excludeNulls) set.rowLimit = 0;
        return;
    }
    if (isDictionary(plain)) {
        uint32_t n = loadUnsigned(region, 4);
        uint64_t location1 = locateInteger(region + 4, n, classWidth, isSigned, c1);
        uint64_t location2 = isTwoSided(s) ? locateInteger(region + 4, n, classWidth, isSigned, c2) : 0;
        return translateDictionaryCodes(set, codeWidth(plain), n, location1, location2, s, isNullTwin(kind) && excludeNulls);
    }
    if (kind > kindByte(BlockCompression::WideDictionary32N)) return;

    // Truncated, offset and uncompressed values: constants at the stored width
    uint32_t width = classWidth;
    const SelectionPrimitiveTable* table = &classTable(physicalClass);
    bool offsets = isOffset(plain);
    if (isTruncated(plain) || offsets) {
        width = storedWidth(plain);
        table = &integerTable(width, isSigned && !offsets);
    }
    uint64_t base = offsets ? mn : 0;
    record.primitive = table->list[s];
    storeLow(record.constants, c1 - base, width);
    storeLow(record.constants + width, c2 - base, width);
    if (!isNullTwin(kind) || !excludeNulls) return;
    if (isSigned && !offsets)
        excludeSignedSentinel(record, *table, width, s);
    else
        excludeAllOnesSentinel(record, *table, width, s);
}
//---------------------------------------------------------------------------
void prepareDoublePredicate(BlockPredicateSet& set, const BlockColumn& column, const uint8_t* dataArea, uint32_t s, bool excludeNulls, double c1, double c2)
// Doubles stored whole, as floats, as half floats or in a dictionary
{
    BlockPredicate& record = currentRecord(set);
    std::memcpy(record.constants, &c1, 8);
    std::memcpy(record.constants + 8, &c2, 8);
    const uint8_t* region = dataArea + column.dataOffset;
    const SelectionPrimitiveTable& table = selectionPrimitivesForType(column.type);
    using enum BlockCompression;
    switch (column.kind()) {
        case Single: {
            double constants[2] = {c1, c2};
            return testSingleValue(set, table.range[s], region, constants, record.collation, record.type);
        }
        case Truncated16: record.primitive = selectHalf.byCode[s]; return;
        case Truncated32: record.primitive = selectFloat.byCode[s]; return;
        case Truncated16N: record.primitive = (s == 3 && !excludeNulls) ? selectHalf.byCode[3] : selectHalfN.byCode[s]; return;
        case Truncated32N: record.primitive = (s == 3 && !excludeNulls) ? selectFloat.byCode[3] : selectFloatN.byCode[s]; return;
        case Dictionary8:
        case Dictionary16:
        case Dictionary32: return translateKernelCodes(set, column, region, s, &c1, &c2, false);
        case Dictionary8N:
        case Dictionary16N:
        case Dictionary32N: return translateKernelCodes(set, column, region, s, &c1, &c2, excludeNulls);
        case Uncompressed: record.primitive = table.list[s]; return;
        case AllNull:
            if (excludeNulls) set.rowLimit = 0;
            return;
        default: return;
    }
}
//---------------------------------------------------------------------------
void prepare128BitPredicate(BlockPredicateSet& set, const BlockColumn& column, const uint8_t* dataArea, const uint8_t* c1, uint32_t s, const uint8_t* c2, bool excludeNulls)
// 16-byte values stored whole, truncated or in a dictionary
{
    BlockPredicate& record = currentRecord(set);
    const uint8_t* region = dataArea + column.dataOffset;
    const SelectionPrimitiveTable& table = selectionPrimitivesForType(column.type);
    const uint8_t kind = column.compression, plain = plainKind(kind);
    if (kind == kindByte(BlockCompression::Single)) {
        uint8_t constants[32];
        std::memcpy(constants, c1, 16);
        std::memcpy(constants + 16, c2, 16);
        return testSingleValue(set, table.range[s], region, constants, record.collation, record.type);
    }
    if (kind == kindByte(BlockCompression::AllNull)) {
        if (excludeNulls) set.rowLimit = 0;
        return;
    }
    if (isDictionary(plain)) return translateKernelCodes(set, column, region, s, c1, c2, isNullTwin(kind) && excludeNulls);
    if (kind == kindByte(BlockCompression::Uncompressed)) {
        record.primitive = table.list[s];
        std::memcpy(record.constants, c1, 16);
        std::memcpy(record.constants + 16, c2, 16);
        return;
    }
    if (!isTruncated(plain)) return;
    uint32_t width = storedWidth(plain);
    const SelectionPrimitiveTable& signedTable = integerTable(width, true);
    // x > c1 with c1 below the minimum keeps a lower bound that need not fit
    // the stored width; the minimum less one, which every stored value
    // exceeds, stands in where the width keeps that spare value at its
    // bottom, else the bound closes on the minimum itself
    __int128 lower, minimum;
    std::memcpy(&lower, c1, 16);
    std::memcpy(&minimum, column.minValue, 16);
    if (s >= 6 && lower < minimum) {
        const __int128 bottom = -(__int128(1) << (8 * width - 1));
        if (minimum > bottom) {
            lower = minimum - 1;
        } else {
            // >, (c1, c2] and (c1, c2) become >=, [c1, c2] and [c1, c2)
            lower = minimum;
            if (s == 6) s = 7;
            if (s == 9 || s == 11) --s;
        }
    }
    record.primitive = signedTable.list[s];
    std::memcpy(record.constants, &lower, width);
    std::memcpy(record.constants + width, c2, width);
    if (isNullTwin(kind) && excludeNulls) excludeSignedSentinel(record, signedTable, width, s);
}
//---------------------------------------------------------------------------
void prepareStringPredicate(BlockPredicateSet& set, const BlockColumn& column, const uint8_t* dataArea, const RuntimeString& c1, uint32_t s, const RuntimeString& c2, bool excludeNulls)
// Without a collation dictionaries are filtered on their codes; with one the
// codes are decoded and compared under it
{
    BlockPredicate& record = currentRecord(set);
    const uint8_t* region = dataArea + column.dataOffset;
    const SelectionPrimitiveTable& table = selectionPrimitivesForType(column.type);
    const uint8_t kind = column.compression, plain = plainKind(kind);
    if (kind == kindByte(BlockCompression::Single)) {
        RuntimeString value = RuntimeString::create(reinterpret_cast<const char*>(region + 4), loadUnsigned(region, 4), RuntimeString::Persistent);
        RuntimeString constants[2] = {c1, c2};
        return testSingleValue(set, table.range[s], &value, constants, record.collation, record.type);
    }
    if (kind == kindByte(BlockCompression::AllNull)) {
        if (excludeNulls) set.rowLimit = 0;
        return;
    }
    if (kind == kindByte(BlockCompression::Uncompressed)) {
        record.primitive = table.list[s];
        std::memcpy(record.constants, &c1, 16);
        std::memcpy(record.constants + 16, &c2, 16);
        return;
    }
    if (!isDictionary(plain)) return;
    bool nullTwin = isNullTwin(kind);
    if (!record.collation.locale) return translateKernelCodes(set, column, region, s, &c1, &c2, nullTwin && excludeNulls);
    DictionaryNullRule rule = !nullTwin ? DictionaryNullRule::None : (excludeNulls ? DictionaryNullRule::Dropped : DictionaryNullRule::Kept);
    record.primitive = selectDictionaryStrings(codeWidth(plain), isWideDictionary(plain), rule);
    record.evaluator = table.list[s];
    record.data = region;
    std::memcpy(record.constants, &c1, 16);
    std::memcpy(record.constants + 16, &c2, 16);
}
//---------------------------------------------------------------------------
void addNullTest(BlockPredicateSet& set, uint8_t compression, bool notNull, NullSentinel sentinel)
// An equality test against the sentinel at the storage width
{
    BlockPredicate& record = currentRecord(set);
    uint32_t width = 0;
    uint64_t value = 0;
    if (compression <= kindByte(BlockCompression::Uncompressed) || (sentinel == NullSentinel::Float && (compression == kindByte(BlockCompression::Truncated8N) || compression == kindByte(BlockCompression::Truncated64N)))) {
        if (!notNull) set.rowLimit = 0;
        return;
    }
    if (compression == kindByte(BlockCompression::AllNull)) {
        if (notNull) set.rowLimit = 0;
        return;
    }
    if (compression > kindByte(BlockCompression::WideDictionary32N)) return;
    uint8_t plain = plainKind(compression);
    if (isTruncated(plain)) {
        width = storedWidth(plain);
        if (sentinel == NullSentinel::Float)
            value = width == 2 ? 0xFFFFu : 0xFF800000u;
        else
            value = sentinel == NullSentinel::Signed ? signedMinimum(width) : allOnes(width);
    } else {
        width = isOffset(plain) ? storedWidth(plain) : codeWidth(plain);
        value = allOnes(width);
    }
    record.primitive = integerTable(width, false).list[notNull ? 3 : 2];
    storeLow(record.constants, value, width);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
