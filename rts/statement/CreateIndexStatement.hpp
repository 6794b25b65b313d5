#pragma once
//---------------------------------------------------------------------------
#include "infra/util/Collation.hpp"
#include "rts/statement/CatalogModification.hpp"
#include "rts/statement/CatalogStatement.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Database;
//---------------------------------------------------------------------------
/// Gives an index an entry for every row its table holds: a scan of the
/// table yields the key columns and the tuple id. In bulk, the entries are
/// sorted and written into the index's empty trees; otherwise each row is
/// inserted. A unique index refuses duplicates either way (23505). Runs in
/// the current transaction, whose rollback takes the entries back.
void fillIndexFromTable(Database& database, uint32_t tableId, uint32_t indexId, bool bulk);
//---------------------------------------------------------------------------
/// One key column of an index to create, by column name
struct IndexKeyElement {
    /// The column name
    std::string name;
    /// 1 for a descending key (DESC)
    uint8_t descending = 0;
    /// 1 when NULL sorts before every value in the column's ascending order
    /// (ASC NULLS FIRST, DESC NULLS LAST)
    uint8_t nullsLow = 0;
    /// The collation; all zero for none
    Collation collate{};

    /// Comparison
    bool operator==(const IndexKeyElement& other) const = default;
};
//---------------------------------------------------------------------------
/// The catalog change of CREATE INDEX: a user index of a table; after the
/// catalog commit its structure and the table's link to it
class CreateIndexModification : public CatalogModification {
    public:
    /// Does the transaction hold the exclusive schema lock (a bulk load)?
    bool bulkWriter = false;
    /// The table
    uint32_t tableId = 0;
    /// The namespace of the table and the index
    uint32_t namespaceId = 0;
    /// The owner's role id
    uint32_t ownerId = 0;
    /// The index
    IndexDefinition index;

    uint16_t logKind() const override;
    void apply(SchemaAccess::Exclusive::Guard& access) override;
    void afterLogged() override;
    void revert(SchemaAccess::Exclusive::Guard& access) override;
    void visitJson(const JSONSerializer& serializer) override;

    private:
    /// Lists the index in its table's indexes
    void listInTable(Catalog& catalog) const;
};
//---------------------------------------------------------------------------
/// CREATE [UNIQUE] INDEX [IF NOT EXISTS] [name] ON table (columns): a B-tree
/// index over columns of a table, created in the table's namespace. The
/// execution resolves the column names, chooses a name when none was
/// written and builds the index.
class CreateIndexStatement : public CatalogStatement {
    public:
    /// The role id of the index's owner
    uint32_t ownerId;
    /// The table's namespace, which receives the index
    uint32_t namespaceId;
    /// The table's id
    uint32_t tableId;
    /// The index name; empty when none was written
    std::string name;
    /// The key columns in key order, each name once
    std::vector<IndexKeyElement> columns;
    /// UNIQUE?
    bool unique;
    /// Is an existing index of the name accepted (IF NOT EXISTS)?
    bool ifNotExists;

    /// Constructor; the name and the key columns are moved in
    CreateIndexStatement(uint32_t ownerId, uint32_t namespaceId, uint32_t tableId, std::string name, std::vector<IndexKeyElement> columns, bool unique, bool ifNotExists);
    /// Destructor
    ~CreateIndexStatement() override;

    uint32_t getKind() const override { return statementkind::CreateIndex; }
    bool returnsRows() const override { return false; }
    void prepareExecution(ResultAcceptor& acceptor) override;
    /// The catalog phase: checks the names and columns, then creates the
    /// index (refused while indexes are not supported)
    uint64_t execute(ResultAcceptor& acceptor) override;
    /// The index name: the written one, else the first free one built from
    /// the table's and the columns' names
    std::string chooseName(const Catalog& catalog, const std::string& tableName) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
