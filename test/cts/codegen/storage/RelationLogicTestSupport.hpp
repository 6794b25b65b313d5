#pragma once
//---------------------------------------------------------------------------
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::relationlogictestsupport {
//---------------------------------------------------------------------------
/// The type of an id, nullable or not
constexpr TypeWord typeOf(SqlTypeId id, bool nullable = false) { return typeword::make(id, 0, 0, nullable); }
//---------------------------------------------------------------------------
/// A table entry "t" with columns c0, c1, ... of the given types
inline CatalogTable tableOf(const std::vector<TypeWord>& types) {
    CatalogTable table(0, 0, "t");
    for (TypeWord type : types) {
        TableColumn column;
        column.name = "c" + std::to_string(table.columns.size());
        column.type = type;
        table.columns.push_back(column);
    }
    return table;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
