#pragma once
//---------------------------------------------------------------------------
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct NaryFunctionEntry;
//---------------------------------------------------------------------------
// The pattern matching of text: "like", "ilike", "similar", "regex",
// "regex-i", "regexp_match", "regexp_replace", "regexp_split_to_array" and
// "startswith". A LIKE with a constant pattern and no escape or collation
// becomes an equality, a length test or a matching program built at compile
// time; SIMILAR TO and regular expressions with constant patterns compile
// them once into the per-query state.
//---------------------------------------------------------------------------
/// The n-ary functions of text, by ascending operation code
extern const NaryFunctionEntry textNaryFunctions[9];
/// The segments of a LIKE pattern cut at every '%': a leading '%' gives an
/// empty first segment, a trailing one an empty last segment, and the empty
/// segments between consecutive '%'s are dropped; underscore tells whether
/// the pattern holds a '_'
std::vector<std::string_view> likeSegments(std::string_view pattern, bool& underscore);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
