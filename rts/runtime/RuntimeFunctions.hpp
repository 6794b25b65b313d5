#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Run-time functions that generated code calls for errors and utilities
struct RuntimeFunctions {
    /// Raise "numeric overflow" (22003)
    [[noreturn]] static void throwOverflow();
    /// Raise "division by zero" (22012)
    [[noreturn]] static void throwDiv0();
    /// Raise "null value violates not-null constraint" (23502)
    [[noreturn]] static void throwNotNullViolation();
    /// Raise "more than one row returned by a subquery used as an expression" (21000)
    [[noreturn]] static void throwSingleJoinViolation();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
