#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/types/SQLValue.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The loaded values of a materialised tuple, position i holding attribute i
/// of its tuple layout. Owns nothing in generated code.
class SQLValueVector : public std::vector<SQLValue> {
    public:
    using std::vector<SQLValue>::vector;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
