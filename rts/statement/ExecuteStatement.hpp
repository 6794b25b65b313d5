#pragma once
//---------------------------------------------------------------------------
#include "rts/execution/Statement.hpp"
#include "rts/runtime/Value.hpp"
#include <boost/container/small_vector.hpp>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Session;
class Transaction;
struct CatalogStamp;
struct PreparedStatement;
//---------------------------------------------------------------------------
/// Shows a prepared statement's parameter types in an acceptor while the
/// scope lives, so that a recompilation of its plan (after a catalog or
/// lock change) binds the parameters; the acceptor's own types come back
class PreparedTypesScope {
    /// The acceptor
    ResultAcceptor& acceptor;
    /// The acceptor's own types
    const TypeWord* types;
    /// The acceptor's own type count
    uint32_t count;

    public:
    /// Constructor; publishes the prepared types
    PreparedTypesScope(ResultAcceptor& acceptor, const PreparedStatement& prepared);
    /// Destructor; restores the acceptor's own types
    ~PreparedTypesScope();
    PreparedTypesScope(const PreparedTypesScope&) = delete;
    PreparedTypesScope& operator=(const PreparedTypesScope&) = delete;
};
//---------------------------------------------------------------------------
/// The catalog as an analysis in the transaction sees it now: the
/// database's current version, seen whole while no catalog change happened
/// since the transaction started (or before it starts, as the next
/// statement starts it)
CatalogStamp catalogStampOf(Transaction& transaction);
/// Does an analysis of that catalog still hold in the transaction?
bool catalogStampHolds(const CatalogStamp& stamp, Transaction& transaction);
//---------------------------------------------------------------------------
/// Analyses a prepared statement's text again when the session settings
/// that its analysis and compilation may fold (time zone, date and interval
/// style, bytea output, search path, pg_settings) have changed since it was
/// analysed, or, for a statement that names catalog objects (any but
/// transaction control, SET, SHOW, RESET and DEALLOCATE), when the catalog
/// has changed since (a table it reads or references dropped and created
/// again, an index its plan used dropped); the
/// new statement replaces the old one in the entry and in every portal
/// bound to it, and is compiled when it runs. A statement that answered
/// rows must answer rows of the same types: else 0A000 "cached plan must
/// not change result type", and the entry stays as it was. Errors of the
/// analysis (a name the new search path does not find, a table dropped)
/// are the statement's, and the entry stays as it was.
void refreshPreparedStatement(Session& session, PreparedStatement& entry);
/// Would refreshPreparedStatement leave the entry as it is? Analyses nothing
bool preparedStatementHolds(Session& session, const PreparedStatement& entry);
//---------------------------------------------------------------------------
/// EXECUTE name [(arguments)]: runs a prepared statement of the session
/// with constant arguments, already converted to its parameter types
class ExecuteStatement : public Statement {
    public:
    /// The prepared statement's name, or the key of a cached statement
    std::string name;
    /// Does name key the session's cached statements rather than its
    /// prepared ones?
    bool cached = false;
    /// The session entry found by the last resolution; null before the first
    PreparedStatement* prepared = nullptr;
    /// The argument values in parameter order
    boost::container::small_vector<Value, 8> arguments;
    /// The parameter types the arguments were converted to
    boost::container::small_vector<TypeWord, 8> argumentTypes;

    /// Constructor
    ExecuteStatement(std::string name, boost::container::small_vector<Value, 8> arguments, boost::container::small_vector<TypeWord, 8> argumentTypes, bool cached = false);
    /// Were the arguments converted for the entry's parameter types?
    bool argumentsFit(const PreparedStatement& entry) const;

    /// The prepared statement of the name in the current session, analysed
    /// again when the settings it folded or the catalog have changed
    /// (refreshPreparedStatement) unless asked not to; raises 26000 when
    /// there is none. The session is asked every time, so that an entry
    /// removed or replaced since the last resolution is never used.
    PreparedStatement& resolve(bool analyseAgain = true);
    /// The prepared statement of the name, or null; never raises
    PreparedStatement* findPrepared() const;

    uint32_t getKind() const override { return statementkind::Execute; }
    /// The prepared statement's answer; false when it does not exist
    bool returnsRows() const override;
    /// The prepared statement's answer; false when it does not exist
    bool readsClientData() const override;
    /// The prepared statement's answer; none when it does not exist
    std::string_view writeCommandName() const override;
    /// Takes the locks the prepared statement needs
    void prepareExecution(ResultAcceptor& acceptor) override;
    /// An ExecuteExecution of the prepared statement
    std::unique_ptr<StatementExecution> createExecution(ResultAcceptor& acceptor) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
