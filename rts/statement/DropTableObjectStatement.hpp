#pragma once
//---------------------------------------------------------------------------
#include "rts/statement/CatalogStatement.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// DROP TABLE and DROP VIEW: table objects by namespace and name. Whether
/// each exists, its kind and who may drop it are decided when it runs.
class DropTableObjectStatement : public CatalogStatement {
    public:
    /// The object names in statement order
    std::vector<std::string> names;
    /// The namespace of each name
    std::vector<uint32_t> namespaceIds;
    /// IF EXISTS: names that do not exist are skipped
    bool missingOk;

    /// Constructor
    DropTableObjectStatement(std::vector<std::string> names, std::vector<uint32_t> namespaceIds, bool missingOk);

    uint32_t getKind() const override { return statementkind::Drop; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
