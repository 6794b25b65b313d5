/*
 * Turns the text of a SQL test script into records, and renders query results in the same line
 * form as the expected lines. parseScript walks the lines once: directive lines such as
 * connection, timeout and parameters collect settings, and the next statement or query line takes
 * them over and resets them to defaults. The directives parallel and database apply to the script
 * as a whole instead. Malformed input ends the parse with an exception that carries the line
 * number. printValue and resultLines serve the comparison side, giving names to NULL and the empty
 * text and then joining, splitting and sorting rows.
 */
#include "sql/SqlLogicScript.hpp"
#include <algorithm>
#include <stdexcept>
#include <string>
//---------------------------------------------------------------------------
namespace talvo::sqllogic {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The lines of a text, without their line ends
std::vector<std::string_view> scriptLines(std::string_view text)
// Splits at '\n' and drops a '\r' before it
{
    // The views point into the caller's text, so they are valid only as long as it is. Empty lines
    // are kept, because parseScript derives line numbers from the index.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        // Without a further '\n', end is npos and substr takes all that is left. "a\r\nb" gives
        // "a" and "b".
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        // A text ending in '\n' is empty after this step, so the final line end adds no extra
        // empty line.
        text.remove_prefix(end + 1);
    }
    return lines;
}
//---------------------------------------------------------------------------
/// The words of a line separated by blanks
std::vector<std::string_view> scriptWords(std::string_view line)
// Splits at runs of spaces and tabs
{
    std::vector<std::string_view> words;
    size_t position = 0;
    while (position < line.size()) {
        position = line.find_first_not_of(" \t", position);
        if (position == std::string_view::npos) break;
        auto end = line.find_first_of(" \t", position);
        // When the word reaches the end of the line, end is npos and the length is huge; substr
        // cuts it to what is there.
        words.push_back(line.substr(position, end - position));
        position = (end == std::string_view::npos) ? line.size() : end;
    }
    return words;
}
//---------------------------------------------------------------------------
/// Is the line empty or blank?
bool isBlankLine(std::string_view line)
// Only spaces and tabs
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}
//---------------------------------------------------------------------------
[[noreturn]] void scriptError(uint32_t line, const std::string& message)
// The line number leads
{
    throw std::runtime_error("line " + std::to_string(line) + ": " + message);
}
//---------------------------------------------------------------------------
/// A positive count written in decimal digits
uint32_t positiveCount(std::string_view word, uint32_t line, const char* what)
// At most nine digits, so that it fits
{
    // The check runs before std::stoul, which would otherwise accept a sign or trailing
    // characters. Nine digits give at most 999999999, below the uint32_t limit of 4294967295.
    if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string_view::npos) scriptError(line, std::string(what) + " needs positive numbers");
    auto value = static_cast<uint32_t>(std::stoul(std::string(word)));
    // Zero passes the digit check, also when written as "000", and is rejected here.
    if (!value) scriptError(line, std::string(what) + " needs positive numbers");
    return value;
}
//---------------------------------------------------------------------------
/// The OID of a parameter type of a "parameters" line: a PostgreSQL type
/// name or the OID in digits
uint32_t parameterTypeOid(std::string_view name, uint32_t line)
// The types the scripts need
{
    static const std::pair<std::string_view, uint32_t> names[] = {{"bool", 16}, {"bytea", 17}, {"int8", 20}, {"int2", 21}, {"int4", 23}, {"text", 25}, {"float8", 701}, {"unknown", 705}, {"varchar", 1043}, {"date", 1082}, {"timestamp", 1114}, {"numeric", 1700}};
    // Names match exactly and in lower case: "int4" gives 23. Other words have to be an OID in
    // digits, so "2950" gives 2950.
    for (auto& [known, oid] : names)
        if (name == known) return oid;
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string_view::npos) scriptError(line, "unknown parameter type " + std::string(name));
    return static_cast<uint32_t>(std::stoul(std::string(name)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Script parseScript(std::string_view text)
// A header line, the SQL up to "----" or a blank line, then the expected
// lines of a query up to a blank line
{
    // The lines and words below are views into text. What goes into the script is copied into
    // strings, so the result does not depend on the text afterwards.
    auto lines = scriptLines(text);
    Script script;
    std::vector<Record>& records = script.records;
    std::string connection = "default";
    std::string connectionOptions;
    // The default is read from a fresh Record, which keeps its value in one place.
    uint32_t timeoutSeconds = Record().timeoutSeconds;
    // Does the next record go through the extended protocol, with which parameters?
    bool extended = false;
    std::vector<std::optional<std::string>> parameterValues;
    std::vector<uint32_t> parameterTypes;
    size_t index = 0;
    while (index < lines.size()) {
        std::string_view line = lines[index];
        uint32_t lineNumber = static_cast<uint32_t>(index + 1);
        // The blank test comes first, as front() needs a non-empty line. A comment needs its '#'
        // in the first column. Skipping a line here leaves pending directives in force, so they
        // still reach the next record.
        if (isBlankLine(line) || line.front() == '#') {
            ++index;
            continue;
        }
        // The line is not blank here, so words[0] exists.
        auto words = scriptWords(line);
        // The rest of the script is not even checked for errors, and directives still pending are
        // dropped.
        if (words[0] == "halt") break;
        if (words[0] == "connection") {
            // The name, then optional libpq options of the form key=value
            if (words.size() < 2) scriptError(lineNumber, "connection needs a name");
            connection = std::string(words[1]);
            // A second connection line before the same record replaces the name and the options of
            // the first.
            connectionOptions.clear();
            for (size_t word = 2; word < words.size(); ++word) {
                if (words[word].find('=') == std::string_view::npos) scriptError(lineNumber, "connection options are key=value");
                // Each option brings its own leading blank, so the result can be appended to other
                // options: "user=a port=1" becomes " user=a port=1".
                connectionOptions += " " + std::string(words[word]);
            }
            ++index;
            continue;
        }
        if (words[0] == "timeout") {
            if (words.size() != 2) scriptError(lineNumber, "timeout needs the seconds");
            timeoutSeconds = positiveCount(words[1], lineNumber, "timeout");
            ++index;
            continue;
        }
        if (words[0] == "parameters") {
            // Values with an optional "::type" each
            extended = true;
            parameterValues.clear();
            parameterTypes.clear();
            for (size_t word = 1; word < words.size(); ++word) {
                std::string_view value = words[word];
                uint32_t type = 0;
                // The last "::" separates the type, so a value may contain the characters itself:
                // "a::b::text" gives the value "a::b" with OID 25. Without a "::" the type stays
                // 0.
                if (auto cast = value.rfind("::"); cast != std::string_view::npos) {
                    type = parameterTypeOid(value.substr(cast + 2), lineNumber);
                    value = value.substr(0, cast);
                }
                // The test follows the removal of the type, so "NULL::int4" is a null with OID 23.
                if (value == "NULL")
                    parameterValues.emplace_back();
                else
                    parameterValues.emplace_back(value == "(empty)" ? std::string() : std::string(value));
                // Values and types grow together, so equal indexes belong to the same parameter.
                parameterTypes.push_back(type);
            }
            ++index;
            continue;
        }
        if (words[0] == "parallel") {
            // A non-empty list means an earlier parallel line was already read.
            if (words.size() < 2 || !script.parallel.empty()) scriptError(lineNumber, "parallel needs worker counts, once per script");
            for (size_t word = 1; word < words.size(); ++word) script.parallel.push_back(positiveCount(words[word], lineNumber, "parallel"));
            ++index;
            continue;
        }
        if (words[0] == "database") {
            if (words.size() < 2 || !script.fileDatabases.empty()) scriptError(lineNumber, "database needs memory or file, once per script");
            for (size_t word = 1; word < words.size(); ++word) {
                if (words[word] != "memory" && words[word] != "file") scriptError(lineNumber, "database needs memory or file, once per script");
                script.fileDatabases.push_back(words[word] == "file");
            }
            ++index;
            continue;
        }
        // From here on the line has to start a record. It takes the pending settings, which are
        // then reset so that they do not leak into the record after it.
        Record record;
        record.line = lineNumber;
        record.connection = connection;
        record.connectionOptions = std::move(connectionOptions);
        record.timeoutSeconds = timeoutSeconds;
        record.extended = extended;
        record.parameterValues = std::move(parameterValues);
        record.parameterTypes = std::move(parameterTypes);
        extended = false;
        // A moved-from container has an unspecified content, so clearing is what guarantees that
        // the next record starts empty.
        parameterValues.clear();
        parameterTypes.clear();
        connection = "default";
        connectionOptions.clear();
        timeoutSeconds = Record().timeoutSeconds;
        if (words[0] == "statement") {
            if (words.size() < 2 || (words[1] != "ok" && words[1] != "error" && words[1] != "count")) scriptError(lineNumber, "statement needs ok, count or error");
            record.expectError = (words[1] == "error");
            if (words[1] == "count") {
                // Eighteen digits fit into the 64 bits of std::stoull.
                if (words.size() != 3 || words[2].empty() || words[2].size() > 18 || words[2].find_first_not_of("0123456789") != std::string_view::npos) scriptError(lineNumber, "statement count takes a row count");
                // Converting to a number and back drops leading zeros: "007" becomes "7", which
                // can be compared as text.
                record.tagCount = std::to_string(std::stoull(std::string(words[2])));
            } else if (record.expectError) {
                // The text is cut from the line rather than rebuilt from the words, which
                // preserves the blanks inside it. "statement error  division by zero" gives
                // "division by zero". The first "error" in the line is the keyword, since
                // "statement" does not contain it.
                auto rest = line.substr(line.find("error") + 5);
                auto begin = rest.find_first_not_of(" \t");
                if (begin != std::string_view::npos) record.errorText = std::string(rest.substr(begin));
            } else if (words.size() > 2) {
                scriptError(lineNumber, "statement ok takes nothing more");
            }
        } else if (words[0] == "query") {
            record.query = true;
            if (words.size() < 2) scriptError(lineNumber, "query needs its column types");
            record.types = std::string(words[1]);
            if (words.size() > 2) {
                if (words[2] == "rowsort")
                    record.sort = SortMode::RowSort;
                else if (words[2] == "valuesort")
                    record.sort = SortMode::ValueSort;
                else if (words[2] != "nosort")
                    scriptError(lineNumber, "unknown sort mode " + std::string(words[2]));
            }
            if (words.size() > 3) scriptError(lineNumber, "query takes types and a sort mode");
        } else {
            scriptError(lineNumber, "unknown record " + std::string(words[0]));
        }
        ++index;
        std::string sql;
        bool separator = false;
        // Lines starting with '#' are part of the SQL here, as comments are recognized only
        // between records.
        for (; index < lines.size() && !isBlankLine(lines[index]); ++index) {
            // The separator has to be exactly four dashes; with a trailing blank it would count as
            // SQL.
            if (lines[index] == "----") {
                separator = true;
                ++index;
                break;
            }
            // The line breaks of the script are kept within the SQL, but none is added at its end.
            if (!sql.empty()) sql += '\n';
            sql += lines[index];
        }
        if (sql.empty()) scriptError(lineNumber, "record without SQL");
        record.sql = std::move(sql);
        if (separator) {
            if (!record.query) scriptError(lineNumber, "only queries have results");
            // Expected lines are stored as written and in script order, whatever the sort mode.
            // The loop stops at the blank line or the end of the script, where the outer loop
            // carries on.
            for (; index < lines.size() && !isBlankLine(lines[index]); ++index) record.expected.emplace_back(lines[index]);
        } else if (record.query && !record.expectError) {
            scriptError(lineNumber, "query without ----");
        }
        records.push_back(std::move(record));
    }
    return script;
}
//---------------------------------------------------------------------------
std::string printValue(const char* value, bool isNull)
// NULL and the empty text have names of their own
{
    // The flag is tested before the pointer is read, so value may be null for a NULL.
    if (isNull) return "NULL";
    if (!*value) return "(empty)";
    return value;
}
//---------------------------------------------------------------------------
std::vector<std::string> resultLines(const std::vector<std::vector<std::string>>& rows, SortMode sort)
// Joins each row's values with single spaces
{
    std::vector<std::string> lines;
    for (auto& row : rows) {
        if (sort == SortMode::ValueSort) {
            // Each value becomes an entry of its own, and the row boundaries disappear.
            lines.insert(lines.end(), row.begin(), row.end());
            continue;
        }
        std::string line;
        for (auto& value : row) {
            if (!line.empty()) line += ' ';
            line += value;
        }
        // A value with line breaks continues on the next lines
        size_t start = 0;
        // The row 1, "a\nb" is joined to "1 a\nb" and gives the two lines "1 a" and "b".
        for (size_t end; (end = line.find('\n', start)) != std::string::npos; start = end + 1) lines.push_back(line.substr(start, end - start));
        // The rest after the last line break is added even when it is empty, so a row always gives
        // at least one line.
        lines.push_back(line.substr(start));
    }
    // The order is that of the text, not of numbers: "10" comes before "9". Lines split from one
    // row are sorted individually.
    if (sort != SortMode::NoSort) std::sort(lines.begin(), lines.end());
    return lines;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
