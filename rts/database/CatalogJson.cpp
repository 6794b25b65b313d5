/*
 * Turns the catalog into its JSON document and back, with one visitJson per record type that
 * serves both directions. A serializer whose value is set reads from that JSON object into the
 * fields; one whose value is null writes the fields out. Catalog::writeJson and Catalog::readJson
 * start the visit at the root, and the codecs of slot arrays, name indexes and record lists carry
 * it down to the nested records, where every kind of catalog object visits the common
 * CatalogObject keys before its own. Enumerations travel as words from the name tables, so key
 * strings and enumeration words alike are part of the stored format. Reading fills the catalog in
 * place and ends by rebuilding the two name indexes that the document does not hold.
 */
#include "infra/util/Collation.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "infra/util/JSONWriter.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include <tuple>
//---------------------------------------------------------------------------
// The catalog document: one visit per record kind lists its keys in the
// order written, each with its presence rule. Required keys (R) are always
// written and must be present; keys of rule A are always written and fall
// back to their default; keys of rule D are written only when the field
// differs from its default. For A and D the default is set before the key
// is looked up, so an absent key gives the default whatever the field held.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* catalogJsonSource = "rts/database/CatalogJson";
using Mode = JSONSerializer::Mode;
//---------------------------------------------------------------------------
/// The name of a value from a table of names; null past its end
template <size_t n>
const char* nameFrom(const char* const (&names)[n], uint32_t value) {
    // The position in the table is the enumerator's number, so the tables below must follow the
    // numeric order of their enumerations. With the two names of objectStateName, value 1 gives
    // "deleted" and value 2 already gives null.
    return value < n ? names[value] : nullptr;
}
//---------------------------------------------------------------------------
/// A key of rule R
void required(const JSONSerializer& serializer, const char* key, void* field, JSONSerializer::ReadFunction read, JSONSerializer::WriteFunction write) {
    // The field travels as an untyped pointer that the read and write functions cast back, so the
    // compiler does not notice a codec that does not fit the field's type. Each call has to pair
    // them correctly.
    JSONSerializer::member(serializer, key, field, read, write, Mode::Required);
}
/// A key of rule A
template <typename T>
void always(const JSONSerializer& serializer, const char* key, T& field, const T& defaultValue, JSONSerializer::ReadFunction read, JSONSerializer::WriteFunction write) {
    // T is deduced from both the field and the default, so a default must have exactly the field's
    // type: 0u for a uint32_t, uint64_t(0) for a uint64_t. A default given as {} takes no part in
    // the deduction and becomes an empty value of the field's type.
    jsonMemberOrDefault(serializer, key, field, defaultValue, read, write);
}
/// A key of rule D
template <typename T>
void differs(const JSONSerializer& serializer, const char* key, T& field, const T& defaultValue, JSONSerializer::ReadFunction read, JSONSerializer::WriteFunction write) {
    // An absent key means "the default of the reading program". Changing a default passed here
    // therefore changes the meaning of documents already written, in which the old default left no
    // trace.
    jsonMemberUnlessDefault(serializer, key, field, defaultValue, read, write);
}
//---------------------------------------------------------------------------
/// Reads a type word from its object
void readJsonType(void* /*readContext*/, const JSONValue& value, void* field) {
    readTypeJson(value, *static_cast<TypeWord*>(field));
}
/// Writes a type word as its object
void writeJsonType(JSONWriter& writer, const void* field) {
    writeTypeJson(writer, *static_cast<const TypeWord*>(field));
}
//---------------------------------------------------------------------------
/// Reads an optional string: a present key sets it
void readJsonOptionalString(void* readContext, const JSONValue& value, void* field) {
    // emplace() first puts an empty string into the optional and returns it, so the plain string
    // reader gets a real string to fill. A key holding an empty string thus gives a set optional,
    // which differs from an unset one.
    readJsonString(readContext, value, &static_cast<std::optional<std::string>*>(field)->emplace());
}
/// Writes a set optional string
void writeJsonOptionalString(JSONWriter& writer, const void* field) {
    // The first star follows the pointer, the second opens the optional, which must be set.
    // PtfComponents::visitJson ensures this by omitting the key of an unset component.
    writer.writeString(**static_cast<const std::optional<std::string>*>(field));
}
//---------------------------------------------------------------------------
/// Reads the option set from an array of option names, each setting the bit of its number modulo 32
void readJsonFunctionOptions(void* /*readContext*/, const JSONValue& value, void* field) {
    // The map from names to numbers is built from functionOptionName on the first call and shared
    // by later ones.
    static const EnumNameMap map(&jsonenum::nameOf<FunctionOption, functionOptionName>);
    std::vector<uint32_t> numbers;
    // All names are translated before the properties are touched, so a name that raises an error
    // leaves the options as they were.
    for (auto element = value.asArray().getFirstChild(); element; element = element->getNext()) numbers.push_back(readJsonEnumValue(*element, map));
    static_cast<FunctionProperties*>(field)->setOptions(numbers);
}
/// Writes the option set as the names of its bits in ascending order
void writeJsonFunctionOptions(JSONWriter& writer, const void* field) {
    JSONWriter::Array array(writer);
    // The field is the whole FunctionProperties object, not its options word, because the list of
    // set bits comes from its member function. The name table covers bits 0 to 13, so a new option
    // needs a name there as well.
    for (uint32_t number : static_cast<const FunctionProperties*>(field)->optionList()) array.writeString(functionOptionName(static_cast<FunctionOption>(number)));
}
//---------------------------------------------------------------------------
/// The enumeration codecs
#define TALVO_JSON_ENUM(type, nameFunction) readJsonEnum<type, nameFunction>, writeJsonEnum<type, nameFunction>
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const char* objectStateName(ObjectState value)
// Table
{
    // These words are what the document stores. Renaming one makes existing documents unreadable
    // for that value, and inserting one in the middle shifts the names of all values behind it;
    // new names belong at the end, in step with the enumeration.
    static constexpr const char* names[] = {"visible", "deleted"};
    return nameFrom(names, static_cast<uint32_t>(value));
}
//---------------------------------------------------------------------------
const char* dependencyKindName(DependencyKind value)
// Table
{
    static constexpr const char* names[] = {"table", "role"};
    return nameFrom(names, static_cast<uint32_t>(value));
}
//---------------------------------------------------------------------------
const char* passwordStateName(PasswordState value)
// Table
{
    static constexpr const char* names[] = {"nopassword", "plaintext", "encrypted"};
    return nameFrom(names, static_cast<uint32_t>(value));
}
//---------------------------------------------------------------------------
const char* tableObjectKindName(TableObjectKind value)
// Table
{
    static constexpr const char* names[] = {"table", "view", "systemtable", "stream", "continuousview"};
    return nameFrom(names, static_cast<uint32_t>(value));
}
//---------------------------------------------------------------------------
const char* storageKindName(StorageKind value)
// Table
{
    // The position counts, not the likeness of the names: "paged_old" is value 1 and "paged" is
    // value 4. Both need their own entry, since a stored word must lead back to the same number.
    static constexpr const char* names[] = {"mapped", "paged_old", "stream", "tiles", "paged"};
    return nameFrom(names, static_cast<uint32_t>(value));
}
//---------------------------------------------------------------------------
const char* indexReferenceKindName(IndexReferenceKind value)
// Table
{
    static constexpr const char* names[] = {"pkey", "unique", "fkey", "user"};
    return nameFrom(names, static_cast<uint32_t>(value));
}
//---------------------------------------------------------------------------
const char* foreignKeyMatchName(ForeignKeyMatch value)
// Table
{
    static constexpr const char* names[] = {"full", "simple"};
    return nameFrom(names, static_cast<uint32_t>(value));
}
//---------------------------------------------------------------------------
const char* foreignKeyActionName(ForeignKeyAction value)
// Table
{
    static constexpr const char* names[] = {"noaction", "restrict"};
    return nameFrom(names, static_cast<uint32_t>(value));
}
//---------------------------------------------------------------------------
const char* indexMethodName(IndexMethod value)
// Table
{
    static constexpr const char* names[] = {"btree"};
    return nameFrom(names, static_cast<uint32_t>(value));
}
//---------------------------------------------------------------------------
const char* tableSemanticsName(TableSemantics value)
// Table
{
    static constexpr const char* names[] = {"set", "row"};
    return nameFrom(names, static_cast<uint32_t>(value));
}
//---------------------------------------------------------------------------
const char* parameterModeName(ParameterMode value)
// Table; mode 0 is named by the empty string
{
    static constexpr const char* names[] = {"", "in", "out", "inout", "variadic"};
    return nameFrom(names, static_cast<uint32_t>(value));
}
//---------------------------------------------------------------------------
const char* functionOptionName(FunctionOption value)
// Table by bit number
{
    // The index is a bit number, not a mask. An option set of 0x104 has bits 2 and 8 set and is
    // written as the two words "immutable" and "strict", in that order.
    static constexpr const char* names[] = {"table", "window", "immutable", "stable", "volatile", "leakproof", "notleakproof", "calledonnull", "strict", "securityinvoker", "securitydefiner", "parallelunsafe", "parallelrestricted", "parallelsafe"};
    return nameFrom(names, static_cast<uint32_t>(value));
}
//---------------------------------------------------------------------------
void TableObjectId::visitJson(const JSONSerializer& serializer)
// The kind and the index as two keys
{
    // The visit works on copies of the two parts, filled from the current id so that writing has
    // its values. Reading overwrites the copies.
    auto kindValue = kind();
    uint32_t indexValue = index();
    required(serializer, "type", &kindValue, TALVO_JSON_ENUM(TableObjectKind, tableObjectKindName));
    required(serializer, "id", &indexValue, readJsonUInt32, writeJsonUInt32);
    // Only reading builds a new id, after both required keys have been read; a missing key raises
    // its error before this point and leaves the old id. Writing must not assign, as it runs on a
    // catalog that its caller passed as const.
    if (serializer.value) *this = TableObjectId(kindValue, indexValue);
}
//---------------------------------------------------------------------------
void visitTableObjectIdJson(const JSONSerializer& serializer, TableObjectId& id)
// The id's own visit
{
    id.visitJson(serializer);
}
//---------------------------------------------------------------------------
void NameIndexValueForm<TableObjectId>::read(void* readContext, const JSONValue& value, void* field)
// An object
{
    // Values of a namespace's tableObjects index take this form: an object with "type" and "id"
    // from TableObjectId::visitJson, where the other name indexes map to a bare number.
    readJsonRecord<TableObjectId>(readContext, value, field);
}
//---------------------------------------------------------------------------
void NameIndexValueForm<TableObjectId>::write(JSONWriter& writer, const void* field)
// An object
{
    writeJsonRecord<TableObjectId>(writer, field);
}
//---------------------------------------------------------------------------
void Dependency::visitJson(const JSONSerializer& serializer)
// Kind and id
{
    // The id is a number within one kind of object, so it means nothing without the type: table 1
    // and role 1 are different dependencies.
    required(serializer, "type", &type, TALVO_JSON_ENUM(DependencyKind, dependencyKindName));
    required(serializer, "id", &id, readJsonUInt32, writeJsonUInt32);
}
//---------------------------------------------------------------------------
void Permission::visitJson(const JSONSerializer& serializer)
// Role and bits
{
    required(serializer, "role", &role, readJsonUInt32, writeJsonUInt32);
    // The bits are stored as one number, so the values in the privilege namespace are part of the
    // format and must not be renumbered. Select together with its grant option is 0x002 | (0x002
    // << 16), which is written as 131074.
    required(serializer, "permission", &permission, readJsonUInt32, writeJsonUInt32);
}
//---------------------------------------------------------------------------
void CatalogObject::visitJson(const JSONSerializer& serializer)
// The common keys
{
    // Zero is a usable id, such as role 0, and not a mark for "none". An object with owner 0 is
    // written without the key, and reading the absent key gives owner 0 again.
    differs(serializer, "parent", parent, 0u, readJsonUInt32, writeJsonUInt32);
    differs(serializer, "owner", owner, 0u, readJsonUInt32, writeJsonUInt32);
    always(serializer, "name", name, std::string(), readJsonString, writeJsonString);
    always(serializer, "state", state, ObjectState::Visible, TALVO_JSON_ENUM(ObjectState, objectStateName));
    // Both flags have a meaning only relative to the catalog's referenceBulkLoadEpoch, which the
    // same document carries at its top level. Anything that changes one of the two has to keep the
    // other in step.
    differs(serializer, "createdAtReference", createdAtReference, false, readJsonBool, writeJsonBool);
    differs(serializer, "deletedAtReference", deletedAtReference, false, readJsonBool, writeJsonBool);
    always(serializer, "dependencies", dependencies, {}, readJsonRecordList<Dependency>, writeJsonRecordList<Dependency>);
    always(serializer, "reverseDependencies", reverseDependencies, {}, readJsonRecordList<Dependency>, writeJsonRecordList<Dependency>);
    always(serializer, "permissions", permissions, {}, readJsonRecordList<Permission>, writeJsonRecordList<Permission>);
}
//---------------------------------------------------------------------------
void CatalogRole::visitJson(const JSONSerializer& serializer)
// The common keys and the role's. A password is never written in the
// clear: a clear text is written as its hash. A clear text read from an
// older document is hashed on load.
{
    // The common keys come first, so when a role is read its name is already filled in by the time
    // setPassword runs further down. The stored form of a password is computed from the password
    // and the role name together.
    CatalogObject::visitJson(serializer);
    differs(serializer, "connectionLimit", connectionLimit, 0u, readJsonUInt32, writeJsonUInt32);
    differs(serializer, "createDb", createDb, false, readJsonBool, writeJsonBool);
    differs(serializer, "createRole", createRole, false, readJsonBool, writeJsonBool);
    differs(serializer, "superUser", superUser, false, readJsonBool, writeJsonBool);
    differs(serializer, "replication", replication, false, readJsonBool, writeJsonBool);
    // These two default to true, unlike the flags above, so here it is the value false that is
    // written. A role that may log in has no "login" key, and one that may not has "login" with
    // false.
    differs(serializer, "inherit", inherit, true, readJsonBool, writeJsonBool);
    differs(serializer, "login", login, true, readJsonBool, writeJsonBool);
    if (serializer.value) {
        // Reading and writing part ways here because a clear text is converted at different
        // moments: after reading, in the role itself, and before writing, in a copy.
        always(serializer, "passwordState", passwordState, PasswordState::NoPassword, TALVO_JSON_ENUM(PasswordState, passwordStateName));
        always(serializer, "password", password, std::string(), readJsonString, writeJsonString);
        // The conversion has to wait until both keys are read: the state tells whether the text is
        // a clear one, and the text is its input. A role with any other state keeps the password
        // string as it was read.
        if (passwordState == PasswordState::PlainText) setPassword(password);
    } else {
        // Writing converts copies, since the role in memory must stay as it is: writeJson promises
        // not to change the catalog.
        auto writtenState = passwordState;
        auto writtenPassword = password;
        // The pair of new state and new text is assigned as a whole, so the state written always
        // describes the text written next to it. Writing one from the copy and the other from the
        // role would make the next load misread the password.
        if (writtenState == PasswordState::PlainText) std::tie(writtenState, writtenPassword) = CatalogRole::storedPassword(password, name);
        always(serializer, "passwordState", writtenState, PasswordState::NoPassword, TALVO_JSON_ENUM(PasswordState, passwordStateName));
        always(serializer, "password", writtenPassword, std::string(), readJsonString, writeJsonString);
    }
    differs(serializer, "passwordValidUntil", passwordValidUntil, uint64_t(0), readJsonUInt64, writeJsonUInt64);
    always(serializer, "memberOf", memberOf, {}, readJsonUInt32List, writeJsonUInt32List);
    always(serializer, "adminOf", adminOf, {}, readJsonUInt32List, writeJsonUInt32List);
}
//---------------------------------------------------------------------------
void CatalogDatabase::visitJson(const JSONSerializer& serializer)
// The common keys and the namespace names
{
    CatalogObject::visitJson(serializer);
    // An optional key that is absent leaves its field untouched, so the old names must go first.
    // Without this, reading into a used record would keep names that the document does not
    // contain.
    if (serializer.value) namespaceNames.clear();
    JSONSerializer::member(serializer, "namespaces", &namespaceNames, NameIndex<uint32_t>::readJson, NameIndex<uint32_t>::writeJson, Mode::Optional);
}
//---------------------------------------------------------------------------
void CatalogNamespace::visitJson(const JSONSerializer& serializer)
// The common keys and the three name indexes
{
    // The three indexes are separate, so a name is looked up per kind: an index and a function may
    // share one. Tables, views, streams and continuous views share tableObjects, where the kind
    // inside each TableObjectId tells them apart.
    CatalogObject::visitJson(serializer);
    if (serializer.value) {
        tableObjects.clear();
        indexNames.clear();
        functionNames.clear();
    }
    JSONSerializer::member(serializer, "tableObjects", &tableObjects, NameIndex<TableObjectId>::readJson, NameIndex<TableObjectId>::writeJson, Mode::Optional);
    JSONSerializer::member(serializer, "indexes", &indexNames, NameIndex<uint32_t>::readJson, NameIndex<uint32_t>::writeJson, Mode::Optional);
    JSONSerializer::member(serializer, "functions", &functionNames, NameIndex<uint32_t>::readJson, NameIndex<uint32_t>::writeJson, Mode::Optional);
}
//---------------------------------------------------------------------------
void TableColumn::visitJson(const JSONSerializer& serializer)
// Name, type, collation, default
{
    required(serializer, "name", &name, readJsonString, writeJsonString);
    required(serializer, "type", &type, readJsonType, writeJsonType);
    always(serializer, "collate", collate, Collation{}, readJsonCollation, writeJsonCollation);
    always(serializer, "default", defaultValue, std::string(), readJsonString, writeJsonString);
}
//---------------------------------------------------------------------------
void IndexReference::visitJson(const JSONSerializer& serializer)
// Role and index id
{
    required(serializer, "type", &type, TALVO_JSON_ENUM(IndexReferenceKind, indexReferenceKindName));
    required(serializer, "id", &id, readJsonUInt32, writeJsonUInt32);
}
//---------------------------------------------------------------------------
void ForeignKey::visitJson(const JSONSerializer& serializer)
// Ids, columns, match rule and actions
{
    // The table that holds this list is the referencing side and is therefore not stored; the
    // record names the other table and the index used on either side.
    required(serializer, "referencedTableId", &referencedTableId, readJsonUInt32, writeJsonUInt32);
    required(serializer, "referencedIndexId", &referencedIndexId, readJsonUInt32, writeJsonUInt32);
    required(serializer, "referencingIndexId", &referencingIndexId, readJsonUInt32, writeJsonUInt32);
    required(serializer, "columns", &columns, readJsonUInt32List, writeJsonUInt32List);
    // A document without the key gives Simple, although "full" comes first in the name table. The
    // default is named explicitly and does not follow from the value zero.
    always(serializer, "match", match, ForeignKeyMatch::Simple, TALVO_JSON_ENUM(ForeignKeyMatch, foreignKeyMatchName));
    always(serializer, "onDelete", onDelete, ForeignKeyAction::NoAction, TALVO_JSON_ENUM(ForeignKeyAction, foreignKeyActionName));
    always(serializer, "onUpdate", onUpdate, ForeignKeyAction::NoAction, TALVO_JSON_ENUM(ForeignKeyAction, foreignKeyActionName));
}
//---------------------------------------------------------------------------
void IncomingForeignKey::visitJson(const JSONSerializer& serializer)
// Three ids
{
    // The mirror image of ForeignKey, kept at the referenced table, so here it is the referenced
    // side that goes unnamed. Columns, match rule and actions are stored only in the ForeignKey of
    // the referencing table.
    required(serializer, "referencingTableId", &referencingTableId, readJsonUInt32, writeJsonUInt32);
    required(serializer, "referencingIndexId", &referencingIndexId, readJsonUInt32, writeJsonUInt32);
    required(serializer, "referencedIndexId", &referencedIndexId, readJsonUInt32, writeJsonUInt32);
}
//---------------------------------------------------------------------------
void CatalogTable::visitJson(const JSONSerializer& serializer)
// The common keys and the table's
{
    CatalogObject::visitJson(serializer);
    // Columns are required, so a document that lacks them is rejected, while the lists further
    // down simply become empty when their keys are absent.
    required(serializer, "columns", &columns, readJsonRecordList<TableColumn>, writeJsonRecordList<TableColumn>);
    always(serializer, "storage", storage, StorageKind::Mapped, TALVO_JSON_ENUM(StorageKind, storageKindName));
    always(serializer, "primaryKey", primaryKey, {}, readJsonUInt32List, writeJsonUInt32List);
    always(serializer, "indexes", indexes, {}, readJsonRecordList<IndexReference>, writeJsonRecordList<IndexReference>);
    always(serializer, "foreignKeys", foreignKeys, {}, readJsonRecordList<ForeignKey>, writeJsonRecordList<ForeignKey>);
    always(serializer, "incomingForeignKeys", incomingForeignKeys, {}, readJsonRecordList<IncomingForeignKey>, writeJsonRecordList<IncomingForeignKey>);
    always(serializer, "partitionKey", partitionKey, {}, readJsonUInt32List, writeJsonUInt32List);
}
//---------------------------------------------------------------------------
void CatalogView::visitJson(const JSONSerializer& serializer)
// The common keys, columns, storage and query
{
    CatalogObject::visitJson(serializer);
    required(serializer, "columns", &columns, readJsonRecordList<TableColumn>, writeJsonRecordList<TableColumn>);
    always(serializer, "storage", storage, StorageKind::Mapped, TALVO_JSON_ENUM(StorageKind, storageKindName));
    always(serializer, "query", query, std::string(), readJsonString, writeJsonString);
}
//---------------------------------------------------------------------------
void CatalogContinuousView::visitJson(const JSONSerializer& serializer)
// The common keys, columns, storage, the streams read and the definition
{
    CatalogObject::visitJson(serializer);
    required(serializer, "columns", &columns, readJsonRecordList<TableColumn>, writeJsonRecordList<TableColumn>);
    always(serializer, "storage", storage, StorageKind::Mapped, TALVO_JSON_ENUM(StorageKind, storageKindName));
    // Unlike the query of a plain view, which falls back to an empty string, the streams read and
    // the definition must both be present.
    required(serializer, "relationIds", &relationIds, readJsonUInt32List, writeJsonUInt32List);
    required(serializer, "definition", &definition, readJsonString, writeJsonString);
}
//---------------------------------------------------------------------------
void IndexColumn::visitJson(const JSONSerializer& serializer)
// Column, order, nulls, collation
{
    required(serializer, "column", &column, readJsonUInt32, writeJsonUInt32);
    // Both flags are true by default and written only when false. An ascending column with nulls
    // last has just "nullsFirst" with false, and a descending one with nulls first just
    // "ascending" with false.
    differs(serializer, "ascending", ascending, true, readJsonBool, writeJsonBool);
    differs(serializer, "nullsFirst", nullsFirst, true, readJsonBool, writeJsonBool);
    always(serializer, "collate", collate, Collation{}, readJsonCollation, writeJsonCollation);
}
//---------------------------------------------------------------------------
void CatalogIndex::visitJson(const JSONSerializer& serializer)
// The common keys and the index's
{
    CatalogObject::visitJson(serializer);
    required(serializer, "tableId", &tableId, readJsonUInt32, writeJsonUInt32);
    required(serializer, "columns", &columns, readJsonRecordList<IndexColumn>, writeJsonRecordList<IndexColumn>);
    differs(serializer, "unique", unique, false, readJsonBool, writeJsonBool);
    required(serializer, "method", &method, TALVO_JSON_ENUM(IndexMethod, indexMethodName));
}
//---------------------------------------------------------------------------
void TableParameter::visitJson(const JSONSerializer& serializer)
// Pass-through, semantics, pruning
{
    differs(serializer, "passThrough", passThrough, false, readJsonBool, writeJsonBool);
    required(serializer, "semantics", &semantics, TALVO_JSON_ENUM(TableSemantics, tableSemanticsName));
    differs(serializer, "pruneEmpty", pruneEmpty, false, readJsonBool, writeJsonBool);
}
//---------------------------------------------------------------------------
void readParameterTypeJson(void* readContext, const JSONValue& value, void* field)
// "scalar" wins over "table"; neither is an error
{
    auto& object = value.asObject();
    auto& type = *static_cast<ParameterType*>(field);
    // The lookup gives null for an absent member, which is what the chain of tests relies on. An
    // object with both members is read as a scalar and its "table" is not looked at; an empty
    // object ends in the error.
    if (auto* scalar = object.findMember("scalar", false)) {
        TypeWord word = 0;
        readTypeJson(*scalar, word);
        type = ParameterType::scalar(word);
    } else if (auto* table = object.findMember("table", false)) {
        // The alternative is read into a local first, and the field is assigned only when that has
        // succeeded. An error inside the nested record leaves the parameter type as it was.
        TableParameter parameter;
        readJsonRecord<TableParameter>(readContext, *table, &parameter);
        type = ParameterType::table(parameter);
    } else {
        throw RuntimeException(sqlstate::InternalError, sourceMessage(catalogJsonSource, "unknown variant value"));
    }
}
//---------------------------------------------------------------------------
void writeParameterTypeJson(JSONWriter& writer, const void* field)
// One member naming the alternative
{
    auto& type = *static_cast<const ParameterType*>(field);
    JSONWriter::Object object(writer);
    // Exactly one member is written, so reading does not depend on the precedence of the two. The
    // accessor called must match the alternative that the test has found.
    if (type.isScalar()) {
        object.key("scalar");
        writeTypeJson(writer, type.scalarType());
    } else {
        object.key("table");
        writeJsonRecord<TableParameter>(writer, &type.tableParameter());
    }
}
//---------------------------------------------------------------------------
void FunctionParameter::visitJson(const JSONSerializer& serializer)
// Name, type, mode, default
{
    always(serializer, "name", name, std::string(), readJsonString, writeJsonString);
    required(serializer, "type", &type, readParameterTypeJson, writeParameterTypeJson);
    always(serializer, "mode", mode, ParameterMode::Unspecified, TALVO_JSON_ENUM(ParameterMode, parameterModeName));
    always(serializer, "defaultValue", defaultValue, std::string(), readJsonString, writeJsonString);
}
//---------------------------------------------------------------------------
void ReturnAttribute::visitJson(const JSONSerializer& serializer)
// Name and type
{
    always(serializer, "name", name, std::string(), readJsonString, writeJsonString);
    required(serializer, "type", &type, readJsonType, writeJsonType);
}
//---------------------------------------------------------------------------
void PtfComponents::visitJson(const JSONSerializer& serializer)
// The components that are set
{
    // The list holds pointers to the four members, so the loop changes the members themselves
    // although each pair is a copy. The keys are written in the order of this list.
    for (auto [key, component] : {std::pair{"describe", &describe}, std::pair{"start", &start}, std::pair{"fulfill", &fulfill}, std::pair{"finish", &finish}}) {
        // Absent must end up as unset, so the component is reset before its key is looked up.
        if (serializer.value) component->reset();
        // When writing, an unset component is omitted, because its writer opens the optional
        // without a test. A component set to an empty string is still written and comes back as
        // set; with only fulfill set, the object has the single key "fulfill".
        JSONSerializer::member(serializer, key, component, readJsonOptionalString, writeJsonOptionalString, (serializer.value || *component) ? Mode::Optional : Mode::Omit);
    }
}
//---------------------------------------------------------------------------
void FunctionProperties::visitJson(const JSONSerializer& serializer)
// The definition's keys
{
    required(serializer, "settings", &settings, readJsonRecord<SessionSettings>, writeJsonRecord<SessionSettings>);
    always(serializer, "parameters", parameters, {}, readJsonRecordList<FunctionParameter>, writeJsonRecordList<FunctionParameter>);
    always(serializer, "returnAttributes", returnAttributes, {}, readJsonRecordList<ReturnAttribute>, writeJsonRecordList<ReturnAttribute>);
    required(serializer, "language", &language, readJsonString, writeJsonString);
    // Cleared beforehand, so a document without the key gives a function with no options instead
    // of keeping the old bits.
    if (serializer.value) options = 0;
    // The codec gets the whole object, because it goes through setOptions and optionList. Passing
    // the address of options instead would compile, and the cast inside the codec would then point
    // at the wrong type.
    JSONSerializer::member(serializer, "options", this, readJsonFunctionOptions, writeJsonFunctionOptions, Mode::Optional);
    always(serializer, "executionCost", executionCost, 0.0, readJsonDouble, writeJsonDouble);
    always(serializer, "resultRows", resultRows, 0.0, readJsonDouble, writeJsonDouble);
    required(serializer, "source", &source, readJsonString, writeJsonString);
    always(serializer, "symbol", symbol, std::string(), readJsonString, writeJsonString);
    always(serializer, "ptfComponents", ptfComponents, PtfComponents(), readJsonRecord<PtfComponents>, writeJsonRecord<PtfComponents>);
}
//---------------------------------------------------------------------------
void CatalogFunction::visitJson(const JSONSerializer& serializer)
// The common keys and the definition
{
    CatalogObject::visitJson(serializer);
    required(serializer, "properties", &properties, readJsonRecord<FunctionProperties>, writeJsonRecord<FunctionProperties>);
}
//---------------------------------------------------------------------------
void Catalog::visitJson(const JSONSerializer& serializer)
// The top-level keys; views, functions and continuous views may be absent
{
    // A catalog without a reference stores noReference, 18446744073709551615, like any other
    // epoch. This needs the 64-bit codec: a double cannot hold that number exactly.
    required(serializer, "referenceBulkLoadEpoch", &referenceBulkLoadEpoch, readJsonUInt64, writeJsonUInt64);
    // Slot numbers are the ids by which other records refer to an object, as in owner, tableId or
    // memberOf. They must therefore be the same after writing and reading, including those of
    // objects marked as deleted.
    required(serializer, "roles", &roles, SlotArray<CatalogRole>::readJson, SlotArray<CatalogRole>::writeJson);
    required(serializer, "databases", &databases, SlotArray<CatalogDatabase>::readJson, SlotArray<CatalogDatabase>::writeJson);
    required(serializer, "namespaces", &namespaces, SlotArray<CatalogNamespace>::readJson, SlotArray<CatalogNamespace>::writeJson);
    required(serializer, "tables", &tables, SlotArray<CatalogTable>::readJson, SlotArray<CatalogTable>::writeJson);
    required(serializer, "indexes", &indexes, SlotArray<CatalogIndex>::readJson, SlotArray<CatalogIndex>::writeJson);
    // The optional arrays are emptied before their lookup, so a document without the key gives an
    // empty array whatever the catalog held.
    if (serializer.value) views.clear();
    JSONSerializer::member(serializer, "views", &views, SlotArray<CatalogView>::readJson, SlotArray<CatalogView>::writeJson, Mode::Optional);
    if (serializer.value) functions.clear();
    JSONSerializer::member(serializer, "functions", &functions, SlotArray<CatalogFunction>::readJson, SlotArray<CatalogFunction>::writeJson, Mode::Optional);
    // Written only when there are any, so that a catalog without continuous
    // views keeps the document of earlier versions
    if (serializer.value) continuousViews.clear();
    // The test counts slots, not live objects, and only matters when writing. As objects stay in
    // their slots, a catalog whose continuous views have all been dropped still writes the key;
    // one that never had any does not.
    Mode viewsMode = (!serializer.value && continuousViews.getSlotCount() == 0) ? Mode::Omit : Mode::Optional;
    JSONSerializer::member(serializer, "continuousViews", &continuousViews, SlotArray<CatalogContinuousView>::readJson, SlotArray<CatalogContinuousView>::writeJson, viewsMode);
}
#undef TALVO_JSON_ENUM
//---------------------------------------------------------------------------
void Catalog::writeJson(JSONWriter& writer) const
// One compact object; a visit in writing mode only reads the catalog
{
    JSONWriter::Object object(writer);
    // The null in second place selects writing. The cast is needed because one visit serves both
    // directions, and it is valid only while every assignment to a catalog field in a visitJson
    // stays behind a test of serializer.value or inside a helper that assigns only when reading. A
    // new key with its own preparation step has to keep to that.
    const_cast<Catalog*>(this)->visitJson({nullptr, nullptr, &object});
}
//---------------------------------------------------------------------------
void Catalog::readJson(const JSONValue& root)
// The document, then the catalog-wide name indexes
{
    // The catalog passes itself as the read context and the root as the object to read. An error
    // thrown in the visit leaves the catalog partly filled and skips the rebuild below, so the
    // caller must not go on using it.
    visitJson({this, &root.asObject(), nullptr});
    // This must follow the visit, since the names come from the role and database slots just read.
    // Without it, databaseNames and roleNames would stay empty in a freshly loaded catalog.
    rebuildNameIndexes();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
