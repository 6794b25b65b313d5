#include "rts/database/BuiltinFunctionNames.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/SystemTableRegistry.hpp"
#include "rts/runtime/types/TypePromotions.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/VersionChain.hpp"
#include <algorithm>
#include <cassert>
#include <optional>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Namespaces below this id are the system namespaces "pg_catalog" and
/// "talvo", whose tables and functions the catalog does not store
constexpr uint32_t firstUserNamespace = 2;
//---------------------------------------------------------------------------
/// The selector of a system namespace in the system-table registry and the
/// builtin function-name tables
unsigned systemNamespaceSelector(uint32_t namespaceId)
// Namespace 0 is "pg_catalog", namespace 1 "talvo"
{
    return namespaceId == 0 ? systemtables::pgCatalogNamespace : systemtables::talvoNamespace;
}
//---------------------------------------------------------------------------
/// The result of a lookup that takes the first entry which is not
/// invisible: 1 for a seen object (deleted concurrently or not), 2 for one
/// created concurrently; 0 for an invisible one, which the lookup skips
uint32_t decisiveResult(Visibility visibility)
// By the visibility alone
{
    switch (visibility) {
        case Visibility::Visible:
        case Visibility::DeletedConcurrently: return 1;
        case Visibility::CreatedConcurrently: return 2;
        case Visibility::Invisible: return 0;
    }
    return 0;
}
//---------------------------------------------------------------------------
/// Among the entries of one name: 1 with an entry the transaction sees
/// (visible, or deleted by a transaction it does not see), else 2 with one
/// created by such a transaction, else 0. A name can have one of each when
/// another transaction dropped the object and made a new one of that name.
template <typename Entries, typename VisibilityOf, typename Id>
uint32_t lookupSeenEntry(const Entries& entries, const VisibilityOf& visibilityOf, Id& id)
// A seen entry wins wherever it lies
{
    uint32_t result = 0;
    for (auto& entry : entries) {
        uint32_t decided = decisiveResult(visibilityOf(entry.value));
        if (decided == 1) {
            id = entry.value;
            return 1;
        }
        if (decided == 2 && !result) {
            id = entry.value;
            result = 2;
        }
    }
    return result;
}
//---------------------------------------------------------------------------
/// A type word reduced to what function resolution compares: the type id and
/// the array flag. Numerics of every precision, and characters of every
/// length, are one SQL type each, whichever representation their modifiers
/// chose; they compare as one.
TypeWord resolutionKey(TypeWord type)
// The representation ids fold into one id per SQL type
{
    auto id = static_cast<SqlTypeId>(typeword::id(type));
    if (id == SqlTypeId::BigNumeric) id = SqlTypeId::Numeric;
    if (id == SqlTypeId::Char1) id = SqlTypeId::Char;
    return typeword::make(id) | (type & typeword::arrayBit);
}
//---------------------------------------------------------------------------
/// Is the argument an untyped scalar (NULL or a parameter of unknown type)?
bool isUntypedArgument(const ParameterType& argument) { return argument.isScalar() && typeword::id(argument.scalarType()) == static_cast<uint8_t>(SqlTypeId::Unknown); }
//---------------------------------------------------------------------------
/// How an argument matches a parameter: 0 not at all, 1 by promotion, 2 exactly
uint32_t matchArgument(const ParameterType& argument, const ParameterType& parameter)
// Table parameters take any table argument; scalars compare type id and
// array flag, else try a promotion to the parameter's type id (arrays to
// 21); an untyped scalar takes any scalar parameter, its coercion types it
{
    if (argument.kind() != parameter.kind()) return 0;
    if (!parameter.isScalar()) return 2;
    TypeWord from = resolutionKey(argument.scalarType()), to = resolutionKey(parameter.scalarType());
    if (from == to) return 2;
    if (isUntypedArgument(argument)) return 1;
    uint8_t targetId = typeword::isArray(to) ? static_cast<uint8_t>(SqlTypeId::Array) : typeword::id(to);
    TypeWord promoted;
    return promoteType(from, targetId, promoted) ? 1 : 0;
}
//---------------------------------------------------------------------------
/// Binds each argument to a parameter position; false when a named argument
/// names no parameter or one before the first named argument's position
bool bindArguments(const FunctionSignature& signature, const std::vector<FunctionParameter>& parameters, std::vector<uint32_t>& positions)
// Positional arguments bind by position, named ones by the first parameter
// of the name
{
    positions.clear();
    uint32_t firstNamed = 0;
    bool seenNamed = false;
    for (uint32_t index = 0; index < signature.arguments.size(); ++index) {
        auto& argument = signature.arguments[index];
        if (!argument.name) {
            positions.push_back(index);
            continue;
        }
        if (!seenNamed) {
            seenNamed = true;
            firstNamed = index;
        }
        uint32_t position = 0;
        while (position < parameters.size() && parameters[position].name != *argument.name) ++position;
        if (position == parameters.size() || position < firstNamed) return false;
        positions.push_back(position);
    }
    return true;
}
//---------------------------------------------------------------------------
/// Does every parameter that no argument binds have a default value?
bool unboundParametersHaveDefaults(const std::vector<FunctionParameter>& parameters, const std::vector<uint32_t>& positions)
// Positions of arguments that bind the same parameter count once
{
    std::vector<bool> bound(parameters.size(), false);
    for (uint32_t position : positions) bound[position] = true;
    for (size_t index = 0; index < parameters.size(); ++index)
        if (!bound[index] && parameters[index].defaultValue.empty()) return false;
    return true;
}
//---------------------------------------------------------------------------
/// A function that the call could resolve to
struct FunctionCandidate {
    /// The number of arguments that match exactly (all of them in exact mode)
    uint32_t score;
    /// The function's id
    uint32_t id;
    /// Its visibility: visible or deleted concurrently
    Visibility visibility;
    /// The type of the parameter each argument binds, in argument order (0 for a table parameter)
    std::vector<TypeWord> parameterTypes;
};
//---------------------------------------------------------------------------
/// The category of a type for choosing among overloads, with whether the
/// type is the category's preferred one; arrays form a category of their own
std::pair<char, bool> typeCategory(TypeWord type)
// By type id
{
    if (typeword::isArray(type)) return {'A', false};
    switch (static_cast<SqlTypeId>(typeword::id(type))) {
        case SqlTypeId::Bool: return {'B', true};
        case SqlTypeId::SmallInt:
        case SqlTypeId::Integer:
        case SqlTypeId::BigInt:
        case SqlTypeId::Numeric:
        case SqlTypeId::BigNumeric: return {'N', false};
        case SqlTypeId::Double: return {'N', true};
        case SqlTypeId::Char1:
        case SqlTypeId::Char: return {'S', false};
        case SqlTypeId::Text: return {'S', true};
        case SqlTypeId::Bit:
        case SqlTypeId::BitVar: return {'V', false};
        case SqlTypeId::Date:
        case SqlTypeId::Time:
        case SqlTypeId::Timestamp: return {'D', false};
        case SqlTypeId::TimestampTZ: return {'D', true};
        case SqlTypeId::Interval: return {'T', true};
        default: return {'U', false};
    }
}
//---------------------------------------------------------------------------
/// Narrows overloads that match equally well by the categories of their
/// parameter types: first those with the preferred type of the argument's
/// category at the most positions that need a promotion; then, at each
/// untyped argument, the string category when any overload takes it there,
/// else the one category all take, and within it the preferred type. A
/// step that would leave no overload is not applied.
void narrowByCategories(const std::vector<ParameterType>& arguments, std::vector<const FunctionCandidate*>& candidates)
// Each step keeps the order of the candidates
{
    auto keepIf = [&](auto keep) {
        std::vector<const FunctionCandidate*> kept;
        for (auto* candidate : candidates)
            if (keep(*candidate)) kept.push_back(candidate);
        if (!kept.empty()) candidates = std::move(kept);
    };
    // Preferred types where a typed argument is promoted
    auto preferredPromotions = [&](const FunctionCandidate& candidate) {
        uint32_t count = 0;
        for (size_t index = 0; index < arguments.size(); ++index) {
            if (!arguments[index].isScalar() || isUntypedArgument(arguments[index]) || !candidate.parameterTypes[index]) continue;
            TypeWord from = arguments[index].scalarType(), to = candidate.parameterTypes[index];
            if (resolutionKey(from) == resolutionKey(to)) continue;
            auto [category, preferred] = typeCategory(to);
            count += preferred && category == typeCategory(from).first;
        }
        return count;
    };
    if (candidates.size() > 1) {
        uint32_t most = 0;
        for (auto* candidate : candidates) most = std::max(most, preferredPromotions(*candidate));
        keepIf([&](const FunctionCandidate& candidate) { return preferredPromotions(candidate) == most; });
    }
    if (candidates.size() < 2) return;
    // The category selected at each untyped argument and whether some overload takes its preferred type there
    struct Selection {
        size_t index;
        char category;
        bool preferred;
    };
    std::vector<Selection> selections;
    for (size_t index = 0; index < arguments.size(); ++index) {
        if (!isUntypedArgument(arguments[index])) continue;
        Selection selection{index, typeCategory(candidates.front()->parameterTypes[index]).first, false};
        bool anyString = false, oneCategory = true;
        for (auto* candidate : candidates) {
            char category = typeCategory(candidate->parameterTypes[index]).first;
            anyString |= category == 'S';
            oneCategory &= category == selection.category;
        }
        // Without a string overload and with several categories the call cannot be decided
        if (!anyString && !oneCategory) return;
        if (anyString) selection.category = 'S';
        for (auto* candidate : candidates) {
            auto [category, preferred] = typeCategory(candidate->parameterTypes[index]);
            selection.preferred |= category == selection.category && preferred;
        }
        selections.push_back(selection);
    }
    keepIf([&](const FunctionCandidate& candidate) {
        for (auto& selection : selections) {
            auto [category, preferred] = typeCategory(candidate.parameterTypes[selection.index]);
            if (category != selection.category || (selection.preferred && !preferred)) return false;
        }
        return true;
    });
}
//---------------------------------------------------------------------------
/// Chooses among candidates in the order recorded: the first one wins; a
/// second visible one makes the call ambiguous (2), a second one that differs
/// in being visible makes it a conflict with a concurrent change (4); else 1
/// when the first is visible and 3 when it was deleted concurrently. 0 when
/// the list is empty.
uint32_t chooseFunction(const std::vector<const FunctionCandidate*>& candidates, ResolvedFunction& result)
// Only the first candidate can be the answer
{
    if (candidates.empty()) return 0;
    auto& first = *candidates.front();
    result = ResolvedFunction{true, first.id};
    bool firstVisible = first.visibility == Visibility::Visible;
    for (size_t index = 1; index < candidates.size(); ++index) {
        bool visible = candidates[index]->visibility == Visibility::Visible;
        if (visible && firstVisible) return 2;
        if (visible != firstVisible) return 4;
    }
    return firstVisible ? 1 : 3;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CatalogTable& Catalog::table(TableObjectId id)
// The kind is not checked
{
    return tables.at(id.index());
}
//---------------------------------------------------------------------------
const CatalogTable& Catalog::table(TableObjectId id) const
// The kind is not checked
{
    return tables.at(id.index());
}
//---------------------------------------------------------------------------
CatalogTableObject& Catalog::tableObject(TableObjectId id)
// As the read-only access
{
    return const_cast<CatalogTableObject&>(std::as_const(*this).tableObject(id));
}
//---------------------------------------------------------------------------
const CatalogTableObject& Catalog::tableObject(TableObjectId id) const
// By kind; tables, streams and unknown kinds from the tables
{
    switch (id.kind()) {
        case TableObjectKind::View: return views.at(id.index());
        case TableObjectKind::SystemTable: return systemTableDescriptionById(id.index()).getTableObject();
        case TableObjectKind::ContinuousView: return continuousViews.at(id.index());
        default: return tables.at(id.index());
    }
}
//---------------------------------------------------------------------------
Visibility Catalog::visibility(const CatalogObject& object) const
// The state the transaction sees follows from the latest state by undoing
// the changes it does not see: those of the reference epoch when the
// transaction is older than it, and those of the version records whose
// stamps it does not see
{
    Transaction* transaction = currentTransaction();
    assert(transaction);
    bool latestVisible = object.state == ObjectState::Visible;
    bool seenVisible = latestVisible;
    bool seesReference = transaction->seesEpoch(referenceBulkLoadEpoch);
    if (object.deletedAtReference) {
        if (seesReference) return latestVisible ? Visibility::Visible : Visibility::Invisible;
        seenVisible = true;
    }
    if (object.versions)
        for (VersionChain::Cursor cursor(*object.versions, transaction->getSnapshot().value_or(0), transaction->getTransactionId()); cursor.current(); cursor.advance())
            seenVisible = static_cast<ObjectState>(*cursor.current()->payload()) == ObjectState::Deleted;
    if (object.createdAtReference && !seesReference) return latestVisible ? Visibility::CreatedConcurrently : Visibility::Invisible;
    if (seenVisible) return latestVisible ? Visibility::Visible : Visibility::DeletedConcurrently;
    return latestVisible ? Visibility::CreatedConcurrently : Visibility::Invisible;
}
//---------------------------------------------------------------------------
bool Catalog::seenByNewerSnapshot(const CatalogObject& object) const
// The state a change the transaction does not see made held from its stamp
// up to the stamp of the next newer change
{
    if (object.state == ObjectState::Visible) return true;
    // Deleted after a bulk load made it: readers of the load saw it before
    if (object.createdAtReference && !object.deletedAtReference) return true;
    if (!object.versions) return false;
    Transaction* transaction = currentTransaction();
    assert(transaction);
    uint64_t newerStamp = ~uint64_t(0);
    for (VersionChain::Cursor cursor(*object.versions, transaction->getSnapshot().value_or(0), transaction->getTransactionId()); cursor.current(); cursor.advance()) {
        uint64_t stamp = cursor.current()->timestamp();
        if (static_cast<ObjectState>(*cursor.current()->payload()) == ObjectState::Visible && stamp != newerStamp) return true;
        newerStamp = stamp;
    }
    return false;
}
//---------------------------------------------------------------------------
bool Catalog::existsWhenCommitted(const CatalogObject& object) const
// A reader that sees every commit and is no writer; reference flags count as
// committed, as only a bulk load, which runs alone, has them open
{
    bool seenVisible = object.state == ObjectState::Visible;
    if (object.versions)
        for (VersionChain::Cursor cursor(*object.versions, TransactionManager::firstTransactionId - 1, 0); cursor.current(); cursor.advance())
            seenVisible = static_cast<ObjectState>(*cursor.current()->payload()) == ObjectState::Deleted;
    return seenVisible;
}
//---------------------------------------------------------------------------
bool Catalog::lookupDatabase(std::string_view name, uint32_t& id) const
// The first visible entry
{
    for (auto& entry : databaseNames.entriesOf(name))
        if (visibility(databases.at(entry.value)) == Visibility::Visible) {
            id = entry.value;
            return true;
        }
    return false;
}
//---------------------------------------------------------------------------
bool Catalog::lookupRole(std::string_view name, uint32_t& id) const
// The first entry seen; a concurrent change keeps the old version seen, so
// the role still logs in and resolves until that change commits
{
    for (auto& entry : roleNames.entriesOf(name))
        if (sees(roles.at(entry.value))) {
            id = entry.value;
            return true;
        }
    return false;
}
//---------------------------------------------------------------------------
uint32_t Catalog::lookupNamespace(std::string_view name, uint32_t databaseId, uint32_t& id) const
// A visible entry anywhere wins; else the last concurrently changed one
{
    uint32_t result = 0;
    for (auto& entry : databases.at(databaseId).namespaceNames.entriesOf(name)) {
        switch (visibility(namespaces.at(entry.value))) {
            case Visibility::Visible: id = entry.value; return 1;
            case Visibility::CreatedConcurrently:
            case Visibility::DeletedConcurrently:
                id = entry.value;
                result = 2;
                break;
            case Visibility::Invisible: break;
        }
    }
    return result;
}
//---------------------------------------------------------------------------
uint32_t Catalog::lookupTableObject(std::string_view name, uint32_t namespaceId, TableObjectId& id) const
// System namespaces ask the registry; others take an entry the transaction
// sees, else one created concurrently
{
    if (namespaceId < firstUserNamespace) {
        SystemTableDescription* systemTable = lookupSystemTableDescription(name, systemNamespaceSelector(namespaceId));
        if (!systemTable) return 0;
        id = TableObjectId(TableObjectKind::SystemTable, systemTable->getNumber());
        return 1;
    }
    return lookupSeenEntry(namespaces.at(namespaceId).tableObjects.entriesOf(name), [this](TableObjectId entry) { return visibility(tableObject(entry)); }, id);
}
//---------------------------------------------------------------------------
uint32_t Catalog::lookupIndex(std::string_view name, uint32_t namespaceId, uint32_t& id) const
// The system namespaces have no indexes; others take an entry the
// transaction sees, else one created concurrently
{
    if (namespaceId < firstUserNamespace) return 0;
    return lookupSeenEntry(namespaces.at(namespaceId).indexNames.entriesOf(name), [this](uint32_t entry) { return visibility(indexes.at(entry)); }, id);
}
//---------------------------------------------------------------------------
uint32_t Catalog::lookupFunction(const FunctionSignature& signature, uint32_t namespaceId, ResolvedFunction& result) const
// Collect the overloads whose kind and parameter count fit and whose
// arguments bind and match (in exact mode without promotions); those with
// the most exactly matching arguments compete. An overload that matches
// every argument exactly has the highest score there is, so overloads
// without promotions always compete first.
{
    if (namespaceId < firstUserNamespace) {
        BuiltinFunctionId builtin;
        if (!lookupBuiltinFunction(signature.name, builtin, namespaceId == 0)) return 0;
        result = ResolvedFunction{false, builtin, namespaceId};
        return 1;
    }
    constexpr uint32_t kindFlags = 3;
    constexpr uint32_t exactOnly = 4;
    bool exactMode = signature.flags & exactOnly;
    std::vector<FunctionCandidate> candidates;
    std::vector<uint32_t> positions;
    for (auto& entry : namespaces.at(namespaceId).functionNames.entriesOf(signature.name)) {
        auto& function = functions.at(entry.value);
        Visibility seen = visibility(function);
        // A signature (exact mode) asks whether it is taken, so a function
        // that another transaction created counts, as a concurrent change
        bool seenOrCreated = seen == Visibility::Visible || seen == Visibility::DeletedConcurrently || (exactMode && seen == Visibility::CreatedConcurrently);
        if (!seenOrCreated) continue;
        auto& properties = function.properties;
        if ((properties.options & kindFlags) != (signature.flags & kindFlags)) continue;
        // A call may leave out parameters that have defaults; a signature (exact mode) names them all
        if (exactMode ? properties.parameters.size() != signature.arguments.size() : properties.parameters.size() < signature.arguments.size()) continue;
        if (!bindArguments(signature, properties.parameters, positions)) continue;
        if (!unboundParametersHaveDefaults(properties.parameters, positions)) continue;
        FunctionCandidate candidate{0, entry.value, seen, {}};
        bool matches = true;
        for (uint32_t index = 0; matches && index < positions.size(); ++index) {
            auto& parameter = properties.parameters[positions[index]].type;
            uint32_t match = matchArgument(signature.arguments[index].type, parameter);
            matches = exactMode ? match == 2 : match != 0;
            candidate.score += match == 2;
            candidate.parameterTypes.push_back(parameter.isScalar() ? parameter.scalarType() : 0);
        }
        if (matches) candidates.push_back(std::move(candidate));
    }

    uint32_t best = 0;
    for (auto& candidate : candidates) best = std::max(best, candidate.score);
    std::vector<const FunctionCandidate*> competing;
    for (auto& candidate : candidates)
        if (candidate.score == best) competing.push_back(&candidate);
    if (!exactMode) {
        std::vector<ParameterType> argumentTypes;
        for (auto& argument : signature.arguments) argumentTypes.push_back(argument.type);
        narrowByCategories(argumentTypes, competing);
    }
    uint32_t chosen = chooseFunction(competing, result);
    if (chosen) result.namespaceId = namespaceId;
    return chosen;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
