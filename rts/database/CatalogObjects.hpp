#pragma once
//---------------------------------------------------------------------------
#include "infra/util/Collation.hpp"
#include "infra/util/SharedCell.hpp"
#include "rts/database/NameIndex.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Catalog;
class ContinuousViewStateBase;
class Database;
class Expression;
class CatalogRelationLogic;
class ColumnEstimate;
class IndexLogic;
class TableSample;
class UDFLogic;
class VersionChain;
struct JSONSerializer;
//---------------------------------------------------------------------------
// The enumerations of the catalog. Each is stored in the catalog document by
// the name its name function gives; a name function returns null past the
// last value.
//---------------------------------------------------------------------------
/// The state of a catalog object after its latest change
enum class ObjectState : uint8_t { Visible = 0, Deleted = 1 };
/// What a dependency refers to
enum class DependencyKind : uint32_t { TableObject = 0, Role = 1 };
/// How a role's password is held
enum class PasswordState : uint8_t { NoPassword = 0, PlainText = 1, Encrypted = 2 };
/// The kinds of table-like objects
enum class TableObjectKind : uint32_t { Table = 0, View = 1, SystemTable = 2, Stream = 3, ContinuousView = 4 };
/// The storage formats of tables
enum class StorageKind : uint32_t { Mapped = 0, PagedOld = 1, Stream = 2, Tiles = 3, Paged = 4 };
/// The role of an index of a table
enum class IndexReferenceKind : uint32_t { PrimaryKey = 0, Unique = 1, ForeignKey = 2, User = 3 };
/// The match rule of a foreign key
enum class ForeignKeyMatch : uint32_t { Full = 0, Simple = 1 };
/// The referential action of a foreign key
enum class ForeignKeyAction : uint32_t { NoAction = 0, Restrict = 1 };
/// The access methods of indexes
enum class IndexMethod : uint32_t { BTree = 0 };
/// How a table parameter passes its rows
enum class TableSemantics : uint8_t { Set = 0, Row = 1 };
/// The mode of a function parameter
enum class ParameterMode : uint8_t { Unspecified = 0, In = 1, Out = 2, InOut = 3, Variadic = 4 };
/// The bit numbers of the options of a function
enum class FunctionOption : uint32_t {
    Table = 0,
    Window = 1,
    Immutable = 2,
    Stable = 3,
    Volatile = 4,
    Leakproof = 5,
    NotLeakproof = 6,
    CalledOnNull = 7,
    Strict = 8,
    SecurityInvoker = 9,
    SecurityDefiner = 10,
    ParallelUnsafe = 11,
    ParallelRestricted = 12,
    ParallelSafe = 13
};
//---------------------------------------------------------------------------
/// "visible", "deleted"
const char* objectStateName(ObjectState value);
/// "table", "role"
const char* dependencyKindName(DependencyKind value);
/// "nopassword", "plaintext", "encrypted"
const char* passwordStateName(PasswordState value);
/// "table", "view", "systemtable", "stream", "continuousview"
const char* tableObjectKindName(TableObjectKind value);
/// "mapped", "paged_old", "stream", "tiles", "paged"
const char* storageKindName(StorageKind value);
/// "pkey", "unique", "fkey", "user"
const char* indexReferenceKindName(IndexReferenceKind value);
/// "full", "simple"
const char* foreignKeyMatchName(ForeignKeyMatch value);
/// "noaction", "restrict"
const char* foreignKeyActionName(ForeignKeyAction value);
/// "btree"
const char* indexMethodName(IndexMethod value);
/// "set", "row"
const char* tableSemanticsName(TableSemantics value);
/// "" (unspecified), "in", "out", "inout", "variadic"
const char* parameterModeName(ParameterMode value);
/// "table", "window", "immutable", ..., "parallelsafe"
const char* functionOptionName(FunctionOption value);
//---------------------------------------------------------------------------
/// Names a table-like object: the kind in the low 32 bits, the index within
/// the kind's container in the high 32 bits
struct TableObjectId {
    /// The packed id
    uint64_t value = 0;

    /// Constructor; table 0
    constexpr TableObjectId() = default;
    /// Constructor
    constexpr TableObjectId(TableObjectKind kind, uint32_t index) : value((uint64_t(index) << 32) | static_cast<uint32_t>(kind)) {}
    /// The id of a packed value
    static constexpr TableObjectId fromValue(uint64_t value) {
        TableObjectId id;
        id.value = value;
        return id;
    }
    /// The id of table index: kind stream for stream storage, else kind table
    static constexpr TableObjectId ofTable(StorageKind storage, uint32_t index) { return TableObjectId(storage == StorageKind::Stream ? TableObjectKind::Stream : TableObjectKind::Table, index); }
    /// Can statements change the rows of objects of a kind (tables and streams)?
    static constexpr bool isModifiableKind(TableObjectKind kind) { return kind == TableObjectKind::Table || kind == TableObjectKind::Stream; }

    /// The kind
    constexpr TableObjectKind kind() const { return static_cast<TableObjectKind>(static_cast<uint32_t>(value)); }
    /// The index within the kind
    constexpr uint32_t index() const { return static_cast<uint32_t>(value >> 32); }
    /// The object number in the system tables: the kind in bits 29-31, the
    /// low 29 bits of the index below
    constexpr uint32_t toOid() const { return (static_cast<uint32_t>(value) << 29) | (index() & ((uint32_t(1) << 29) - 1)); }
    /// Comparison
    constexpr bool operator==(const TableObjectId& other) const = default;

    /// Reads or writes the keys "type" and "id"
    void visitJson(const JSONSerializer& serializer);
};
/// Reads or writes a table object id's keys
void visitTableObjectIdJson(const JSONSerializer& serializer, TableObjectId& id);
/// Table object ids are objects with the keys "type" and "id" in name indexes
template <>
struct NameIndexValueForm<TableObjectId> {
    /// Reads the value
    static void read(void* readContext, const JSONValue& value, void* field);
    /// Writes the value
    static void write(JSONWriter& writer, const void* field);
};
//---------------------------------------------------------------------------
/// An object another object depends on
struct Dependency {
    /// What id refers to
    DependencyKind type = DependencyKind::TableObject;
    /// The id: a table object's index or a role id
    uint32_t id = 0;

    /// Comparison
    bool operator==(const Dependency& other) const = default;
    /// Reads or writes the keys
    void visitJson(const JSONSerializer& serializer);
};
//---------------------------------------------------------------------------
/// The privileges of one role on an object
struct Permission {
    /// The role id; 0 stands for every role
    uint32_t role = 0;
    /// Privilege bits in the low 16 bits, the grant options of the same
    /// privileges in the high 16 bits
    uint32_t permission = 0;

    /// Comparison
    bool operator==(const Permission& other) const = default;
    /// Reads or writes the keys
    void visitJson(const JSONSerializer& serializer);
};
//---------------------------------------------------------------------------
/// The part common to every catalog object. A committed object is never
/// changed in place: creation, deletion and their undo are state changes
/// recorded in version records of the changing transaction (or, for the
/// catalog's reference bulk-load epoch, in the reference flags), and a
/// changed object is a copy under a new id.
class CatalogObject {
    public:
    /// The id of the containing object (a namespace's database, the
    /// namespace of an object inside one); 0 for roles and databases
    uint32_t parent = 0;
    /// The role id of the owner
    uint32_t owner = 0;
    /// The name
    std::string name;
    /// The objects this object depends on
    std::vector<Dependency> dependencies;
    /// The objects that depend on this object
    std::vector<Dependency> reverseDependencies;
    /// The grants, sorted by ascending role id
    std::vector<Permission> permissions;
    /// The state after the latest change; deleted until markCreated
    ObjectState state = ObjectState::Deleted;
    /// Created as part of the reference bulk-load epoch?
    bool createdAtReference = false;
    /// Deleted as part of the reference bulk-load epoch?
    bool deletedAtReference = false;
    /// The version records of the object's changes, newest first; null
    /// until the first recorded change. Pushed by compare-and-swap, so that
    /// readers may walk it under the shared catalog latch.
    std::unique_ptr<VersionChain> versions;

    /// Constructor; deleted, no name
    CatalogObject();
    /// Constructor; deleted
    CatalogObject(uint32_t parent, uint32_t owner, std::string name);
    /// Move constructor; takes the version chain along
    CatalogObject(CatalogObject&& other) noexcept;
    /// Move assignment
    CatalogObject& operator=(CatalogObject&& other) noexcept;
    /// Destructor
    ~CatalogObject();

    /// Makes the object visible (CREATE)
    void markCreated(Catalog& catalog, bool atReference);
    /// Makes the object deleted (DROP)
    void markDeleted(Catalog& catalog, bool atReference);
    /// Undoes markCreated
    void revertCreated(Catalog& catalog, bool atReference);
    /// Undoes markDeleted
    void revertDeleted(Catalog& catalog, bool atReference);
    /// Is the latest state visible?
    bool isVisible() const { return state == ObjectState::Visible; }
    /// Destroys the version chain. Its records live on in their
    /// transactions' allocators, whose garbage collection prunes the chain
    /// a record names; the records are cut loose first.
    void dropVersions();

    /// Reads or writes the common keys
    void visitJson(const JSONSerializer& serializer);

    private:
    /// Sets the state and records the change in a version of the current
    /// transaction (none while the log is replayed)
    void recordState(ObjectState newState);
};
//---------------------------------------------------------------------------
/// A role: a user or a group
class CatalogRole : public CatalogObject {
    public:
    /// The connection limit
    uint32_t connectionLimit = 0;
    /// May create databases?
    bool createDb = false;
    /// May create roles?
    bool createRole = false;
    /// Holds every privilege?
    bool superUser = false;
    /// May replicate?
    bool replication = false;
    /// Do the roles this role is a member of count for its sessions?
    bool inherit = true;
    /// May connect?
    bool login = true;
    /// How password is held; never PlainText once stored (see setPassword)
    PasswordState passwordState = PasswordState::NoPassword;
    /// The password: empty, or the hash "md5" + 32 hex digits
    std::string password;
    /// The end of the password's validity; all bits set: unlimited
    uint64_t passwordValidUntil = ~uint64_t(0);
    /// The ids of the roles this role is a member of
    std::vector<uint32_t> memberOf;
    /// The ids of the roles this role administers
    std::vector<uint32_t> adminOf;

    /// Constructor; deleted, no name
    CatalogRole() = default;
    /// Constructor; deleted
    CatalogRole(uint32_t parent, uint32_t owner, std::string name) : CatalogObject(parent, owner, std::move(name)) {}

    /// Sets the password. A clear-text password is never stored: it is kept
    /// as its hash in the wire protocol's form, "md5" followed by the hex
    /// digits of MD5(password + role name); a text that already has that
    /// form is taken as a hash. The empty text clears the password.
    void setPassword(std::string_view text);
    /// The wire protocol's hash of a clear-text password of a role
    static std::string hashPassword(std::string_view password, std::string_view roleName);
    /// The state and text under which a password text is stored for a role
    /// (see setPassword)
    static std::pair<PasswordState, std::string> storedPassword(std::string_view text, std::string_view roleName);
    /// Is a text already a password hash ("md5" and 32 lower-case hex digits)?
    static bool isPasswordHash(std::string_view text);

    /// Reads or writes the keys of a role
    void visitJson(const JSONSerializer& serializer);
};
//---------------------------------------------------------------------------
/// A database
class CatalogDatabase : public CatalogObject {
    public:
    /// Namespace names to namespace ids
    NameIndex<uint32_t> namespaceNames;

    /// Constructor; deleted, no name
    CatalogDatabase() = default;
    /// Constructor; deleted
    CatalogDatabase(uint32_t parent, uint32_t owner, std::string name) : CatalogObject(parent, owner, std::move(name)) {}

    /// Reads or writes the keys of a database
    void visitJson(const JSONSerializer& serializer);
};
//---------------------------------------------------------------------------
/// A namespace (schema) of a database
class CatalogNamespace : public CatalogObject {
    public:
    /// Names of tables, streams, views and continuous views
    NameIndex<TableObjectId> tableObjects;
    /// Index names to index ids
    NameIndex<uint32_t> indexNames;
    /// Function names to function ids; several ids per name for overloads
    NameIndex<uint32_t> functionNames;

    /// Constructor; deleted, no name
    CatalogNamespace() = default;
    /// Constructor; deleted
    CatalogNamespace(uint32_t parent, uint32_t owner, std::string name) : CatalogObject(parent, owner, std::move(name)) {}

    /// Reads or writes the keys of a namespace
    void visitJson(const JSONSerializer& serializer);
};
//---------------------------------------------------------------------------
/// A column of a table, view or continuous view
struct TableColumn {
    /// The name
    std::string name;
    /// The SQL type
    TypeWord type = 0;
    /// The collation; none by default
    Collation collate{};
    /// The default value in text form; empty when none
    std::string defaultValue;

    /// Comparison
    bool operator==(const TableColumn& other) const = default;
    /// Reads or writes the keys
    void visitJson(const JSONSerializer& serializer);
};
//---------------------------------------------------------------------------
/// The base of tables, views and continuous views
class CatalogTableObject : public CatalogObject {
    public:
    /// The columns
    std::vector<TableColumn> columns;
    /// The storage format's code-generation object; tables and continuous
    /// views have one once the database is open, views none, and a deleted
    /// one none once its storage is released. Not persisted.
    std::unique_ptr<CatalogRelationLogic> logic;
    /// The storage format
    StorageKind storage = StorageKind::Mapped;
    /// The cached statistics; read and replaced only atomically, the only
    /// field of an object in use that changes under the shared catalog
    /// latch (the release of a dropped one clears it and its logic so too).
    /// Not persisted.
    SharedCell<TableSample> statistics;
    /// Serialises the recomputation of statistics; a moved object gets a new one
    std::mutex statisticsMutex;

    /// Constructor; deleted, no name
    CatalogTableObject();
    /// Constructor; deleted
    CatalogTableObject(uint32_t parent, uint32_t owner, std::string name);
    /// Move constructor; a new, unlocked mutex
    CatalogTableObject(CatalogTableObject&& other) noexcept;
    /// Move assignment; the mutex stays
    CatalogTableObject& operator=(CatalogTableObject&& other) noexcept;
    /// Destructor
    virtual ~CatalogTableObject();

    //--- Statistics cache (CatalogStatistics.cpp) ---------------------------
    /// The current sample of the object's relation (a table's or a continuous
    /// view's, through its logic): the cached one while it is fresh, else a
    /// new one; now (0: read the clock into it) is the current time, force
    /// asks for a new computation
    std::shared_ptr<TableSample> getStatistics(Database& database, uint64_t& now, bool force);
    /// The storage format's estimate for an expression over the object's
    /// relation, asked of its logic with the relation's storage
    double storageQuery(Database& database, const Expression& request);
    /// The storage format's statistics of an expression over the object's
    /// relation; null when the format keeps none for it
    std::shared_ptr<const ColumnEstimate> storageSampleQuery(Database& database, const Expression& request);
    //--- End of the statistics cache ----------------------------------------
};
//---------------------------------------------------------------------------
/// An index of a table with its role
struct IndexReference {
    /// The role
    IndexReferenceKind type = IndexReferenceKind::PrimaryKey;
    /// The index id
    uint32_t id = 0;

    /// Comparison
    bool operator==(const IndexReference& other) const = default;
    /// Reads or writes the keys
    void visitJson(const JSONSerializer& serializer);
};
//---------------------------------------------------------------------------
/// A foreign key of a table
struct ForeignKey {
    /// The referenced table
    uint32_t referencedTableId = 0;
    /// The referenced table's unique index
    uint32_t referencedIndexId = 0;
    /// This table's index over columns
    uint32_t referencingIndexId = 0;
    /// The column positions in this table
    std::vector<uint32_t> columns;
    /// The match rule
    ForeignKeyMatch match = ForeignKeyMatch::Simple;
    /// The action on deletion
    ForeignKeyAction onDelete = ForeignKeyAction::NoAction;
    /// The action on update
    ForeignKeyAction onUpdate = ForeignKeyAction::NoAction;

    /// Comparison
    bool operator==(const ForeignKey& other) const = default;
    /// Reads or writes the keys
    void visitJson(const JSONSerializer& serializer);
};
//---------------------------------------------------------------------------
/// A foreign key of another table that references this one
struct IncomingForeignKey {
    /// The referencing table
    uint32_t referencingTableId = 0;
    /// The referencing table's index
    uint32_t referencingIndexId = 0;
    /// This table's referenced index
    uint32_t referencedIndexId = 0;

    /// Comparison
    bool operator==(const IncomingForeignKey& other) const = default;
    /// Reads or writes the keys
    void visitJson(const JSONSerializer& serializer);
};
//---------------------------------------------------------------------------
/// A table or stream
class CatalogTable : public CatalogTableObject {
    public:
    /// The column positions of the primary key
    std::vector<uint32_t> primaryKey;
    /// The table's indexes with their roles
    std::vector<IndexReference> indexes;
    /// The outgoing foreign keys
    std::vector<ForeignKey> foreignKeys;
    /// The foreign keys of other tables that reference this table
    std::vector<IncomingForeignKey> incomingForeignKeys;
    /// The column positions of the partitioning key
    std::vector<uint32_t> partitionKey;

    /// Constructor; deleted, no name
    CatalogTable() = default;
    /// Constructor; deleted
    CatalogTable(uint32_t parent, uint32_t owner, std::string name) : CatalogTableObject(parent, owner, std::move(name)) {}

    /// Reads or writes the keys of a table
    void visitJson(const JSONSerializer& serializer);
};
//---------------------------------------------------------------------------
/// A view
class CatalogView : public CatalogTableObject {
    public:
    /// The defining query
    std::string query;

    /// Constructor; deleted, no name
    CatalogView() = default;
    /// Constructor; deleted
    CatalogView(uint32_t parent, uint32_t owner, std::string name, std::string query = {}) : CatalogTableObject(parent, owner, std::move(name)), query(std::move(query)) {}

    /// Reads or writes the keys of a view
    void visitJson(const JSONSerializer& serializer);
};
//---------------------------------------------------------------------------
/// A continuous view. Its definition is persisted so that the database's
/// opening can build the view again (empty); its run-time state is not.
class CatalogContinuousView : public CatalogTableObject {
    public:
    /// The stream table ids the view's plan reads, in the analysis's order
    std::vector<uint32_t> relationIds;
    /// The view's plan and output expressions as one plan JSON object
    /// {"tree", "required"}, as the statements' plan writer wrote them
    std::string definition;
    /// The view's run-time state, created with the object
    std::unique_ptr<ContinuousViewStateBase> viewState;

    /// Constructor; deleted, no name, a new state
    CatalogContinuousView();
    /// Constructor; deleted, a new state
    CatalogContinuousView(uint32_t parent, uint32_t owner, std::string name);
    /// Move constructor
    CatalogContinuousView(CatalogContinuousView&& other) noexcept;
    /// Move assignment; the own state is destroyed first
    CatalogContinuousView& operator=(CatalogContinuousView&& other) noexcept;
    /// Destructor; a state that holds a transaction is destroyed inside that
    /// transaction's context, and the transaction is ended
    ~CatalogContinuousView() override;

    /// Reads or writes the keys of a continuous view
    void visitJson(const JSONSerializer& serializer);
    /// Destroys the run-time state as the destructor does and gives the
    /// view a new empty one (a dropped view's release)
    void releaseViewState();

    private:
    /// Destroys the state
    void destroyViewState();
};
//---------------------------------------------------------------------------
/// A column of an index
struct IndexColumn {
    /// The column position in the table
    uint32_t column = 0;
    /// Ascending order?
    bool ascending = true;
    /// Nulls sort first?
    bool nullsFirst = true;
    /// The collation; none by default
    Collation collate{};

    /// Comparison
    bool operator==(const IndexColumn& other) const = default;
    /// Reads or writes the keys
    void visitJson(const JSONSerializer& serializer);
};
//---------------------------------------------------------------------------
/// An index
class CatalogIndex : public CatalogObject {
    public:
    /// The indexed table's id
    uint32_t tableId = 0;
    /// The key columns
    std::vector<IndexColumn> columns;
    /// Unique?
    bool unique = false;
    /// The access method
    IndexMethod method = IndexMethod::BTree;
    /// The index code generation's object; set once the database is open,
    /// and gone from a deleted index once its storage is released. Not persisted.
    std::unique_ptr<IndexLogic> logic;

    /// Constructor; deleted, no name
    CatalogIndex();
    /// Constructor; deleted
    CatalogIndex(uint32_t parent, uint32_t owner, std::string name);
    /// Move constructor
    CatalogIndex(CatalogIndex&& other) noexcept;
    /// Move assignment
    CatalogIndex& operator=(CatalogIndex&& other) noexcept;
    /// Destructor
    ~CatalogIndex();

    /// Reads or writes the keys of an index
    void visitJson(const JSONSerializer& serializer);
};
//---------------------------------------------------------------------------
/// A table parameter of a function
struct TableParameter {
    /// Are the input columns passed through?
    bool passThrough = false;
    /// Row or set semantics
    TableSemantics semantics = TableSemantics::Set;
    /// Is an empty input pruned?
    bool pruneEmpty = false;

    /// Comparison
    bool operator==(const TableParameter& other) const = default;
    /// Reads or writes the keys
    void visitJson(const JSONSerializer& serializer);
};
//---------------------------------------------------------------------------
/// The type of a function parameter: a scalar type (kind 0) or a table (kind 1)
struct ParameterType {
    /// The kinds
    enum Kind : uint32_t { Scalar = 0, Table = 1 };
    /// The alternative; its index is the kind
    std::variant<TypeWord, TableParameter> value{TypeWord(0)};

    /// A scalar parameter type
    static ParameterType scalar(TypeWord type) { return ParameterType{type}; }
    /// A table parameter type
    static ParameterType table(TableParameter parameter) { return ParameterType{parameter}; }
    /// The kind
    Kind kind() const { return static_cast<Kind>(value.index()); }
    /// Is it a scalar?
    bool isScalar() const { return kind() == Scalar; }
    /// The scalar type; only for scalars
    TypeWord scalarType() const { return std::get<TypeWord>(value); }
    /// The table parameter; only for tables
    const TableParameter& tableParameter() const { return std::get<TableParameter>(value); }
    /// Comparison
    bool operator==(const ParameterType& other) const = default;
};
/// Reads a parameter type: an object with the member "scalar" or "table"
void readParameterTypeJson(void* readContext, const JSONValue& value, void* field);
/// Writes a parameter type
void writeParameterTypeJson(JSONWriter& writer, const void* field);
//---------------------------------------------------------------------------
/// A parameter of a function
struct FunctionParameter {
    /// The name; may be empty
    std::string name;
    /// The type
    ParameterType type;
    /// The mode
    ParameterMode mode = ParameterMode::Unspecified;
    /// The default value in text form; empty when none
    std::string defaultValue;

    /// Is it an input (modes unspecified, in, inout)?
    bool isInput() const { return mode == ParameterMode::Unspecified || mode == ParameterMode::In || mode == ParameterMode::InOut; }
    /// Is it an output (modes out, inout)?
    bool isOutput() const { return mode == ParameterMode::Out || mode == ParameterMode::InOut; }
    /// Comparison
    bool operator==(const FunctionParameter& other) const = default;
    /// Reads or writes the keys
    void visitJson(const JSONSerializer& serializer);
};
//---------------------------------------------------------------------------
/// A result column of a table function
struct ReturnAttribute {
    /// The name
    std::string name;
    /// The type
    TypeWord type = 0;

    /// Comparison
    bool operator==(const ReturnAttribute& other) const = default;
    /// Reads or writes the keys
    void visitJson(const JSONSerializer& serializer);
};
//---------------------------------------------------------------------------
/// The component functions of a polymorphic table function; each may be unset
struct PtfComponents {
    /// The describe component
    std::optional<std::string> describe;
    /// The start component
    std::optional<std::string> start;
    /// The fulfill component
    std::optional<std::string> fulfill;
    /// The finish component
    std::optional<std::string> finish;

    /// Comparison
    bool operator==(const PtfComponents& other) const = default;
    /// Reads or writes the keys of the components that are set
    void visitJson(const JSONSerializer& serializer);
};
//---------------------------------------------------------------------------
/// The definition of a function; a value type (copies are deep)
struct FunctionProperties {
    /// The session settings in force when the function was created
    SessionSettings settings;
    /// The parameters
    std::vector<FunctionParameter> parameters;
    /// The result columns of a table function
    std::vector<ReturnAttribute> returnAttributes;
    /// The name of the body's language
    std::string language;
    /// The set of FunctionOption bits
    uint32_t options = 0;
    /// The execution cost
    double executionCost = 0;
    /// The estimated number of result rows
    double resultRows = 0;
    /// The body text
    std::string source;
    /// The symbol
    std::string symbol;
    /// The components of a polymorphic table function
    PtfComponents ptfComponents;

    /// Sets the options to the bits of the listed numbers, each modulo 32
    void setOptions(const std::vector<uint32_t>& numbers);
    /// The numbers of the set option bits, ascending
    std::vector<uint32_t> optionList() const;
    /// Is an option set?
    bool hasOption(FunctionOption option) const { return options & (uint32_t(1) << static_cast<uint32_t>(option)); }

    /// Reads or writes the keys
    void visitJson(const JSONSerializer& serializer);
};
//---------------------------------------------------------------------------
/// A user-defined function
class CatalogFunction : public CatalogObject {
    public:
    /// The definition
    FunctionProperties properties;
    /// The handler of the function's language; set once the database is open. Not persisted.
    std::unique_ptr<UDFLogic> languageHandler;

    /// Constructor; deleted, no name, default settings
    CatalogFunction();
    /// Constructor; deleted, default settings
    CatalogFunction(uint32_t parent, uint32_t owner, std::string name);
    /// Constructor; deleted, a copy of a definition
    CatalogFunction(uint32_t parent, uint32_t owner, std::string name, const FunctionProperties& properties);
    /// Move constructor
    CatalogFunction(CatalogFunction&& other) noexcept;
    /// Move assignment
    CatalogFunction& operator=(CatalogFunction&& other) noexcept;
    /// Destructor
    ~CatalogFunction();

    /// Reads or writes the keys of a function
    void visitJson(const JSONSerializer& serializer);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
