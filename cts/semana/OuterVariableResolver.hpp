#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Expression;
//---------------------------------------------------------------------------
/// Resolves names that no scope of the analysed statement knows: the
/// variables of a script around embedded SQL. Only the script parser has one.
class OuterVariableResolver {
    public:
    /// Destructor
    virtual ~OuterVariableResolver() = default;
    /// The expression a one-part name stands for, or null when the name is unknown here
    virtual std::unique_ptr<Expression> resolve(uint64_t length, const char* name) = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
