/*
 * Compiles IN over a list of constants into a probe of a hash table that is built while the query
 * is compiled. The constructor settles the comparison types, encodes the list as a directory of
 * chains and stores it as global data; evaluate then emits the hashing, the chain walk and the
 * merge of hit and miss. Both halves share the types, the row form, the shift and the collations,
 * and a change to one half must be mirrored in the other, or equal rows land in different slots.
 */
#include "cts/codegen/algebra/expressions/InLookupTableTranslator.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/InExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/PackValues.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <algorithm>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The collation of input i; all zero for none
Collation inputCollation(const InExpression& in, uint32_t index)
// The list of collations may be shorter than the inputs
{
    return index < in.getCollations().size() ? in.getCollations()[index] : Collation{};
}
//---------------------------------------------------------------------------
/// Does a collation record name a collation?
bool hasCollation(const Collation& collation)
// The first word decides
{
    uint64_t word = 0;
    // Copying the bytes reads the word without relying on the alignment of the record.
    std::memcpy(&word, collation.data(), sizeof(word));
    return word != 0;
}
//---------------------------------------------------------------------------
/// Is a comparison type a text compared byte-wise, whose length range can be checked?
bool checksTextLength(TypeWord type, const Collation& collation)
// Arrays of text are compared otherwise
{
    // A collation can treat texts of different lengths as equal, so a length check would wrongly
    // reject matches there.
    return typeword::id(type) == static_cast<uint32_t>(SqlTypeId::Text) && !typeword::isArray(type) && !hasCollation(collation);
}
//---------------------------------------------------------------------------
/// A list value converted to a comparison type; false when it can never match
bool promoteInValue(const Value& value, TypeWord target, Value& result)
// A NULL matches only where the comparison type is nullable; a value without exact image never
{
    if (value.isNull) {
        if (!typeword::isNullable(target)) return false;
        result = Value::makeNull(target);
        return true;
    }
    result = value;
    // Types that agree apart from nullability need no conversion; the value is just relabelled.
    if (typeword::withNullable(value.type, false) == typeword::withNullable(target, false)) {
        result.type = target;
        return true;
    }
    // Any outcome other than 1 counts as no match, and buildTable then leaves out the whole row.
    return result.coerceTo(target, 0, 0) == 1;
}
//---------------------------------------------------------------------------
/// Appends a u32 to the table bytes
void appendWord(std::vector<uint8_t>& bytes, uint32_t word)
// Native byte order, as generated code reads it
{
    size_t position = bytes.size();
    bytes.resize(position + sizeof(word));
    std::memcpy(bytes.data() + position, &word, sizeof(word));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
InLookupTableTranslator::InLookupTableTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline)
    : ExpressionTranslator(context, expression)
// The inputs in order, then the table as constant data of the program
{
    auto& in = *static_cast<InExpression*>(expression);
    for (uint32_t index = 0; index < in.getInputCount(); ++index) context.createExpressionTranslator(in.getInput(index), pipeline);
    // The order matters: the row form needs the comparison types, and buildTable writes rows
    // through that form and sets shift.
    comparisonTypes = inComparisonTypes(in);
    rows.setTypes(comparisonTypes.data(), static_cast<uint32_t>(comparisonTypes.size()));
    std::vector<uint8_t> bytes = buildTable(in, comparisonTypes, rows, shift);
    table = context.codegen->globalData(bytes.data(), bytes.size(), 11, "lookupTable").id;
    // The length range of each byte-wise text column: a probe outside it cannot match
    uint32_t inputCount = in.getInputCount();
    // The range starts empty, with the minimum above the maximum. A column without any non-NULL
    // text keeps it that way, which evaluate recognises. Texts of 1 and 4 bytes give {1, 4}.
    textLengths.assign(inputCount, {~0u, 0});
    const std::vector<Value>& values = in.getValues();
    for (uint32_t position = 0; position < values.size(); ++position) {
        const Value& value = values[position];
        // Values are stored row by row, so with two inputs position 5 belongs to row 2, column 1.
        // Rows that buildTable leaves out still widen the range; that may cost a needless probe
        // but loses no match.
        auto& range = textLengths[position % inputCount];
        if (value.isNull || !isStringRepresentation(value.type)) continue;
        auto length = static_cast<uint32_t>(value.text.size());
        range = {std::min(range.first, length), std::max(range.second, length)};
    }
}
//---------------------------------------------------------------------------
InLookupTableTranslator::~InLookupTableTranslator()
// The types and the row form
{
}
//---------------------------------------------------------------------------
std::vector<TypeWord> InLookupTableTranslator::inComparisonTypes(const InExpression& in)
// Nullable only when the input is nullable and its column holds a NULL
{
    uint32_t inputCount = in.getInputCount();
    const std::vector<Value>& values = in.getValues();
    std::vector<TypeWord> result;
    for (uint32_t index = 0; index < inputCount; ++index) {
        TypeWord inputType = in.getInput(index)->getType();
        bool sameType = true, hasNull = false;
        // An empty list has no value to take a type from, so the input's type is used.
        TypeWord first = values.size() > index ? typeword::withNullable(values[index].type, false) : inputType;
        for (size_t position = index; position < values.size(); position += inputCount) {
            hasNull |= values[position].isNull;
            sameType &= typeword::withNullable(values[position].type, false) == first;
        }
        // A column of mixed types falls back to the input's type, and promoteInValue later
        // converts the values one by one.
        TypeWord type = (sameType && values.size() > index) ? commonKeyType(inputType, typeword::withNullable(first, hasNull), true) : inputType;
        // For a nullable input and the column (1, NULL) the type is nullable and the NULL row is
        // kept. For an input that is NOT NULL the same row is dropped, as it could never match.
        result.push_back(typeword::withNullable(type, typeword::isNullable(inputType) && hasNull));
    }
    return result;
}
//---------------------------------------------------------------------------
std::vector<uint8_t> InLookupTableTranslator::buildTable(const InExpression& in, const std::vector<TypeWord>& types, const ConstantRowTable& rows, uint32_t& shift)
// Each new entry heads its chain, so chains list rows in descending position
{
    uint32_t inputCount = in.getInputCount(), rowCount = in.getRowCount();
    // The directory has a power of two of slots, at least twice the row count: 2 rows get 4 slots,
    // 3 rows get 8 and 5 rows get 16.
    uint64_t directory = 4;
    if (rowCount >= 3) {
        uint64_t power = 1;
        while (power < rowCount) power *= 2;
        directory = power * 2;
    }
    // The top bits of the hash select the slot. With 8 slots the shift is 61, which leaves three
    // bits, or 0 to 7.
    shift = 64 - static_cast<uint32_t>(__builtin_ctzll(directory));
    // Zero marks an empty slot and the end of a chain. It cannot be the offset of an entry,
    // because the directory itself occupies the start of the table.
    std::vector<uint8_t> bytes(directory * sizeof(uint32_t), 0);
    const std::vector<Value>& values = in.getValues();
    std::vector<Value> row(inputCount);
    std::vector<PackValueEntry> packed(inputCount);
    for (uint32_t position = 0; position < rowCount; ++position) {
        bool matchable = true;
        for (uint32_t index = 0; index < inputCount && matchable; ++index) matchable = promoteInValue(values[uint64_t(position) * inputCount + index], types[index], row[index]);
        // One column that cannot match rules out the row. Positions still count such rows, so
        // those stored for a match refer to the original list.
        if (!matchable) continue;
        for (uint32_t index = 0; index < inputCount; ++index) packed[index] = PackValueEntry{row[index], inputCollation(in, index)};
        uint64_t slot = packValues(packed.data(), inputCount, true) >> shift;
        // Entries start 4-byte aligned, so that their words load aligned
        bytes.resize((bytes.size() + 3) & ~size_t(3));
        auto offset = static_cast<uint32_t>(bytes.size());
        // An entry is the offset of the next one, the row and, for a match, its position. With 4
        // slots the first entry starts at byte 16 and links to 0; a second one in the same slot
        // links to 16.
        uint32_t head = 0;
        std::memcpy(&head, bytes.data() + slot * sizeof(uint32_t), sizeof(head));
        appendWord(bytes, head);
        // Kept as an index, since the resize may move the buffer and invalidate pointers into it.
        size_t rowStart = bytes.size();
        bytes.resize(rowStart + rows.rowSize(row.data(), inputCount));
        rows.writeRow(bytes.data() + rowStart, row.data(), inputCount);
        if (in.isMatch()) appendWord(bytes, position);
        std::memcpy(bytes.data() + slot * sizeof(uint32_t), &offset, sizeof(offset));
    }
    return bytes;
}
//---------------------------------------------------------------------------
SQLValue InLookupTableTranslator::evaluate(ConsumerContext& consumer)
// Failed casts and impossible text lengths skip the probe; the chain is walked with null-safe row equality
{
    auto& in = *static_cast<InExpression*>(expression);
    CodeGen& codegen = *context->codegen;
    TypeWord type = expression->getType();
    bool position = in.isMatch();
    uint32_t inputCount = in.getInputCount();
    std::vector<TransientValue> probes;
    std::vector<SQLValue> cast;
    std::vector<Collation> collations;
    std::vector<PackedValue> packed;
    // Both stay absent until some input can fail or be NULL, so no test is emitted for inputs
    // where neither is possible.
    IRBool failed, nullSeen;
    for (uint32_t index = 0; index < inputCount; ++index) {
        IRBool failure, nullIndicator;
        // The probes own any temporary copies, and cast and packed hold plain values referring to
        // them, so probes must stay filled until the walk has been emitted.
        probes.push_back(consumer.evaluateAs(in.getInput(index), comparisonTypes[index], &failure, &nullIndicator));
        SQLValue value = probes.back().value;
        cast.push_back(value);
        collations.push_back(inputCollation(in, index));
        packed.push_back({value, collations.back()});
        failed = failed.orIfPresent(failure);
        nullSeen = nullSeen.orIfPresent(nullIndicator);
        if (checksTextLength(comparisonTypes[index], collations.back())) {
            auto [shortest, longest] = textLengths[index];
            IRUInt32 length = codegen.stringLength(IRValue(&codegen, value.value));
            // For a range of 1 to 4 a probe of length 5 is outside. The empty range makes the
            // condition constantly true.
            IRBool outside = shortest > longest ? IRBool(codegen, true) : IRBool((length < shortest).orIfPresent(length > longest));
            // A NULL probe that may match a NULL row is not skipped for its length
            if (value.isNull != SQLValue::noValue) outside = outside.andIfPresent(!IRBool(&codegen, value.isNull));
            failed = failed.orIfPresent(outside);
        }
    }
    uint32_t notFound = codegen.createBlock("notFound"), found = codegen.createBlock("in");
    if (failed.isPresent()) codegen.branchIf(failed, notFound);
    uint32_t matchBlock = 0, matchedPosition = SQLValue::noValue;
    // When the miss is already certain the block has been closed, so no hash or walk is emitted.
    // matchBlock then stays 0, which the merge below reads as "no hit possible".
    if (!codegen.isTerminated()) {
        // Must yield the hash that packValues computed for the stored row, hence the same types,
        // collations and final flag as in buildTable.
        IRUInt64 hash(&codegen, generateValuePacking(codegen, packed.data(), inputCount, true).id);
        IRPtr base(&codegen, table);
        IRUInt32 first(&codegen, base.elementAtValue(hash >> uint64_t(shift), IRType(IRTypeKind::Int32)).load(IRType(IRTypeKind::Int32)));
        struct ChainWalk {
            InLookupTableTranslator* translator;
            const std::vector<SQLValue>* cast;
            const std::vector<Collation>* collations;
            uint32_t found;
            uint32_t* matchBlock;
            uint32_t* matchedPosition;
            uint32_t values[1];
        } walk{this, &cast, &collations, found, &matchBlock, &matchedPosition, {}};
        // The loop carries one value, the offset of the current entry. An empty slot holds 0 and
        // skips the loop altogether.
        const CodeGen::CarriedValue carried[] = {{first.id, "entry"}};
        uint32_t phis[1];
        codegen.loopWithValues("InTable", first != 0u, 1, carried, walk.values, phis, [state = &walk](LoopContext&) {
            InLookupTableTranslator& self = *state->translator;
            CodeGen& codegen = *self.context->codegen;
            IRUInt32 offset(&codegen, state->values[0]);
            IRPtr entry = IRPtr(&codegen, self.table).elementAtValue(IRUInt64(offset), IRType(IRTypeKind::Int8));
            std::vector<SQLValue> stored;
            // The row starts behind the 4-byte link. The returned pointer is just past the row,
            // where buildTable put the position.
            IRPtr behind = self.rows.loadRow(entry.elementAt(4, IRType(IRTypeKind::Int8)), stored, 1);
            uint32_t next = codegen.createBlock("cont");
            // A difference branches to next; falling through means that all columns are equal.
            combineConditions(state->cast->data(), stored.data(), state->collations->data(), static_cast<uint32_t>(stored.size()), next);
            if (static_cast<InExpression*>(self.expression)->isMatch()) *state->matchedPosition = behind.load(IRType(IRTypeKind::Int32));
            *state->matchBlock = codegen.currentBlock();
            // A hit leaves the loop directly. The block recorded just before is the one this
            // branch comes from, as the phi requires; the comparison may have opened new blocks
            // since the body began.
            codegen.branch(state->found);
            codegen.setInsertBlock(next);
            // The link is the first word of the entry and is loaded only after a mismatch; 0 ends
            // the walk.
            IRUInt32 following(&codegen, entry.load(IRType(IRTypeKind::Int32)));
            state->values[0] = following.id;
            return CodeGen::LoopBodyResult{following != 0u, 0};
        });
        // The chain ran out without a hit.
        codegen.branch(notFound);
    }
    codegen.setInsertBlock(notFound);
    codegen.branch(found);
    codegen.setInsertBlock(found);
    // A miss gives -1 for a match. Otherwise it gives false, with nullSeen as the indicator when
    // the result type allows NULL.
    SQLValue missing = position ? SQLValue{&codegen, IRInt32(codegen, -1).id, SQLValue::noValue, type, 0}
                                : SQLValue{&codegen, IRBool(codegen, false).id, (nullSeen.isPresent() && typeword::isNullable(type)) ? nullSeen.id : SQLValue::noValue, type, 0};
    SQLValue result = missing;
    if (matchBlock) {
        SQLValue matched = position ? SQLValue{&codegen, matchedPosition, SQLValue::noValue, type, 0} : SQLValue{&codegen, IRBool(codegen, true).id, SQLValue::noValue, type, 0};
        // The found block has exactly these two predecessors. A hit carries no indicator, even
        // where a miss may be NULL.
        const NullablePhiEntry entries[] = {{notFound, missing}, {matchBlock, matched}};
        result = phiNullable(codegen, entries, 2);
    }
    // Cleared while the insertion point is in the found block, which hit and miss both reach, so
    // cleanup of the probes' copies covers both paths. The result is a number or a boolean and
    // does not refer to them.
    probes.clear();
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
