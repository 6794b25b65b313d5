#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Statement;
//---------------------------------------------------------------------------
/// The result of a statement analysis: the statement and the types of its
/// parameters ($1 first), filled only by an analysis that requires every
/// parameter's type to be known
struct AnalyzedStatement {
    /// The statement
    std::unique_ptr<Statement> statement;
    /// The parameter types
    std::vector<TypeWord> parameterTypes;

    /// Constructor
    AnalyzedStatement();
    /// Destructor
    ~AnalyzedStatement();
    AnalyzedStatement(AnalyzedStatement&&) noexcept;
    AnalyzedStatement& operator=(AnalyzedStatement&&) noexcept;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
