#pragma once
//---------------------------------------------------------------------------
#include "rts/execution/Statement.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/session/Session.hpp"
#include <boost/container/small_vector.hpp>
#include <memory>
#include <optional>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// PREPARE name [(types)] AS statement, and the protocol's Parse: keeps an
/// analysed statement in the session under a name
class PrepareStatement : public Statement {
    public:
    /// The name; empty for the unnamed statement of the extended protocol
    std::string name;
    /// The parameter types, $1 first
    boost::container::small_vector<TypeWord, 8> parameterTypes;
    /// The statement to prepare; given to the session by a run. A Parse
    /// served from the statement cache shares the cache's statement
    StatementHandle statement;
    /// The statement's text, analysed anew by a run after the first (a
    /// portal runs its statement as often as it is executed) and kept with
    /// the session's entry, which analyses it again when the settings it
    /// folded change; empty when the statement is given only once
    std::string text;
    /// Is the statement to prepare transaction control? Fixed at construction
    bool preparesTransactionControl;
    /// The key and the state of the analysis under which the session's
    /// statement cache keeps the statement once a run has prepared it;
    /// empty when it is not cached
    std::optional<std::pair<std::string, CachedStatement>> cacheAs;

    /// Constructor
    PrepareStatement(std::string name, boost::container::small_vector<TypeWord, 8> parameterTypes, StatementHandle statement, std::string text = {});
    /// Destructor; destroys the inner statement
    ~PrepareStatement() override;

    uint32_t getKind() const override { return statementkind::Prepare; }
    bool returnsRows() const override { return false; }
    /// Preparing transaction control runs as transaction control does,
    /// outside the statement bracket: a failed block's client prepares its
    /// ROLLBACK or COMMIT through the protocol's Parse before it runs it
    bool isTransactionControl() const override { return preparesTransactionControl; }
    /// Compiles the inner statement for the parameter types and keeps it in
    /// the current session under the name, and in its statement cache when
    /// cacheAs says so; returns 1. A name already taken raises 42P05 before
    /// anything else is done
    uint64_t execute(ResultAcceptor& acceptor) override;
    /// The statement a run prepares: the analysed one, else, once a run has
    /// given it away, the text analysed anew in the current transaction
    /// (42P05 while the name is taken, XX000 without a session); null when
    /// there is neither statement nor text
    Statement* statementToPrepare();
    /// Compiles the statement to prepare with the parameter types published
    /// in the acceptor; nothing for one that reads client data (it compiles
    /// against its client's data when it runs). A compile done ahead of the
    /// run (off the workers) leaves the run's own compile nothing to do
    void compileStatementToPrepare(Statement& prepared, ResultAcceptor& acceptor);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
