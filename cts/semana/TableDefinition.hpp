#pragma once
//---------------------------------------------------------------------------
#include "rts/database/CatalogObjects.hpp"
#include <tsl/hopscotch_map.h>
#include <cstdint>
#include <set>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The columns and keys of a table being defined (CREATE TABLE, CREATE
/// FOREIGN TABLE), filled element by element in the order written, so that
/// a constraint sees only the columns defined before it. Keys are lists of
/// column positions, a column's position being its index in columns.
struct TableDefinition {
    /// The columns in definition order
    std::vector<TableColumn> columns;
    /// Column names (exact bytes) to positions
    tsl::hopscotch_map<std::string, uint32_t> columnIndex;
    /// The primary key; empty for none
    std::vector<uint32_t> primaryKey;
    /// The unique keys, each stored once, ordered by their positions
    std::set<std::vector<uint32_t>> uniqueKeys;
    /// The foreign keys in the order written
    std::vector<ForeignKey> foreignKeys;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
