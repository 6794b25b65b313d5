#pragma once
//---------------------------------------------------------------------------
#include "infra/util/Collation.hpp"
#include "rts/statement/CatalogStatement.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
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
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
