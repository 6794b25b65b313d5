#include "cts/codegen/storage/TilePathAccess.hpp"
#include "cts/codegen/storage/ColumnArrayAccessor.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/scans/Scan.hpp"
#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/ValueChoice.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TypePromotions.hpp"
#include "rts/storage/RelationTiles.hpp"
#include "rts/storage/TileFormat.hpp"
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The access kinds the scan acts on
enum AccessKind : uint8_t { ParseDocuments = RelationTiles::ComputationLayout::ParseDocuments, Absent = RelationTiles::ComputationLayout::Absent, CoversParent = RelationTiles::ComputationLayout::ExactWithGaps };
/// The extraction kinds of the columns whose values are 16-byte string values
constexpr int32_t textExtractionKind = 2, jsonbExtractionKindCode = 4;
/// The column number of a document that is no column of the table: the tile
/// classifies the path by its key filter only
constexpr uint32_t noDocumentColumn = ~uint32_t(0);
//---------------------------------------------------------------------------
/// The access expression, or null for any other expression
const NaryExpression* asAccess(const Expression* expression)
// The n-ary operations "access" to "accesstext"
{
    if (!expression || expression->getKind() != ExpressionKind::Nary) return nullptr;
    auto* nary = static_cast<const NaryExpression*>(expression);
    if (nary->getOperation() < operation::Access || nary->getOperation() > operation::AccessText || nary->getArguments().size() != 2) return nullptr;
    return nary;
}
//---------------------------------------------------------------------------
/// The key path of an access chain, outermost component first
struct AccessPath {
    /// The component texts
    std::vector<std::string> components;
    /// The expression the chain starts from (the document)
    const Expression* document = nullptr;
    /// Can every component be named? A chain with a component that cannot
    /// names no path: leaving the component out would name another path
    bool named = true;
    /// Does a text component name a member as paths name array elements?
    /// The tile's extraction reads such a component as a position, as the
    /// path enumeration wrote it, while the access selects a member
    bool memberOfIndexName = false;
};
//---------------------------------------------------------------------------
/// Adds the key of one access in front of the path; false when the key is
/// no constant that names a component
bool addComponent(const NaryExpression& access, AccessPath& path)
// A text constant names a member, an integral constant an array position
{
    const Expression* key = access.getArguments()[1].get();
    const Value* constant = constantValue(key);
    if (!constant || constant->isNull) return false;
    std::string text;
    if (isTypeId(key->getType(), SqlTypeId::Text)) {
        text = constant->toText();
        path.memberOfIndexName |= TileKeyPath::elementIndex(text) >= 0;
    } else if (isPromotableToDouble(key->getType()) && !isFractionalType(key->getType())) {
        // A negative position counts from the end for an access, which
        // extraction does not know
        text = constant->toText();
        if (TileKeyPath::elementIndex(text) < 0) return false;
    } else {
        return false;
    }
    path.components.insert(path.components.begin(), std::move(text));
    return true;
}
//---------------------------------------------------------------------------
/// The computation whose IU the expression references, or null
const ScanComputation* referencedComputation(const Expression* expression, const std::vector<ScanComputation>* computations)
// By IU identity
{
    if (!computations || !expression || expression->getKind() != ExpressionKind::IURef) return nullptr;
    IU* iu = static_cast<const IURefExpression*>(expression)->getIU();
    for (const ScanComputation& computation : *computations)
        if (computation.iu.get() == iu) return &computation;
    return nullptr;
}
//---------------------------------------------------------------------------
/// Walks an access chain from the outermost access down to its document:
/// through nested accesses and, with computations, through references to
/// the IUs of computations
AccessPath collectAccessPath(const Expression* expression, const std::vector<ScanComputation>* computations)
// The walk ends at the first argument that is neither
{
    AccessPath path;
    const Expression* current = expression;
    while (const NaryExpression* access = asAccess(current)) {
        if (!addComponent(*access, path) || path.components.size() > std::numeric_limits<uint16_t>::max()) {
            path.named = false;
            return path;
        }
        const Expression* inner = access->getArguments()[0].get();
        if (const ScanComputation* computation = referencedComputation(inner, computations))
            current = computation->expression.get();
        else
            current = inner;
    }
    path.document = current;
    return path;
}
//---------------------------------------------------------------------------
/// The key bytes of a path: u16 count, each component and a zero byte
std::string encodeAccessPath(const AccessPath& path)
// Empty for a path without components
{
    std::string key;
    if (!path.named || path.components.empty()) return key;
    auto count = static_cast<uint16_t>(path.components.size());
    key.push_back(static_cast<char>(count & 0xFF));
    key.push_back(static_cast<char>(count >> 8));
    for (const std::string& component : path.components) {
        key += component;
        key.push_back('\0');
    }
    return key;
}
//---------------------------------------------------------------------------
/// The relation column number of the document an access chain starts
/// from; noDocumentColumn when it is no column of the scanned table
uint32_t documentColumn(const Expression* document)
// Through the scan column of the column's estimate, the table column number
{
    if (!document || document->getKind() != ExpressionKind::IURef) return noDocumentColumn;
    IU* iu = static_cast<const IURefExpression*>(document)->getIU();
    if (!iu->estimate || !iu->estimate->scanColumn || typeword::id(iu->type) != static_cast<uint8_t>(SqlTypeId::JSONB)) return noDocumentColumn;
    return iu->estimate->scanColumn->attribute;
}
//---------------------------------------------------------------------------
/// The run-time load that converts an extracted value of another kind into
/// the requested type, as the access would convert the document's value;
/// null for types no load serves
const RuntimeFunctionDescriptor* conversionLoad(TypeWord requested)
// Double, Text, BigInt and Numeric
{
    if (typeword::isArray(requested)) return nullptr;
    switch (static_cast<SqlTypeId>(typeword::id(requested))) {
        case SqlTypeId::Double: return &RelationTiles::Descriptors::loadDouble;
        case SqlTypeId::Text: return &RelationTiles::Descriptors::loadText;
        case SqlTypeId::BigInt: return &RelationTiles::Descriptors::loadInt;
        case SqlTypeId::Numeric: return &RelationTiles::Descriptors::loadNumeric;
        default: return nullptr;
    }
}
//---------------------------------------------------------------------------
/// The extraction kind of a column whose stored values are what an access
/// of the requested type gives for them, -1 when none is: a column of the
/// requested kind, but for a numeric type of a precision below 18, whose
/// access refuses values that the column holds (the load converts those as
/// the access does)
int32_t directExtractionKind(TypeWord requested)
// Text and jsonb columns are never chosen for "->>" and "->"
{
    if (typeword::isArray(requested)) return -1;
    SqlTypeId id = static_cast<SqlTypeId>(typeword::id(requested));
    if (id == SqlTypeId::Numeric && typeword::modifier1(requested) && typeword::modifier1(requested) < 18) return -1;
    if (id == SqlTypeId::Text || id == SqlTypeId::JSONB) return -1;
    return jsonbExtractionKind(id, typeword::modifier2(requested));
}
//---------------------------------------------------------------------------
/// Loads a member of the computation layout record
uint32_t loadLayoutMember(IRPtr layout, const char* name)
// By its name in the record's declaration
{
    return loadRecordMember(layout, irTypeOfRelationTilesComputationLayout(), name);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::string tilePathKey(const Expression* expression, const std::vector<ScanComputation>* computations)
// The components of the whole chain, or nothing
{
    return encodeAccessPath(collectAccessPath(expression, computations));
}
//---------------------------------------------------------------------------
IRBool emitTilePrologue(CodeGen& codegen, const std::vector<ScanComputation>* computations, IRPtr localState, uint64_t tuplesPerTile, std::vector<TilePathState>& states)
// One layout call per keyed computation; the access kind is narrowed to
// what the scan may deliver without the document
{
    IRBool condition(codegen, true);
    states.clear();
    if (!computations) return condition;
    states.resize(computations->size());
    for (TilePathState& state : states) state.coveredCount = IRUInt32(codegen, 0u);
    IRPtr layout = localState.elementAt(static_cast<int32_t>(sizeof(RelationTiles::JSONBReader)), IRType(IRTypeKind::Int8));
    IRUInt64 tileSize(codegen, tuplesPerTile);
    for (uint32_t index = 0; index < computations->size(); ++index) {
        const ScanComputation& computation = (*computations)[index];
        AccessPath path = collectAccessPath(computation.expression.get(), computations);
        std::string key = encodeAccessPath(path);
        if (key.empty()) continue;
        TilePathState& state = states[index];
        TypeWord requested = computation.expression->getType();
        uint32_t column = documentColumn(path.document);
        IRData128 keyValue = codegen.stringValue(key.size(), key.data());
        storeRecordMember(layout, irTypeOfRelationTilesComputationLayout(), "column", IRUInt32(codegen, column));
        const uint32_t arguments[] = {localState.id, layout.id, keyValue.id, IRUInt64(codegen, requested).id};
        codegen.callRuntime(RelationTiles::Descriptors::computeComputationLayout, arguments, 4);
        state.jtype = IRUInt32(&codegen, loadLayoutMember(layout, "kind"));
        uint32_t uses = computation.iu->countUses(256);
        state.useCount = IRUInt32(codegen, uses);
        IRUInt8 kind(&codegen, loadLayoutMember(layout, "state"));
        // The tile finds a column by its key, which names a member and an
        // element alike; its values are those of elements for a component
        // that names an index. A column of another kind serves only where a
        // load converts it
        IRUInt8 parse(codegen, static_cast<uint8_t>(ParseDocuments));
        int32_t direct = directExtractionKind(requested);
        if (path.memberOfIndexName || column == noDocumentColumn || (!conversionLoad(requested) && direct < 0)) {
            kind = IRUInt8(&codegen, (kind == static_cast<uint8_t>(Absent)).select(kind.id, parse.id));
        } else {
            if (!conversionLoad(requested)) {
                IRBool otherKind = (kind > static_cast<uint8_t>(Absent)).andIfPresent(IRUInt32(&codegen, state.jtype.id) != static_cast<uint32_t>(direct));
                kind = IRUInt8(&codegen, otherKind.select(parse.id, kind.id));
            }
            IRUInt64 address(&codegen, loadLayoutMember(layout, "address"));
            IRUInt32 nullBit(&codegen, loadLayoutMember(layout, "nullBit"));
            IRUInt64 nullOffset(&codegen, loadLayoutMember(layout, "nullOffset"));
            IRUInt64 columnOffset(&codegen, loadLayoutMember(layout, "columnOffset"));
            state.nullByte = IRUInt64(IRUInt32(&codegen, loadLayoutMember(layout, "nullBytes")));
            state.nullPointer = IRPtr::fromUInt64(address + nullOffset * tileSize + IRUInt64(nullBit >> 3u));
            state.nullMask = IRUInt8(IRUInt32(codegen, 1u) << (nullBit & 7u));
            state.columnPointer = IRPtr::fromUInt64(address + columnOffset * tileSize);
            state.strings = IRUInt64(&codegen, loadLayoutMember(layout, "strings"));
        }
        state.supported = kind;
        if (computation.skipNullValues) condition = condition.andIfPresent(kind != static_cast<uint8_t>(Absent));
        // A parent whose every use is a nested path read from a column needs no value
        const ScanComputation* parent = referencedComputation(asAccess(computation.expression.get())->getArguments()[0].get(), computations);
        if (parent && path.components.size() > 1) {
            TilePathState& parentState = states[parent - computations->data()];
            parentState.coveredCount = IRUInt32(&codegen, parentState.coveredCount.id) + IRUInt32(kind >= static_cast<uint8_t>(CoversParent));
        }
    }
    return condition;
}
//---------------------------------------------------------------------------
SQLValue loadTilePathAttribute(CodeGen& codegen, const std::vector<TilePathState>& states, uint32_t index, IRUInt64 localTid, IRValue& accessKind, TypeWord requested)
// NULL for every kind up to "absent", else the column's element with its
// null bit: read directly where the column holds the access's own values,
// else converted by the load of the requested type
{
    TypeWord resultType = typeword::withNullable(requested, true);
    const TilePathState* state = index < states.size() ? &states[index] : nullptr;
    if (!state || !state->supported.isPresent()) {
        accessKind = IRUInt8(codegen, static_cast<uint8_t>(ParseDocuments));
        return nullValue(codegen, resultType);
    }
    IRUInt8 supported(&codegen, state->supported.id);
    IRBool covered = IRUInt32(&codegen, state->coveredCount.id) == IRUInt32(&codegen, state->useCount.id);
    IRUInt8 kind(&codegen, covered.select(IRUInt8(codegen, static_cast<uint8_t>(Absent)).id, supported.id));
    accessKind = kind;
    // The prologue leaves the column absent where no value may be read from it
    if (!state->columnPointer.isPresent()) return nullValue(codegen, resultType);
    IRBool noValue = kind <= static_cast<uint8_t>(Absent);
    struct Load {
        const TilePathState* state;
        IRUInt64 localTid;
        TypeWord type;
    } load{state, localTid, resultType};
    const Load* captured = &load;
    return emitStrict(codegen, noValue.id, resultType, [captured] {
        CodeGen& codegen = *captured->localTid.codegen;
        const TilePathState& state = *captured->state;
        // Tuples whose document is NULL have their bit set in every kind
        IRPtr nullPointer(&codegen, state.nullPointer.id);
        IRUInt8 nullByte(&codegen, nullPointer.loadAtValue(captured->localTid * IRUInt64(&codegen, state.nullByte.id), IRType(IRTypeKind::Int8)));
        IRBool isNull = (nullByte & IRUInt8(&codegen, state.nullMask.id)) != IRUInt8(codegen, 0);
        IRPtr column(&codegen, state.columnPointer.id);
        int32_t direct = directExtractionKind(captured->type);
        const RuntimeFunctionDescriptor* conversion = conversionLoad(captured->type);
        // Without a load the prologue keeps only columns of the requested kind
        IRBool stored = !conversion ? IRBool(codegen, true) : direct < 0 ? IRBool(codegen, false) : IRUInt32(&codegen, state.jtype.id) == static_cast<uint32_t>(direct);
        struct Choice {
            const Load* load;
            IRPtr column;
            IRBool isNull;
            const RuntimeFunctionDescriptor* conversion;
        } choice{captured, column, isNull, conversion};
        const Choice* chosen = &choice;
        return chooseValue(codegen, stored, [chosen] {
            CodeGen& codegen = *chosen->column.codegen;
            IRType element = irTypeOfPhysicalClass(static_cast<uint8_t>(physicalClassOf(chosen->load->type)));
            return SQLValue{&codegen, chosen->column.loadAtValue(chosen->load->localTid, element), chosen->isNull.id, chosen->load->type, 0}; }, [chosen] {
            CodeGen& codegen = *chosen->column.codegen;
            return emitStrict(codegen, chosen->isNull.id, chosen->load->type, [chosen] {
                CodeGen& codegen = *chosen->column.codegen;
                const TilePathState& state = *chosen->load->state;
                TypeWord type = chosen->load->type;
                // The loads count 8-byte units, narrower values by their
                // width: the 16-byte value of tuple j of a text or jsonb column is unit 2j
                IRUInt32 jtype(&codegen, state.jtype.id);
                IRUInt64 localTid = chosen->load->localTid;
                IRBool sixteenBytes = (jtype == static_cast<uint32_t>(textExtractionKind)).orIfPresent(jtype == static_cast<uint32_t>(jsonbExtractionKindCode));
                IRUInt64 unit(&codegen, sixteenBytes.select((localTid * uint64_t(2)).id, localTid.id));
                IRUInt64 strings(&codegen, state.strings.id), requested(codegen, typeword::withNullable(type, false));
                IRValue value = isTypeId(type, SqlTypeId::Numeric) ? emitRuntimeCall(codegen, *chosen->conversion, {chosen->column.id, strings.id, unit.id, state.jtype.id, requested.id}) : emitRuntimeCall(codegen, *chosen->conversion, {chosen->column.id, strings.id, unit.id, state.jtype.id});
                return SQLValue{&codegen, value.id, SQLValue::noValue, type, 0};
            });
        });
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
