#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlLexer.hpp"
#include "infra/util/HashBytes.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace parsenodetest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr uint32_t columnRef1 = parseNodeHeader(ParseNodeKind::ColumnRef, 0, 1);
constexpr uint32_t binary3 = parseNodeHeader(ParseNodeKind::BinaryExpression, 0, 3);
constexpr uint32_t unary1 = parseNodeHeader(ParseNodeKind::UnaryExpression, 0, 1);
//---------------------------------------------------------------------------
/// A token node over a text that outlives the arena
ParseNode* token(ParseArena& arena, std::string_view text, LiteralKind kind = LiteralKind::Word) {
    return arena.makeNode(text.size(), text.data(), parseNodeHeader(ParseNodeKind::Token, static_cast<uint32_t>(kind), 0));
}
//---------------------------------------------------------------------------
/// The list hash over the elements' hashes, as the appends maintain it
uint64_t expectedListHash(const std::vector<const ParseNode*>& elements) {
    uint64_t first[3] = {listCellHeader, elements[0] ? elements[0]->hash : 0, 0};
    uint64_t hash = hashBytes(first, sizeof(first), 0);
    for (size_t index = 1; index < elements.size(); ++index) {
        uint64_t value = elements[index] ? elements[index]->hash : 0;
        hash = hashBytes(&value, 8, hash);
    }
    return hash;
}
//---------------------------------------------------------------------------
ParseNode* makeList(ParseArena& arena, const std::vector<ParseNode*>& elements) {
    ParseNode* list = nullptr;
    for (auto* element : elements) list = arena.appendListCell(0, nullptr, listCellHeader, list, element);
    return list;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ParseArena, ChunkPayloadsGrowByAQuarter) {
    ParseArena arena;
    EXPECT_EQ(arena.getNextChunkSize(), 1024u);
    const uint64_t payloads[] = {1024, 1280, 1600, 2000, 2500, 3125, 3906, 4882, 6102};
    char* previousEnd = nullptr;
    for (uint64_t payload : payloads) {
        SCOPED_TRACE(payload);
        // The previous chunk is exactly full, so this request opens the next chunk
        auto* first = static_cast<char*>(arena.allocate(32));
        EXPECT_NE(first, previousEnd);
        EXPECT_EQ(arena.getNextChunkSize(), payload + payload / 4);
        // The rest of the payload comes from the same chunk, to its last byte
        auto* rest = static_cast<char*>(arena.allocate(static_cast<uint32_t>(payload - 32)));
        EXPECT_EQ(rest, first + 32);
        previousEnd = rest + (payload - 32);
    }
}
//---------------------------------------------------------------------------
TEST(ParseArena, LargeRequestsAndAbandonedSpace) {
    {
        // A request above the next chunk size gets exactly its own size; growth goes on from 1024
        ParseArena arena;
        auto* big = static_cast<char*>(arena.allocate(5000));
        EXPECT_EQ(arena.getNextChunkSize(), 1280u);
        auto* next = static_cast<char*>(arena.allocate(8));
        EXPECT_NE(next, big + 5000);
        EXPECT_EQ(arena.getNextChunkSize(), 1600u);
        EXPECT_EQ(static_cast<char*>(arena.allocate(1272)), next + 8);
    }
    {
        // The space left at the end of a chunk is abandoned once a request does not fit
        ParseArena arena;
        auto* first = static_cast<char*>(arena.allocate(1000));
        auto* second = static_cast<char*>(arena.allocate(100));
        EXPECT_NE(second, first + 1000);
        EXPECT_EQ(static_cast<char*>(arena.allocate(24)), second + 100);
    }
}
//---------------------------------------------------------------------------
TEST(ParseArena, NodesAndChunksSurviveGrowth) {
    // Many nodes across many chunks keep their contents; the destructor frees every chunk
    ParseArena arena;
    static const char text[] = "abcdefghij";
    std::vector<ParseNode*> nodes;
    for (uint32_t index = 0; index < 20000; ++index) {
        ParseNode* leaf = token(arena, std::string_view(text, index % 10 + 1));
        nodes.push_back(arena.makeNode(index, text, unary1, leaf));
    }
    for (uint32_t index = 0; index < nodes.size(); ++index) {
        ASSERT_EQ(nodes[index]->length, index);
        ASSERT_EQ(nodes[index]->child(0)->length, index % 10 + 1);
    }
    EXPECT_GT(arena.getNextChunkSize(), 100000u);
}
//---------------------------------------------------------------------------
TEST(ParseNode, Hash) {
    ParseArena arena;
    static const char sql[] = "a + B";
    ParseNode* a = token(arena, std::string_view(sql, 1));
    ParseNode* b = token(arena, std::string_view(sql + 4, 1));

    // A token hashes its text only; the header does not enter
    EXPECT_EQ(a->hash, hashBytes("a", 1, 0));
    EXPECT_EQ(token(arena, "a", LiteralKind::QuotedIdentifier)->hash, a->hash);

    // An inner node hashes its header and its children's hashes, 0 for a null child
    ParseNode* node = arena.makeNode(5, sql, binary3, a, nullptr, b);
    uint64_t words[] = {binary3, a->hash, 0, b->hash};
    EXPECT_EQ(node->hash, hashBytes(words, sizeof(words), 0));
    EXPECT_EQ(node->length, 5u);
    EXPECT_EQ(node->text, sql);
    EXPECT_EQ(node->kind(), ParseNodeKind::BinaryExpression);
    EXPECT_EQ(node->childCount(), 3u);
    EXPECT_EQ(node->child(1), nullptr);

    // The array form builds the same node; the header bits decide the hash
    ParseNode* children[] = {a, nullptr, b};
    EXPECT_EQ(arena.makeNode(5, sql, binary3, children, 3)->hash, node->hash);
    EXPECT_NE(arena.makeNode(5, sql, parseNodeHeader(ParseNodeKind::BinaryExpression, 1, 3), children, 3)->hash, node->hash);
    EXPECT_NE(arena.makeNode(5, sql, binary3, b, nullptr, a)->hash, node->hash);

    // A node assembled outside the arena is hashed in place and recomputed after a change
    struct {
        ParseNode node;
        ParseNode* children[1];
    } local{{0, nullptr, columnRef1, 0}, {a}};
    local.node.computeHash();
    EXPECT_EQ(local.node.hash, arena.makeNode(0, nullptr, columnRef1, a)->hash);
    local.children[0] = b;
    local.node.computeHash();
    EXPECT_EQ(local.node.hash, arena.makeNode(0, nullptr, columnRef1, b)->hash);
}
//---------------------------------------------------------------------------
TEST(ParseNode, TokenEndingAHeapAllocationHashesItsTextOnly) {
    // A view's query text is a heap string; its last token ends the
    // allocation, so hashing must not load beyond it (checked by the asan preset)
    ParseArena arena;
    const std::string_view query = "SELECT rid FROM rv";
    for (size_t length = 1; length <= query.size(); ++length) {
        SCOPED_TRACE(length);
        std::unique_ptr<char[]> text(new char[length]);
        memcpy(text.get(), query.data() + query.size() - length, length);
        EXPECT_EQ(token(arena, std::string_view(text.get(), length))->hash, hashBytes(query.data() + query.size() - length, length, 0));
    }
}
//---------------------------------------------------------------------------
TEST(ParseNode, ListCells) {
    ParseArena arena;
    static const char sql[] = "x, y, z";
    ParseNode* x = token(arena, std::string_view(sql, 1));
    ParseNode* y = token(arena, std::string_view(sql + 3, 1));
    ParseNode* z = token(arena, std::string_view(sql + 6, 1));

    // One cell: the node hash of a two-child node with a null next
    ParseNode* single = arena.makeListCell(1, sql, listCellHeader, x);
    EXPECT_EQ(single->hash, expectedListHash({x}));
    EXPECT_EQ(single->listNext(), nullptr);
    EXPECT_EQ(single->listLast(), nullptr);

    ParseNode* list = arena.makeListCell(1, sql, listCellHeader, x);
    EXPECT_EQ(arena.appendListCell(4, sql, listCellHeader, list, nullptr), list);
    EXPECT_EQ(arena.appendListCell(7, sql, listCellHeader, list, z), list);
    EXPECT_EQ(list->hash, expectedListHash({x, nullptr, z}));
    // The first cell keeps its own span; later cells carry theirs and hash 0
    EXPECT_EQ(list->length, 1u);
    ParseNode* second = list->listNext();
    ParseNode* third = second->listNext();
    EXPECT_EQ(second->listElement(), nullptr);
    EXPECT_EQ(second->length, 4u);
    EXPECT_EQ(second->hash, 0u);
    EXPECT_EQ(third->listElement(), z);
    EXPECT_EQ(third->length, 7u);
    EXPECT_EQ(third->listNext(), nullptr);
    EXPECT_EQ(list->listLast(), third);
    // The whole text of a list runs to the end of its last cell; one cell and other nodes have their own
    EXPECT_EQ(list->wholeText(), "x, y, z");
    EXPECT_EQ(single->wholeText(), "x");
    EXPECT_EQ(z->wholeText(), "z");

    // A null list starts a new one
    ParseNode* fresh = arena.appendListCell(1, sql, listCellHeader, nullptr, y);
    EXPECT_EQ(fresh->hash, expectedListHash({y}));
    EXPECT_EQ(fresh->listLast(), nullptr);

    // The hash follows the element order
    EXPECT_NE(makeList(arena, {x, y})->hash, makeList(arena, {y, x})->hash);
    EXPECT_EQ(makeList(arena, {x, y, z, x})->hash, expectedListHash({x, y, z, x}));
}
//---------------------------------------------------------------------------
TEST(ParseNode, AppendWalksAListWithoutLastCell) {
    // Cells chained without the first cell's last pointer: the append walks to
    // the tail and rebuilds the running hash on the way
    ParseArena arena;
    ParseNode* x = token(arena, "x");
    ParseNode* y = token(arena, "y");
    ParseNode* z = token(arena, "z");
    ParseNode* list = arena.makeListCell(0, nullptr, listCellHeader, x);
    ParseNode* tail = arena.makeListCell(0, nullptr, listCellHeader, y);
    list->children()[1] = tail;
    EXPECT_EQ(arena.appendListCell(0, nullptr, listCellHeader, list, z), list);
    EXPECT_EQ(tail->listNext()->listElement(), z);
    EXPECT_EQ(list->listLast(), tail->listNext());
    EXPECT_EQ(list->hash, expectedListHash({x, y, z}));
}
//---------------------------------------------------------------------------
TEST(ParseNode, Equals) {
    ParseArena arena;
    static const char sql[] = "name Name \"name\" name";
    ParseNode* name = token(arena, std::string_view(sql, 4));
    ParseNode* nameAgain = token(arena, std::string_view(sql + 17, 4));
    ParseNode* upper = token(arena, std::string_view(sql + 5, 4));
    ParseNode* quoted = token(arena, std::string_view(sql + 10, 6), LiteralKind::QuotedIdentifier);
    ParseNode* quotedKind = token(arena, std::string_view(sql, 4), LiteralKind::QuotedIdentifier);
    ParseNode* other = token(arena, "other");
    ParseNode* empty = token(arena, "");

    struct Case {
        const char* name;
        const ParseNode* a;
        const ParseNode* b;
        bool equal;
    };
    const Case cases[] = {
        {"itself", name, name, true},
        {"null", name, nullptr, false},
        {"same text elsewhere", name, nameAgain, true},
        {"letter case", name, upper, false},
        {"quoted and unquoted", name, quoted, false},
        {"same text, other literal kind", name, quotedKind, false},
        {"empty tokens", empty, token(arena, ""), true},
        {"all children null", arena.makeNode(0, nullptr, binary3, nullptr, nullptr, nullptr), arena.makeNode(9, sql, binary3, nullptr, nullptr, nullptr), true},
        {"null and non-null child", arena.makeNode(0, nullptr, binary3, name, nullptr, nullptr), arena.makeNode(0, nullptr, binary3, name, other, nullptr), false},
        {"other kind", arena.makeNode(0, nullptr, columnRef1, name), arena.makeNode(0, nullptr, unary1, name), false},
        {"children equal elsewhere", arena.makeNode(0, nullptr, binary3, name, nullptr, other), arena.makeNode(0, nullptr, binary3, nameAgain, nullptr, token(arena, "other")), true},
        {"children swapped", arena.makeNode(0, nullptr, binary3, name, nullptr, other), arena.makeNode(0, nullptr, binary3, other, nullptr, name), false},
        {"lists in the same order", makeList(arena, {name, other}), makeList(arena, {nameAgain, other}), true},
        {"lists in another order", makeList(arena, {name, other}), makeList(arena, {other, name}), false},
        {"list and its prefix", makeList(arena, {name, other}), makeList(arena, {name}), false},
        {"lists with null elements", makeList(arena, {nullptr, name}), makeList(arena, {nullptr, nameAgain}), true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a->equals(c.b), c.equal);
        if (c.b) {
            EXPECT_EQ(c.b->equals(c.a), c.equal);
        }
    }
}
//---------------------------------------------------------------------------
TEST(ParseNode, EqualsComparesTextsBehindEqualHashes) {
    // Equal hashes are not trusted: token texts decide, at the root and deep inside
    ParseArena arena;
    ParseNode* left = token(arena, "left");
    ParseNode* right = token(arena, "right");
    right->hash = left->hash;
    EXPECT_FALSE(left->equals(right));

    ParseNode* a = arena.makeNode(0, nullptr, unary1, arena.makeNode(0, nullptr, columnRef1, left));
    ParseNode* b = arena.makeNode(0, nullptr, unary1, arena.makeNode(0, nullptr, columnRef1, right));
    ASSERT_EQ(a->hash, b->hash);
    EXPECT_FALSE(a->equals(b));
}
//---------------------------------------------------------------------------
TEST(ParseNode, EqualsDeepTreesAndLongLists) {
    // Far deeper than native recursion could go
    constexpr unsigned depth = 200000;
    ParseArena arena;
    auto chain = [&](ParseNode* leaf) {
        ParseNode* node = leaf;
        for (unsigned level = 0; level < depth; ++level) node = arena.makeNode(0, nullptr, unary1, node);
        return node;
    };
    ParseNode* leaf = token(arena, "leaf");
    ParseNode* other = token(arena, "other");
    EXPECT_TRUE(chain(leaf)->equals(chain(token(arena, "leaf"))));
    // Equal hashes all the way up: only the walk to the bottom finds the difference
    ParseNode* impostor = token(arena, "impostor");
    impostor->hash = leaf->hash;
    ParseNode* deep = chain(leaf);
    ParseNode* deepImpostor = chain(impostor);
    ASSERT_EQ(deep->hash, deepImpostor->hash);
    EXPECT_FALSE(deep->equals(deepImpostor));

    std::vector<ParseNode*> elements(depth, leaf);
    ParseNode* list = makeList(arena, elements);
    EXPECT_TRUE(list->equals(makeList(arena, elements)));
    elements.back() = other;
    EXPECT_FALSE(list->equals(makeList(arena, elements)));
}
//---------------------------------------------------------------------------
TEST(ParseNodeKind, Names) {
    struct Case {
        uint32_t kind;
        const char* name;
    };
    const Case cases[] = {
        {0, "Token"}, {1, "AccessPriv"}, {63, "CreateViewCheck"}, {64, "CreateAccessMethod"}, {136, "FuncAlias"},
        {137, "FetchArg"}, {175, "List"}, {201, "PTFComponent"}, {217, "SQLFunction"}, {269, "ZoneValue"}, {270, ""}, {300, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.kind);
        std::ostringstream out;
        out << static_cast<ParseNodeKind>(c.kind);
        EXPECT_EQ(out.str(), c.name);
    }
    // Every kind has its own non-empty name
    std::set<std::string> names;
    for (uint32_t kind = 0; kind < parseNodeKindCount; ++kind) {
        std::ostringstream out;
        out << static_cast<ParseNodeKind>(kind);
        EXPECT_FALSE(out.str().empty()) << kind;
        names.insert(out.str());
    }
    EXPECT_EQ(names.size(), parseNodeKindCount);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
