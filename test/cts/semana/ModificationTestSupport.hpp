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
/// alice holds only INSERT (onlyinsert), UPDATE and SELECT (onlyupdate),
/// DELETE and SELECT (onlydelete), only UPDATE (blindupdate) or only DELETE
/// (blinddelete), and one she owns (alicetable)
class SemanaModificationTest : public SemanaQueryTest {
    protected:
    /// The index of table d
    uint32_t d = 0;

    /// Adds the tables and the stream
    void SetUp() override {
        SemanaQueryTest::SetUp();
        analysis->schema = SchemaAccess::Shared();
        {
            SchemaAccess::Exclusive::Guard guard(database.writeSchema());
            Catalog& catalog = *guard.getCatalog();
            TypeWord integer = typeword::make(SqlTypeId::Integer);
            d = addTableTo(catalog, s1, "d", 1, {{"a", integer, {}, "40 + 2"}, {"b", typeword::make(SqlTypeId::Text, 0, 0, true), {}, ""}, {"c", typeword::make(SqlTypeId::BigInt), {}, "7"}}, {});
            addTableTo(catalog, s1, "st", 1, {{"e", typeword::make(SqlTypeId::Integer, 0, 0, true), {}, ""}}, {}, TableObjectKind::Stream);
            const std::pair<const char*, uint32_t> grantedTables[] = {{"onlyinsert", privilege::Insert}, {"onlyupdate", privilege::Update | privilege::Select}, {"onlydelete", privilege::Delete | privilege::Select}, {"blindupdate", privilege::Update}, {"blinddelete", privilege::Delete}};
            for (auto& [name, rights] : grantedTables) catalog.tables.at(addTableTo(catalog, s1, name, 1, {{"a", integer, {}, ""}}, {})).permissions = {Permission{alice, rights}};
            addTableTo(catalog, s1, "alicetable", alice, {{"a", integer, {}, ""}}, {});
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
            return (query->returnsRows() ? "rows " : "count ") + columns;
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
