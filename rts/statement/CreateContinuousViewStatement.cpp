#include "rts/statement/CreateContinuousViewStatement.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanWriter.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/InputStream.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/DroppedStorage.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/ContinuousViewBuild.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* createContinuousViewSource = "rts/statement/CreateContinuousViewStatement";
//---------------------------------------------------------------------------
/// Reads the plan tree with the PlanReader of the read context
void readTree(void* readContext, const JSONValue& value, void* field)
// A root without parent
{
    auto& reader = *static_cast<PlanReader*>(readContext);
    *static_cast<OperatorPtr*>(field) = OperatorPtr(readOperator(reader, value).release());
}
/// Writes the plan tree; the writer is the PlanWriter of the payload
void writeTree(JSONWriter& writer, const void* field)
// Operators serialise themselves
{
    static_cast<const OperatorPtr*>(field)->get()->serialize(static_cast<PlanWriter&>(writer));
}
/// Reads the output expressions, each detached
void readRequired(void* readContext, const JSONValue& value, void* field)
// Element i into entry i
{
    auto& reader = *static_cast<PlanReader*>(readContext);
    auto& list = *static_cast<std::vector<ExpressionPtr>*>(field);
    list.clear();
    for (auto element = value.asArray().getFirstChild(); element; element = element->getNext()) list.emplace_back(ExpressionParent(), readExpression(reader, *element));
}
/// Writes the output expressions as an array
void writeRequired(JSONWriter& writer, const void* field)
// In column order
{
    auto& planWriter = static_cast<PlanWriter&>(writer);
    JSONWriter::Array array(writer);
    for (auto& expression : *static_cast<const std::vector<ExpressionPtr>*>(field)) {
        array.next();
        expression->serialize(planWriter);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CreateContinuousViewModification::~CreateContinuousViewModification() = default;
//---------------------------------------------------------------------------
void CreateContinuousViewModification::visitDefinition(const JSONSerializer& serializer)
// The tree defines the IUs that the expressions refer to, so it comes first
{
    constexpr auto requiredKey = JSONSerializer::Required;
    JSONSerializer::member(serializer, "tree", &tree, readTree, writeTree, requiredKey);
    JSONSerializer::member(serializer, "required", &required, readRequired, writeRequired, requiredKey);
}
//---------------------------------------------------------------------------
std::string CreateContinuousViewModification::definitionText()
// A writer of its own: the IU names of the text are its own
{
    StringOutputStream out;
    {
        PlanWriter writer(out);
        JSONWriter::Object object(writer);
        visitDefinition({nullptr, nullptr, &object});
    }
    return out.take();
}
//---------------------------------------------------------------------------
void CreateContinuousViewModification::readDefinition(const std::string& text, Catalog* catalog)
// The reader's own document holds the text
{
    PlanReader reader(catalog);
    MemoryInputStream in(text.size(), text.data());
    if (!reader.document.parse(in)) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(createContinuousViewSource, "malformed definition of continuous view \"{0}\""), name));
    required.clear();
    visitDefinition({&reader, &reader.document.root().asObject(), nullptr});
}
//---------------------------------------------------------------------------
uint16_t CreateContinuousViewModification::logKind() const
// The continuous-view record
{
    return static_cast<uint16_t>(LogRecordKind::CreateContinuousView);
}
//---------------------------------------------------------------------------
void CreateContinuousViewModification::visitJson(const JSONSerializer& serializer)
// Every member required; the owner comes before the namespace here
{
    constexpr auto requiredKey = JSONSerializer::Required;
    JSONSerializer::member(serializer, "ownerId", &ownerId, readJsonUInt32, writeJsonUInt32, requiredKey);
    JSONSerializer::member(serializer, "namespaceId", &namespaceId, readJsonUInt32, writeJsonUInt32, requiredKey);
    JSONSerializer::member(serializer, "viewId", &viewId, readJsonUInt32, writeJsonUInt32, requiredKey);
    JSONSerializer::member(serializer, "name", &name, readJsonString, writeJsonString, requiredKey);
    JSONSerializer::member(serializer, "relationIds", &relationIds, readJsonUInt32List, writeJsonUInt32List, requiredKey);
    JSONSerializer::member(serializer, "columns", &columns, readJsonRecordList<TableColumn>, writeJsonRecordList<TableColumn>, requiredKey);
    if (serializer.value) required.clear();
    visitDefinition(serializer);
}
//---------------------------------------------------------------------------
void CreateContinuousViewModification::apply(SchemaAccess::Exclusive::Guard& access)
// The namespace must exist; it is looked up before anything changes. The
// object keeps the definition, from which an opening builds the view again.
{
    Catalog& catalog = *access.getCatalog();
    CatalogNamespace& space = catalog.namespaces.at(namespaceId);
    std::string definition = definitionText();
    CatalogContinuousView view(namespaceId, ownerId, name);
    view.columns = columns;
    view.relationIds = relationIds;
    view.definition = std::move(definition);
    catalog.continuousViews.placeAt(viewId, std::move(view)).markCreated(catalog, false);
    space.tableObjects.insert(name, TableObjectId(TableObjectKind::ContinuousView, viewId));
    currentCatalogDatabase().getContinuousViewStorage().growTo(viewId);
}
//---------------------------------------------------------------------------
void CreateContinuousViewModification::afterLogged()
// The relation, the compiled update and the state, the stream callbacks; a
// rollback gives them back as a committed drop does
{
    Database& database = currentCatalogDatabase();
    buildContinuousView(database, viewId, tree.get(), required);
    DroppedStorage::Drop storage;
    storage.continuousViews.push_back(viewId);
    DroppedStorage::addAtTransactionEnd(database, std::move(storage), false);
}
//---------------------------------------------------------------------------
void CreateContinuousViewModification::revert(SchemaAccess::Exclusive::Guard& access)
// The name stays registered with a view no longer visible; its relation,
// state and callbacks go once the rollback has ended
{
    Catalog& catalog = *access.getCatalog();
    catalog.continuousViews.at(viewId).revertCreated(catalog, false);
}
//---------------------------------------------------------------------------
CreateContinuousViewStatement::CreateContinuousViewStatement(uint32_t ownerId, uint32_t namespaceId, std::string name, std::vector<uint32_t> relationIds, std::vector<TableColumn> columns, OperatorPtr tree, std::vector<std::unique_ptr<Expression>> outputExpressions)
    : ownerId(ownerId), namespaceId(namespaceId), name(std::move(name)), relationIds(std::move(relationIds)), columns(std::move(columns)), tree(std::move(tree))
// The expressions are owned by the statement, outside the plan
{
    this->outputExpressions.reserve(outputExpressions.size());
    for (auto& expression : outputExpressions) this->outputExpressions.emplace_back(ExpressionParent(), std::move(expression));
}
//---------------------------------------------------------------------------
CreateContinuousViewStatement::~CreateContinuousViewStatement() = default;
//---------------------------------------------------------------------------
void CreateContinuousViewStatement::prepareExecution(ResultAcceptor& /*acceptor*/)
// The shared schema lock
{
    lockSchemaForCatalogChange();
}
//---------------------------------------------------------------------------
uint64_t CreateContinuousViewStatement::execute(ResultAcceptor& acceptor)
// The name first; the slot is allocated only when the view can be made
{
    prepareExecution(acceptor);
    if (!tree) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(createContinuousViewSource, "a continuous view statement runs only once"));
    CreateContinuousViewModification modification;
    SchemaAccess::Exclusive::Guard access(currentCatalogDatabase().writeSchema());
    Catalog& catalog = *access.getCatalog();
    TableObjectId found;
    switch (catalog.lookupTableObject(name, namespaceId, found)) {
        case 0: break;
        case 1: throw RuntimeException(sqlstate::DuplicateTable, formatText(sourceMessage(createContinuousViewSource, "a schema object with name \"{0}\" already exists"), name));
        default: throw RuntimeException(sqlstate::SerializationFailure, formatText(sourceMessage(createContinuousViewSource, "schema object \"{0}\" modified by concurrent transaction"), name));
    }
    // A view over a stream that a concurrent transaction dropped would
    // outlive it once that drop commits, and the database would not open
    for (uint32_t streamIndex : relationIds) {
        const CatalogTable& stream = catalog.tables.at(streamIndex);
        Visibility seen = catalog.visibility(stream);
        if (seen == Visibility::DeletedConcurrently) throw RuntimeException(sqlstate::SerializationFailure, formatText(sourceMessage(createContinuousViewSource, "relation \"{0}\" modified by concurrent transaction"), stream.name));
        if (seen != Visibility::Visible) throw RuntimeException(sqlstate::UndefinedTable, formatText(sourceMessage(createContinuousViewSource, "relation \"{0}\" does not exist"), stream.name));
    }
    modification.ownerId = ownerId;
    modification.namespaceId = namespaceId;
    modification.viewId = catalog.continuousViews.allocate();
    modification.name = name;
    modification.relationIds = relationIds;
    modification.columns = columns;
    modification.tree = std::move(tree);
    modification.required = std::move(outputExpressions);
    modification.perform(noLsn, access);
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
