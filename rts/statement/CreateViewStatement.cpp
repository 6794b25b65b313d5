#include "rts/statement/CreateViewStatement.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* createViewSource = "rts/statement/CreateViewStatement";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint16_t CreateViewModification::logKind() const
// The CREATE VIEW record
{
    return static_cast<uint16_t>(LogRecordKind::CreateView);
}
//---------------------------------------------------------------------------
void CreateViewModification::apply(SchemaAccess::Exclusive::Guard& access)
// The namespace must exist; it is looked up before anything changes
{
    Catalog& catalog = *access.getCatalog();
    CatalogNamespace& space = catalog.namespaces.at(namespaceId);
    CatalogView view(namespaceId, ownerId, name, query);
    view.columns = columns;
    catalog.views.placeAt(viewId, std::move(view)).markCreated(catalog, false);
    space.tableObjects.insert(name, TableObjectId(TableObjectKind::View, viewId));
}
//---------------------------------------------------------------------------
void CreateViewModification::revert(SchemaAccess::Exclusive::Guard& access)
// The name stays registered with a view no longer visible
{
    Catalog& catalog = *access.getCatalog();
    catalog.views.at(viewId).revertCreated(catalog, false);
}
//---------------------------------------------------------------------------
void CreateViewModification::visitJson(const JSONSerializer& serializer)
// Every member required
{
    constexpr auto required = JSONSerializer::Required;
    JSONSerializer::member(serializer, "namespaceId", &namespaceId, readJsonUInt32, writeJsonUInt32, required);
    JSONSerializer::member(serializer, "ownerId", &ownerId, readJsonUInt32, writeJsonUInt32, required);
    JSONSerializer::member(serializer, "viewId", &viewId, readJsonUInt32, writeJsonUInt32, required);
    JSONSerializer::member(serializer, "name", &name, readJsonString, writeJsonString, required);
    JSONSerializer::member(serializer, "columns", &columns, readJsonRecordList<TableColumn>, writeJsonRecordList<TableColumn>, required);
    JSONSerializer::member(serializer, "query", &query, readJsonString, writeJsonString, required);
}
//---------------------------------------------------------------------------
CreateViewStatement::CreateViewStatement(uint32_t ownerId, uint32_t namespaceId, std::string name, std::vector<std::string> columnNames, std::vector<TypeWord> columnTypes, std::string query)
    : ownerId(ownerId), namespaceId(namespaceId), name(std::move(name)), columnNames(std::move(columnNames)), columnTypes(std::move(columnTypes)), query(std::move(query))
// Constructor
{
}
//---------------------------------------------------------------------------
CreateViewStatement::~CreateViewStatement() = default;
//---------------------------------------------------------------------------
void CreateViewStatement::prepareExecution(ResultAcceptor& /*acceptor*/)
// The shared schema lock
{
    lockSchemaForCatalogChange();
}
//---------------------------------------------------------------------------
uint64_t CreateViewStatement::execute(ResultAcceptor& acceptor)
// No IF NOT EXISTS: a name in use always fails
{
    prepareExecution(acceptor);
    SchemaAccess::Exclusive::Guard access(currentCatalogDatabase().writeSchema());
    Catalog& catalog = *access.getCatalog();
    checkNewTableObjectName(catalog, namespaceId, name, false, createViewSource);
    CreateViewModification modification;
    modification.namespaceId = namespaceId;
    modification.ownerId = ownerId;
    modification.viewId = catalog.views.allocate();
    modification.name = name;
    for (size_t i = 0; i < columnNames.size(); ++i) modification.columns.push_back(TableColumn{columnNames[i], columnTypes[i], {}, ""});
    modification.query = query;
    modification.perform(noLsn, access);
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
