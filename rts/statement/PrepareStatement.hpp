#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include "rts/statement/Statement.hpp"
#include <boost/container/small_vector.hpp>
#include <memory>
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
    /// The statement to prepare
    std::unique_ptr<Statement> statement;

    /// Constructor
    PrepareStatement(std::string name, boost::container::small_vector<TypeWord, 8> parameterTypes, std::unique_ptr<Statement> statement);
    /// Destructor; destroys the inner statement
    ~PrepareStatement() override;

    uint32_t getKind() const override { return statementkind::Prepare; }
    bool returnsRows() const override { return false; }
    /// Compiles the inner statement for the parameter types and keeps it in
    /// the current session under the name; returns 1
    uint64_t execute(ResultAcceptor& acceptor) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
