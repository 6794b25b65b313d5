#include "rts/statement/CatalogModification.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanWriter.hpp"
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/InputStream.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "infra/util/JSONWriter.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/Setting.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/statement/AlterRoleStatement.hpp"
#include "rts/statement/CreateContinuousViewStatement.hpp"
#include "rts/statement/CreateForeignTableStatement.hpp"
#include "rts/statement/CreateFunctionStatement.hpp"
#include "rts/statement/CreateIndexStatement.hpp"
#include "rts/statement/CreateRoleStatement.hpp"
#include "rts/statement/CreateSchemaStatement.hpp"
#include "rts/statement/CreateTableStatement.hpp"
#include "rts/statement/CreateViewStatement.hpp"
#include "rts/statement/DropTableObjectStatement.hpp"
#include "rts/statement/VacuumStatement.hpp"
#include "rts/transaction/LogRecordHandlers.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* catalogModificationSource = "rts/statement/CatalogModification";
/// For tests: a logged catalog change waits this long before the work that needs it durable
TypedSetting<uint32_t> catalogSetupPauseSetting("catalogsetuppause", "for tests: milliseconds that a catalog change of a statement waits once its record is logged and the database file written, before the work that needs them (index structures, storage)", 0);
//---------------------------------------------------------------------------
/// The modification of a record, read from its payload under a shared
/// catalog access; a kind without one raises the message unavailable
std::unique_ptr<CatalogModification> readModification(const char* payload, uint64_t length, const LogRecordHeader& header, const char* unavailable)
// The log dispatches only the kinds of the statements
{
    auto modification = createModificationForKind(header.kind);
    if (!modification) throw RuntimeException(sqlstate::InternalError, formatText(unavailable, header.kind));
    auto shared = currentCatalogDatabase().readSchema();
    MemoryInputStream in(length, payload);
    JSONDocument document;
    if (!document.parse(in)) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(catalogModificationSource, "malformed payload of log record kind {0}"), header.kind));
    modification->deserialize(document.root(), shared.getCatalog());
    return modification;
}
//---------------------------------------------------------------------------
/// Logs a record with the payload text, which is copied in, with a catalog
/// LSN; returns its flush ticket
template <typename Begin>
uint64_t logWithRecord(SchemaAccess::Exclusive::Guard& access, const std::string& text, Begin&& begin)
// The writer cuts the record again when the stamp fails before its LSN
{
    LogRecordWriter writer = begin(text.size());
    if (!text.empty()) std::memcpy(writer.payload(), text.data(), text.size());
    SchemaAccess::stampCatalogLsn(access, writer);
    return writer.finish();
}
//---------------------------------------------------------------------------
/// Counts the end of a transaction that changed the catalog as one more
/// catalog change: its changes become visible to (or vanish for) the others,
/// so plans compiled meanwhile compile again
void advanceCatalogVersionAtEnd(void* database, bool /*committed*/)
// The database is the context
{
    static_cast<Database*>(database)->advanceCatalogVersion();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void IndexDefinition::visitJson(const JSONSerializer& serializer)
// Every member required, enumerations by name
{
    JSONSerializer::member(serializer, "type", &type, readJsonEnum<IndexReferenceKind, indexReferenceKindName>, writeJsonEnum<IndexReferenceKind, indexReferenceKindName>, JSONSerializer::Required);
    JSONSerializer::member(serializer, "id", &id, readJsonUInt32, writeJsonUInt32, JSONSerializer::Required);
    JSONSerializer::member(serializer, "name", &name, readJsonString, writeJsonString, JSONSerializer::Required);
    JSONSerializer::member(serializer, "columns", &columns, readJsonRecordList<IndexColumn>, writeJsonRecordList<IndexColumn>, JSONSerializer::Required);
    JSONSerializer::member(serializer, "unique", &unique, readJsonBool, writeJsonBool, JSONSerializer::Required);
    JSONSerializer::member(serializer, "method", &method, readJsonEnum<IndexMethod, indexMethodName>, writeJsonEnum<IndexMethod, indexMethodName>, JSONSerializer::Required);
}
//---------------------------------------------------------------------------
void IndexDefinition::checkColumnCount(uint64_t count)
// The message as for any index, constraint indexes included
{
    if (count > maxColumns) throw RuntimeException(sqlstate::TooManyColumns, formatText(sourceMessage(catalogModificationSource, "cannot use more than {0} columns in an index"), maxColumns));
}
//---------------------------------------------------------------------------
CatalogModification::~CatalogModification() = default;
//---------------------------------------------------------------------------
std::string CatalogModification::serialize()
// One compact object
{
    StringOutputStream out;
    {
        PlanWriter writer(out);
        JSONWriter::Object object(writer);
        visitJson({nullptr, nullptr, &object});
    }
    return out.str();
}
//---------------------------------------------------------------------------
void CatalogModification::deserialize(const JSONValue& root, Catalog* catalog)
// The members of the root object
{
    PlanReader reader(catalog);
    visitJson({&reader, &root.asObject(), nullptr});
}
//---------------------------------------------------------------------------
void CatalogModification::perform(uint64_t lsn, SchemaAccess::Exclusive::Guard& access)
// Apply, then log and commit (or commit the replayed LSN), then the work
// that needs the change to be durable
{
    Transaction* transaction = currentTransaction();
    apply(access);
    if (lsn != noLsn) {
        access.commitReplayed(lsn);
        return;
    }
    auto kind = static_cast<LogRecordKind>(logKind());
    access.commit(logWithRecord(access, serialize(), [&](uint64_t size) { return transaction->beginLogRecord(kind, size); }));
    transaction->markCatalogChanged();
    if (Database* database = transaction->getDatabase()) transaction->addEndAction({&advanceCatalogVersionAtEnd, database});
    if (uint32_t pause = catalogSetupPauseSetting.get()) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    afterLogged();
}
//---------------------------------------------------------------------------
void CatalogModification::compensate(uint64_t lsn, const LogRecordHeader& header)
// Revert under a new access; the compensation record names the undone record.
// An undo goes on when the database file cannot be rewritten (a full disk,
// say): the reverted catalog is in memory and its record in the log, which
// the file's older catalog LSN makes recovery replay, and the next catalog
// change or the close rewrites the file.
{
    Transaction* transaction = currentTransaction();
    SchemaAccess::Exclusive::Guard access(transaction->getDatabase()->writeSchema());
    revert(access);
    if (lsn != noLsn) {
        access.commitReplayed(lsn);
        return;
    }
    auto kind = static_cast<LogRecordKind>(logKind());
    uint64_t flushTicket = logWithRecord(access, serialize(), [&](uint64_t size) { return transaction->beginLogRecordWide(kind, header.threadPartId, header.lsn, size); });
    try {
        access.commit(flushTicket);
    } catch (const RuntimeException& error) {
        if (error.getCode() != sqlstate::SystemError) throw;
    }
}
//---------------------------------------------------------------------------
std::unique_ptr<CatalogModification> createModificationForKind(uint16_t kind)
// By the statements' log kinds
{
    switch (static_cast<LogRecordKind>(kind)) {
        case LogRecordKind::CreateTable: return std::make_unique<CreateTableModification>();
        case LogRecordKind::CreateFunction: return std::make_unique<CreateFunctionModification>();
        case LogRecordKind::CreateSchema: return std::make_unique<CreateSchemaModification>();
        case LogRecordKind::CreateForeignTable: return std::make_unique<CreateForeignTableModification>();
        case LogRecordKind::AlterRole: return std::make_unique<AlterRoleModification>();
        case LogRecordKind::CreateRole: return std::make_unique<CreateRoleModification>();
        case LogRecordKind::CreateView: return std::make_unique<CreateViewModification>();
        case LogRecordKind::CreateContinuousView: return std::make_unique<CreateContinuousViewModification>();
        case LogRecordKind::Vacuum: return std::make_unique<VacuumModification>();
        case LogRecordKind::CreateIndex: return std::make_unique<CreateIndexModification>();
        case LogRecordKind::Drop: return std::make_unique<DropModification>();
        default: return nullptr;
    }
}
//---------------------------------------------------------------------------
void redoCatalogRecord(const char* payload, uint64_t length, const LogRecordHeader& header)
// A change is applied again, a compensation reverted again; both commit
// the catalog with the record's LSN
{
    auto modification = readModification(payload, length, header, sourceMessage(catalogModificationSource, "replay of log record kind {0} is not available"));
    if (header.isCompensation()) {
        modification->compensate(header.lsn, header);
    } else {
        SchemaAccess::Exclusive::Guard access(currentCatalogDatabase().writeSchema());
        modification->perform(header.lsn, access);
    }
}
//---------------------------------------------------------------------------
void undoCatalogRecord(const char* payload, uint64_t length, const LogRecordHeader& header)
// Revert and log the compensation
{
    readModification(payload, length, header, sourceMessage(catalogModificationSource, "undo of log record kind {0} is not available"))->compensate(noLsn, header);
}
//---------------------------------------------------------------------------
void registerCatalogRecordHandlers()
// The same handlers for every statement kind
{
    static const LogRecordHandlers handlers{.redoLogical = &redoCatalogRecord, .undo = &undoCatalogRecord};
    for (uint16_t kind = 0; kind <= LogRecordHandlers::maxKind; ++kind)
        if (isStatementRecordKind(kind)) LogRecordHandlers::registerKind(static_cast<LogRecordKind>(kind), handlers);
}
//---------------------------------------------------------------------------
void lockSchemaForCatalogChange()
// A transaction holding the lock (shared or exclusive) keeps it
{
    Transaction* transaction = currentTransaction();
    if (transaction->getSchemaLock().mode() == SchemaLock::None) transaction->ensureSchemaLock();
}
//---------------------------------------------------------------------------
Database& currentCatalogDatabase()
// Through the current transaction
{
    return *currentTransaction()->getDatabase();
}
//---------------------------------------------------------------------------
ResolvedSessionSettings resolveCurrentSession(const Catalog& catalog)
// The session's own settings when there is a session
{
    ResolvedSessionSettings resolved;
    Session* session = currentTransaction()->getSession();
    if (session) {
        session->settings.resolve(catalog, resolved);
    } else {
        SessionSettings().resolve(catalog, resolved);
    }
    return resolved;
}
//---------------------------------------------------------------------------
bool checkNewTableObjectName(const Catalog& catalog, uint32_t namespaceId, const std::string& name, bool ifNotExists, const char* source)
// Tables, views, streams and continuous views share the names of a namespace
{
    TableObjectId found;
    switch (catalog.lookupTableObject(name, namespaceId, found)) {
        case 0: return true;
        case 1:
            if (ifNotExists) return false;
            throw RuntimeException(sqlstate::DuplicateTable, formatText(sourceMessage(source, "relation \"{0}\" already exists"), name));
        default: throw RuntimeException(sqlstate::SerializationFailure, formatText(sourceMessage(source, "relation \"{0}\" modified by concurrent transaction"), name));
    }
}
//---------------------------------------------------------------------------
std::string chooseIndexName(const Catalog& catalog, uint32_t namespaceId, std::string_view baseName, const std::vector<std::string>& chosen)
// The candidates in order; the catalog and the statement's own names count
{
    std::string candidate(baseName);
    for (uint64_t suffix = 1;; ++suffix) {
        uint32_t found = 0;
        bool takenBefore = std::find(chosen.begin(), chosen.end(), candidate) != chosen.end();
        if (!takenBefore && catalog.lookupIndex(candidate, namespaceId, found) == 0) return candidate;
        candidate = std::string(baseName) + std::to_string(suffix);
    }
}
//---------------------------------------------------------------------------
CatalogIndex buildCatalogIndex(const IndexDefinition& definition, uint32_t namespaceId, uint32_t ownerId, uint32_t tableId)
// The definition's fields on a new object
{
    CatalogIndex index(namespaceId, ownerId, definition.name);
    index.tableId = tableId;
    index.columns = definition.columns;
    index.unique = definition.unique;
    index.method = definition.method;
    return index;
}
//---------------------------------------------------------------------------
void installCatalogIndex(const IndexDefinition& definition, Database& database, Catalog& catalog, uint32_t namespaceId, uint32_t ownerId, uint32_t tableId, bool atReference)
// The namespace must exist: its name index is changed last, after the index
// was placed, so a missing one is refused before anything changes
{
    CatalogNamespace& space = catalog.namespaces.at(namespaceId);
    catalog.indexes.placeAt(definition.id, buildCatalogIndex(definition, namespaceId, ownerId, tableId)).markCreated(catalog, atReference);
    space.indexNames.insert(definition.name, definition.id);
    database.getIndexStorage().growTo(definition.id);
}
//---------------------------------------------------------------------------
std::unique_ptr<PartitionedIndexLogic> createIndexStructure(const IndexDefinition& definition, const CatalogTable& table, uint32_t namespaceId, uint32_t ownerId, uint32_t tableId)
// The logic is prepared with a private catalog object of the definition
{
    auto logic = makePartitionedIndexLogic(definition.method, definition.id);
    logic->prepare(table, buildCatalogIndex(definition, namespaceId, ownerId, tableId));
    return logic;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
