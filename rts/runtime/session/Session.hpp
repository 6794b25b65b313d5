#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/SessionSettings.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/session/ParameterValues.hpp"
#include <boost/container/small_vector.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tsl/hopscotch_map.h>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Statement;
//---------------------------------------------------------------------------
/// An owned statement, shared where the session keeps one compiled statement
/// in several places (a prepared statement and the statement cache). The
/// deleter is bound where the statement's class is complete: sessions hold
/// statements of a layer above them.
using StatementHandle = std::shared_ptr<Statement>;
/// Takes ownership of a statement of class S (a Statement)
template <typename S>
StatementHandle ownStatement(std::unique_ptr<S> statement) {
    return StatementHandle(std::move(statement));
}
//---------------------------------------------------------------------------
/// The catalog as an analysis saw it
struct CatalogStamp {
    /// The database's catalog version; 0 without a database
    uint64_t version = 0;
    /// The transaction whose snapshot may miss a catalog change committed
    /// after it started, within which alone the analysis holds; 0 when the
    /// analysis saw every change
    uint64_t snapshotTransaction = 0;
};
//---------------------------------------------------------------------------
/// A statement prepared by PREPARE or the protocol's Parse, with the names
/// of the portals bound to it. Its portals never outlive it.
struct PreparedStatement {
    /// The statement; the session's statement cache may share it
    StatementHandle statement;
    /// The parameter types
    boost::container::small_vector<TypeWord, 8> parameterTypes;
    /// The type OIDs the client gave for the parameters in the protocol's
    /// Parse (0 where it gave none), announced back in place of the OIDs of
    /// the types they map to
    boost::container::small_vector<int32_t, 8> declaredOids;
    /// The portals bound to this statement
    boost::container::small_vector<std::string, 1> portalNames;
    /// The statement's text, analysed again when the settings or the
    /// catalog it was analysed under have changed since; empty: never
    /// analysed again
    std::string text;
    /// The session settings the statement was analysed under
    FoldedSessionSettings analysedUnder;
    /// The catalog the statement was analysed against
    CatalogStamp analysedAgainst;
    /// Statements that analyses of one transaction replaced, kept while
    /// the statement that ran them may still refer to them (a run resolves
    /// its statement more than once); dropped by the first analysis of
    /// another transaction
    std::vector<StatementHandle> replaced;
    /// The transaction whose analyses replaced those statements
    uint64_t replacedIn = 0;

    /// Constructor; no statement
    PreparedStatement();
    /// Constructor
    PreparedStatement(StatementHandle statement, std::initializer_list<TypeWord> parameterTypes);
    /// Constructor; takes ownership of a statement of class S
    template <typename S>
    PreparedStatement(std::unique_ptr<S> statement, std::initializer_list<TypeWord> parameterTypes) : PreparedStatement(ownStatement(std::move(statement)), parameterTypes) {}
    /// Destructor; destroys the statement
    ~PreparedStatement();
    /// Move constructor
    PreparedStatement(PreparedStatement&& other) noexcept;
    /// Move assignment; destroys the previous statement
    PreparedStatement& operator=(PreparedStatement&& other) noexcept;
};
//---------------------------------------------------------------------------
/// A statement of the cache of simple-protocol statements: the prepared form
/// of a text whose literals became parameters, valid while the catalog and
/// the process-wide settings are as they were when it was analysed
struct CachedStatement {
    /// The prepared form; no statement: the parameterised text did not
    /// analyse, so texts of its form take the ordinary road
    PreparedStatement prepared;
    /// The database's catalog version at the analysis
    uint64_t catalogVersion = 0;
    /// The settings generation at the analysis
    uint64_t settingsGeneration = 0;
    /// The session's use count at the last use, for eviction
    uint64_t lastUse = 0;
};
//---------------------------------------------------------------------------
/// A statement bound to parameter values by the protocol's Bind. The string
/// slots of parameters refer to the texts of values; moving a portal points
/// them at the moved texts.
struct Portal {
    /// The name of the prepared statement
    std::string statementName;
    /// The statement; owned by the prepared statement
    Statement* statement = nullptr;
    /// The bound values, as parsed from the client's texts
    boost::container::small_vector<Value, 8> values;
    /// The values in the statement's parameter form
    ParameterValues parameters;
    /// Per result column its type when the client asked for binary values,
    /// else 0; empty when every column is text
    boost::container::small_vector<TypeWord, 8> binaryResultTypes;

    /// Constructor; unbound
    Portal() = default;
    /// Move constructor
    Portal(Portal&& other) noexcept;
    /// Move assignment
    Portal& operator=(Portal&& other) noexcept;

    /// Builds parameters from values for parameters of these types (one per value)
    void bindParameters(const TypeWord* types);
};
//---------------------------------------------------------------------------
/// The connection-level state of one client: its settings, its prepared
/// statements, its portals and its cached statements. The empty name is the unnamed statement and
/// the unnamed portal of the extended query protocol. Names are
/// case-sensitive.
///
/// A session is used by one statement at a time; worker threads only read
/// it. The maps have no lock. Pointers and references returned by find and
/// add stay valid only until the next change of the same map.
class Session {
    public:
    /// The standard string hash, also for string_view lookups
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };
    /// The prepared statements by name
    using PreparedStatementMap = tsl::hopscotch_map<std::string, PreparedStatement, NameHash, std::equal_to<>>;
    /// The portals by name
    using PortalMap = tsl::hopscotch_map<std::string, Portal, NameHash, std::equal_to<>>;
    /// The cached statements by key; the entries live outside the buckets,
    /// which a session's first statement would otherwise allocate and
    /// construct by the dozen at their full size
    using CachedStatementMap = tsl::hopscotch_map<std::string, std::unique_ptr<CachedStatement>, NameHash, std::equal_to<>>;

    /// The settings
    SessionSettings settings;
    /// The settings when the transaction block began; its rollback restores them
    std::optional<SessionSettings> blockStartSettings;
    /// The prepared statements
    PreparedStatementMap preparedStatements;
    /// The portals
    PortalMap portals;
    /// The cached simple-protocol statements
    CachedStatementMap cachedStatements;

    private:
    /// Counts the uses of cached statements
    uint64_t cachedStatementUses = 0;
    /// Removes the portals of a statement's portalNames
    void removePortals(const PreparedStatement& statement);

    public:

    /// Constructor; default settings, no statements and portals
    Session();
    /// Destructor; destroys the portals, then the prepared statements
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// The prepared statement of a name, or null
    PreparedStatement* findPreparedStatement(std::string_view name);
    /// Stores a prepared statement under a name. An existing statement of
    /// the name is replaced whole (statement, types, text and the settings
    /// it was analysed under) after its portals are removed.
    PreparedStatement& addPreparedStatement(std::string_view name, PreparedStatement&& entry);
    /// Removes a prepared statement and its portals; an unknown name raises
    /// 26000 when mustExist is set and is ignored otherwise
    void deallocate(std::string_view name, bool mustExist);
    /// Removes all prepared statements and portals
    void deallocateAll();

    /// The cached statement of a key, marked as used now, or null
    CachedStatement* findCachedStatement(std::string_view key);
    /// Stores a cached statement under a key, replacing one of the same key;
    /// when capacity entries are held already, the least recently used goes
    /// first. Pointers to other entries are invalid afterwards.
    CachedStatement& addCachedStatement(std::string_view key, CachedStatement&& entry, uint64_t capacity);
    /// Hands the cached statements over, leaving none
    CachedStatementMap takeCachedStatements();
    /// Takes over the cached statements of an ended session, in their order of use
    void adoptCachedStatements(CachedStatementMap statements);

    /// The portal of a name, or null
    Portal* findPortal(std::string_view name);
    /// Stores a portal under a name, replacing the contents of an existing
    /// one. The caller has appended the name to the portalNames of the
    /// portal's statement.
    Portal& addPortal(std::string_view name, Portal&& portal);
    /// Removes a portal and its name from its statement's portalNames; an
    /// unknown name does nothing
    void closePortal(std::string_view name);
};
//---------------------------------------------------------------------------
/// The session of the current transaction (null for a transaction without
/// one); the calling thread must be inside a transaction context
Session* currentSession();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
