#include "rts/statement/StatementCache.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "infra/util/Setting.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/statement/ExecuteStatement.hpp"
#include "rts/statement/PrepareStatement.hpp"
#include "rts/statement/StatementRoad.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The setting `statementcachesize`
TypedSetting<uint64_t> statementCacheSizeSetting("statementcachesize", "The compiled statements a session keeps: simple-protocol ones with their literals lifted into parameters, and the texts of the protocol's Parse by their parameter types; 0 turns the cache off", 256);
/// The setting `statementcachehits`
CounterSetting statementCacheHits("statementcachehits", "Counts the simple-protocol statements and Parse messages that took a cached plan (debugging)", true);
//---------------------------------------------------------------------------
/// The longest text the cache takes. A longer one is rarely sent again,
/// while its scan, its key and the entry's copy of it would cost as much
/// as the statement itself (a literal of many megabytes)
constexpr size_t maxCachedTextLength = 65536;
//---------------------------------------------------------------------------
/// The kinds of tokens the scan tells apart
enum class TokenKind : uint8_t { Word, QuotedName, String, Integer, Number, Operator, Punctuation, Parameter };
//---------------------------------------------------------------------------
/// A token of the text
struct Token {
    /// The kind
    TokenKind kind;
    /// The bytes in the text
    std::string_view text;
    /// The offset in the text
    size_t offset;
};
//---------------------------------------------------------------------------
/// Does the byte continue an identifier?
bool isNameByte(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c >= 0x80; }
/// Is the byte a digit?
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
/// Is the byte one of an operator?
bool isOperatorByte(char c) { return std::string_view("+-*/<>=~!@#%^&|`?").find(c) != std::string_view::npos; }
//---------------------------------------------------------------------------
/// Does the word equal the lower-case keyword, ASCII case folded?
bool wordIs(const Token& token, std::string_view keyword) {
    if (token.kind != TokenKind::Word || token.text.size() != keyword.size()) return false;
    for (size_t index = 0; index < keyword.size(); ++index) {
        char c = token.text[index];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != keyword[index]) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
/// Is the token one of the keywords?
template <size_t n>
bool wordIn(const Token& token, const std::array<std::string_view, n>& keywords) {
    return std::any_of(keywords.begin(), keywords.end(), [&](std::string_view keyword) { return wordIs(token, keyword); });
}
//---------------------------------------------------------------------------
/// Words that end an operand's expression after a literal
constexpr std::array<std::string_view, 14> expressionEnds{"and", "or", "where", "returning", "order", "group", "limit", "offset", "having", "union", "except", "intersect", "window", "from"};
/// Words of the transaction's time, which the analysis folds into constants
constexpr std::array<std::string_view, 10> timeWords{"now", "current_timestamp", "current_date", "current_time", "localtime", "localtimestamp", "transaction_timestamp", "statement_timestamp", "clock_timestamp", "timeofday"};
/// Date and time input words that name the current time
constexpr std::array<std::string_view, 4> timeInputs{"now", "today", "tomorrow", "yesterday"};
/// Words that are no column name in front of an operator
constexpr std::array<std::string_view, 31> notColumns{"null", "true", "false", "not", "and", "or", "is", "in", "like", "ilike", "similar", "between", "select", "where", "then", "else", "when", "case", "current_date", "current_time", "current_timestamp", "localtime", "localtimestamp", "current_user", "session_user", "user", "current_role", "current_schema", "current_catalog", "default", "set"};
//---------------------------------------------------------------------------
/// Moves at behind the closing quote of a quoted token whose opening quote
/// it is behind; a doubled quote and, with escapes, a backslash escape stay
/// inside. False when the text ends first.
bool skipQuoted(std::string_view text, size_t& at, char quote, bool escapes) {
    while (at < text.size()) {
        if (escapes && text[at] == '\\') {
            at += 2;
        } else if (text[at] == quote) {
            if (at + 1 < text.size() && text[at + 1] == quote) {
                at += 2;
            } else {
                ++at;
                return true;
            }
        } else {
            ++at;
        }
    }
    return false;
}
//---------------------------------------------------------------------------
/// Splits the text into tokens, positional parameters ($1) among them when
/// asked for; false for a text the cache does not take, a long one too
bool scanTokens(std::string_view text, std::vector<Token>& tokens, bool parameters) {
    if (text.size() > maxCachedTextLength) return false;
    size_t at = 0, size = text.size();
    auto push = [&](TokenKind kind, size_t from) { tokens.push_back({kind, text.substr(from, at - from), from}); };
    while (at < size) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        size_t from = at;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++at;
        } else if (c == '-' && at + 1 < size && text[at + 1] == '-') {
            while (at < size && text[at] != '\n') ++at;
        } else if (c == '/' && at + 1 < size && text[at + 1] == '*') {
            unsigned depth = 0;
            do {
                if (at + 1 < size && text[at] == '/' && text[at + 1] == '*') {
                    ++depth;
                    at += 2;
                } else if (at + 1 < size && text[at] == '*' && text[at + 1] == '/') {
                    --depth;
                    at += 2;
                } else {
                    ++at;
                }
            } while (depth && at < size);
            if (depth) return false;
        } else if (c == '\'' || ((c == 'e' || c == 'E') && at + 1 < size && text[at + 1] == '\'' && (at == 0 || !isNameByte(static_cast<unsigned char>(text[at - 1]))))) {
            // A string; an E string escapes with backslashes
            bool escapes = c != '\'';
            at += escapes ? 2 : 1;
            if (!skipQuoted(text, at, '\'', escapes)) return false;
            push(TokenKind::String, from);
        } else if (c == '"') {
            ++at;
            if (!skipQuoted(text, at, '"', false)) return false;
            push(TokenKind::QuotedName, from);
        } else if (c == '$') {
            // Dollar quotes, and parameters unless asked for
            ++at;
            while (at < size && isDigit(static_cast<unsigned char>(text[at]))) ++at;
            if (!parameters || at == from + 1 || (at < size && isNameByte(static_cast<unsigned char>(text[at])))) return false;
            push(TokenKind::Parameter, from);
        } else if (isDigit(c) || (c == '.' && at + 1 < size && isDigit(static_cast<unsigned char>(text[at + 1])))) {
            bool integer = c != '.';
            while (at < size && isDigit(static_cast<unsigned char>(text[at]))) ++at;
            if (at < size && text[at] == '.' && !(at + 1 < size && text[at + 1] == '.')) {
                integer = false;
                ++at;
                while (at < size && isDigit(static_cast<unsigned char>(text[at]))) ++at;
            }
            if (at < size && (text[at] == 'e' || text[at] == 'E')) {
                size_t digit = at + 1;
                if (digit < size && (text[digit] == '+' || text[digit] == '-')) ++digit;
                if (digit < size && isDigit(static_cast<unsigned char>(text[digit]))) {
                    integer = false;
                    at = digit;
                    while (at < size && isDigit(static_cast<unsigned char>(text[at]))) ++at;
                }
            }
            // Junk after a number (123abc, 0x1f, 1.5.2) is left to the parser
            if (at < size && (isNameByte(static_cast<unsigned char>(text[at])) || text[at] == '.')) return false;
            push(integer ? TokenKind::Integer : TokenKind::Number, from);
        } else if (isNameByte(c)) {
            while (at < size && isNameByte(static_cast<unsigned char>(text[at]))) ++at;
            push(TokenKind::Word, from);
        } else if (isOperatorByte(static_cast<char>(c))) {
            while (at < size && isOperatorByte(text[at])) {
                // A comment starts inside an operator's bytes
                if (at > from && at + 1 < size && ((text[at] == '-' && text[at + 1] == '-') || (text[at] == '/' && text[at + 1] == '*'))) break;
                ++at;
            }
            // A multi-byte operator ends in + or - only with one of ~!@#%^&|`?
            std::string_view op = text.substr(from, at - from);
            if (op.size() > 1 && op.find_first_of("~!@#%^&|`?") == std::string_view::npos)
                while (at - from > 1 && (text[at - 1] == '+' || text[at - 1] == '-')) --at;
            push(TokenKind::Operator, from);
        } else if (c == ':' && at + 1 < size && text[at + 1] == ':') {
            at += 2;
            push(TokenKind::Punctuation, from);
        } else if (c == '(' || c == ')' || c == ',' || c == ';' || c == '[' || c == ']' || c == '.' || c == ':') {
            ++at;
            push(TokenKind::Punctuation, from);
        } else {
            return false;
        }
    }
    return true;
}
//---------------------------------------------------------------------------
/// Is the token the punctuation or operator text?
bool tokenIs(const Token* token, std::string_view text) { return token && (token->kind == TokenKind::Punctuation || token->kind == TokenKind::Operator) && token->text == text; }
/// Is the token a comparison operator?
bool isComparison(const Token* token) {
    if (!token || token->kind != TokenKind::Operator) return false;
    std::string_view op = token->text;
    return op == "=" || op == "<>" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=";
}
/// Does the token name a column: a word that is no keyword, or a quoted name?
bool isColumnName(const Token* token) { return token && (token->kind == TokenKind::QuotedName || (token->kind == TokenKind::Word && !wordIn(*token, notColumns))); }
/// Does the token end the operand a literal before it is part of?
bool endsOperand(const Token* token) { return !token || tokenIs(token, ")") || tokenIs(token, ",") || tokenIs(token, ";") || (token->kind == TokenKind::Word && wordIn(*token, expressionEnds)); }
//---------------------------------------------------------------------------
/// Is the statement of the tokens one whose analysis the cache may keep: a
/// single SELECT, INSERT, UPDATE or DELETE that names no system catalog,
/// not the current time and not csvview?
bool cachesStatement(const std::vector<Token>& tokens)
// The system catalogs show the session's state and the current time is the
// transaction's: the analysis may fold either into the plan. csvview takes
// its columns from the file's first line when it is analysed, and the file
// may change before the text comes again.
{
    static constexpr std::array<std::string_view, 4> cachedKinds{"select", "insert", "update", "delete"};
    if (tokens.empty() || !wordIn(tokens[0], cachedKinds)) return false;
    std::string lower;
    for (const Token& token : tokens) {
        lower.clear();
        if (token.kind == TokenKind::Word || token.kind == TokenKind::QuotedName || token.kind == TokenKind::String)
            for (char c : token.text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        bool name = token.kind == TokenKind::Word || token.kind == TokenKind::QuotedName;
        if (name && (lower.find("pg_") != std::string::npos || lower.find("information_schema") != std::string::npos || lower == "csvview" || wordIn(token, timeWords))) return false;
        if (token.kind == TokenKind::String && std::any_of(timeInputs.begin(), timeInputs.end(), [&](std::string_view word) { return lower.find(word) != std::string::npos; })) return false;
    }
    // One statement; a trailing semicolon is fine
    for (size_t index = 0; index + 1 < tokens.size(); ++index)
        if (tokenIs(&tokens[index], ";")) return false;
    return true;
}
//---------------------------------------------------------------------------
/// What a cached statement must have been analysed under to serve the
/// current statement
struct CacheState {
    /// The cache's capacity
    uint64_t capacity;
    /// The database's catalog version
    uint64_t catalogVersion;
    /// The settings generation
    uint64_t settingsGeneration;
    /// The session settings the analysis folds
    FoldedSessionSettings folded;

    /// Was the entry analysed under this state?
    bool serves(const CachedStatement& entry) const { return entry.catalogVersion == catalogVersion && entry.settingsGeneration == settingsGeneration && entry.prepared.analysedUnder == folded; }
    /// An entry of this state; no statement yet
    CachedStatement entry() const {
        CachedStatement fresh;
        fresh.catalogVersion = catalogVersion;
        fresh.settingsGeneration = settingsGeneration;
        fresh.prepared.analysedUnder = folded;
        return fresh;
    }
};
//---------------------------------------------------------------------------
/// The state the cache serves the current statement under; empty when the
/// cache serves none: it is off, the transaction is aborted or its snapshot
/// may miss a catalog change
std::optional<CacheState> openStatementCache(Session& session)
// The statement is started here, as the analysis would; the snapshot sees
// the latest catalog only while no catalog change committed since it started
{
    uint64_t capacity = statementCacheSizeSetting.get();
    Transaction* transaction = currentTransaction();
    if (!capacity || !transaction || !transaction->getDatabase() || transaction->getState() == TransactionState::Aborted) return std::nullopt;
    transaction->startStatement();
    CatalogStamp stamp = catalogStampOf(*transaction);
    if (stamp.snapshotTransaction) return std::nullopt;
    return CacheState{capacity, stamp.version, settingsGeneration(), session.settings.foldedSettings()};
}
//---------------------------------------------------------------------------
/// Appends the bytes of the types to a cache key
void appendTypes(std::string& key, std::span<const TypeWord> types)
// As they are in memory
{
    for (TypeWord type : types) key.append(reinterpret_cast<const char*>(&type), sizeof(type));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool liftLiterals(std::string_view text, LiftedText& lifted)
// Replacing a literal by a parameter keeps the parse's shape, as both are
// primary expressions; what the rules keep out are the places where the
// analysis uses a constant's value: positions (ORDER BY 1), counts (LIMIT),
// arguments of functions and patterns, constant expressions it folds (1/0
// fails at analysis), set-operation and VALUES column types of queries
{
    std::vector<Token> tokens;
    // Room for about one token per four bytes of text
    tokens.reserve(std::min(text.size(), maxCachedTextLength) / 4 + 8);
    if (!scanTokens(text, tokens, false) || !cachesStatement(tokens)) return false;
    bool insert = wordIs(tokens[0], "insert");
    // Per open parenthesis: does it hold a row of an INSERT's VALUES?
    std::vector<bool> valuesRows;
    // The closing parenthesis of the last top-level VALUES row
    size_t lastRowEnd = tokens.size();
    std::vector<std::string_view> liftedTexts;
    lifted.text.clear();
    lifted.values.clear();
    lifted.types.clear();
    size_t copied = 0;
    auto at = [&](size_t index, ptrdiff_t delta) -> const Token* {
        ptrdiff_t position = static_cast<ptrdiff_t>(index) + delta;
        return (position >= 0 && position < static_cast<ptrdiff_t>(tokens.size())) ? &tokens[position] : nullptr;
    };
    for (size_t index = 0; index < tokens.size(); ++index) {
        const Token& token = tokens[index];
        if (tokenIs(&token, "(")) {
            const Token* before = at(index, -1);
            bool row = insert && valuesRows.empty() && before && (wordIs(*before, "values") || (tokenIs(before, ",") && index == lastRowEnd + 2));
            valuesRows.push_back(row);
            continue;
        }
        if (tokenIs(&token, ")")) {
            if (valuesRows.empty()) continue;
            if (valuesRows.back()) lastRowEnd = index;
            valuesRows.pop_back();
            continue;
        }
        if (token.kind != TokenKind::Integer || token.text.size() > 18) continue;
        // A unary minus stays in the text: the literal's type is that of its digits
        ptrdiff_t back = -1;
        const Token* previous = at(index, -1);
        if (tokenIs(previous, "-")) {
            const Token* operatorBefore = at(index, -2);
            if (operatorBefore && (operatorBefore->kind == TokenKind::Operator || tokenIs(operatorBefore, "(") || tokenIs(operatorBefore, ","))) back = -2;
        }
        const Token* context = at(index, back);
        const Token* operand = at(index, back - 1);
        const Token* next = at(index, 1);
        bool compared = (isComparison(context) || tokenIs(context, "+") || tokenIs(context, "-")) && isColumnName(operand) && endsOperand(next);
        bool valuesItem = !valuesRows.empty() && valuesRows.back() && (tokenIs(context, "(") || tokenIs(context, ",")) && (tokenIs(next, ",") || tokenIs(next, ")"));
        if (!compared && !valuesItem) continue;
        // Equal literals share a parameter, so that equal expressions stay equal
        size_t number = std::find(liftedTexts.begin(), liftedTexts.end(), token.text) - liftedTexts.begin();
        if (number == liftedTexts.size()) {
            liftedTexts.push_back(token.text);
            Value value = integerLiteralValueOf(token.text);
            lifted.types.push_back(value.type | typeword::nullableBit);
            lifted.values.push_back(std::move(value));
        }
        lifted.text.append(text.substr(copied, token.offset - copied));
        lifted.text += '$';
        lifted.text += std::to_string(number + 1);
        copied = token.offset + token.text.size();
    }
    lifted.text.append(text.substr(copied));
    lifted.key = lifted.text;
    lifted.key += '\0';
    appendTypes(lifted.key, std::span<const TypeWord>(lifted.types.data(), lifted.types.size()));
    return true;
}
//---------------------------------------------------------------------------
std::unique_ptr<ExecuteStatement> cachedSimpleStatement(Session& session, std::string_view text)
// An entry holds while the catalog version, the settings generation and the
// folded session settings are those of its analysis
{
    if (!statementCacheSizeSetting.get()) return nullptr;
    LiftedText lifted;
    if (!liftLiterals(text, lifted)) return nullptr;
    std::optional<CacheState> state = openStatementCache(session);
    if (!state) return nullptr;
    CachedStatement* entry = session.findCachedStatement(lifted.key);
    if (!entry || !state->serves(*entry)) {
        CachedStatement fresh = state->entry();
        try {
            // A failure of the form is not the text's: the text's own
            // analysis decides what becomes of the transaction
            OptimizerOptions options;
            options.keepTransactionOnFailure = true;
            // The parameters are declared of the literals' own types, as a
            // prepared statement's would be: each stands where its literal
            // stood, with the literal's conversions and comparisons. Where
            // an index scan refused a parameter as a key of another type, the
            // text's own plan may use the index with the literal's value
            AnalyzedStatement analyzed = analyzeStatementText(session, options, lifted.text, std::span<const TypeWord>(lifted.types.data(), lifted.types.size()));
            auto* query = dynamic_cast<QueryStatement*>(analyzed.statement.get());
            if (query && !options.refusedIndexKey && !query->readsClientData()) {
                fresh.prepared.parameterTypes.assign(analyzed.parameterTypes.begin(), analyzed.parameterTypes.end());
                fresh.prepared.statement = ownStatement(std::move(analyzed.statement));
            }
        } catch (const RuntimeException& failure) {
            // A transient failure says nothing about the form; the text's
            // own analysis raises what it raises
            std::string sqlState = failure.sqlState();
            if (sqlState.starts_with("40") || sqlState.starts_with("53") || sqlState.starts_with("57") || sqlState.starts_with("XX")) return nullptr;
        }
        entry = &session.addCachedStatement(lifted.key, std::move(fresh), state->capacity);
        if (!entry->prepared.statement) return nullptr;
    } else {
        if (!entry->prepared.statement) return nullptr;
        statementCacheHits.add(1);
    }
    return std::make_unique<ExecuteStatement>(std::move(lifted.key), std::move(lifted.values), entry->prepared.parameterTypes, true);
}
//---------------------------------------------------------------------------
std::unique_ptr<PrepareStatement> prepareParsedText(Session& session, std::string name, std::string_view text, std::span<const TypeWord> parameterTypes)
// Only an analysis that succeeded is kept, and only once its PREPARE has
// run: every error comes from the text's own road. The key's first byte
// keeps Parse texts apart from simple-protocol forms, which start with a
// keyword or a comment
{
    std::optional<CacheState> state;
    std::string key;
    if (statementCacheSizeSetting.get()) {
        std::vector<Token> tokens;
        if (scanTokens(text, tokens, true) && cachesStatement(tokens)) state = openStatementCache(session);
    }
    if (state) {
        key = '\x01';
        key.append(text);
        key += '\0';
        appendTypes(key, parameterTypes);
        if (CachedStatement* entry = session.findCachedStatement(key); entry && entry->prepared.statement && state->serves(*entry)) {
            statementCacheHits.add(1);
            return std::make_unique<PrepareStatement>(std::move(name), entry->prepared.parameterTypes, entry->prepared.statement, std::string(text));
        }
    }
    OptimizerOptions options;
    AnalyzedStatement analyzed = analyzeStatementText(session, options, text, parameterTypes);
    auto* query = dynamic_cast<QueryStatement*>(analyzed.statement.get());
    bool cached = state && query && !query->readsClientData();
    // The parameters that a PREPARE in the text declares or infers are its
    // EXECUTEs': the Parse carrying it takes only the values the client typed
    std::span<const TypeWord> ownTypes = analyzed.parameterTypes;
    if (analyzed.statement && analyzed.statement->getKind() == statementkind::Prepare) ownTypes = parameterTypes;
    boost::container::small_vector<TypeWord, 8> types(ownTypes.begin(), ownTypes.end());
    auto prepare = std::make_unique<PrepareStatement>(std::move(name), std::move(types), std::move(analyzed.statement), std::string(text));
    if (cached) prepare->cacheAs.emplace(std::move(key), state->entry());
    return prepare;
}
//---------------------------------------------------------------------------
void cacheParsedStatement(Session& session, std::string key, CachedStatement entry, const PreparedStatement& prepared)
// The cache's copy is never analysed again: an entry of other settings is
// no hit and is replaced
{
    uint64_t capacity = statementCacheSizeSetting.get();
    if (!capacity) return;
    entry.prepared.statement = prepared.statement;
    entry.prepared.parameterTypes = prepared.parameterTypes;
    session.addCachedStatement(key, std::move(entry), capacity);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
