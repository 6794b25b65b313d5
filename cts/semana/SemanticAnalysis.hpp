#pragma once
//---------------------------------------------------------------------------
#include "cts/semana/AnalyzedExpression.hpp"
#include "cts/semana/AnalyzedStatement.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/SchemaAccess.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <tsl/hopscotch_map.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CatalogTableObject;
class ConstExpression;
class Value;
struct ComputedIU;
struct GroupingContext;
class IU;
class InlineTable;
class OperatorPtr;
class OuterVariableResolver;
class Scope;
class SessionSettings;
class QueryStatement;
class Statement;
struct QueryOutputColumn;
class WithScope;
struct CteDefinition;
struct ColumnBinding;
class TypeGeneralizer;
struct CSVOptions;
struct FrameBound;
struct FrameSpec;
struct OptimizerOptions;
struct OrderEntry;
struct ParseNode;
struct ResolvedFunction;
struct TableDefinition;
enum class QuantifiedMode : uint32_t;
class Join;
enum class JoinType : uint8_t;
class Operator;
class TableScan;
class Transaction;
//---------------------------------------------------------------------------
/// A catalog object's name as written: one or two dotted identifiers
struct ObjectName {
    /// The length of the written name
    uint64_t textLength = 0;
    /// The written name in the statement text, schema part included
    const char* text = nullptr;
    /// The decoded schema part; empty for a one-part name
    std::string schema;
    /// The decoded last part
    std::string name;
};
//---------------------------------------------------------------------------
/// A rewrite of the statement text that a stored text (view, default)
/// needs to mean later what it means now: a name that was resolved through
/// the search path, which gets its namespace written before it, or a
/// date/time literal whose reading depends on the session's TimeZone and
/// DateStyle, whose token is replaced by the value's ISO text
struct NameReference {
    /// The start of the written name or of the literal's token in the statement text
    const char* position;
    /// The namespace the name resolved to; unused for a literal
    uint32_t namespaceIndex;
    /// The length of the replaced token; 0 for a name
    uint64_t replacedLength = 0;
    /// The token's replacement (a quoted literal); empty for a name
    std::string replacement = {};
};
//---------------------------------------------------------------------------
struct ExpandedView;
//---------------------------------------------------------------------------
/// The context of the analysis of one statement (or one SQL function body):
/// the session's settings and their resolution, the catalog access of every
/// lookup, the parameter types, the names resolved through the search path,
/// the expanded views, the innermost WITH scope and the outer resolver.
///
/// Expression forms whose analysis does not exist yet and every statement
/// raise 0A000 "... not implemented yet", so nothing is analysed into a
/// wrong result.
class SemanticAnalysis {
    public:
    /// The optimizer options of the statement (not owned)
    OptimizerOptions* options;
    /// The session's settings (not owned)
    SessionSettings* settings;
    /// The settings resolved against the catalog; filled by the statement dispatch
    ResolvedSessionSettings resolved;
    /// The catalog of every lookup under its shared latch; moved in by the statement dispatch
    SchemaAccess::Shared schema;
    /// An address in the constructor's stack frame, the base of the recursion limit
    uintptr_t stackBase = 0;
    /// The SQL table function bodies expanded by this analysis and by the
    /// analyses of the bodies inside it, counted in the outermost analysis
    uint32_t ownExpandedBodies = 0;
    /// Where the expanded bodies are counted: the outermost analysis's count
    uint32_t* expandedBodies = &ownExpandedBodies;
    /// The innermost WITH scope, or null
    WithScope* withScope = nullptr;
    /// The resolver of names outside the statement (not owned), or null
    OuterVariableResolver* outer;
    /// The types of the parameters $1, $2, ...
    std::vector<TypeWord> parameterTypes;
    /// Is a parameter refused (42P02)? While a text that the catalog keeps
    /// is analysed (a default, a view, a function body): a parameter there
    /// would bind to whatever statement later uses it
    bool parametersRefused = false;
    /// The VALUES list or select list whose untyped parameters take the
    /// types of `valueTargetTypes` by position (an INSERT's source), or null
    const ParseNode* valueTargetList = nullptr;
    /// The target column types of `valueTargetList`'s positions; 0 for none
    std::vector<TypeWord> valueTargetTypes;
    /// Is `valueTargetList` a VALUES list whose rows are stored as they
    /// stand (no ORDER BY or LIMIT reads them first)?
    bool valueTargetStored = false;
    /// The number of expression subqueries (scalar, EXISTS, IN, ANY/ALL)
    /// being analysed around the current point of the analysis
    uint32_t expressionSubqueryDepth = 0;
    /// The set operation ("EXCEPT", "INTERSECT") around the current point of
    /// the analysis in which a recursive term may not read its working table, or null
    const char* recursionRefusingSetOperation = nullptr;
    /// The input slot in which a table function may not stand as a value,
    /// or null: rows that a condition filters, an aggregate reads or an
    /// UPDATE or DELETE changes, which a table function would repeat
    const OperatorPtr* setReturningRefusedInput = nullptr;
    /// The message refusing a table function in `setReturningRefusedInput`
    const char* setReturningMessage = nullptr;
    /// The select-list input slot whose table functions used as values join
    /// above the block's window functions, or null: their rows repeat the
    /// computed rows, not the rows the window functions read. The functions
    /// wait in `deferredTableFunctions`; a table function inside a window
    /// call of `tableFunctionWindows` joins at once
    const OperatorPtr* tableFunctionsAfterWindows = nullptr;
    std::vector<OperatorPtr>* deferredTableFunctions = nullptr;
    GroupingContext* tableFunctionWindows = nullptr;
    /// The names resolved through the search path, in resolution order
    std::vector<NameReference> nameReferences;
    /// The views expanded in the current query, by view index
    tsl::hopscotch_map<uint32_t, std::unique_ptr<ExpandedView>> viewCache;
    /// The VERBOSE setting of an EXPLAIN without VERBOSE
    bool explainVerboseDefault = false;
    /// Is the statement under an EXPLAIN being analysed?
    bool explaining = false;
    /// Set by a caller that runs the optimizer as a step of its own: the
    /// next dispatchStatement leaves the plan of a query, INSERT, UPDATE or
    /// DELETE as analysed, for optimizeStatement. Read and cleared by that
    /// dispatch, so that nested statements (under EXPLAIN or PREPARE) and
    /// the plans other statements analyse (views, COPY) are optimized where
    /// they are finished: their analysis goes on with the optimized plan.
    bool deferOptimization = false;

    private:
    /// Does finishQuery leave the plan to optimizeStatement? Set while the
    /// dispatch analyses a statement whose optimisation is deferred.
    bool finishWithoutOptimizing = false;
    /// Did the last dispatch leave its statement's plan unoptimized?
    bool planAwaitsOptimization = false;

    /// Aborts the statement in the transaction after a failed analysis,
    /// unless the options keep the transaction; releases the catalog latch
    /// first, which the rollback of a catalog change takes exclusively
    void abortFailedStatement(Transaction* transaction);
    /// Resolves the Type node under a TypeName with its length slot
    TypeWord resolveTypeNode(const ParseNode& type, int64_t& length, bool lengthContext);

    public:
    struct FunctionArgument;

    /// Constructor
    SemanticAnalysis(SessionSettings* settings, OptimizerOptions* options, OuterVariableResolver* outer);
    /// Destructor; releases the expanded views and the catalog latch
    ~SemanticAnalysis();

    SemanticAnalysis(const SemanticAnalysis&) = delete;
    SemanticAnalysis& operator=(const SemanticAnalysis&) = delete;

    /// Raises 54001 when the stack grew more than 1 MiB since construction
    void checkRecursionDepth() const;
    /// Ends a query plan: forgets the expanded views, whose Temps go to a
    /// surviving temp scan of the plan (or die when none reads them), and
    /// optimizes the plan (optimizeQuery) unless the dispatch left that to
    /// optimizeStatement
    void finishQuery(OperatorPtr& plan);
    /// Runs the optimizer over a plan when it is enabled. With the optimizer
    /// switched off by the setting, the plan still loses its dependent
    /// joins, which code generation cannot run; a caller that cleared the
    /// flag itself gets the plan as analysed.
    void optimizeQuery(OperatorPtr& plan);
    /// The optimisation step of a caller that set deferOptimization before
    /// the dispatch: optimizes the plan the dispatch left as analysed; does
    /// nothing for a statement whose plans were optimized during its
    /// analysis, or that has none. An error aborts the statement as one of
    /// the dispatch does.
    void optimizeStatement(Statement& statement);

    /// Raises 0A000 with the text
    [[noreturn]] static void notImplemented(const char* text);
    /// Raises 0A000 with a formatted text
    [[noreturn]] static void notImplemented(std::string&& text);
    /// The words that name a refused statement's form: its leading keywords
    /// up to the first of its parts (its first child in the text, an
    /// object's name, say), upper case and without IF EXISTS, followed by
    /// " ... " and the action when one is given ("ALTER ROLE ... RENAME").
    /// Statements of one parse node kind with several forms are named so.
    static std::string refusedForm(const ParseNode& node, std::string_view action = {});
    /// The first word of a node's text, upper case ("SET", "REVOKE"); empty for null
    static std::string firstWord(const ParseNode* node);
    /// Raises XX000 for a node the grammar never hands to the analysis
    [[noreturn]] static void invalidAstNode();
    /// Raises an error of a SQLSTATE whose message names a function as {0}
    [[noreturn]] static void functionCallError(int32_t state, const char* message, std::string_view name);

    /// The decoded, UTF-8 checked text of an identifier token
    static std::string identifierText(const ParseNode& token);
    /// The value of an integer literal token
    static int32_t integerLiteralValue(const ParseNode& token);
    /// The value of a numeric token, or of a unary minus over one
    static double numericConstantValue(const ParseNode& node);
    /// The boolean an option's argument spells: no argument, TRUE and ON are
    /// true, FALSE false, a word, string or number by its spelling; empty otherwise
    static std::optional<bool> booleanOptionValue(const ParseNode* value);
    /// The value of a constant integer expression; raises the message with 42601 otherwise
    int32_t constantInteger(const ParseNode& node, const char* message);

    /// Parses and analyses an expression text with no table visible and no
    /// plan input; names reach only the outer-variable resolver
    void analyzeExpressionText(AnalyzedExpression& out, std::string_view text);
    /// Analyses every call argument not analysed yet; table arguments
    /// through analyzeTableArgument
    void analyzeArguments(std::vector<FunctionArgument>& arguments, Scope* scope, OperatorPtr* input);

    //--- Expression entry and dispatch (SemanticAnalysisExpressions.cpp) ----
    /// Analyses a scalar expression with the names of scope over the
    /// operator tree in input (empty: no subqueries allowed); nullAsFalse
    /// when the caller reads NULL as false
    void analyzeExpression(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input, bool nullAsFalse);
    /// A call in function syntax: call is the FunctionCall under filterNode
    void analyzeFunctionCall(AnalyzedExpression& out, const ParseNode& call, const ParseNode& filterNode, Scope& scope, OperatorPtr& input);
    /// expression COLLATE name: the operand with an explicit collation
    void analyzeCollate(AnalyzedExpression& out, const ParseNode& collateNode, Scope& scope, OperatorPtr& input);
    /// Analyses a call argument unless it was analysed before
    void analyzeArgument(FunctionArgument& argument, Scope& scope, OperatorPtr& input);

    //--- Column references (SemanticAnalysisColumns.cpp) ---------------------
    /// A column or variable name, optionally qualified, with subscripts and slices
    void analyzeColumnRef(AnalyzedExpression& out, const ParseNode& columnRef, Scope& scope, OperatorPtr& input);

    //--- Literals, parameters and system values (SemanticAnalysisLiterals.cpp)
    /// A constant written in the text
    void analyzeLiteral(AnalyzedExpression& out, const ParseNode& literal);
    /// A parameter $n with the type known for it so far
    void analyzeParamRef(AnalyzedExpression& out, const ParseNode& paramRef);
    /// CURRENT_DATE, CURRENT_USER and the other value functions without parentheses
    void analyzeSystemParameter(AnalyzedExpression& out, const ParseNode& systemParameter);

    //--- Type names (SemanticAnalysisTypes.cpp) ------------------------------
    /// Parses and resolves a type text; the result is nullable
    TypeWord typeFromText(std::string_view text);
    /// The type word of a TypeName or Type node; the result is nullable.
    /// implicitLength is the length in characters of a typed constant's text, -1 for none.
    TypeWord resolveTypeName(const ParseNode& node, int32_t implicitLength);
    /// The (not nullable) type of a type named by identifier with its modifiers
    TypeWord typeFromName(const ObjectName& name, const ParseNode* modifiers);
    /// Reads up to one (second null) or two integer type modifiers; returns how many were given
    uint32_t typeModifiers(const ParseNode* modifiers, uint32_t& first, uint32_t* second);
    /// The type of a CREATE FUNCTION parameter or result column
    ParameterType resolveParameterType(const ParseNode& node);

    //--- Catalog names (SemanticAnalysisNames.cpp) ---------------------------
    /// The name of a ColumnRef, QualifiedName or function name node
    ObjectName objectNameFromColumnRef(const ParseNode& node);
    /// The name from a first identifier and a List of further identifiers (or null)
    ObjectName objectNameFromParts(const ParseNode& first, const ParseNode* rest);
    /// The name of an AnyName node
    ObjectName objectNameFromAnyName(const ParseNode& node);
    /// The namespace of a name's schema part; raises 3F000 when unknown
    uint32_t lookupNamespace(const ObjectName& name);
    /// The namespace and table object of a relation name, through the search path when unqualified
    std::pair<uint32_t, TableObjectId> lookupRelation(const ObjectName& name);
    /// Raises 40001 when the relation a statement writes to is dropped by a
    /// transaction that this one does not see: its rows would go with it
    void requireNotDroppedConcurrently(const CatalogTableObject& object) const;
    /// Does the search path give unqualified names a schema to be created in?
    bool hasCreationNamespace() const;
    /// The schema in which an object of this name is created; raises 3F000
    /// for an unqualified name when the search path names no schema that exists
    std::string creationNamespaceName(const ObjectName& name);
    /// The namespace of a schema name in which the session creates an
    /// object: the schema must be visible (3F000) and grant CREATE, which
    /// the system namespaces 0 and 1 never do (42501)
    uint32_t creationNamespace(const std::string& schemaName);
    /// The source text of a node with the schemas of names resolved through
    /// the search path written out and date/time literals in ISO form
    std::string qualifiedText(const ParseNode& node) const;
    /// Records that a string token read as the value of a date/time type
    /// is written as the value's ISO text in stored texts, so that the
    /// session's TimeZone and DateStyle when the text is read again do not
    /// change it; values of other types need nothing
    void recordDateTimeLiteral(const ParseNode& token, const Value& value);
    /// recordDateTimeLiteral for an expression that is a plain string
    /// literal read as the given type (a cast, a column default); other
    /// expressions, and texts the type does not read, need nothing
    void recordDateTimeLiteral(const ParseNode& expression, TypeWord type);
    /// Finds the builtin or catalog function a call names (kind 0 scalar, 1
    /// table, 2 window function), first by name alone, then with the types of
    /// the analysed arguments; raises 42883 when nothing fits. Named
    /// arguments of a catalog function are moved into parameter order.
    ResolvedFunction resolveFunction(const ObjectName& name, int32_t kind, std::vector<FunctionArgument>& arguments, Scope* scope, OperatorPtr* input);

    //--- Coercion (TypeGeneralizer.cpp) --------------------------------------
    /// Brings an expression to the target type: an untyped parameter or NULL
    /// takes the type, anything else is cast; raises the message (or "unable
    /// to cast ...") with 42804 when there is no cast; a cast constant is
    /// converted at once unless checkConstant is false, raising the
    /// conversion's error
    void coerce(ExpressionPtr& expression, TypeWord target, const char* message, bool checkConstant = true);
    /// Types an untyped parameter at a position of `valueTargetList` with
    /// its target column type; other expressions and lists stay as they are
    void typeParameterForTarget(ExpressionPtr& expression, const ParseNode* list, size_t position);
    /// coerce with the target's nullable bit replaced by the expression's
    void coerceKeepNullability(ExpressionPtr& expression, TypeWord target, const char* message);
    /// coerce for a value stored into a column, or bound to a parameter, of
    /// the target type: a value that is not a string becomes text first, so
    /// that text too long for a char(1), char(n) or varchar(n) target is
    /// refused (22P02) where a cast of it would be cut
    void coerceForStore(ExpressionPtr& expression, TypeWord target);

    //--- Operator resolution (SemanticAnalysisOperators.cpp) -----------------
    /// The operator code of an operator node: a MathOp or SubqueryOp by its
    /// variant, an operator token by its text (42704 when unknown); schema
    /// qualified operators raise 0A000
    static uint32_t operatorCode(const ParseNode& node);
    /// The binary operation over two operands coerced to the parameter types
    /// of its function, retrying with an untyped operand taking the other's
    /// type; two untyped operands with a NULL literal give an untyped NULL
    /// for a strict operation. Raises message with 22023 when no function
    /// fits, with 42804 when an operand cannot be cast. Takes the operands over.
    void makeBinaryOperation(AnalyzedExpression& out, uint32_t operation, AnalyzedExpression& left, AnalyzedExpression& right, const char* message);
    /// The call of an operation of any arity class over the arguments,
    /// coerced keeping their nullability; raises 42883 naming name for a
    /// wrong argument count or argument types. Takes the arguments over.
    void makeOperationCall(AnalyzedExpression& out, uint32_t operation, std::vector<AnalyzedExpression>& arguments, std::string_view name);
    /// Brings two comparison operands to comparable types in their slots:
    /// an untyped operand takes the other's type, a string constant is
    /// converted to the other operand's type. bothNull (if given) reports
    /// two untyped operands one of which is a NULL literal, left unchanged;
    /// otherwise those raise 42P18. Incomparable types raise 42883.
    void makeComparable(ExpressionPtr& left, ExpressionPtr& right, bool* bothNull);
    /// The negation of a boolean operand, which it takes over; the result
    /// has the operand's former parent. Raises 42804 for a non-boolean operand.
    ExpressionPtr makeNot(ExpressionPtr& operand);

    //--- Conditional expressions (SemanticAnalysisConditionals.cpp) ---------
    /// CASE, simple (with an input) or searched; the results take one common
    /// type, nullable when no ELSE is written
    void analyzeCase(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input);
    /// COALESCE, GREATEST or LEAST (a SQLFunction node of variant 0, 2 or 3)
    /// over elements generalized to one type
    void analyzeCoalesceGreatestLeast(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input);
    /// NULLIF(a, b) (a BinaryExpression of variant 21): a with b made
    /// comparable to it, compared under their merged collation
    void analyzeNullIf(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input);

    //--- Pattern matching (SemanticAnalysisPatterns.cpp) ----------------------
    /// LIKE, ILIKE or SIMILAR TO (operation like, ilike or similar) with an
    /// optional escape, negated for the NOT forms: one match over text
    /// arguments under the operands' collation
    void analyzeLike(AnalyzedExpression& out, uint32_t operation, const ParseNode& subject, const ParseNode& pattern, const ParseNode* escape, Scope& scope, OperatorPtr& input, bool negated);
    /// A regular-expression match (operation regex or regex-i), negated for the !~ forms
    void analyzeRegexMatch(AnalyzedExpression& out, uint32_t operation, const ParseNode& subject, const ParseNode& pattern, Scope& scope, OperatorPtr& input, bool negated);

    //--- SQL-syntax functions (SemanticAnalysisSqlFunctions.cpp) -------------
    /// A SQLFunction node: SUBSTRING, OVERLAY, POSITION, TRIM, EXTRACT, or
    /// COALESCE / GREATEST / LEAST; XML functions are refused with 0A000
    void analyzeSqlFunction(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input);
    /// SUBSTRING over a SubstringList node (null for SUBSTRING())
    void analyzeSubstring(AnalyzedExpression& out, const ParseNode* list, Scope& scope, OperatorPtr& input);
    /// TRIM over the SQLFunction node, whose variant names the ends to trim
    void analyzeTrim(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input);
    /// EXTRACT over an ExtractList node (null for EXTRACT())
    void analyzeExtract(AnalyzedExpression& out, const ParseNode* list, Scope& scope, OperatorPtr& input);

    //--- Arrays (SemanticAnalysisArrays.cpp) ----------------------------------
    /// ARRAY[...]: appends to an empty array of the elements' common type
    void analyzeArrayConstructor(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input);
    /// The constructor of an element list (null for none); nested lists become nested constructors
    void analyzeArrayElements(AnalyzedExpression& out, const ParseNode* list, Scope& scope, OperatorPtr& input);
    /// Subscripts, slices and field selections after a parenthesised expression
    void analyzeIndirection(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input);

    //--- IN, ANY / SOME / ALL and BETWEEN (SemanticAnalysisQuantified.cpp) ---
    /// x [NOT] IN (list) or x [NOT] IN (subquery)
    void analyzeIn(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input, bool nullAsFalse);
    /// x op ANY / SOME / ALL (subquery); raises 42601 for an operator other
    /// than a comparison and 0A000 over a parenthesised expression
    void analyzeQuantified(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input, bool nullAsFalse);
    /// A TernaryExpression: [NOT] BETWEEN [SYMMETRIC]
    void analyzeTernary(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input);
    /// The BETWEEN operation over the node's three operands, negated for NOT BETWEEN
    void analyzeBetween(AnalyzedExpression& out, bool symmetric, bool negated, const ParseNode& node, Scope& scope, OperatorPtr& input);
    /// The quantified comparison of the tested value with values already
    /// analysed and generalized (taken over), whose common type is
    /// valuesType (untyped when none) and collation valuesCollation
    void analyzeValueListComparison(AnalyzedExpression& out, const ParseNode& tested, Scope& scope, OperatorPtr& input, std::vector<ExpressionPtr>& values, TypeWord valuesType, const CollationInfo& valuesCollation, QuantifiedMode direction);
    /// The quantified comparison of the tested value with the rows of a
    /// one-column subquery (42601 otherwise): a one-column VALUES list becomes
    /// a value list; a subquery of exactly one row an inner join under the
    /// plain comparison; any other a mark join under the comparison, whose
    /// marker is the value (negated for ALL). 42601 without input.
    void analyzeSubqueryComparison(AnalyzedExpression& out, const ParseNode& tested, const ParseNode& subquery, Scope& scope, OperatorPtr& input, QuantifiedMode direction, bool nullAsFalse);

    //--- Operator expressions (SemanticAnalysisOperatorExpressions.cpp) -------
    /// left op right under a comparison code; NULL literals on both sides
    /// give constants or null tests
    void analyzeComparison(AnalyzedExpression& out, uint32_t comparisonCode, const ParseNode& left, const ParseNode& right, Scope& scope, OperatorPtr& input);
    /// The operands, left to right, of a chain of one binary operator
    /// (by variant, or by operator code for general operators), without recursion;
    /// nodes, when given, receives the parse node of each operand (not for &&)
    void flattenOperatorChain(std::vector<AnalyzedExpression>& out, uint32_t variant, uint32_t code, const ParseNode& left, const ParseNode& right, Scope& scope, OperatorPtr& input, bool nullAsFalse, std::vector<const ParseNode*>* nodes = nullptr);
    /// AND or OR over a flattened chain of boolean operands; message when an operand is not boolean
    void analyzeConnective(AnalyzedExpression& out, uint32_t operation, const ParseNode& left, const ParseNode& right, Scope& scope, OperatorPtr& input, const char* message, bool nullAsFalse);
    /// AND or OR over analysed operands, each coerced to Bool; message when one is not boolean
    void makeConnective(AnalyzedExpression& out, uint32_t operation, std::vector<AnalyzedExpression>& operands, const char* message);
    /// The operands, left to right, of a chain of && nodes, without recursion
    /// along the chain: the two operands of one && that are arrays (or an
    /// array and an untyped operand or string constant) become their
    /// overlap, one operand; every other operand stands alone as one of AND
    void collectAndOperands(std::vector<AnalyzedExpression>& out, const ParseNode& node, Scope& scope, OperatorPtr& input, bool nullAsFalse);
    /// An && node: the overlap of two arrays, else AND over its chain
    void analyzeAndOperator(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input, const char* message, bool nullAsFalse);
    /// IS [NOT] OF (types): a constant decided by the operand's type
    void analyzeIsOf(AnalyzedExpression& out, const ParseNode& left, const ParseNode& typeList, Scope& scope, OperatorPtr& input, bool negated);
    /// A BinaryExpression node, dispatched on its variant or operator code
    void analyzeBinary(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input, bool nullAsFalse);
    /// A binary operation over two analysed operands chosen by their types
    void analyzeBinaryOperation(AnalyzedExpression& out, uint32_t operation, const ParseNode& left, const ParseNode& right, Scope& scope, OperatorPtr& input, const char* message);
    /// An operation called over two operand nodes, analysed in the given order
    void analyzeNamedBinaryCall(AnalyzedExpression& out, uint32_t operation, const ParseNode* const (&operands)[2], Scope& scope, OperatorPtr& input, std::string_view name);
    /// The values of a ROW node in order
    void analyzeRowValues(std::vector<AnalyzedExpression>& out, const ParseNode& row, Scope& scope, OperatorPtr& input);
    /// The || chain of a general-operator node: text or array concatenation
    void analyzeConcatenation(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input);
    /// row OVERLAPS row over two date or time periods
    void analyzeOverlaps(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input);

    //--- Unary operators and casts (SemanticAnalysisUnary.cpp) ----------------
    /// A UnaryExpression node: prefix and postfix operators, NOT, IS tests, COLLATION FOR
    void analyzeUnary(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input);
    /// One unary operation over the operand converted to a type that has it
    void analyzeUnaryOperation(AnalyzedExpression& out, uint32_t operation, const ParseNode& operand, Scope& scope, OperatorPtr& input, const char* message);
    /// + x: the operand itself when its type is numerical
    void analyzeUnaryPlus(AnalyzedExpression& out, const ParseNode& operand, Scope& scope, OperatorPtr& input);
    /// A general prefix or postfix operator by its operator code
    void analyzeOperatorExpression(AnalyzedExpression& out, const ParseNode& operand, const ParseNode& op, Scope& scope, OperatorPtr& input, bool postfix);
    /// x IS [NOT] TRUE / FALSE; folded for a non-nullable operand
    void analyzeIsTruth(AnalyzedExpression& out, const ParseNode& operand, bool value, Scope& scope, OperatorPtr& input, bool negated);
    /// x IS [NOT] NULL / UNKNOWN; constant for a non-nullable operand
    void analyzeIsNull(AnalyzedExpression& out, const ParseNode& operand, Scope& scope, OperatorPtr& input, bool notNull, bool booleanOperand);
    /// x::type, CAST(x AS type [OR NULL]); TREAT is refused
    void analyzeTypeCast(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input);

    //--- Call arguments (SemanticAnalysisArguments.cpp) ----------------------
    /// Collects the written arguments of a call (a List node or null) in
    /// order without analysing them; raises 42601 for a name given twice
    /// and for a positional argument after a named one
    static void collectFunctionArguments(std::vector<FunctionArgument>& out, const ParseNode* list);
    /// Puts the named arguments of a builtin with parameter names at their
    /// parameters' positions; the names of other builtins are not read.
    /// An unknown name, a parameter given twice or one left out before a
    /// given one raises 42883
    static void orderBuiltinArguments(std::string_view function, std::vector<FunctionArgument>& arguments);

    //--- Calls of catalog functions (SemanticAnalysisUserFunctions.cpp) -----
    /// Analyses a call of the catalog function with this slot number: the
    /// arguments coerced to the parameter types become a UDFExpression.
    /// filterNode is the FunctionCallFilter node or null; OVER and FILTER
    /// are refused (42809), so is a missing EXECUTE privilege (42501).
    void analyzeUserFunctionCall(AnalyzedExpression& out, const ParseNode* filterNode, uint32_t functionNumber, std::vector<FunctionArgument>& arguments, Scope& scope, OperatorPtr& input);

    //--- Builtin function calls (SemanticAnalysisBuiltins.cpp) ---------------
    /// Analyses a call of a builtin function: aggregates and window functions
    /// go to their analyses, clauses only aggregates may carry are refused
    /// (42809), a table function used as a value is joined into input, and
    /// a scalar builtin gets its arguments analysed and is dispatched by number.
    /// clauses is the FunctionCallFilter node or null; name is the name without schema.
    void analyzeBuiltinCall(AnalyzedExpression& out, const ParseNode& call, const ParseNode* clauses, uint32_t id, std::string_view name, std::vector<FunctionArgument>& arguments, Scope& scope, OperatorPtr& input);
    /// Analyses the arguments of a scalar builtin and moves them out with
    /// their collations, in written order; names play no part. Table
    /// arguments are refused with 0A000.
    std::vector<AnalyzedExpression> builtinArguments(std::vector<FunctionArgument>& arguments, std::string_view name, Scope& scope, OperatorPtr& input);
    /// Refuses a TABLE argument, which has no value a builtin could read:
    /// "calling {kind} function {name} with table arguments not implemented yet" (0A000)
    static void refuseTableArguments(const std::vector<FunctionArgument>& arguments, std::string_view kind, std::string_view name);
    /// The scalar builtin of a number over its analysed arguments
    void analyzeScalarBuiltin(AnalyzedExpression& out, uint32_t number, std::string_view name, std::vector<AnalyzedExpression>& arguments);
    /// Analyses version, pi, now, degrees, radians and normalize_datetime:
    /// constants, a fixed n-ary expression, a multiplication by a constant,
    /// or a cast or addition that makes a time stamp
    void analyzeSpecialBuiltin(AnalyzedExpression& out, uint32_t number, std::string_view name, std::vector<AnalyzedExpression>& arguments);

    //--- Aggregate calls (SemanticAnalysisAggregates.cpp) --------------------
    /// Analyses a builtin aggregate call: with OVER a window operation, else
    /// an aggregate of the block's GroupBy (made static when there is none);
    /// the value is a reference to the IU of its result
    void analyzeAggregate(AnalyzedExpression& out, const ParseNode& call, const ParseNode* filterNode, uint32_t builtinCode, std::string_view name, std::vector<FunctionArgument>& arguments, Scope& scope, OperatorPtr& input);

    //--- Window-only functions (SemanticAnalysisWindowFunctions.cpp) --------
    /// Analyses a call of row_number, rank, lag and the other functions that
    /// exist only as window functions: checks where it stands and its
    /// arguments, and registers its window operation, whose IU is the value
    void analyzeWindowFunction(AnalyzedExpression& out, const ParseNode& call, const ParseNode* filterNode, uint32_t builtinCode, std::string_view name, std::vector<FunctionArgument>& arguments, Scope& scope, OperatorPtr& input);

    //--- GROUPING and the window registry (GroupingValues.cpp, WindowAnalysis.cpp)
    /// Analyses GROUPING(...) over the grouping IU of the block's GroupBy;
    /// raises 42803 without grouping sets, inside an aggregate or for an
    /// argument that is not a grouping expression
    void analyzeGroupingFunction(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr* input);
    /// Or-s into accumulated the bits first.. of the grouping IU under mask, moved to start at bit position
    static void addGroupingRun(IU* groupingIU, uint64_t mask, uint32_t first, uint32_t position, std::unique_ptr<Expression>& accumulated);
    /// Registers a window call (over: the OVER WindowDef) in the block's
    /// window registry, sharing partition, order group and operation with
    /// earlier equal calls; returns the IU of the operation's result. A new
    /// operation takes value, index and defaultValue out of their slots.
    IU* registerWindowOperation(const ParseNode& over, bool window, uint32_t op, const std::vector<uint32_t>& argValues, const std::vector<Collation>& argCollations, ExpressionPtr& value, ExpressionPtr& index, ExpressionPtr& defaultValue, TypeWord resultType, Scope& scope, OperatorPtr* input, bool nullableWhenFrameEmpty);
    /// Analyses one bound of a frame clause of the given mode over the window's order
    void analyzeFrameBound(FrameBound& out, const ParseNode& bound, const FrameSpec& frame, bool isStart, const std::vector<OrderEntry>& order, Scope& scope, OperatorPtr* input);

    //--- Statements (SemanticAnalysisStatements.cpp) ------------------------
    /// The whole analysis of one statement: the statement and its parameter
    /// types, each of which must be known (42P18)
    AnalyzedStatement analyzeStatement(const ParseNode& node);
    /// Starts the statement in the current transaction (25P02 in an aborted
    /// block), takes the catalog and resolves the settings, then analyses
    /// the node by its kind; an error aborts the statement in the transaction
    std::unique_ptr<Statement> dispatchStatement(const ParseNode& node);
    /// The statement's text as observers and logs see it: password literals redacted
    std::string observedStatementText(const ParseNode& node) const;
    /// Is the node a query expression (SELECT, TABLE, a set operation, VALUES)?
    static bool isQueryExpression(const ParseNode& node);
    /// Is the node a statement the analysis makes a plan of: a query
    /// expression, INSERT, UPDATE or DELETE?
    static bool isPlanStatement(const ParseNode& node);
    /// The statement of a node isPlanStatement accepts, its plan finished
    std::unique_ptr<QueryStatement> analyzePlanStatement(const ParseNode& node);
    /// A query expression as a statement over an enclosing scope (or none);
    /// finish runs finishQuery over the plan
    std::unique_ptr<QueryStatement> analyzeQueryStatement(const ParseNode& node, Scope* enclosing, bool finish);
    /// The result columns of a query's output scope
    static std::vector<QueryOutputColumn> collectOutputColumns(const Scope& scope);

    //--- Query expressions and SELECT blocks (SemanticAnalysisQueries.cpp) --
    /// A query expression of any kind; registers its result columns in output
    OperatorPtr analyzeQueryExpression(const ParseNode& node, Scope& output);
    /// A query with its WITH, ORDER BY, LIMIT and locking clauses
    OperatorPtr analyzeSelectOptions(const ParseNode& node, Scope& output);
    /// One SELECT block; options is the enclosing SelectOptions node or null
    OperatorPtr analyzeSelect(const ParseNode& node, Scope& output, const ParseNode* options);
    /// A WHERE or HAVING condition as a Select over the plan in input (moved
    /// out when used); a WHERE that folds to false or NULL gives an empty table
    OperatorPtr analyzeCondition(const ParseNode& condition, Scope& block, OperatorPtr& input, bool having);

    //--- FROM items (SemanticAnalysisFromItems.cpp) -------------------------
    /// One FROM item: its plan, its tables bound into target (42712 for a name bound there already)
    OperatorPtr analyzeFromItem(const ParseNode& item, Scope& target);
    /// TABLESAMPLE reservoir (n) over the item's plan
    OperatorPtr analyzeTableSample(const ParseNode& sample, OperatorPtr input);

    //--- Relation references (SemanticAnalysisRelations.cpp) ----------------
    /// A relation name (RelationExpr): its scan, one table bound into target;
    /// with requireSelect, reading requires SELECT (42501); views are
    /// expanded once per statement
    OperatorPtr analyzeRelation(const ParseNode& relation, Scope& target, bool requireSelect = true);

    //--- Joined tables (SemanticAnalysisJoins.cpp) --------------------------
    /// A Join node: the join of both sides, their tables moved into target
    OperatorPtr analyzeJoin(const ParseNode& join, Scope& target);

    //--- Select lists (SemanticAnalysisSelectList.cpp) ----------------------
    /// The select list (a List of Target nodes) over the plan: a Map for the
    /// computed columns; output is reset to one unnamed table of the result columns
    OperatorPtr analyzeSelectList(const ParseNode* targets, Scope& block, OperatorPtr input, Scope& output);

    //--- Role statements (SemanticAnalysisRoles.cpp) -------------------------
    /// Appends the password literals of a role statement in text order; none for other statements
    static void collectPasswordLiterals(std::vector<const ParseNode*>& out, const ParseNode& statement);

    //--- Table functions (SemanticAnalysisTableFunctions.cpp) ---------------
    /// Analyses a FuncTable node of a FROM clause (lateral for LATERAL
    /// f(...)): resolves the call among the table functions, analyses its
    /// arguments and builds the function's operator tree. The output columns
    /// are bound in scope (42712 for a table name bound there already).
    OperatorPtr analyzeTableFunction(const ParseNode& funcTable, Scope& scope, bool lateral);
    /// A builtin table function called as a value (call the FunctionCall
    /// node): joined into input, the value is its single output column
    void analyzeTableFunctionValue(AnalyzedExpression& out, const ParseNode& call, Scope& scope, OperatorPtr& input);
    /// Analyses a TABLE argument into its operator tree and its own parentless scope
    void analyzeTableArgument(FunctionArgument& argument);
    /// Raises message with 42601 unless the call under funcTable has a plain
    /// argument list (no ALL, DISTINCT or (*)) and no ORDER BY
    static void checkPlainTableFunctionCall(const ParseNode& funcTable, const char* message);
    /// Raises message with 42601, {0} the number of arguments written
    [[noreturn]] static void tableFunctionArgumentCountError(const char* message, size_t count);
    /// Takes the value of a table function's argument out, converted to
    /// target keeping its nullability; a TABLE argument raises message with
    /// 42601, a value without a cast to target with 42804
    std::unique_ptr<Expression> takeTableFunctionValue(FunctionArgument& argument, TypeWord target, const char* message);
    /// Binds the single output column of a table function: child (a scope
    /// below scope) becomes the one table name with the column name bound
    /// to iu, then moves into scope (42712 for a name bound there already)
    static void bindTableFunctionColumn(Scope& child, Scope& scope, const std::string& name, IU* iu);

    //--- kmeans (SemanticAnalysisKMeans.cpp) --------------------------------
    /// kmeans(TABLE t, k ORDER BY d1, d2, ...): the rows of t with their
    /// cluster, bound as t's table with the extra column cluster_id
    OperatorPtr analyzeKMeans(const ParseNode& funcTable, std::vector<FunctionArgument>& arguments, Scope& scope, bool lateral);

    //--- Set-returning functions (SemanticAnalysisSetFunctions.cpp) ---------
    /// generate_series(from, to) over bigint bounds
    OperatorPtr analyzeGenerateSeries(const ParseNode& funcTable, std::vector<FunctionArgument>& arguments, Scope& scope);
    /// json_array_elements(json): one row per array element
    OperatorPtr analyzeJsonArrayElements(const ParseNode& funcTable, std::vector<FunctionArgument>& arguments, Scope& scope);
    /// regexp_matches and regexp_split_to_table (string, pattern [, flags]);
    /// the variant follows the resolved name
    OperatorPtr analyzeRegexTableFunction(const ParseNode& funcTable, std::vector<FunctionArgument>& arguments, Scope& scope, const ObjectName& name);
    /// unnest(array): analyses the call's argument nodes itself
    OperatorPtr analyzeUnnest(const ParseNode& funcTable, Scope& scope);

    //--- SET and SHOW (SemanticAnalysisSettings.cpp; SET is analysed by rts/statement)
    /// The decoded parts of a dotted parameter name (a List of tokens)
    static std::vector<std::string> settingNameParts(const ParseNode* name);
    /// SHOW: the value read now, as a constant table of text columns
    std::unique_ptr<QueryStatement> analyzeShow(const ParseNode& node);
    //--- COPY options (SemanticAnalysisCopyOptions.cpp) ----------------------
    /// The file format of a COPY statement or a csvview call from its option
    /// List (or null) and its DELIMITERS value token (or null). The copied
    /// relation is described by its name (for messages), its column numbers
    /// by name, each column's slot among the copied columns (~0 when not
    /// copied) and the slots' types, whose nullable bits FORCE NULL and FORCE
    /// NOT NULL set and clear. With singleColumn every named column stands
    /// for column 0. Raises 0A000 for refused options, 42601 for unknown,
    /// malformed or repeated ones, 42703 for unknown columns and 22023 for
    /// inconsistent texts.
    CSVOptions analyzeCopyOptions(const ParseNode* options, const ParseNode* delimiters, std::string_view relationName, const tsl::hopscotch_map<std::string, uint32_t>& columnMap, const std::vector<uint32_t>& columnSlots, std::vector<TypeWord>& slotTypes, bool singleColumn);

    //--- VALUES lists (SemanticAnalysisValues.cpp) ---------------------------
    /// A VALUES list (the parser's List of row Lists) as a constant table
    /// whose columns "1", "2", ... take one common type each; they are bound
    /// to a new unnamed table of output. The values see no columns and allow
    /// no subqueries. Raises 42601 for rows of different lengths, 42804 for
    /// values without a common type, 42P18 for parameters nothing types.
    std::unique_ptr<InlineTable> analyzeValues(const ParseNode& values, Scope& output);

    //--- Table calls of catalog functions (SemanticAnalysisUserTableFunctions.cpp)
    /// A catalog table function called in FROM with analysed arguments: the
    /// function's language builds the tree over the arguments (values
    /// coerced to the parameter types, tables with their visible columns),
    /// whose result columns are bound to a table of scope named after the
    /// function. Raises 0A000 for LATERAL, non-input parameters and languages
    /// without a builder, 42501 without EXECUTE, 42804 for arguments without
    /// a cast, XX000 when the column count differs from the declared one.
    OperatorPtr analyzeUserTableFunction(uint32_t functionIndex, std::vector<FunctionArgument>& arguments, Scope& scope, bool lateral);
    //--- Table elements (SemanticAnalysisCreateTable.cpp) --------------------
    /// Analyses the column definitions and table constraints of an element
    /// list (a List node or null) in order; LIKE raises 0A000
    void analyzeTableElements(TableDefinition& definition, const ParseNode* elements);
    /// The schema a table of these elements is created in: the named schema
    /// with CREATE on it (3F000, 42501), then REFERENCES on every table a
    /// foreign key references (42501)
    uint32_t tableCreationNamespace(const TableDefinition& definition, const std::string& schemaName);

    //--- Column definitions and constraints (SemanticAnalysisColumnDefinitions.cpp)
    /// Appends a ColumnDef's column with its type, nullability, collation and
    /// default, and the keys its column constraints define
    void analyzeColumnDefinition(const ParseNode& node, TableDefinition& definition);
    /// Sets the primary key or adds a unique or foreign key of a table-level Constraint
    void analyzeTableConstraint(const ParseNode& node, TableDefinition& definition);
    /// Reads ON DELETE and ON UPDATE of a KeyActions node (or null for none) into the key
    static void analyzeForeignKeyActions(const ParseNode* actions, ForeignKey& key);
    /// Appends the foreign key of the referencing column positions: resolves
    /// the referenced table (42P01, 42809) and its unique index over the
    /// referenced column list (a List node) or, without one, its primary
    /// key (42703, 42830), then MATCH and the actions. singleColumn reads
    /// only the first referenced name, as a column constraint does.
    void analyzeForeignKey(TableDefinition& definition, std::vector<uint32_t> columns, const ParseNode& referencedTable, const ParseNode* referencedColumns, const ParseNode* match, const ParseNode* actions, bool singleColumn);
    /// The packed collation of a COLLATE name (an AnyName node); a schema
    /// qualified or unknown name raises 22023
    static Collation collationOfName(const ParseNode& name);

    //--- Continuous-view plans (SemanticAnalysisCreateView.cpp) --------------
    /// The stream flags of the operators of a continuous view's plan
    using StreamFlagMap = tsl::hopscotch_map<const Operator*, uint8_t>;
    /// Does the plan read a stream? A temp scan leads to the operator it scans
    bool planReadsStream(Operator* op) const;
    /// Enters the flags of the operator and everything below it; returns the operator's
    uint8_t computeStreamFlags(Operator* op, StreamFlagMap& flags) const;
    /// Checks the restrictions of continuous views in pre-order, collects the
    /// scanned streams and tables, marks the stream boundaries and puts the
    /// stream side of a join with one stream input on the right
    void checkContinuousViewPlan(Operator* op, bool belowGrouping, std::vector<uint32_t>& relations, StreamFlagMap& flags) const;

    //--- EXPLAIN (SemanticAnalysisExplain.cpp) -------------------------------
    /// EXPLAIN of a query statement (else XX000): the plan text, its JSON
    /// (VERBOSE), the measuring plan (ANALYZE) or the result columns (schema);
    /// the statement is analysed with explaining set
    std::unique_ptr<QueryStatement> analyzeExplain(const ParseNode& node);

    //--- VISUALIZE (SemanticAnalysisVisualize.cpp) ---------------------------
    /// VISUALIZE: one row "plot" holding a chart specification in JSON whose
    /// data values are the query's rows
    std::unique_ptr<QueryStatement> analyzeVisualize(const ParseNode& node);
    /// Appends a VisualizePropertyValue node as JSON text; arrays and objects
    /// nested beyond the stack's room fail with 54001
    void writeChartPropertyValue(std::string& out, const ParseNode& value) const;

    //--- plot (SemanticAnalysisPlot.cpp) -------------------------------------
    /// plot((subquery), ...): the subquery's rows aggregated once into a data
    /// set joined to the block's input (or becoming it); 42601 without a subquery
    void analyzePlot(AnalyzedExpression& out, const ParseNode& call, std::string_view name, Scope& scope, OperatorPtr& input);

    //--- INSERT (SemanticAnalysisInsert.cpp) --------------------------------
    /// INSERT: the source query (or one empty row for DEFAULT VALUES) matched
    /// to the target's columns, every other column from its default or NULL,
    /// under an Insert; RETURNING reads the values written. Raises 0A000 for
    /// ON CONFLICT, sub-value targets and targets without stored rows, 42501
    /// without INSERT, 42703/42601 for faulty column lists, 23502 and 42804.
    std::unique_ptr<QueryStatement> analyzeInsert(const ParseNode& node);
    /// The written value of every column of a table object in column order:
    /// the source IU given for it (null for none), else its default, else
    /// NULL; each converted to the column's type. With target, the value IUs
    /// are bound to a new table of it named targetName. COPY FROM builds its
    /// Insert from these values.
    std::vector<ComputedIU> insertValues(const CatalogTableObject& object, const std::vector<IU*>& sources, Scope* target, std::string targetName);
    /// The value of a column left out or set to DEFAULT: its default analysed
    /// from its text, else NULL for a nullable column; raises 23502 otherwise
    std::unique_ptr<Expression> columnDefault(const TableColumn& column);
    /// The types of the columns an INSERT into target writes, in source
    /// order: the column list's (0 for a name it cannot use), else the
    /// table's columns; none when the target cannot be resolved. Raises nothing
    std::vector<TypeWord> insertTargetTypes(const ParseNode& target, const ParseNode* columnList);
    /// The positions of a table object's columns by name
    static tsl::hopscotch_map<std::string, uint32_t> columnPositions(const CatalogTableObject& object);
    /// The statement of an INSERT, UPDATE or DELETE whose writing operator is
    /// plan: RETURNING (a List or null) over it with the names of names, its
    /// columns bound in statement; with readTarget (the target scan of an
    /// UPDATE or DELETE), SELECT on the target is required when the
    /// statement reads it (requireTargetSelect); then the statement's WITH
    /// scope ends and the plan is finished. Returns rows only with RETURNING.
    std::unique_ptr<QueryStatement> modificationStatement(OperatorPtr plan, const ParseNode* returning, Scope& names, Scope& statement, WithScope& with, uint32_t kind, TableScan* readTarget = nullptr);

    //--- UPDATE and DELETE (SemanticAnalysisUpdateDelete.cpp) ----------------
    /// UPDATE: the target's rows (joined with FROM, filtered by WHERE) in
    /// tuple-id order under an Update of the SET values; RETURNING sees the
    /// new values of the assigned columns by unqualified name
    std::unique_ptr<QueryStatement> analyzeUpdate(const ParseNode& node);
    /// DELETE: the target's rows (joined with USING, filtered by WHERE) in
    /// tuple-id order under a Delete; RETURNING sees the deleted rows
    std::unique_ptr<QueryStatement> analyzeDelete(const ParseNode& node);
    /// Requires SELECT on the target of an UPDATE or DELETE (42501) when an
    /// IU of its scan or a new value of writer is referenced anywhere, the
    /// tuple id in writer's own tuple-id slot and in the sort above the scan apart
    void requireTargetSelect(TableScan& scan, Operator& writer);

    //--- Set operations (SemanticAnalysisSetOperations.cpp) -----------------
    /// UNION, INTERSECT or EXCEPT [ALL]: a SetOperation over both operands,
    /// whose columns pair by position and take their common type; output is
    /// reset to one unnamed table of the result columns, named after the
    /// left operand's. Raises 42601 for different column counts, 42804 for
    /// columns without a common type or cast, 42P21 for conflicting collations.
    OperatorPtr analyzeSetOperation(const ParseNode& node, Scope& output);
    /// Pairs column i of two operands: gives an untyped parameter computed
    /// for either column the other's type (42P18 when that is untyped too)
    /// and adds both to generalizer
    void addSetOperationColumns(TypeGeneralizer& generalizer, const ColumnBinding& left, const ColumnBinding& right);

    //--- WITH clauses (SemanticAnalysisWith.cpp) ----------------------------
    /// Installs target as the current WITH scope and defines the common
    /// table expressions of the With node in order, each analysed in a new
    /// scope below parent (may be null). A WITH RECURSIVE UNION becomes an
    /// Iteration whose recursive term reads the previous step. Raises 42712
    /// for a name given twice, 42P10 for surplus column names, 42601 and
    /// 42804 for recursive terms that do not fit the first term.
    void analyzeWith(const ParseNode& with, WithScope& target, Scope* parent);
    /// A FROM reference to a WITH name: a fresh IU per column bound into a
    /// new table of target named name, read by a new scan of the definition.
    /// Raises 42601 for the placeholder of a recursive query without UNION.
    OperatorPtr referenceCommonTable(CteDefinition& definition, const std::string& name, Scope& target);

    //--- Subquery expressions (SemanticAnalysisSubqueries.cpp) --------------
    /// EXISTS, UNIQUE or a scalar subquery (ARRAY raises 0A000): the
    /// subquery's plan is joined into input and the value reads the join's
    /// output, or is the constant true when the answer is known in advance.
    /// Raises 42601 without input and for a scalar subquery of several columns.
    void analyzeSubqueryExpression(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input);
    /// Replaces the tree in input by the join of that tree (left) with right
    /// under condition; the slot keeps its parent
    Join* joinIntoInput(OperatorPtr& input, OperatorPtr right, std::unique_ptr<Expression> condition, JoinType type);
    /// Joins the deferred table functions of the select list into input
    void joinDeferredTableFunctions(OperatorPtr& input);
    /// Joins the plan of a subquery used as one row of values into input,
    /// its columns bound in columns: no row gives NULLs (the columns become
    /// nullable unless the plan always yields one row), several raise 21000
    /// at run time
    void joinRowSubquery(OperatorPtr plan, const Scope& columns, OperatorPtr& input);

    //--- csvview (SemanticAnalysisCsvView.cpp) -------------------------------
    /// csvview(file [, options [, schema]]) over constant texts: a CSV scan
    /// bound as the table "csvview". The options are one COPY option list,
    /// the schema one CREATE TABLE element list; without a schema the file's
    /// first line gives text columns. A file requires a superuser (42501);
    /// argument errors raise 42601 (42804 without a cast to text).
    OperatorPtr analyzeCsvView(const ParseNode& funcTable, std::vector<FunctionArgument>& arguments, Scope& scope);
    /// The columns of a csvview schema text: exactly one CREATE TABLE element
    /// list (42601 otherwise), analysed in a nested context as the elements
    /// of a table csvview the session creates in its schema for new objects
    std::vector<TableColumn> csvViewSchema(const std::string& text);

    //--- GROUP BY and grouped references (SemanticAnalysisGrouping.cpp) ------
    /// The GROUP BY clause of a block (a List) over the plan in the slot: a
    /// regular GroupBy with the clause's keys (and grouping sets when a
    /// GroupingSet item is written) becomes the plan, the former plan the
    /// context's groupInput. Raises 42P10 for positions and names not in the
    /// select list, 54000 beyond the grouping-set bounds, 42P21 for
    /// conflicting collations.
    void analyzeGroupByClause(const ParseNode& groupList, const ParseNode* selectList, Scope& block, GroupingContext& context, OperatorPtr& plan);
    /// The grouping-set masks of a GROUP BY list (then extra, when given):
    /// the product of its elements' sets, sorted and unique, or with
    /// concatenate the sets joined in order (inside GROUPING SETS)
    std::vector<uint64_t> analyzeGroupBy(const ParseNode* list, const ParseNode* extra, Scope& block, GroupingContext& context, OperatorPtr& plan, bool concatenate);
    /// Registers one grouping expression (a position, an output name or an
    /// expression) as a key of the context's GroupBy; returns its bit
    uint64_t analyzeGroupingExpression(const ParseNode& node, Scope& block, GroupingContext& context, OperatorPtr& plan);
    /// The key a GROUP BY expression structurally equal to node stands for,
    /// as a reference with the key's collation; false when the scope's
    /// block has no such expression or an aggregate's arguments are analysed
    static bool findGroupedExpression(AnalyzedExpression& out, const ParseNode& node, Scope& scope);
    /// The IU a column reference resolved in scope must read: the key of a
    /// grouped column or of a column whose table's primary key is grouped,
    /// the column itself outside grouping and inside aggregates. table is
    /// the qualifier as written (null: unqualified). Raises 42803 for a
    /// column that is not grouped.
    static IU* checkGroupedColumn(IU* iu, Scope& scope, const std::string* table, const std::string& column);
    /// The IU a plain or table-qualified column reference reads from the
    /// block, or null (another form, a name the block does not resolve)
    static const IU* blockColumnOf(const ParseNode& columnRef, Scope& block);
    /// The key that a column of a table becomes when the table's primary key is grouped by, else null
    static IU* groupByPrimaryKeyDependent(IU* iu, GroupingContext& context);

    //--- ORDER BY, DISTINCT ON and LIMIT (SemanticAnalysisOrderBy.cpp) -------
    /// The ordering tail of a query over plan: one Sort with the ORDER BY
    /// elements, DISTINCT ON (or plain DISTINCT, with ORDER BY or LIMIT),
    /// LIMIT and OFFSET; LIMIT 0 gives an empty table rebound into output.
    /// block is the scope ORDER BY expressions are analysed in (a SELECT
    /// block's FROM scope, else output itself); selectList, orderBy, limit
    /// and distinct may each be null. Raises 42P10 for positions out of
    /// range and DISTINCT mismatches, 42804 for LIMIT or OFFSET other than
    /// an unsigned integer literal, 0A000 for USING.
    OperatorPtr analyzeOrderByLimit(OperatorPtr plan, Scope& block, Scope& output, const ParseNode* selectList, const ParseNode* orderBy, const ParseNode* limit, const ParseNode* distinct);

    //--- Star items of select lists (SemanticAnalysisSelectList.cpp) --------
    /// Is a select-list value t.*: a ColumnRef whose indirection is the star alone?
    static bool isQualifiedStar(const ParseNode& value);

    //--- Writes that read their target (SemanticAnalysisInsert.cpp) ---------
    /// Does the plan read the table through a TableScan outside the subtree skip (may be null)?
    static bool planReadsTable(Operator* plan, TableObjectId table, const Operator* skip);
};
//---------------------------------------------------------------------------
/// Refuses parameters in an analysis while it lives, as before afterwards
class ParameterRefusal {
    /// The analysis
    SemanticAnalysis& analysis;
    /// Its flag before
    bool before;

    public:
    /// Constructor
    explicit ParameterRefusal(SemanticAnalysis& analysis) : analysis(analysis), before(analysis.parametersRefused) { analysis.parametersRefused = true; }
    /// Destructor
    ~ParameterRefusal() { analysis.parametersRefused = before; }
    ParameterRefusal(const ParameterRefusal&) = delete;
    ParameterRefusal& operator=(const ParameterRefusal&) = delete;
};
//---------------------------------------------------------------------------
/// Refuses table functions as values joined into one input slot while it
/// lives (0A000 with the given message), as before afterwards
class SetReturningRefusal {
    /// The analysis
    SemanticAnalysis& analysis;
    /// The refused slot before
    const OperatorPtr* previousInput;
    /// Its message before
    const char* previousMessage;

    public:
    /// Constructor
    SetReturningRefusal(SemanticAnalysis& analysis, const OperatorPtr& input, const char* message) : analysis(analysis), previousInput(analysis.setReturningRefusedInput), previousMessage(analysis.setReturningMessage) {
        analysis.setReturningRefusedInput = &input;
        analysis.setReturningMessage = message;
    }
    /// Destructor
    ~SetReturningRefusal() {
        analysis.setReturningRefusedInput = previousInput;
        analysis.setReturningMessage = previousMessage;
    }
    SetReturningRefusal(const SetReturningRefusal&) = delete;
    SetReturningRefusal& operator=(const SetReturningRefusal&) = delete;
};
//---------------------------------------------------------------------------
/// Replaces a string constant in its slot by the constant of the target
/// type parsed from its text; raises 22P02 when the text does not parse
void castStringConstant(ExpressionPtr& constant, TypeWord target);
/// The type an untyped operand takes beside a value of type other: a
/// parameter beside a fixed-point number takes numeric at the other's scale
/// or more, beside a bounded character string the unbounded type, anything
/// else the other's type
TypeWord untypedOperandType(const Expression& untyped, TypeWord other);
/// Raises 42601 when the slot holds no operator: a subquery cannot be
/// joined where an expression is analysed without a FROM operator
void requireCurrentOperator(const OperatorPtr& input);
/// Puts a Window operator computing the block's pending window functions
/// over the plan in the slot; nothing without context or pending functions
void placeWindowFunctions(GroupingContext* context, OperatorPtr& plan);
/// An empty InlineTable standing for every column of the scope, whose
/// bindings are pointed at its new IUs (named after the columns when named)
OperatorPtr emptyInlineTableForScope(Scope& scope, bool named);
/// The collation a catalog column contributes: implicit when it has one
CollationInfo catalogColumnCollation(const TableColumn& column);
/// The columns of a query's output scope that are not hidden, table by
/// table in column order: the result columns of a set-operation operand or
/// of a common table expression
std::vector<ColumnBinding> visibleOutputColumns(const Scope& scope);
/// Is the expression a constant holding NULL?
bool isNullLiteral(const Expression& expression);
/// Is the expression a constant of a char or text type, which a comparison
/// reads as a value of the other operand's type?
bool isStringConstant(const Expression& expression);
/// Is the node a string literal as written, without a type name or cast?
bool isStringLiteral(const ParseNode& node);
/// Is the expression a NULL constant or a string constant in an array's
/// text form, '{' or the '[' of dimensions after blanks?
bool isArrayLiteral(const Expression& expression);
/// Which of the results are string literals as written that are read as the
/// type of the others, as an untyped literal takes the type of the rest;
/// nodes[i] is the node of results[i], null for a result without one
std::vector<bool> literalsReadAsOthers(const std::vector<const ParseNode*>& nodes, const std::vector<const AnalyzedExpression*>& results);
/// Widens a fixed-point common type to hold the decimal literals read as it
/// and the untyped parameters that take it
void addDecimalLiterals(TypeGeneralizer& generalizer, const std::vector<const AnalyzedExpression*>& results, const std::vector<bool>& literals);
/// The text of an operator node as written, inside OPERATOR(...) too
std::string_view operatorText(const ParseNode& op);
/// A non-nullable Integer constant
std::unique_ptr<ConstExpression> makeIntegerConstant(int32_t value);
/// The Numeric or BigNumeric type that holds a decimal text (digits with
/// at most one point, a sign and blanks around) exactly; Unknown (0) for
/// other texts and beyond 38 digits
TypeWord decimalTextType(std::string_view text);
/// The type a string constant read as a value of the common type spells
/// when that type must widen to hold it: the decimal text's type beside a
/// fixed-point type, the bit string's own length beside a bit string type;
/// Unknown (0) otherwise
TypeWord spelledLiteralType(TypeWord common, std::string_view text);
/// The value of an integer literal's digits: Integer, BigInt or, beyond 64
/// bits, BigNumeric; 22003 beyond 38 digits
Value integerLiteralValueOf(std::string_view text);
/// A non-nullable Text constant holding a copy of the bytes
std::unique_ptr<ConstExpression> makeTextConstant(const char* bytes, uint64_t length);
//---------------------------------------------------------------------------
/// Appends the text as a JSON string: quote, backslash and bytes below 0x20
/// escaped, every other byte unchanged
void writeChartString(std::string& out, std::string_view text);
//---------------------------------------------------------------------------
/// Counts the analysis of an expression subquery in the context's
/// expressionSubqueryDepth while it lives, also during unwinding
class ExpressionSubqueryLevel {
    /// The analysis context
    SemanticAnalysis& analysis;

    public:
    /// Constructor; one level deeper
    explicit ExpressionSubqueryLevel(SemanticAnalysis& analysis) : analysis(analysis) { ++analysis.expressionSubqueryDepth; }
    /// Destructor; back to the enclosing level
    ~ExpressionSubqueryLevel() { --analysis.expressionSubqueryDepth; }
    ExpressionSubqueryLevel(const ExpressionSubqueryLevel&) = delete;
    ExpressionSubqueryLevel& operator=(const ExpressionSubqueryLevel&) = delete;
};
//---------------------------------------------------------------------------
/// Parse-tree lists: the first cell (null for an empty list)
inline const ParseNode* parseListBegin(const ParseNode* list) { return list; }
/// The element of a list cell
const ParseNode* parseListValue(const ParseNode* cell);
/// Moves to the next list cell
void parseListNext(const ParseNode*& cell);
/// The non-empty elements of a list (null: none) in list order
std::vector<const ParseNode*> parseListToVector(const ParseNode* list);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
