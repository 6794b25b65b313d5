#pragma once
//---------------------------------------------------------------------------
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/NameIndex.hpp"
#include "rts/database/SchemaAccess.hpp"
#include "rts/database/SlotArray.hpp"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class JSONValue;
class JSONWriter;
struct JSONSerializer;
struct ResolvedSessionSettings;
//---------------------------------------------------------------------------
//--- Lookups, visibility and privileges: types (CatalogLookup.cpp) ---------
/// Whether the current transaction sees a catalog object
enum class Visibility : uint32_t {
    /// Seen, and its latest state is visible
    Visible = 0,
    /// Not seen, but its latest state is visible
    CreatedConcurrently = 1,
    /// Not seen, and its latest state is deleted
    Invisible = 2,
    /// Seen, but its latest state is deleted
    DeletedConcurrently = 3
};
/// An argument of a function call to resolve
struct FunctionArgument {
    /// The argument's type
    ParameterType type;
    /// The name of an argument given in named notation
    std::optional<std::string> name;
};
/// A function call to resolve
struct FunctionSignature {
    /// The function name
    std::string name;
    /// The arguments
    std::vector<FunctionArgument> arguments;
    /// Bit 0 a table function is wanted, bit 1 a window function, bit 2 exact match only
    uint32_t flags = 0;
};
/// The function a call resolved to
struct ResolvedFunction {
    /// A function of the catalog (else a builtin function)?
    bool catalogFunction = false;
    /// The function's slot number, or the builtin function's number
    uint32_t id = 0;
    /// The namespace the function was found in
    uint32_t namespaceId = 0;
};
/// The privilege bits of permissions and of privilege masks; the grant
/// option of a privilege is its bit shifted left by GrantOptionShift
namespace privilege {
inline constexpr uint32_t Insert = 0x001;
inline constexpr uint32_t Select = 0x002;
inline constexpr uint32_t Update = 0x004;
inline constexpr uint32_t Delete = 0x008;
inline constexpr uint32_t Truncate = 0x010;
inline constexpr uint32_t References = 0x020;
inline constexpr uint32_t Trigger = 0x040;
inline constexpr uint32_t Execute = 0x080;
inline constexpr uint32_t Usage = 0x100;
inline constexpr uint32_t Create = 0x200;
inline constexpr uint32_t Temporary = 0x400;
inline constexpr uint32_t Connect = 0x800;
/// From a privilege bit to its grant option
inline constexpr unsigned GrantOptionShift = 16;
/// What a read-only session may use
inline constexpr uint32_t ReadOnly = Select | References | Usage | Connect;
/// The full set of the privileges on tables; no defaults
inline constexpr uint32_t TableAll = 0x07F;
/// The full set of the privileges on namespaces; no defaults
inline constexpr uint32_t NamespaceAll = Usage | Create;
/// The full set of the privileges on databases
inline constexpr uint32_t DatabaseAll = Create | Temporary | Connect;
/// What everybody holds on a database without grants
inline constexpr uint32_t DatabaseDefaults = Temporary | Connect;
/// The full set of the privileges on functions
inline constexpr uint32_t FunctionAll = Execute;
/// What everybody holds on a function without grants
inline constexpr uint32_t FunctionDefaults = Execute;
}
//--- End of the lookup types ------------------------------------------------
//---------------------------------------------------------------------------
/// The catalog of a database: every role, database, namespace, table,
/// view, continuous view, index and function, in one slot array per kind
/// whose slot numbers are the objects' ids, with the catalog-wide name
/// indexes of databases and roles. Persisted as the JSON document of the
/// database file (continuous views and the name indexes excepted).
///
/// No lock of its own: read under the shared catalog latch and changed
/// under the exclusive one (SchemaAccess). Objects are never removed from
/// their slots; see CatalogObject for the versioning of their states.
class Catalog {
    public:
    /// referenceBulkLoadEpoch without a reference
    static constexpr uint64_t noReference = ~uint64_t(0);

    /// The bulk-load epoch to which the objects' reference flags refer;
    /// noReference when none
    uint64_t referenceBulkLoadEpoch = noReference;
    /// The roles
    SlotArray<CatalogRole> roles;
    /// The databases
    SlotArray<CatalogDatabase> databases;
    /// The namespaces
    SlotArray<CatalogNamespace> namespaces;
    /// The tables and streams
    SlotArray<CatalogTable> tables;
    /// The views
    SlotArray<CatalogView> views;
    /// The indexes
    SlotArray<CatalogIndex> indexes;
    /// The functions
    SlotArray<CatalogFunction> functions;
    /// The continuous views; not persisted
    SlotArray<CatalogContinuousView> continuousViews;
    /// Database names to database ids; rebuilt after reading
    NameIndex<uint32_t> databaseNames;
    /// Role names to role ids; rebuilt after reading
    NameIndex<uint32_t> roleNames;

    /// The namespaces of a new database, in the order of their ids
    static constexpr const char* defaultNamespaces[] = {"pg_catalog", "talvo", "public"};

    /// Constructor; empty, without a reference
    Catalog();
    /// Destructor
    ~Catalog();
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    /// Fills an empty catalog with the default objects: roles 0 (empty name)
    /// and 1 ("postgres", superuser), database 0 "postgres" and its
    /// namespaces 0 "pg_catalog", 1 "talvo" and 2 "public"
    void createDefaults();
    /// Folds the objects' reference flags away (dropping the version chains
    /// of objects deleted at the reference); no reference afterwards
    void resetReference();
    /// Sets the bulk-load epoch reference
    void setReferenceEpoch(uint64_t epoch) { referenceBulkLoadEpoch = epoch; }
    /// The bulk-load epoch reference
    uint64_t getReferenceEpoch() const { return referenceBulkLoadEpoch; }
    /// Makes the current transaction's bulk-load epoch the reference, each
    /// step in a system transaction of its own that is logged (kinds 21 and
    /// 22) and persisted through the held exclusive access
    void advanceReference(SchemaAccess::Exclusive::Guard& access);

    /// Writes the catalog document
    void writeJson(JSONWriter& writer) const;
    /// Fills an empty catalog from a document's root, then rebuilds the
    /// name indexes of databases and roles; reading errors are XX000
    void readJson(const JSONValue& root);
    /// Reads or writes the document's keys
    void visitJson(const JSONSerializer& serializer);
    /// Rebuilds databaseNames and roleNames from the occupied slots
    void rebuildNameIndexes();

    //--- Lookups, visibility and privileges (CatalogLookup.cpp, CatalogPrivileges.cpp)
    /// The table of an id; the kind is not checked
    CatalogTable& table(TableObjectId id);
    /// The table of an id; the kind is not checked
    const CatalogTable& table(TableObjectId id) const;
    /// The table-like object of an id, by its kind (system tables from their registry)
    CatalogTableObject& tableObject(TableObjectId id);
    /// The table-like object of an id, by its kind (system tables from their registry)
    const CatalogTableObject& tableObject(TableObjectId id) const;
    /// The first visible database of a name
    bool lookupDatabase(std::string_view name, uint32_t& id) const;
    /// The first role of a name that the transaction sees: visible, or
    /// deleted by a concurrent transaction (the old version of a role that
    /// a concurrent ALTER ROLE replaces)
    bool lookupRole(std::string_view name, uint32_t& id) const;
    /// A namespace of a database: 1 visible, 2 concurrently changed, 0 none
    uint32_t lookupNamespace(std::string_view name, uint32_t databaseId, uint32_t& id) const;
    /// A table object of a namespace: 1 found, 2 created concurrently, 0 none
    uint32_t lookupTableObject(std::string_view name, uint32_t namespaceId, TableObjectId& id) const;
    /// An index of a namespace: 1 found, 2 created concurrently, 0 none
    uint32_t lookupIndex(std::string_view name, uint32_t namespaceId, uint32_t& id) const;
    /// Resolves a function call in a namespace: 0 none, 1 unique, 2
    /// ambiguous, 3 deleted concurrently, 4 conflict
    uint32_t lookupFunction(const FunctionSignature& signature, uint32_t namespaceId, ResolvedFunction& result) const;
    /// The visibility of an object for the current transaction, which must
    /// exist: from its state, its reference flags against the transaction's
    /// bulk-load epoch and its version records against the snapshot
    Visibility visibility(const CatalogObject& object) const;
    /// Does the current transaction's snapshot hold the object: visible, or
    /// deleted by a change the transaction does not see?
    bool sees(const CatalogObject& object) const {
        Visibility seen = visibility(object);
        return seen == Visibility::Visible || seen == Visibility::DeletedConcurrently;
    }
    /// Is the object there in the state that the committed transactions
    /// made, without any open transaction's changes? An object that the
    /// current transaction created is not
    bool existsWhenCommitted(const CatalogObject& object) const;
    /// Does a snapshot newer than the current transaction's see the object,
    /// which the transaction itself does not (created and deleted since its
    /// snapshot)? A creation rolled back or deleted again by its own
    /// transaction was seen by none: both changes carry the same stamp
    bool seenByNewerSnapshot(const CatalogObject& object) const;
    /// Must writers keep the object (an index) up to date? Unless the
    /// transaction and every newer snapshot miss it: a dropped index stays
    /// in its table's list
    bool isMaintained(const CatalogObject& object) const { return visibility(object) != Visibility::Invisible || seenByNewerSnapshot(object); }
    /// Does the session hold every requested privilege on the object?
    bool checkPrivileges(const ResolvedSessionSettings& settings, const CatalogObject& object, uint32_t requested, uint32_t all, uint32_t defaults, bool systemTarget) const;
    //--- End of the lookups -------------------------------------------------
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
