#pragma once
//---------------------------------------------------------------------------
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/DroppedStorage.hpp"
#include "rts/statement/CatalogModification.hpp"
#include "rts/statement/CatalogStatement.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The catalog change of DROP: table objects or indexes marked deleted. The
/// storage of the dropped tables and indexes is released once the drop has
/// committed and no transaction can read it any more (DroppedStorage).
class DropModification : public CatalogModification {
    public:
    /// The dropped objects in statement order
    std::vector<TableObjectId> objectRefs;
    /// The dropped indexes in statement order (DROP INDEX)
    std::vector<uint32_t> indexRefs;
    /// The tables, indexes and continuous views with storage among them,
    /// taken by apply
    DroppedStorage::Drop storage;

    uint16_t logKind() const override;
    void apply(SchemaAccess::Exclusive::Guard& access) override;
    /// Hands the storage to the database at the commit of the transaction
    void afterLogged() override;
    void revert(SchemaAccess::Exclusive::Guard& access) override;
    void visitJson(const JSONSerializer& serializer) override;
};
//---------------------------------------------------------------------------
/// DROP TABLE and DROP VIEW: table objects by namespace and name. Whether
/// each exists, its kind and who may drop it are decided when it runs. A
/// stream read by continuous views is dropped only with CASCADE, which
/// drops those views too.
class DropTableObjectStatement : public CatalogStatement {
    public:
    /// The object names in statement order
    std::vector<std::string> names;
    /// The namespace of each name
    std::vector<uint32_t> namespaceIds;
    /// IF EXISTS: names that do not exist are skipped
    bool missingOk;
    /// Written as DROP VIEW (else DROP TABLE)?
    bool dropsViews = false;
    /// Written as DROP FOREIGN TABLE?
    bool dropsForeignTables = false;
    /// CASCADE: the continuous views over a dropped stream go with it
    /// (without it such a stream is refused)
    bool cascade = false;

    /// Constructor
    DropTableObjectStatement(std::vector<std::string> names, std::vector<uint32_t> namespaceIds, bool missingOk);

    uint32_t getKind() const override { return statementkind::Drop; }
    bool returnsRows() const override { return false; }
    std::string_view writeCommandName() const override { return dropsViews ? "DROP VIEW" : dropsForeignTables ? "DROP FOREIGN TABLE" : "DROP TABLE"; }
    void prepareExecution(ResultAcceptor& acceptor) override;
    uint64_t execute(ResultAcceptor& acceptor) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
