#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include <cstdint>
#include <locale>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class RegexPattern;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// A compiled pattern of the regular-expression match operators (~, ~*) or
/// of SIMILAR TO, kept in the state of a plan: built once by init or
/// initSimilar, matched per tuple by any number of threads (the compiled
/// expression is only read and shared with atomic counts), released by
/// destroy. The memory is zero until init constructs the object, and
/// destroy leaves it zero again: the cleanup of a run whose set-up failed
/// before (or in) init finds nothing to release. The "Expensive" functions
/// compile, match and discard a pattern in one call. Every function
/// releases its temporary string arguments, also when it raises.
struct Regex {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// The options word the pattern was compiled with (RegexPattern::Option)
    uint32_t options;
    /// 1 while the object is constructed, 0 in zero memory
    uint32_t live;
    /// The locale the pattern was compiled under
    std::locale locale;
    /// The compiled expression; null after a failed init
    std::shared_ptr<const RegexPattern> pattern;

    /// Compiles pattern into the memory at regex, case-insensitive when flags
    /// bit 0 is set; an invalid pattern raises 2201B and constructs nothing
    static void init(Regex* regex, RuntimeString pattern, int32_t flags);
    /// Compiles a SIMILAR TO pattern into the memory at regex. The escape is
    /// one character, or empty for none (generated code passes the backslash
    /// when the ESCAPE clause is left out); anything longer raises
    /// "invalid escape string" (22019) before anything is constructed.
    static void initSimilar(Regex* regex, RuntimeString pattern, RuntimeString escape);
    /// Does the whole text match?
    static bool fullMatchRaw(Regex* regex, RuntimeString text);
    /// Does some part of the text match?
    static bool anyMatchRaw(Regex* regex, RuntimeString text);
    /// As init and anyMatchRaw on a pattern of this call only
    static bool anyMatchExpensiveRaw(RuntimeString text, RuntimeString pattern, int32_t flags);
    /// As initSimilar and fullMatchRaw on a pattern of this call only
    static bool similarExpensiveRaw(RuntimeString text, RuntimeString pattern, RuntimeString escape);
    /// Releases the compiled expression (the last owner frees it) and the
    /// locale and zeroes the memory; nothing when it holds no object
    static void destroy(Regex* regex);
};
static_assert(sizeof(Regex) == 32 && alignof(Regex) == 8);
//---------------------------------------------------------------------------
/// The descriptors of the functions of Regex
struct Regex::Descriptors {
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor initSimilar;
    static const RuntimeFunctionDescriptor destroy;
    static const RuntimeFunctionDescriptor fullMatchRaw;
    static const RuntimeFunctionDescriptor anyMatchRaw;
    static const RuntimeFunctionDescriptor anyMatchExpensiveRaw;
    static const RuntimeFunctionDescriptor similarExpensiveRaw;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
