#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/Value.hpp"
#include <boost/container/small_vector.hpp>
#include <memory>
#include <span>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExecuteStatement;
class PrepareStatement;
class Session;
struct CachedStatement;
struct PreparedStatement;
//---------------------------------------------------------------------------
/// A statement text with its liftable literals turned into parameters
struct LiftedText {
    /// The text with $1 .. $n in place of the lifted literals; equal literals
    /// share a number
    std::string text;
    /// The cache key: the text and the parameter types
    std::string key;
    /// The lifted values, one per parameter
    boost::container::small_vector<Value, 8> values;
    /// Their types, nullable as parameters are
    boost::container::small_vector<TypeWord, 8> types;
};
//---------------------------------------------------------------------------
/// Lifts the literals of a SELECT, INSERT, UPDATE or DELETE whose values
/// cannot change the plan beyond their type: integer literals of at most 18
/// digits that are compared with a column (column = 5), added to or
/// subtracted from one (column + 5), or an item of an INSERT's VALUES row.
/// False when the text is not cached at all: another statement kind, a
/// text of more than 64 KiB, positional parameters, dollar quotes, a system
/// catalog name, the current time, or a token the scan does not know.
bool liftLiterals(std::string_view text, LiftedText& lifted);
//---------------------------------------------------------------------------
/// The statement of a simple-protocol text from the session's cache: an
/// EXECUTE of the cached parameterised form with the text's literals as its
/// arguments, the form analysed now when it is not cached. Null when the
/// text takes the ordinary road: the cache is off (`statementcachesize` 0),
/// the text is not cached, the transaction is aborted or its snapshot may
/// miss a catalog change, the parameterised form does not analyse (the
/// text's own analysis then raises the text's own error), or an index scan
/// of the form refused a parameter as a key of another type.
std::unique_ptr<ExecuteStatement> cachedSimpleStatement(Session& session, std::string_view text);
//---------------------------------------------------------------------------
/// The PREPARE statement of the protocol's Parse: the text's one statement
/// analysed with the client's parameter types (unknown ones inferred). When
/// the session prepared the same text with the same types before, under the
/// catalog and settings that hold now, the statement is the one compiled
/// then, shared with the cache; otherwise the text is analysed now and a
/// SELECT, INSERT, UPDATE or DELETE whose text the simple-protocol cache
/// would take (with $n in place of literals) is kept in the cache once its
/// PREPARE has run. Errors are the analysis's own.
std::unique_ptr<PrepareStatement> prepareParsedText(Session& session, std::string name, std::string_view text, std::span<const TypeWord> parameterTypes);
/// Keeps a prepared statement in the session's cache under a key with the
/// state of its analysis (PrepareStatement::cacheAs); nothing when the
/// cache is off
void cacheParsedStatement(Session& session, std::string key, CachedStatement entry, const PreparedStatement& prepared);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
