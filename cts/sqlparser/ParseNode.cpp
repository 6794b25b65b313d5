/*
 * Builds, hashes and compares parse-tree nodes, which live as raw records in the chunks of an
 * arena. A node is hashed as it is made, from the stored hashes of its children, so a tree has to
 * be built from the leaves up. Comparison uses those hashes to reject early and then still walks
 * both trees. Lists are chains of cells whose first cell carries the hash of the whole list and a
 * shortcut to the tail, and appending keeps both up to date. Nothing is freed one by one: a node
 * stays valid until its arena is destroyed.
 */
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/HashBytes.hpp"
#include <algorithm>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The names of the node kinds, indexed by kind
constexpr const char* parseNodeKindNames[] = {
    "Token", "AccessPriv", "AggrArgs", "Alias", "AlterDatabase", "AlterDefaultPrivileges", "AlterDependsOn", "AlterDomain", "AlterEnum", "AlterEventTrigger",
    "AlterExtension", "AlterExtensionContent", "AlterFdw", "AlterForeignTable", "AlterFunction", "AlterGenericOptionElem", "AlterGroup", "AlterInTablespace", "AlterIndex", "AlterMaterializedView",
    "AlterOperator", "AlterOperatorElem", "AlterOperatorFamily", "AlterOwner", "AlterPolicy", "AlterPublication", "AlterRole", "AlterRoleOption", "AlterRoleSet", "AlterSequence",
    "AlterServer", "AlterSetSchema", "AlterSubscription", "AlterSystem", "AlterTSConfiguration", "AlterTSDictionary", "AlterTable", "AlterTableCommand", "AlterTablespace", "AlterType",
    "AlterUserMapping", "AlterView", "Analyze", "AnyName", "AnyOperator", "ArrayExpression", "BinaryExpression", "Case", "CaseCase", "Checkpoint",
    "ClosePortal", "Cluster", "Collate", "CollateClause", "ColumnDef", "ColumnOptions", "ColumnRef", "Comment", "CommentType", "CommonTableExpression",
    "Constraint", "Copy", "CopyOption", "CreateViewCheck", "CreateAccessMethod", "CreateAssertion", "CreateCast", "CreateCastContext", "CreateConversion", "CreateDatabase",
    "CreateDatabaseOption", "CreateDomain", "CreateEventTrigger", "CreateExtension", "CreateExtensionOption", "CreateFdw", "CreateForeignTable", "CreateFunction", "CreateIndex", "CreateLanguage",
    "CreateMaterializedView", "CreateOperatorClass", "CreateOperatorClassItem", "CreateOperatorFamily", "CreatePolicy", "CreatePublication", "CreateRole", "CreateRule", "CreateRuleEvent", "CreateSchema",
    "CreateSequence", "CreateServer", "CreateSubscription", "CreateTable", "CreateTableAs", "CreateTableAsTarget", "CreateTablespace", "CreateTransform", "CreateTransformElement", "CreateTrigger",
    "CreateUser", "CreateUserMapping", "CreateView", "CurrentOf", "CursorOption", "Deallocate", "DeclareCursor", "DefAclOption", "DefAclTarget", "DefElem",
    "DefKey", "Define", "Delete", "Discard", "Do", "DoItem", "Drop", "DropAssertion", "DropGroup", "DropLanguage",
    "DropOwned", "DropRole", "DropSubscription", "DropTablespace", "DropType", "DropUserMapping", "EventTrigger", "EventTriggerWhenItem", "ExclusionConstraintElement", "Execute",
    "Explain", "ExplainOption", "ExtractArg", "ExtractList", "FdwOption", "Fetch", "FuncAlias", "FetchArg", "FuncArgDefault", "FuncTable",
    "FuncTableType", "FuncTableTypeOption", "FuncType", "FunctionCall", "FunctionCallFilter", "FunctionOption", "FunctionOptionCode", "FunctionParameter", "FunctionParameterMode", "FunctionWithArgs",
    "GenericOptionElem", "Grant", "GrantRole", "GroupingFunc", "GroupingSet", "ImportForeignSchema", "ImportQualification", "ImportQualificationType", "InExpression", "IndexElem",
    "Indirection", "IndirectionElement", "InferClause", "Insert", "InsertRest", "InsertTarget", "IntervalSpec", "Into", "IsoLevel", "Join",
    "JoinType", "KeyAction", "KeyActions", "KeyMatch", "Limit", "List", "Listen", "Literal", "Load", "Lock",
    "LockType", "LockWait", "Locking", "LockingStrength", "MathOp", "NamedArg", "Notify", "NullOrder", "OnCommitOption", "OnConflict",
    "OperArgTypes", "OverlayList", "ParamRef", "PartitionBounds", "PartitionElem", "PartitionElement", "PartitionSpec", "Persistence", "PositionList", "Prepare",
    "PrivTarget", "PTFComponent", "QualifiedName", "QuantifiedExpression", "ReassignOwned", "RefreshMaterializedView", "Reindex", "ReindexTarget", "RelOption", "RelationExpr",
    "Rename", "ReplicaIdentity", "ResetVariable", "RoleSpec", "RowExpression", "RowSecurityCommand", "RowsFromItem", "SQLFunction", "SecurityLabel", "Select",
    "SelectOptions", "SelectTable", "SequenceOption", "SetClause", "SetConstraints", "SetOperation", "SetTarget", "SetVariable", "SetVariableAction", "ShowVariable",
    "SortBy", "SubqueryOp", "SubqueryExpression", "SubstringList", "SystemParameter", "TableArg", "TableLike", "TableLikeOption", "TableLikeOptionList", "TableRef",
    "TableReturn", "TableSample", "Target", "TernaryExpression", "Transaction", "TransactionMode", "TriggerActionTime", "TriggerEvent", "TriggerTransition", "TrimExpr",
    "Truncate", "Type", "TypeCast", "TypeName", "UnaryExpression", "Unlisten", "Update", "Vacuum", "ValuesList", "Visualize",
    "VisualizeProperty", "VisualizePropertyValue", "WindowDef", "WindowFrame", "WindowFrameBound", "WindowFrameExtent", "WindowFrameExclude", "With", "XmlTable", "ZoneValue",
};
// Catches a missing or surplus name, but not two names in the wrong order: the table has to follow
// the enumeration entry by entry, because the output operator indexes it with the kind's number.
static_assert(sizeof(parseNodeKindNames) / sizeof(parseNodeKindNames[0]) == parseNodeKindCount);
//---------------------------------------------------------------------------
/// Bytes of a node with the given number of child pointers
constexpr uint32_t nodeSize(uint32_t childCount) { return sizeof(ParseNode) + childCount * sizeof(ParseNode*); }
/// Bytes of a list cell: element, next and last
constexpr uint32_t listCellSize = nodeSize(3);
//---------------------------------------------------------------------------
/// The hash of a child slot: the stored hash, 0 for a null child
uint64_t childHash(const ParseNode* child) { return child ? child->hash : 0; }
//---------------------------------------------------------------------------
/// The running list hash extended by one more element
uint64_t extendListHash(uint64_t hash, const ParseNode* element)
// Mixes the element's hash into the list hash
{
    // A null element still counts: it is mixed in as 0, so appending null passes through the hash
    // like any other element. The running hash goes in as the third argument, which makes each
    // result build on the elements before it.
    uint64_t value = childHash(element);
    return hashBytes(&value, sizeof(value), hash);
}
//---------------------------------------------------------------------------
/// A new unlinked list cell with hash 0
ParseNode* newListCell(ParseArena& arena, uint64_t length, const char* text, uint32_t header, ParseNode* element)
// Allocates and fills a cell; next and last start null
{
    // The arena returns uninitialised bytes and no constructor runs, so each field has to be
    // written here. All three slots are set although listCellHeader counts only two children,
    // because listLast() reads the third one regardless of the header.
    auto* cell = static_cast<ParseNode*>(arena.allocate(listCellSize));
    cell->length = length;
    cell->text = text;
    cell->header = header;
    cell->hash = 0;
    ParseNode** fields = cell->children();
    fields[0] = element;
    fields[1] = nullptr;
    fields[2] = nullptr;
    return cell;
}
//---------------------------------------------------------------------------
/// Do two token nodes have the same text?
bool sameTokenText(const ParseNode* a, const ParseNode* b)
// Byte-exact comparison of the token texts
{
    // The length test comes first so that memcmp never reads beyond the shorter text. Empty tokens
    // are equal without calling memcmp, whose pointers must be valid even for zero bytes.
    return a->length == b->length && (a->length == 0 || std::memcmp(a->text, b->text, a->length) == 0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::ostream& operator<<(std::ostream& out, ParseNodeKind kind)
// Writes the kind's name
{
    auto index = static_cast<uint32_t>(kind);
    // The bound keeps a number that is no kind, which a 12-bit header field can hold, from reading
    // past the name table.
    if (index < parseNodeKindCount) out << parseNodeKindNames[index];
    return out;
}
//---------------------------------------------------------------------------
void ParseNode::computeHash()
// Recomputes the hash from the text (tokens) or the header and the children's hashes
{
    // A token's variant does not enter its hash: two tokens with the same text but different
    // variants hash alike, and equals() tells them apart by their headers.
    if (isToken()) {
        hash = hashBytes(text, length, 0);
        return;
    }
    // The child count has 10 bits, so 1023 children and the header word are the most that can
    // occur. This fits a fixed buffer of 1024 words, or 8192 bytes, on the stack.
    uint64_t words[1 + 0x3FF];
    uint32_t count = childCount();
    words[0] = header;
    // Reads the hashes the children have stored and does not descend. Changing a child later
    // leaves its parents' hashes stale until they are computed again.
    for (uint32_t index = 0; index < count; ++index)
        words[index + 1] = childHash(child(index));
    // Covers just the words filled above: with 2 children that is 3 words, or 24 bytes. The rest
    // of the buffer is uninitialised and must stay out of the hash.
    hash = hashBytes(words, sizeof(uint64_t) * (count + 1), 0);
}
//---------------------------------------------------------------------------
bool ParseNode::equals(const ParseNode* other) const
// Structural equality, walking both trees with an explicit stack
{
    if (this == other) return true;
    if (!other) return false;
    // Differing headers or hashes settle most unequal pairs without a walk. Equal hashes prove
    // nothing, so the structure is still compared below.
    if (header != other->header || hash != other->hash) return false;
    if (isToken()) return sameTokenText(this, other);

    // The pending pairs sit on the heap, so neither deep nesting nor a long list, whose cells nest
    // through their next pointers, can exhaust the call stack.
    std::vector<std::pair<const ParseNode*, const ParseNode*>> stack;
    stack.emplace_back(this, other);
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        // Covers shared subtrees as well as two null children. After this test at most one of the
        // two pointers is null, which the next line treats as a difference.
        if (x == y) continue;
        if (!x || !y || x->header != y->header || x->hash != y->hash) return false;
        if (x->isToken()) {
            if (!sameTokenText(x, y)) return false;
            continue;
        }
        // The headers are equal, so both nodes have the same number of children. For a cell with
        // listCellHeader this visits the element and the next cell but not the tail shortcut. The
        // spans of inner nodes are never compared, so trees from a+b and a + b can be equal.
        for (uint32_t index = 0, count = x->childCount(); index < count; ++index)
            stack.emplace_back(x->child(index), y->child(index));
    }
    return true;
}
//---------------------------------------------------------------------------
bool ParseNode::integerLiteralValue(uint64_t& value) const
// Reads the digits of the literal's token, failing on anything else or overflow
{
    // FETCH FIRST n takes the bare token of the number
    constexpr uint32_t integerLiteral = 8, plainToken = 0;
    const ParseNode* token = this;
    // A bare token is checked directly below. A Literal has to have the integer variant and at
    // least two children, since its digits are in the second one.
    if (!isToken()) {
        if (kind() != ParseNodeKind::Literal || variant() != integerLiteral || childCount() < 2) return false;
        token = child(1);
        if (!token) {
            value = 1;
            return true;
        }
    }
    // An empty token has to be refused here, because the digit loop would not run and would report
    // 0.
    if (!token->isToken() || token->variant() != plainToken || !token->length) return false;
    uint64_t result = 0;
    for (uint64_t index = 0; index < token->length; ++index) {
        char c = token->text[index];
        if (c < '0' || c > '9') return false;
        auto digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so that the result cannot wrap. With 1844674407370955161 read
        // so far, a next digit 5 gives a limit of 1844674407370955161 and passes, yielding the
        // largest 64-bit value; a 6 gives a limit of 1844674407370955160 and fails.
        if (result > (~uint64_t(0) - digit) / 10) return false;
        result = result * 10 + digit;
    }
    // Stored only after the last digit was accepted, so a failing call leaves the caller's value
    // untouched.
    value = result;
    return true;
}
//---------------------------------------------------------------------------
ParseArena::~ParseArena()
// Frees every chunk, newest first
{
    // The link to the previous chunk is in the chunk's own first bytes and has to be read before
    // the chunk is deleted. The first chunk holds a null link, which ends the loop.
    while (chunks) {
        char* previous;
        std::memcpy(&previous, chunks, sizeof(previous));
        delete[] chunks;
        chunks = previous;
    }
}
//---------------------------------------------------------------------------
void* ParseArena::allocate(uint32_t size)
// Bumps the pointer, opening a new chunk when the newest one is too small
{
    // A new arena has null for both pointers, so the difference is 0 and the first request opens a
    // chunk. What is left of the old chunk is given up. Sizes are not rounded: callers must ask
    // for multiples of the pointer size, as nodeSize does, or the following nodes lose their
    // alignment.
    if (static_cast<uint64_t>(end - current) < size) {
        uint64_t payload = nextChunkSize;
        // Grows with each chunk opened, whatever size was requested: 1024, 1280, 1600, 2000, 2500
        // and so on.
        nextChunkSize = payload + payload / 4;
        uint64_t needed = static_cast<uint64_t>(size) + sizeof(char*);
        // A request larger than the payload gets a chunk of its own size. On a 64-bit platform a
        // node with 1023 children takes 32 + 1023 * 8 = 8216 bytes, so a new arena opens a chunk
        // of 8224 bytes for it, link included.
        uint64_t chunkSize = static_cast<uint32_t>(std::max<uint64_t>(payload, size) + sizeof(char*));
        // The 32-bit size wraps only for gigantic chunks; never hand out a chunk smaller than the request
        if (chunkSize < needed) chunkSize = needed;
        char* chunk = new char[chunkSize];
        // Saves the old chunk's address before the member is overwritten; otherwise the destructor
        // could no longer reach the older chunks.
        std::memcpy(chunk, &chunks, sizeof(chunks));
        chunks = chunk;
        current = chunk + sizeof(char*);
        end = chunk + chunkSize;
    }
    void* result = current;
    current += size;
    return result;
}
//---------------------------------------------------------------------------
ParseNode* ParseArena::makeNode(uint64_t length, const char* text, uint32_t header, ParseNode* const* children, uint32_t count)
// Allocates, fills and hashes a node
{
    // The count sets the size of the allocation, while hashing and comparing go by the count in
    // the header. The two have to agree, or the later reads leave the node.
    auto* node = static_cast<ParseNode*>(allocate(nodeSize(count)));
    node->length = length;
    node->text = text;
    node->header = header;
    // Skipped for a node without children, where the array pointer may be null.
    if (count) std::memcpy(node->children(), children, count * sizeof(ParseNode*));
    // Has to come last, since it reads the header, the text and the child slots.
    node->computeHash();
    return node;
}
//---------------------------------------------------------------------------
ParseNode* ParseArena::makeListCell(uint64_t length, const char* text, uint32_t header, ParseNode* element)
// Makes the first cell of a list; its hash covers the element and the null next
{
    ParseNode* cell = newListCell(*this, length, text, header, element);
    cell->computeHash();
    return cell;
}
//---------------------------------------------------------------------------
ParseNode* ParseArena::appendListCell(uint64_t length, const char* text, uint32_t header, ParseNode* list, ParseNode* element)
// Links a new tail cell and brings the first cell's hash up to date
{
    // Lets a grammar rule begin with a null list and append to it without a special case for the
    // first element.
    if (!list) return makeListCell(length, text, header, element);

    ParseNode* tail = list;
    uint64_t hash = list->hash;
    // With the shortcut set, appending takes constant time and the stored hash already covers the
    // whole list.
    if (list->listLast()) {
        tail = list->listLast();
    } else {
        // Without a shortcut the list is either a single cell, for which the loop does not run, or
        // a chain linked by hand. In a chain the first cell's hash is taken to cover its own
        // element only, so the later elements are mixed in on the way to the tail.
        for (ParseNode* cell = list->listNext(); cell; cell = cell->listNext()) {
            hash = extendListHash(hash, cell->listElement());
            tail = cell;
        }
    }

    // The new cell keeps hash 0, as only the first cell's hash stands for the list. Comparing two
    // lists therefore finds equal hashes in the later cells and decides by their elements.
    ParseNode* cell = newListCell(*this, length, text, header, element);
    tail->children()[1] = cell;
    // In a list of one cell the tail is the list itself, so this and the line above fill two slots
    // of the same cell.
    list->children()[2] = cell;
    // Appending b and then c to a list of a gives extend(extend(hash of a, b), c). A node that
    // already took this list as a child keeps the old hash, so lists should be complete before a
    // parent is made from them.
    list->hash = extendListHash(hash, element);
    return list;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
