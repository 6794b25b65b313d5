#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
// The records of a SQL test script in the sqllogictest format:
//
//   statement ok                 the statement must succeed
//   statement count <n>          it must succeed, its command tag counting
//                                n rows (INSERT 0 n, COPY n, ...)
//   statement error [text]       it must fail; text is a SQLSTATE (five
//                                characters) or a part of the message
//   query <types> [nosort|rowsort|valuesort]
//   SELECT ...
//   ----
//   expected rows, one per line, values separated by single spaces (a
//                                value with line breaks spans lines)
//
// Records are separated by blank lines; "#" starts a comment line;
// "connection <name>" on the line before a record runs it on that
// connection (opened at first use; the first is "default"); "timeout
// <seconds>" on the line before a record gives it that long to answer (120
// seconds otherwise): past it the runner cancels the statement and fails
// the record, unless the record expects the error 57014 the cancellation
// gives (a statement that must still be waiting then); "parameters
// [value[::type]]..." on the line before a record sends it as drivers send
// a statement with parameters, through the extended protocol: an unnamed
// Parse declaring the types (a PostgreSQL type name or OID; none leaves the
// type to inference), a Bind of the values (NULL for null, (empty) for the
// empty text, no blanks inside), Describe, Execute and Sync; "halt" ends the
// script. "parallel <workers>..." anywhere in a
// script runs the whole script once per worker count, each time on a
// fresh server with that PARALLEL setting; "database <memory|file>..."
// anywhere in a script runs it once per kind of database named: the
// in-memory one (the default) or a database file on disk. NULL prints as
// "NULL", an empty text as "(empty)". The types give one letter per column
// (I integer, R real, T text, B boolean, any other letter any type); only
// their number is checked.
//---------------------------------------------------------------------------
namespace talvo::sqllogic {
//---------------------------------------------------------------------------
/// How the rows of a query are compared
enum class SortMode : uint8_t { NoSort, RowSort, ValueSort };
//---------------------------------------------------------------------------
/// One record of a script
struct Record {
    /// Is it a query (else a statement)?
    bool query = false;
    /// Must it fail?
    bool expectError = false;
    /// The SQLSTATE or message part the error must show; empty for any
    std::string errorText;
    /// The row count the command tag must show; empty for any
    std::string tagCount;
    /// The SQL text
    std::string sql;
    /// The column type letters of a query
    std::string types;
    /// The comparison of a query's rows
    SortMode sort = SortMode::NoSort;
    /// The expected result lines of a query
    std::vector<std::string> expected;
    /// The connection it runs on
    std::string connection = "default";
    /// Connection options ("user=alice password=secret") added to the
    /// server's when the connection opens; those of its first record count
    std::string connectionOptions;
    /// Its first line in the script, counted from 1
    uint32_t line = 0;
    /// The seconds it may take to answer
    uint32_t timeoutSeconds = 120;
    /// Does it go through the extended protocol?
    bool extended = false;
    /// Its parameter values there; none for NULL
    std::vector<std::optional<std::string>> parameterValues;
    /// The type OIDs its Parse declares for them; 0 leaves a type to inference
    std::vector<uint32_t> parameterTypes;
};
//---------------------------------------------------------------------------
/// A parsed script
struct Script {
    /// The records in script order
    std::vector<Record> records;
    /// The worker counts to run the script with; empty: once, with the environment's
    std::vector<uint32_t> parallel;
    /// The kinds of database to run the script on, in order (true: a
    /// database file); empty: once, in memory
    std::vector<bool> fileDatabases;
};
//---------------------------------------------------------------------------
/// The records and worker counts of a script; a malformed record raises
/// std::runtime_error naming its line
Script parseScript(std::string_view text);
/// A result value as the scripts print it
std::string printValue(const char* value, bool isNull);
/// The result lines of rows as a record of the sort mode compares them:
/// one line per row, or per value for ValueSort, sorted unless NoSort
std::vector<std::string> resultLines(const std::vector<std::vector<std::string>>& rows, SortMode sort);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
