#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <type_traits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The kinds of parse-tree nodes. The numbers are part of the interface:
/// grammar actions write them into node headers and the analysis switches on
/// them.
enum class ParseNodeKind : uint32_t {
    Token = 0,
    AccessPriv, AggrArgs, Alias, AlterDatabase, AlterDefaultPrivileges, AlterDependsOn, AlterDomain, AlterEnum, AlterEventTrigger,
    AlterExtension, AlterExtensionContent, AlterFdw, AlterForeignTable, AlterFunction, AlterGenericOptionElem, AlterGroup, AlterInTablespace, AlterIndex, AlterMaterializedView,
    AlterOperator, AlterOperatorElem, AlterOperatorFamily, AlterOwner, AlterPolicy, AlterPublication, AlterRole, AlterRoleOption, AlterRoleSet, AlterSequence,
    AlterServer, AlterSetSchema, AlterSubscription, AlterSystem, AlterTSConfiguration, AlterTSDictionary, AlterTable, AlterTableCommand, AlterTablespace, AlterType,
    AlterUserMapping, AlterView, Analyze, AnyName, AnyOperator, ArrayExpression, BinaryExpression, Case, CaseCase, Checkpoint,
    ClosePortal, Cluster, Collate, CollateClause, ColumnDef, ColumnOptions, ColumnRef, Comment, CommentType, CommonTableExpression,
    Constraint, Copy, CopyOption, CreateViewCheck, CreateAccessMethod, CreateAssertion, CreateCast, CreateCastContext, CreateConversion, CreateDatabase,
    CreateDatabaseOption, CreateDomain, CreateEventTrigger, CreateExtension, CreateExtensionOption, CreateFdw, CreateForeignTable, CreateFunction, CreateIndex, CreateLanguage,
    CreateMaterializedView, CreateOperatorClass, CreateOperatorClassItem, CreateOperatorFamily, CreatePolicy, CreatePublication, CreateRole, CreateRule, CreateRuleEvent, CreateSchema,
    CreateSequence, CreateServer, CreateSubscription, CreateTable, CreateTableAs, CreateTableAsTarget, CreateTablespace, CreateTransform, CreateTransformElement, CreateTrigger,
    CreateUser, CreateUserMapping, CreateView, CurrentOf, CursorOption, Deallocate, DeclareCursor, DefAclOption, DefAclTarget, DefElem,
    DefKey, Define, Delete, Discard, Do, DoItem, Drop, DropAssertion, DropGroup, DropLanguage,
    DropOwned, DropRole, DropSubscription, DropTablespace, DropType, DropUserMapping, EventTrigger, EventTriggerWhenItem, ExclusionConstraintElement, Execute,
    Explain, ExplainOption, ExtractArg, ExtractList, FdwOption, Fetch, FuncAlias, FetchArg, FuncArgDefault, FuncTable,
    FuncTableType, FuncTableTypeOption, FuncType, FunctionCall, FunctionCallFilter, FunctionOption, FunctionOptionCode, FunctionParameter, FunctionParameterMode, FunctionWithArgs,
    GenericOptionElem, Grant, GrantRole, GroupingFunc, GroupingSet, ImportForeignSchema, ImportQualification, ImportQualificationType, InExpression, IndexElem,
    Indirection, IndirectionElement, InferClause, Insert, InsertRest, InsertTarget, IntervalSpec, Into, IsoLevel, Join,
    JoinType, KeyAction, KeyActions, KeyMatch, Limit, List, Listen, Literal, Load, Lock,
    LockType, LockWait, Locking, LockingStrength, MathOp, NamedArg, Notify, NullOrder, OnCommitOption, OnConflict,
    OperArgTypes, OverlayList, ParamRef, PartitionBounds, PartitionElem, PartitionElement, PartitionSpec, Persistence, PositionList, Prepare,
    PrivTarget, PTFComponent, QualifiedName, QuantifiedExpression, ReassignOwned, RefreshMaterializedView, Reindex, ReindexTarget, RelOption, RelationExpr,
    Rename, ReplicaIdentity, ResetVariable, RoleSpec, RowExpression, RowSecurityCommand, RowsFromItem, SQLFunction, SecurityLabel, Select,
    SelectOptions, SelectTable, SequenceOption, SetClause, SetConstraints, SetOperation, SetTarget, SetVariable, SetVariableAction, ShowVariable,
    SortBy, SubqueryOp, SubqueryExpression, SubstringList, SystemParameter, TableArg, TableLike, TableLikeOption, TableLikeOptionList, TableRef,
    TableReturn, TableSample, Target, TernaryExpression, Transaction, TransactionMode, TriggerActionTime, TriggerEvent, TriggerTransition, TrimExpr,
    Truncate, Type, TypeCast, TypeName, UnaryExpression, Unlisten, Update, Vacuum, ValuesList, Visualize,
    VisualizeProperty, VisualizePropertyValue, WindowDef, WindowFrame, WindowFrameBound, WindowFrameExtent, WindowFrameExclude, With, XmlTable, ZoneValue
};
/// Number of node kinds
inline constexpr uint32_t parseNodeKindCount = 270;
/// Writes the kind's name; a value outside the enumeration writes nothing
std::ostream& operator<<(std::ostream& out, ParseNodeKind kind);
//---------------------------------------------------------------------------
/// Header word of a parse node: child count in bits 0-9, variant in bits
/// 10-19, kind in bits 20-31
constexpr uint32_t parseNodeHeader(ParseNodeKind kind, uint32_t variant, uint32_t childCount) {
    return (static_cast<uint32_t>(kind) << 20) | (variant << 10) | childCount;
}
//---------------------------------------------------------------------------
/// A node of the parse tree: a plain record in a ParseArena, followed inline
/// by its child pointers. The span points into the parsed SQL text.
struct ParseNode {
    /// Byte length of the source span
    uint64_t length;
    /// First byte of the source span (not owned, not NUL-terminated)
    const char* text;
    /// Child count, variant and kind (low 32 bits)
    uint64_t header;
    /// Structural hash
    uint64_t hash;

    /// The kind
    ParseNodeKind kind() const { return static_cast<ParseNodeKind>((header >> 20) & 0xFFF); }
    /// The variant (for a token node its literal kind)
    uint32_t variant() const { return (header >> 10) & 0x3FF; }
    /// The number of children
    uint32_t childCount() const { return header & 0x3FF; }
    /// The inline child pointers
    ParseNode** children() { return reinterpret_cast<ParseNode**>(this + 1); }
    /// The inline child pointers
    ParseNode* const* children() const { return reinterpret_cast<ParseNode* const*>(this + 1); }
    /// Child i (may be null)
    ParseNode* child(uint32_t i) const { return children()[i]; }
    /// Is this a token node?
    bool isToken() const { return kind() == ParseNodeKind::Token; }
    /// Is this a list cell?
    bool isList() const { return kind() == ParseNodeKind::List; }

    /// List cells: the element, the next cell and (first cell only) the last cell
    ParseNode* listElement() const { return children()[0]; }
    /// The next list cell, null in the last one
    ParseNode* listNext() const { return children()[1]; }
    /// The last cell (meaningful in the first cell; null while it is the only one)
    ParseNode* listLast() const { return children()[2]; }
    /// The source text of the whole node: a list's first cell spans only the
    /// rule that made it, its last cell runs from the list's start to the end
    std::string_view wholeText() const {
        const ParseNode* last = isList() ? listLast() : nullptr;
        const char* end = last && last->text + last->length > text + length ? last->text + last->length : text + length;
        return {text, static_cast<size_t>(end - text)};
    }

    /// Recomputes the hash from the current fields and stores it
    void computeHash();
    /// Structural equality (other may be null); never recurses natively
    bool equals(const ParseNode* other) const;
    /// Is this an integer Literal (or the bare token of one) of decimal
    /// digits that fit 64 bits unsigned? value receives the number. FETCH
    /// FIRST's implicit count is 1.
    bool integerLiteralValue(uint64_t& value) const;
};
//---------------------------------------------------------------------------
/// The arena that owns every node of a parse tree. Chunks grow by a quarter;
/// nodes never move and are freed all at once with the arena.
class ParseArena {
    /// The newest chunk; each chunk starts with a pointer to the previous one
    char* chunks = nullptr;
    /// Next free byte in the newest chunk
    char* current = nullptr;
    /// One past the last byte of the newest chunk
    char* end = nullptr;

    public:
    /// The parse result stored by the grammar's start rule
    ParseNode* result = nullptr;

    private:
    /// Payload size of the next chunk
    uint64_t nextChunkSize = 1024;

    public:
    /// Constructor
    ParseArena() = default;
    /// Destructor: frees every chunk
    ~ParseArena();
    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;

    /// Allocates size uninitialised bytes that live as long as the arena
    void* allocate(uint32_t size);
    /// Makes a node with count children copied from the array and hashes it
    ParseNode* makeNode(uint64_t length, const char* text, uint32_t header, ParseNode* const* children, uint32_t count);
    /// Makes a node whose children follow as arguments (as many as the header says)
    template <class... Children>
        requires(std::is_convertible_v<Children, ParseNode*> && ...)
    ParseNode* makeNode(uint64_t length, const char* text, uint32_t header, Children... children) {
        ParseNode* array[sizeof...(Children) + 1] = {children...};
        return makeNode(length, text, header, array, header & 0x3FF);
    }
    /// Makes the first and only cell of a new list
    ParseNode* makeListCell(uint64_t length, const char* text, uint32_t header, ParseNode* element);
    /// Appends a cell to a list (null starts a new one); returns the first cell
    ParseNode* appendListCell(uint64_t length, const char* text, uint32_t header, ParseNode* list, ParseNode* element);
    /// The payload size of the next chunk (for tests)
    uint64_t getNextChunkSize() const { return nextChunkSize; }
};
//---------------------------------------------------------------------------
/// The header word of a list cell
inline constexpr uint32_t listCellHeader = parseNodeHeader(ParseNodeKind::List, 0, 2);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
