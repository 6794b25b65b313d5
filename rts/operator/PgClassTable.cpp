#include "rts/operator/PgClassTable.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/storage/TableSample.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A column type word; nullable columns carry bit 0
constexpr TypeWord pgClassColumn(SqlTypeId id, bool nullable = false) { return typeword::make(id, 0, 0, nullable); }
//---------------------------------------------------------------------------
/// Does the current transaction see the object (its deletion, if any, not yet)?
bool pgClassListsTable(const Catalog& catalog, const CatalogTable& table)
// Seen objects, also those deleted concurrently
{
    return catalog.sees(table);
}
//---------------------------------------------------------------------------
/// Appends the row of one table
void writePgClassRow(SystemTableScanOperator::Reader& reader, TableObjectId id, const CatalogTable& table)
// Columns in table order; most are constants for the clients' sake
{
    std::shared_ptr<TableSample> statistics = table.statistics.load();
    reader.appendInteger(static_cast<int32_t>(id.toOid())); // oid
    reader.appendText(table.name); // relname
    reader.appendInteger(static_cast<int32_t>(table.parent)); // relnamespace
    for (unsigned i = 0; i < 2; ++i) reader.appendInteger(0); // reltype, reloftype
    reader.appendInteger(static_cast<int32_t>(table.owner)); // relowner
    for (unsigned i = 0; i < 4; ++i) reader.appendInteger(0); // relam, relfilenode, reltablespace, relpages
    reader.appendDouble(statistics ? static_cast<double>(statistics->cardinality) : 0.0); // reltuples
    for (unsigned i = 0; i < 2; ++i) reader.appendInteger(0); // relallvisible, reltoastrelid
    reader.appendBool(!table.indexes.empty()); // relhasindex
    reader.appendBool(false); // relisshared
    reader.appendChar1(U'p'); // relpersistence
    reader.appendChar1(U'r'); // relkind, also for streams
    reader.appendSmallInt(static_cast<int16_t>(table.columns.size())); // relnatts
    reader.appendSmallInt(0); // relchecks
    for (unsigned i = 0; i < 5; ++i) reader.appendBool(false); // relhasrules .. relforcerowsecurity
    reader.appendBool(true); // relispopulated
    reader.appendChar1(U'd'); // relreplident
    reader.appendBool(false); // relispartition
    reader.appendInteger(0); // relrewrite
    for (unsigned i = 0; i < 2; ++i) reader.appendInteger(1); // relfrozenxid, relminxid
    for (unsigned i = 0; i < 2; ++i) {
        // relacl, reloptions: empty arrays, not NULL
        reader.appendNullByte(false);
        reader.appendText({});
    }
    reader.appendNullText(); // relpartbound
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
PgClassTable::PgClassTable()
    : SystemTable(systemtables::pgClassNumber, "pg_class", systemtables::pgCatalogNamespace,
                  {{"oid", pgClassColumn(SqlTypeId::Integer)},
                   {"relname", pgClassColumn(SqlTypeId::Text)},
                   {"relnamespace", pgClassColumn(SqlTypeId::Integer)},
                   {"reltype", pgClassColumn(SqlTypeId::Integer)},
                   {"reloftype", pgClassColumn(SqlTypeId::Integer)},
                   {"relowner", pgClassColumn(SqlTypeId::Integer)},
                   {"relam", pgClassColumn(SqlTypeId::Integer)},
                   {"relfilenode", pgClassColumn(SqlTypeId::Integer)},
                   {"reltablespace", pgClassColumn(SqlTypeId::Integer)},
                   {"relpages", pgClassColumn(SqlTypeId::Integer)},
                   {"reltuples", pgClassColumn(SqlTypeId::Double)},
                   {"relallvisible", pgClassColumn(SqlTypeId::Integer)},
                   {"reltoastrelid", pgClassColumn(SqlTypeId::Integer)},
                   {"relhasindex", pgClassColumn(SqlTypeId::Bool)},
                   {"relisshared", pgClassColumn(SqlTypeId::Bool)},
                   {"relpersistence", pgClassColumn(SqlTypeId::Char1)},
                   {"relkind", pgClassColumn(SqlTypeId::Char1)},
                   {"relnatts", pgClassColumn(SqlTypeId::SmallInt)},
                   {"relchecks", pgClassColumn(SqlTypeId::SmallInt)},
                   {"relhasrules", pgClassColumn(SqlTypeId::Bool)},
                   {"relhastriggers", pgClassColumn(SqlTypeId::Bool)},
                   {"relhassubclass", pgClassColumn(SqlTypeId::Bool)},
                   {"relrowsecurity", pgClassColumn(SqlTypeId::Bool)},
                   {"relforcerowsecurity", pgClassColumn(SqlTypeId::Bool)},
                   {"relispopulated", pgClassColumn(SqlTypeId::Bool)},
                   {"relreplident", pgClassColumn(SqlTypeId::Char1)},
                   {"relispartition", pgClassColumn(SqlTypeId::Bool)},
                   {"relrewrite", pgClassColumn(SqlTypeId::Integer)},
                   {"relfrozenxid", pgClassColumn(SqlTypeId::Integer)},
                   {"relminxid", pgClassColumn(SqlTypeId::Integer)},
                   {"relacl", typeword::arrayOf(pgClassColumn(SqlTypeId::Text, true))},
                   {"reloptions", typeword::arrayOf(pgClassColumn(SqlTypeId::Text, true))},
                   {"relpartbound", pgClassColumn(SqlTypeId::Text, true)}})
// The columns of the table
{
}
//---------------------------------------------------------------------------
PgClassTable::~PgClassTable()
// Unregistered by the base
{
}
//---------------------------------------------------------------------------
uint64_t PgClassTable::produceRows(SystemTableScanOperator::Reader& reader, uint64_t /*unused*/)
// Under the shared catalog latch, released also on errors: the namespaces
// in slot order, each name index bucket by bucket along its chains; tables
// and streams the transaction sees. The header is the table slot count,
// which bounds the rows since each table has one name-index entry.
{
    SchemaAccess::Shared access = currentTransaction()->getDatabase()->readSchema();
    const Catalog& catalog = *access.getCatalog();
    std::vector<std::pair<TableObjectId, const CatalogTable*>> listed;
    catalog.namespaces.forEach([&](uint32_t, const CatalogNamespace& space) {
        space.tableObjects.forEach([&](const NameIndex<TableObjectId>::Entry& entry) {
            TableObjectId id = entry.value;
            if (id.kind() != TableObjectKind::Table && id.kind() != TableObjectKind::Stream) return;
            const CatalogTable& table = catalog.tables.at(id.index());
            if (pgClassListsTable(catalog, table)) listed.emplace_back(id, &table);
        });
    });
    reader.writeHeader(std::max<uint64_t>(catalog.tables.getSlotCount(), listed.size()));
    uint64_t row = 0;
    for (auto& [id, table] : listed) {
        reader.beginRow(row++);
        writePgClassRow(reader, id, *table);
    }
    return row;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
