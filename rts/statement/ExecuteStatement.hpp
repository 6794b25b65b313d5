#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/Value.hpp"
#include "rts/statement/Statement.hpp"
#include <boost/container/small_vector.hpp>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// EXECUTE name [(arguments)]: runs a prepared statement of the session
/// with constant arguments, already converted to its parameter types
class ExecuteStatement : public Statement {
    public:
    /// The prepared statement's name
    std::string name;
    /// The argument values in parameter order
    boost::container::small_vector<Value, 8> arguments;

    /// Constructor
    ExecuteStatement(std::string name, boost::container::small_vector<Value, 8> arguments);

    uint32_t getKind() const override { return statementkind::Execute; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
