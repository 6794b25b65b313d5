#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class NaryFunction;
//---------------------------------------------------------------------------
// The pattern matching of text: "like", "ilike", "similar", "regex",
// "regex-i", "regexp_match", "regexp_replace", "regexp_split_to_array" and
// "startswith". A LIKE with a constant pattern and no escape or collation
// becomes an equality, a length test or a matching program built at compile
// time; SIMILAR TO and regular expressions with constant patterns compile
// them once into the per-query state.
//---------------------------------------------------------------------------
/// The pattern function of an operation code ("like" to "startswith");
/// raises XX000 for another code
const NaryFunction& textPatternFunction(uint32_t operation);
/// The segments of a LIKE pattern cut at every '%': a leading '%' gives an
/// empty first segment, a trailing one an empty last segment, and the empty
/// segments between consecutive '%'s are dropped; underscore tells whether
/// the pattern holds a '_'
std::vector<std::string_view> likeSegments(std::string_view pattern, bool& underscore);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
