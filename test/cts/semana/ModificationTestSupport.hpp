#pragma once
//---------------------------------------------------------------------------
#include "cts/semana/QueryTestSupport.hpp"
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::semanatest {
//---------------------------------------------------------------------------
/// The query fixture with, in s1: the table d(a integer default 40 + 2, b
/// text nullable, c bigint default 7) whose b has no default; the stream
/// st(e integer nullable); and tables of one column a integer on which
/// alice holds only INSERT (onlyinsert), UPDATE and SELECT (onlyupdate), or
/// DELETE and SELECT (onlydelete)
class SemanaModificationTest : public SemanaQueryTest {
    protected:
    /// The index of table d
    uint32_t d = 0;

    /// Adds a table object of s1 with the columns, owned by postgres; returns its index
    uint32_t addTableObject(Catalog& catalog, const char* name, std::vector<TableColumn> columns, TableObjectKind kind, std::vector<Permission> permissions = {}) {
        CatalogTable table(s1, 1, name);
        table.columns = std::move(columns);
        table.permissions = std::move(permissions);
        if (kind == TableObjectKind::Stream) table.storage = StorageKind::Stream;
        uint32_t id = catalog.tables.allocate();
        catalog.tables.placeAt(id, std::move(table)).markCreated(catalog, false);
        catalog.namespaces.at(s1).tableObjects.insert(name, TableObjectId(kind, id));
        return id;
    }

    /// Adds the tables and the stream
    void SetUp() override {
        SemanaQueryTest::SetUp();
        analysis->schema = SchemaAccess::Shared();
        {
            SchemaAccess::Exclusive::Guard guard(database.writeSchema());
            Catalog& catalog = *guard.getCatalog();
            TypeWord integer = typeword::make(SqlTypeId::Integer);
            d = addTableObject(catalog, "d", {{"a", integer, {}, "40 + 2"}, {"b", typeword::make(SqlTypeId::Text, 0, 0, true), {}, ""}, {"c", typeword::make(SqlTypeId::BigInt), {}, "7"}}, TableObjectKind::Table);
            addTableObject(catalog, "st", {{"e", typeword::make(SqlTypeId::Integer, 0, 0, true), {}, ""}}, TableObjectKind::Stream);
            addTableObject(catalog, "onlyinsert", {{"a", integer, {}, ""}}, TableObjectKind::Table, {Permission{alice, privilege::Insert}});
            addTableObject(catalog, "onlyupdate", {{"a", integer, {}, ""}}, TableObjectKind::Table, {Permission{alice, privilege::Update | privilege::Select}});
            addTableObject(catalog, "onlydelete", {{"a", integer, {}, ""}}, TableObjectKind::Table, {Permission{alice, privilege::Delete | privilege::Select}});
            guard.commit(0);
        }
        analysis->schema = database.readSchema();
    }

    /// The result columns and whether the statement returns rows, as
    /// "rows name:type,..." or "count", or the error
    std::string result(const char* text) {
        return outcome([&] {
            auto query = analyzeQuery(text);
            std::string columns;
            for (auto& column : query->output) columns += (columns.empty() ? "" : ",") + column.name + ":" + typeText(column.expression->getType());
            return (query->returnsRows ? "rows " : "count ") + columns;
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
