#include "cts/codegen/types/JSONBLogic.hpp"
#include "cts/codegen/types/JSONLogic.hpp"
#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/TypeComparison.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/selection/StringSelection.hpp"
#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/storage/TableSample.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <limits>
#include <cmath>
#include <optional>
#include <tsl/hopscotch_map.h>
#include <vector>
#include <span>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using JSONBDescriptors = JSONBRuntime::Descriptors;
//---------------------------------------------------------------------------
/// JSON into JSONB: JSONB's input function parses the JSON text
class JSONBFromJSON final : public ValueCast {
    public:
    SQLValue convertValue(const SQLValue& from, TypeWord to, uint32_t mode) const override { return castFromText().cast(from, to, mode); }
    SQLValue convertValueChecked(const SQLValue& from, TypeWord to, IRBool& failure) const override {
        // Lenient parsing reports what does not parse as NULL
        SQLValue result = castFromText().cast(from, typeword::withNullable(to, true), emitmode::Lenient);
        failure = IRBool(from.codegen, result.isNull);
        result.isNull = SQLValue::noValue;
        result.type = to;
        return result;
    }
};
//---------------------------------------------------------------------------
/// What a JSONB access answers
enum class JSONBAccessKind : uint8_t { JSONB, Text, Int, Double, Numeric, Char1, Timestamp };
//---------------------------------------------------------------------------
/// The extract function of a typed access
const RuntimeFunctionDescriptor& jsonbExtractFunction(JSONBAccessKind kind)
// One per scalar type
{
    switch (kind) {
        case JSONBAccessKind::Int: return JSONBDescriptors::extractInt;
        case JSONBAccessKind::Double: return JSONBDescriptors::extractDouble;
        case JSONBAccessKind::Numeric: return JSONBDescriptors::extractNumeric;
        case JSONBAccessKind::Char1: return JSONBDescriptors::extractChar1;
        case JSONBAccessKind::Timestamp: return JSONBDescriptors::extractTimestamp;
        default: return JSONBDescriptors::extractText;
    }
}
//---------------------------------------------------------------------------
/// A member (text key, with a 4-byte lookup hint as state) or element
/// (integer index) of a JSONB value as JSONB, text or a scalar type; NULL
/// where it does not exist or, for scalars, is a JSON null
class JSONBAccess final : public NaryFunction {
    /// What the access answers
    JSONBAccessKind kind;
    /// By an integer index instead of a text key?
    bool byIndex;

    /// The computation on arguments that are not NULL; hint is the address of the key form's hint
    SQLValue body(const SQLValue* arguments, TypeWord resultType, uint32_t hint) const {
        CodeGen& codegen = *arguments[0].codegen;
        IRValue found = byIndex ? emitRuntimeCall(codegen, JSONBDescriptors::lookupInArray, {arguments[0].value, arguments[1].value}) : emitRuntimeCall(codegen, JSONBDescriptors::lookupInObject, {arguments[0].value, arguments[1].value, hint});
        if (kind == JSONBAccessKind::JSONB || kind == JSONBAccessKind::Text) {
            if (kind == JSONBAccessKind::Text) found = emitRuntimeCall(codegen, JSONBDescriptors::extractText, {found.id});
            return SQLValue{&codegen, found.id, isMissingJSONValue(found).id, resultType, 0};
        }
        // A missing member is NULL without extraction; a JSON null sets status 3
        struct Extraction {
            IRValue found;
            JSONBAccessKind kind;
            TypeWord resultType;
        } extraction{found, kind, resultType};
        const Extraction* captured = &extraction;
        return emitStrict(codegen, isMissingJSONValue(found).id, resultType, [captured] {
            CodeGen& codegen = *captured->found.codegen;
            IRVariable status = IRVariable::temp(codegen, IRType(IRTypeKind::Int8));
            status.store(IRInt8(codegen, 0));
            const RuntimeFunctionDescriptor& extract = jsonbExtractFunction(captured->kind);
            IRValue value = captured->kind == JSONBAccessKind::Numeric ? emitRuntimeCall(codegen, extract, {captured->found.id, IRUInt64(codegen, typeword::withNullable(captured->resultType, false)).id, status.id}) : emitRuntimeCall(codegen, extract, {captured->found.id, status.id});
            IRBool isNull = IRInt8(&codegen, status.load()) == 3;
            return SQLValue{&codegen, value.id, isNull.id, captured->resultType, 0};
        });
    }

    public:
    /// Constructor
    constexpr JSONBAccess(JSONBAccessKind kind, bool byIndex) : kind(kind), byIndex(byIndex) {}

    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const override {
        parameters.assign(count, 0);
        int32_t rank = 0;
        if (count != 2 || !promotionRank(arguments[0], parameters[0], tableId(SqlTypeId::JSONB), rank) || !promotionRank(arguments[1], parameters[1], tableId(byIndex ? SqlTypeId::Integer : SqlTypeId::Text), rank)) return false;
        cost = static_cast<uint32_t>(rank);
        return true;
    }
    TypeWord resultType(const TypeWord* /*parameters*/, uint32_t /*count*/) const override {
        switch (kind) {
            case JSONBAccessKind::JSONB: return typeword::make(SqlTypeId::JSONB, 0, 0, true);
            case JSONBAccessKind::Text: return typeword::make(SqlTypeId::Text, 0, 0, true);
            case JSONBAccessKind::Int: return typeword::make(SqlTypeId::BigInt, 0, 0, true);
            case JSONBAccessKind::Double: return typeword::make(SqlTypeId::Double, 0, 0, true);
            case JSONBAccessKind::Numeric: return typeword::make(SqlTypeId::Numeric, 10, 0, true);
            case JSONBAccessKind::Char1: return typeword::make(SqlTypeId::Char1, 0, 0, true);
            default: return typeword::make(SqlTypeId::Timestamp, 0, 0, true);
        }
    }
    std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count, const Value* values, uint32_t valueCount) const override;
    uint32_t stateSize(const Value* /*values*/, uint32_t /*count*/) const override { return byIndex ? 0 : 4; }
    void initState(CodeGen& codegen, IRPtr state, const Value* /*values*/, uint32_t /*count*/) const override {
        // The hint starts at the first member
        if (!byIndex) state.store(IRType(IRTypeKind::Int32), IRUInt32(codegen, 0));
    }
    void generate(SQLValue& result, CodeGen& codegen, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* state, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const override {
        // Without state the hint lives in the frame for this evaluation
        std::optional<IRVariable> frameHint;
        uint32_t hint = 0;
        if (!byIndex) {
            if (state) {
                hint = state->id;
            } else {
                frameHint.emplace(IRVariable::temp(codegen, IRType(IRTypeKind::Int32)));
                frameHint->store(IRUInt32(codegen, 0));
                hint = frameHint->id;
            }
        }
        struct Access {
            const JSONBAccess* function;
            TypeWord resultType;
            uint32_t hint;
        } access{this, resultType, hint};
        const Access* captured = &access;
        result = emitStrictNary(arguments, count, resultType, [captured](const SQLValue* values, uint32_t /*n*/) { return captured->function->body(values, captured->resultType, captured->hint); });
    }
};
//---------------------------------------------------------------------------
/// The results of a JSONB access over the sample of a stored JSONB column
struct JSONBSampledResults {
    /// The row count the statistics recorded for the table
    uint64_t tableRows = 0;
    /// The rows of the sample
    uint32_t rows = 0;
    /// The rows whose member or element was missing
    uint32_t missing = 0;
    /// The number of different results (by hash)
    uint64_t distinct = 0;
    /// The results seen once
    uint64_t singletons = 0;
};
//---------------------------------------------------------------------------
/// Runs the lookup over the sampled values of a column, hashing every
/// result; false when there are no statistics to read
bool sampleJSONBLookups(const CatalogTableObject& table, uint32_t column, const Value& literal, bool byIndex, JSONBSampledResults& results)
// The key form carries one hint from row to row; temporaries live in a transaction of their own
{
    Transaction* transaction = currentTransaction();
    if (!transaction || !transaction->getDatabase() || column >= table.columns.size()) return false;
    std::shared_ptr<TableSample> statistics;
    try {
        uint64_t now = 0;
        statistics = const_cast<CatalogTableObject&>(table).getStatistics(*transaction->getDatabase(), now, false);
    } catch (const std::exception&) {
        return false;
    }
    if (!statistics) return false;
    results.tableRows = statistics->cardinality;
    results.rows = statistics->rowCount();
    if (!results.rows) return true;
    std::vector<TypeWord> types;
    for (auto& entry : table.columns) types.push_back(entry.type);
    RowLayout layout;
    layout.setTypes(types.data(), static_cast<uint32_t>(types.size()));
    if (statistics->buffer.size() < TableSample::headerSize + TableSample::roundedRows(results.rows) * layout.getTotalSize()) return false;
    const uint8_t* values = statistics->columnData(layout, column);
    RuntimeString key = RuntimeString::create(literal.text.data(), static_cast<uint32_t>(literal.text.size()), RuntimeString::Borrowed);
    tsl::hopscotch_map<uint64_t, uint32_t> counts;
    counts.max_load_factor(0.9f);
    uint32_t hint = 0;
    for (uint32_t row = 0; row < results.rows; ++row) {
        RuntimeString value = storedStringView(values, row, statistics->bufferStart());
        RuntimeString found = byIndex ? JSONBRuntime::lookupInArray(value, literal.getInt32()) : JSONBRuntime::lookupInObject(value, key, &hint);
        if (!found.length()) ++results.missing;
        ++counts[hashBytes(found.data(), found.length(), 0)];
        RuntimeString::releaseTemporary(found);
    }
    results.distinct = counts.size();
    for (auto& entry : counts) results.singletons += (entry.second == 1);
    return true;
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> JSONBAccess::buildEstimate(const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count, const Value* values, uint32_t valueCount) const
// From the table's sample when a stored JSONB column is accessed by a literal, else the default
{
    auto fallback = [&] { return NaryFunction::buildEstimate(estimates, count, values, valueCount); };
    if (count != 2 || valueCount != 2 || !estimates[0]) return fallback();
    const Value& literal = values[1];
    TypeWord wanted = typeword::make(byIndex ? SqlTypeId::Integer : SqlTypeId::Text);
    // Arguments that are no literals arrive as empty values of their type: those give the default
    bool empty = byIndex ? literal.getInt32() == 0 : literal.text.empty();
    if (literal.isNull || empty || typeword::withNullable(literal.type, false) != wanted) return fallback();
    const ColumnEstimate& column = *estimates[0];
    if (!column.source || !column.source->table || !column.scanColumn) return fallback();
    const CatalogTableObject& table = *column.source->table;
    uint32_t attribute = column.scanColumn->attribute;
    if (attribute >= table.columns.size() || typeword::withNullable(table.columns[attribute].type, false) != typeword::make(SqlTypeId::JSONB)) return fallback();
    JSONBSampledResults results;
    bool sampled;
    {
        // The lookups' temporaries need a transaction context
        Transaction transaction(nullptr);
        std::optional<TransactionContextScope> scope;
        if (!hasCurrentTransaction()) scope.emplace(&transaction);
        sampled = sampleJSONBLookups(table, attribute, literal, byIndex, results);
    }
    if (!sampled) return fallback();
    if (!results.rows || results.missing == results.rows) return makeUnknownEstimate();
    return makeDistinctEstimate(static_cast<double>(jsonbSampledDistinctCount(results.tableRows, results.rows, results.distinct, results.singletons)));
}
//---------------------------------------------------------------------------
constinit const JSONBFromJSON jsonbFromJSON{};
constinit const JSONBAccess jsonbAccessByKey{JSONBAccessKind::JSONB, false}, jsonbAccessByIndex{JSONBAccessKind::JSONB, true}, jsonbTextByKey{JSONBAccessKind::Text, false}, jsonbTextByIndex{JSONBAccessKind::Text, true};
constinit const JSONBAccess jsonbIntByKey{JSONBAccessKind::Int, false}, jsonbIntByIndex{JSONBAccessKind::Int, true}, jsonbDoubleByKey{JSONBAccessKind::Double, false}, jsonbDoubleByIndex{JSONBAccessKind::Double, true};
constinit const JSONBAccess jsonbNumericByKey{JSONBAccessKind::Numeric, false}, jsonbNumericByIndex{JSONBAccessKind::Numeric, true}, jsonbChar1ByKey{JSONBAccessKind::Char1, false}, jsonbChar1ByIndex{JSONBAccessKind::Char1, true};
constinit const JSONBAccess jsonbTimestampByKey{JSONBAccessKind::Timestamp, false}, jsonbTimestampByIndex{JSONBAccessKind::Timestamp, true};
//---------------------------------------------------------------------------
/// The cast into JSONB
constexpr CastEntry jsonbCasts[] = {{&jsonbFromJSON, tableId(SqlTypeId::JSON), 0}};
/// The n-ary functions
constexpr NaryFunctionEntry jsonbNaryFunctions[] = {
    {operation::Access, &jsonbAccessByKey},
    {operation::Access, &jsonbAccessByIndex},
    {operation::AccessText, &jsonbTextByKey},
    {operation::AccessText, &jsonbTextByIndex},
    {operation::AccessInt, &jsonbIntByKey},
    {operation::AccessInt, &jsonbIntByIndex},
    {operation::AccessDouble, &jsonbDoubleByKey},
    {operation::AccessDouble, &jsonbDoubleByIndex},
    {operation::AccessNumeric, &jsonbNumericByKey},
    {operation::AccessNumeric, &jsonbNumericByIndex},
    {operation::AccessChar1, &jsonbChar1ByKey},
    {operation::AccessChar1, &jsonbChar1ByIndex},
    {operation::AccessTimestamp, &jsonbTimestampByKey},
    {operation::AccessTimestamp, &jsonbTimestampByIndex}};
//---------------------------------------------------------------------------
/// The logic of JSONB; its comparisons are JSON's
class JSONBLogic final : public TypeLogic {
    public:
    /// Constructor
    constexpr JSONBLogic(std::span<const ComparisonEntry> comparisons) : TypeLogic(PhysicalClass::String, SelectionTableKind::ByteString, {jsonbCasts, comparisons, {}, {}, jsonbNaryFunctions}) {}

    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &JSONBDescriptors::output : &JSONBDescriptors::input; }
    int32_t compareConstants(const Value& a, const Value& b, const PackingInfo* /*collation*/) const override { return compareJSONConstants(a, b, SqlTypeId::JSONB); }
    int32_t coerceConstant(Value& value, TypeWord target, int32_t /*rounding*/) const override { return coerceJSONConstant(value, target, SqlTypeId::JSONB); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t jsonbSampledDistinctCount(uint64_t tableRows, uint64_t sampleRows, uint64_t distinct, uint64_t singletons)
// h = d + f1 / n * (N - n); the bisection finds the u whose expected sample distinct count is d.
// A recorded row count below the sample's is taken as the sample's, and the
// candidates stay within 32 bits, so that the bisection's bounds always meet
{
    tableRows = std::max(tableRows, sampleRows);
    auto extrapolated = static_cast<uint64_t>(static_cast<double>(distinct) + static_cast<double>(singletons) / static_cast<double>(sampleRows) * static_cast<double>(tableRows - sampleRows));
    uint64_t low = distinct, high = std::min<uint64_t>(tableRows, std::numeric_limits<uint32_t>::max()), found = distinct;
    if (high > low) {
        while (true) {
            auto candidate = static_cast<uint32_t>(low + (high - low) / 2);
            auto expected = static_cast<uint64_t>((1.0 - std::exp(-static_cast<double>(sampleRows) / candidate)) * candidate + 0.5);
            if (distinct < expected) {
                high = candidate;
                if (candidate == low) break;
            } else if (distinct == expected) {
                found = candidate;
                high = candidate;
            } else {
                found = std::max<uint64_t>(found, candidate);
                low = uint64_t(candidate) + 1;
            }
            if (low == high) break;
        }
    }
    return std::min(found, extrapolated);
}
//---------------------------------------------------------------------------
const TypeLogic& jsonbLogic()
// Built on first use: the comparison entry names JSON's comparison object
{
    static const ComparisonEntry comparisons[] = {{&jsonComparison(), tableId(SqlTypeId::JSONB), 0}};
    static const JSONBLogic logic(comparisons);
    return logic;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
