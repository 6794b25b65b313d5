#pragma once
//---------------------------------------------------------------------------
#include "rts/statement/CatalogStatement.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// DROP INDEX [IF EXISTS] name [, ...]: indexes by namespace and name,
/// marked deleted as one logged DropModification. An index that a primary
/// key, a unique constraint or a foreign key needs is refused (2BP01).
class DropIndexStatement : public CatalogStatement {
    public:
    /// The index names in statement order
    std::vector<std::string> names;
    /// The namespace of each name
    std::vector<uint32_t> namespaceIds;
    /// IF EXISTS: names that do not exist are skipped
    bool missingOk;

    /// Constructor
    DropIndexStatement(std::vector<std::string> names, std::vector<uint32_t> namespaceIds, bool missingOk);

    uint32_t getKind() const override { return statementkind::Drop; }
    bool returnsRows() const override { return false; }
    std::string_view writeCommandName() const override { return "DROP INDEX"; }
    void prepareExecution(ResultAcceptor& acceptor) override;
    uint64_t execute(ResultAcceptor& acceptor) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
