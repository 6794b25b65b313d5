#pragma once
//---------------------------------------------------------------------------
#include "cts/semana/SemanaTestSupport.hpp"
#include "rts/execution/Statement.hpp"
#include <deque>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::semanatest {
//---------------------------------------------------------------------------
/// The columns as "name type[ not null][ collate name][ default text]", separated by "; "
inline std::string describeTableColumns(const std::vector<TableColumn>& columns) {
    std::string out;
    for (auto& column : columns) {
        if (!out.empty()) out += "; ";
        out += column.name + " " + sqlTypeSpelling(column.type);
        if (!typeword::isNullable(column.type)) out += " not null";
        if (column.collate != Collation{}) out += " collate " + collationName(column.collate);
        if (!column.defaultValue.empty()) out += " default " + column.defaultValue;
    }
    return out;
}
/// A list of positions as "[0,1]"
inline std::string describePositions(const std::vector<uint32_t>& positions) {
    std::string out = "[";
    for (auto position : positions) out += (out.size() > 1 ? "," : "") + std::to_string(position);
    return out + "]";
}
/// A statement of the expected class and kind, taken over
template <typename T>
std::unique_ptr<T> statementAs(std::unique_ptr<Statement> statement, uint32_t kind) {
    EXPECT_EQ(statement->getKind(), kind);
    EXPECT_TRUE(dynamic_cast<T*>(statement.get()));
    return std::unique_ptr<T>(static_cast<T*>(statement.release()));
}
//---------------------------------------------------------------------------
/// The catalog of SemanaCatalogTest with what definitions refer to: in s1
/// the table r (a integer, b integer, c text en_US_CI, d bigint; primary
/// key a; unique indexes on (a, b) and on c, a plain index on d), the table
/// r2 (x integer, y integer; primary key (x, y)), the table nokey (k
/// integer), the view rv, the stream rs and the table owned, and in s2 the
/// table elsewhere (both owned by the role alice, who holds CREATE and
/// USAGE on s1 but nothing on s2 and no grant on r); the search path (s1,
/// s2) with s1 as creation schema, the session working as postgres
class DefinitionCatalogTest : public SemanaCatalogTest {
    protected:
    /// The ids of the role alice and of the tables
    uint32_t alice = 0, r = 0, r2 = 0, nokey = 0, owned = 0;
    /// The index ids of r: primary key, unique (a, b), unique c, plain d
    uint32_t rPrimary = 0, rUniqueAB = 0, rUniqueC = 0, rPlainD = 0;
    /// The parse trees
    ParseArena arena;
    /// The parsed texts, which the trees point into
    std::deque<std::string> texts;

    /// A column without default
    static TableColumn column(const char* name, SqlTypeId type, bool nullable, const Collation& collate = {}) { return TableColumn{name, typeword::make(type, 0, 0, nullable), collate, ""}; }
    /// Adds an index over columns of a table; returns its id
    static uint32_t addIndex(Catalog& catalog, uint32_t tableId, const char* name, IndexReferenceKind role, bool unique, std::vector<IndexColumn> columns) {
        auto& table = catalog.tables.at(tableId);
        CatalogIndex index(table.parent, table.owner, name);
        index.tableId = tableId;
        index.unique = unique;
        index.columns = std::move(columns);
        uint32_t id = catalog.indexes.allocate();
        catalog.indexes.placeAt(id, std::move(index)).markCreated(catalog, false);
        catalog.namespaces.at(table.parent).indexNames.insert(name, id);
        table.indexes.push_back(IndexReference{role, id});
        return id;
    }
    /// An index column in ascending order
    static IndexColumn key(uint32_t position, const Collation& collate = {}) { return IndexColumn{position, true, false, collate}; }

    /// Adds the objects and the role
    void SetUp() override {
        SemanaCatalogTest::SetUp();
        analysis->schema = SchemaAccess::Shared();
        {
            SchemaAccess::Exclusive::Guard guard(database.writeSchema());
            Catalog& catalog = *guard.getCatalog();
            alice = catalog.roles.allocate();
            catalog.roles.placeAt(alice, CatalogRole(0, 0, "alice")).markCreated(catalog, false);
            catalog.roleNames.insert("alice", alice);
            catalog.namespaces.at(s1).permissions = {Permission{alice, privilege::Create | privilege::Usage}};

            Collation caseInsensitive = parseCollationName("en_US_CI");
            r = addTableTo(catalog, s1, "r", 1, {column("a", SqlTypeId::Integer, false), column("b", SqlTypeId::Integer, true), column("c", SqlTypeId::Text, true, caseInsensitive), column("d", SqlTypeId::BigInt, true)}, {0});
            rPrimary = addIndex(catalog, r, "r_pkey", IndexReferenceKind::PrimaryKey, true, {key(0)});
            rUniqueAB = addIndex(catalog, r, "r_a_b", IndexReferenceKind::Unique, true, {key(0), key(1)});
            rUniqueC = addIndex(catalog, r, "r_c", IndexReferenceKind::Unique, true, {key(2, caseInsensitive)});
            rPlainD = addIndex(catalog, r, "r_d", IndexReferenceKind::User, false, {key(3)});
            r2 = addTableTo(catalog, s1, "r2", 1, {column("x", SqlTypeId::Integer, false), column("y", SqlTypeId::Integer, false)}, {0, 1});
            addIndex(catalog, r2, "r2_pkey", IndexReferenceKind::PrimaryKey, true, {key(0), key(1)});
            nokey = addTableTo(catalog, s1, "nokey", 1, {column("k", SqlTypeId::Integer, true)}, {});
            owned = addTableTo(catalog, s1, "owned", alice, {column("o", SqlTypeId::Integer, true)}, {});
            addTableTo(catalog, s2, "elsewhere", alice, {column("o", SqlTypeId::Integer, true)}, {});
            addTableTo(catalog, s1, "rs", 1, {column("e", SqlTypeId::Integer, true)}, {}, TableObjectKind::Stream);
            uint32_t view = catalog.views.allocate();
            CatalogView rv(s1, 1, "rv", "select 1 as a");
            rv.columns.push_back(TableColumn{"a", 0, {}, ""});
            catalog.views.placeAt(view, std::move(rv)).markCreated(catalog, false);
            catalog.namespaces.at(s1).tableObjects.insert("rv", TableObjectId(TableObjectKind::View, view));
            guard.commit(0);
        }
        analysis->schema = database.readSchema();
        settings.searchPath = {"s1", "s2"};
        useRole("postgres");
    }

    /// Makes the session work as a role and resolves the settings again
    void useRole(const char* role) {
        settings.user = role;
        analysis->resolved = ResolvedSessionSettings();
        settings.resolve(*analysis->schema.getCatalog(), analysis->resolved);
    }
    /// Parses one statement; the tree lives as long as the test
    const ParseNode& parse(const std::string& text) {
        ParseNode* list = parseStatements(arena, texts.emplace_back(text));
        EXPECT_TRUE(list && list->listElement()) << text;
        return *list->listElement();
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
