/*
 * Checks how a Session keeps prepared statements and portals in step. Statements are stored by
 * name and list the names of their portals, while each portal holds a plain pointer back to its
 * statement, so ending a statement has to close its portals too. The fixture's bind puts the
 * portal name on the statement's list, binds the values to parameter slots and then hands the
 * portal over; counted destructors show when a statement dies. The other tests cover the byte
 * layout of ParameterValues, long strings in slots that must follow their values when a portal
 * moves, and finding the current session through the transaction.
 */
#include "rts/execution/Statement.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace sessiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using typeword::make;
const TypeWord integerType = make(SqlTypeId::Integer, 0, 0, true);
const TypeWord bigintType = make(SqlTypeId::BigInt, 0, 0, true);
const TypeWord textType = make(SqlTypeId::Text, 0, 0, true);
//---------------------------------------------------------------------------
/// A statement that counts its destruction
class CountedStatement : public Statement {
    /// The counter
    unsigned& destroyed;

    public:
    // The counter is held by reference and has to outlive the statement. In the fixture it is
    // declared before the session, so the session and the statements it owns are destroyed first.
    explicit CountedStatement(unsigned& destroyed) : destroyed(destroyed) {}
    ~CountedStatement() override { ++destroyed; }
    uint64_t execute(ResultAcceptor&) override { return 0; }
};
//---------------------------------------------------------------------------
/// A session with the steps of PREPARE and Bind as their callers take them
class SessionTest : public ::testing::Test {
    protected:
    /// Destroyed statements
    unsigned destroyed = 0;
    /// The session
    Session session;

    /// Prepares a statement of a text parameter and an integer parameter
    Statement* prepare(const string& name) {
        // The session takes ownership of the statement. The pointer returned here is only borrowed
        // and ends with a replacement, a deallocation or the session itself.
        auto& entry = session.addPreparedStatement(name, PreparedStatement(make_unique<CountedStatement>(destroyed), {textType, integerType}));
        return entry.statement.get();
    }
    /// Binds a portal to a prepared statement with a text and an integer value
    Portal& bind(const string& portalName, const string& statementName, const string& text = "x", int32_t number = 1) {
        // Callers prepare the statement first: EXPECT_TRUE reports a missing name but does not
        // leave the function.
        auto* statement = session.findPreparedStatement(statementName);
        EXPECT_TRUE(statement) << statementName;
        // The name goes on the list before addPortal runs. If a portal of that name exists
        // already, its old entry has to come off, so that five binds of one name still leave a
        // single entry.
        statement->portalNames.push_back(portalName);
        Portal portal;
        portal.statementName = statementName;
        portal.statement = statement->statement.get();
        portal.values.push_back(Value::makeText(textType, text));
        portal.values.push_back(Value::makeInt32(integerType, number));
        // Both values are in place before this call because the slot of a long string refers to
        // the text inside portal.values. The types come from the statement, in parameter order.
        portal.bindParameters(statement->parameterTypes.data());
        return session.addPortal(portalName, std::move(portal));
    }
    /// The portal names of a statement
    vector<string> portalNamesOf(const string& name) {
        auto* statement = session.findPreparedStatement(name);
        // The word "missing" keeps an unknown statement apart from one without portals, which
        // gives an empty vector.
        return statement ? vector<string>(statement->portalNames.begin(), statement->portalNames.end()) : vector<string>{"missing"};
    }
};
//---------------------------------------------------------------------------
/// The string in a parameter slot
RuntimeString slotValue(const ParameterValues& parameters, uint32_t index) {
    RuntimeString value;
    memcpy(&value, parameters.slot(index), sizeof(value));
    return value;
}
/// The text of the string in a parameter slot
string slotString(const ParameterValues& parameters, uint32_t index) { return string(slotValue(parameters, index).view()); }
/// The address of the bytes of a long string in a parameter slot
const char* slotBytes(const ParameterValues& parameters, uint32_t index) {
    auto value = slotValue(parameters, index);
    // An inline string keeps its bytes in the local copy, so only a longer one has an address
    // worth comparing. The mask strips the bits of word1 that are not part of the address.
    EXPECT_FALSE(value.isInline());
    return reinterpret_cast<const char*>(value.word1 & RuntimeString::addressMask);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SessionTest, NewUnnamedStatementClosesThePortalsOfThePreviousOne) {
    Statement* first = prepare("");
    prepare("named");
    bind("", "");
    bind("p1", "");
    bind("p2", "named");
    Statement* second = prepare("");
    // The new statement is created while the first still lives in the session, so their addresses
    // must differ. The old pointer is compared and not followed.
    EXPECT_NE(second, first);
    EXPECT_EQ(destroyed, 1u);
    EXPECT_EQ(session.findPortal(""), nullptr);
    EXPECT_EQ(session.findPortal("p1"), nullptr);
    ASSERT_NE(session.findPortal("p2"), nullptr);
    EXPECT_TRUE(portalNamesOf("").empty());
    EXPECT_EQ(session.findPreparedStatement("")->statement.get(), second);
    EXPECT_EQ(session.preparedStatements.size(), 2u);
}
//---------------------------------------------------------------------------
TEST_F(SessionTest, ReplacingAStatementTakesOverItsContents) {
    prepare("s");
    bind("p", "s");
    PreparedStatement replacement(make_unique<CountedStatement>(destroyed), {bigintType});
    // Taken before the move, which leaves the unique_ptr in replacement empty.
    auto* statement = replacement.statement.get();
    auto& stored = session.addPreparedStatement("s", std::move(replacement));
    EXPECT_EQ(destroyed, 1u);
    EXPECT_EQ(stored.statement.get(), statement);
    EXPECT_EQ(vector<TypeWord>(stored.parameterTypes.begin(), stored.parameterTypes.end()), vector<TypeWord>{bigintType});
    // The portals of the replaced statement pointed to it and are gone with it
    EXPECT_EQ(session.findPortal("p"), nullptr);
    EXPECT_TRUE(stored.portalNames.empty());
}
//---------------------------------------------------------------------------
TEST_F(SessionTest, DeallocateRemovesTheStatementAndAllItsPortals) {
    prepare("s");
    prepare("t");
    bind("a", "s");
    bind("b", "s");
    bind("c", "s");
    bind("d", "t");
    session.deallocate("s", true);
    EXPECT_EQ(destroyed, 1u);
    EXPECT_EQ(session.findPreparedStatement("s"), nullptr);
    for (auto name : {"a", "b", "c"}) EXPECT_EQ(session.findPortal(name), nullptr) << name;
    EXPECT_NE(session.findPortal("d"), nullptr);
    EXPECT_EQ(session.portals.size(), 1u);
}
//---------------------------------------------------------------------------
TEST_F(SessionTest, DeallocateOfAnUnknownName) {
    prepare("Stmt");
    // The second argument selects what an unknown name does: false returns quietly, true raises
    // SQLSTATE 26000. Names are compared with case, so stmt does not find Stmt.
    session.deallocate("nope", false);
    try {
        session.deallocate("stmt", true);
        ADD_FAILURE() << "no exception";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.sqlState(), "26000");
        EXPECT_STREQ(error.what(), "prepared statement \"stmt\" does not exist");
    }
    EXPECT_NE(session.findPreparedStatement("Stmt"), nullptr);
    EXPECT_EQ(destroyed, 0u);
}
//---------------------------------------------------------------------------
TEST_F(SessionTest, NamesAreCaseSensitive) {
    Statement* upper = prepare("Stmt");
    Statement* lower = prepare("stmt");
    EXPECT_NE(upper, lower);
    EXPECT_EQ(session.findPreparedStatement("Stmt")->statement.get(), upper);
    EXPECT_EQ(session.findPreparedStatement("STMT"), nullptr);
    bind("P", "Stmt");
    EXPECT_EQ(session.findPortal("p"), nullptr);
    EXPECT_EQ(destroyed, 0u);
}
//---------------------------------------------------------------------------
TEST_F(SessionTest, ClosingAPortalRemovesItsName) {
    prepare("s");
    bind("p1", "s");
    bind("p2", "s");
    session.closePortal("p1");
    session.closePortal("unknown");
    EXPECT_EQ(session.findPortal("p1"), nullptr);
    EXPECT_EQ(portalNamesOf("s"), vector<string>{"p2"});
    // A portal of the same name bound later to another statement survives the first one's end
    prepare("t");
    bind("p1", "t");
    // Closing p1 took its name off the list of s. Had it stayed there, ending s by its list of
    // names would also close the portal that now belongs to t.
    session.deallocate("s", true);
    EXPECT_EQ(session.findPortal("p2"), nullptr);
    ASSERT_NE(session.findPortal("p1"), nullptr);
    EXPECT_EQ(session.findPortal("p1")->statementName, "t");
}
//---------------------------------------------------------------------------
TEST_F(SessionTest, RebindingAPortalMovesItsName) {
    prepare("a");
    prepare("b");
    // The unnamed portal, bound again and again as clients do
    for (int round = 0; round < 5; ++round) bind("", "a");
    EXPECT_EQ(portalNamesOf("a"), vector<string>{""});
    // Replacing the portal has to take its name off the list of a, the previous statement,
    // although the new portal belongs to b.
    bind("", "b", "y", 2);
    EXPECT_TRUE(portalNamesOf("a").empty());
    EXPECT_EQ(portalNamesOf("b"), vector<string>{""});
    // The end of the statement it was bound to before leaves it alone
    session.deallocate("a", true);
    auto* portal = session.findPortal("");
    ASSERT_NE(portal, nullptr);
    EXPECT_EQ(portal->statementName, "b");
    EXPECT_EQ(portal->statement, session.findPreparedStatement("b")->statement.get());
    EXPECT_EQ(slotString(portal->parameters, 0), "y");
    session.deallocate("b", true);
    EXPECT_TRUE(session.portals.empty());
}
//---------------------------------------------------------------------------
TEST_F(SessionTest, DeallocateAllAndDestructionDestroyEverything) {
    prepare("s");
    prepare("");
    bind("p", "s");
    session.deallocateAll();
    EXPECT_TRUE(session.preparedStatements.empty());
    EXPECT_TRUE(session.portals.empty());
    EXPECT_EQ(destroyed, 2u);
    {
        // This session ends with the block, and its destructor raises the count from 2 to 3
        // without a deallocateAll.
        Session other;
        other.addPreparedStatement("x", PreparedStatement(make_unique<CountedStatement>(destroyed), {}));
    }
    EXPECT_EQ(destroyed, 3u);
}
//---------------------------------------------------------------------------
TEST(ParameterValues, KindsAndLayout) {
    const TypeWord types[] = {integerType, textType, bigintType};
    ParameterValues parameters(types, 3);
    // Kind 1 marks the text parameter, whose slot holds a string; the two integer types have kind
    // 0.
    EXPECT_EQ(vector<uint32_t>(parameters.kinds.begin(), parameters.kinds.end()), (vector<uint32_t>{0, 1, 0}));
    // Three slots of 16 bytes and one NULL flag per parameter: 3 * 16 + 3 = 51, with the flags at
    // bytes 48 to 50. The size is asserted because lines below index into the bytes.
    ASSERT_EQ(parameters.bytes.size(), 51u);
    for (auto byte : parameters.bytes) EXPECT_EQ(byte, 0);

    string longText = "a text longer than twelve bytes";
    Value values[] = {Value::makeInt32(integerType, -7), Value::makeText(textType, longText), Value::makeNull(bigintType)};
    parameters.set(values);
    int32_t number;
    memcpy(&number, parameters.slot(0), sizeof(number));
    EXPECT_EQ(number, -7);
    EXPECT_EQ(slotString(parameters, 1), longText);
    // A long string refers to the value's text
    EXPECT_EQ(slotBytes(parameters, 1), values[1].text.data());
    EXPECT_EQ(parameters.bytes[48], 0);
    EXPECT_EQ(parameters.bytes[49], 0);
    EXPECT_EQ(parameters.bytes[50], 1);
    EXPECT_FALSE(parameters.isNull(1));
    EXPECT_TRUE(parameters.isNull(2));
}
//---------------------------------------------------------------------------
TEST_F(SessionTest, PortalStringsFollowTheirValuesWhenPortalsMove) {
    prepare("s");
    // 13 to 15 bytes: too long for a RuntimeString, short enough to live inside the std::string
    bind("p", "s", "thirteen byte");
    bind("q", "s", "a much longer text that lives on the heap");
    // Enough portals for the map to grow and move its entries
    for (int index = 0; index < 200; ++index) bind("extra" + to_string(index), "s");
    for (auto name : {"p", "q"}) {
        SCOPED_TRACE(name);
        auto* portal = session.findPortal(name);
        ASSERT_NE(portal, nullptr);
        EXPECT_EQ(slotString(portal->parameters, 0), portal->values[0].text);
        // Moving a heap text usually keeps its address, but a text stored inside the std::string
        // gets a new one. The slot of p therefore has to be set anew after a move, while that of q
        // would stay right by itself.
        EXPECT_EQ(slotBytes(portal->parameters, 0), portal->values[0].text.data());
    }
    // The move constructor has to redirect the slot as well, from the entry in the map to the text
    // inside moved.
    Portal moved(std::move(*session.findPortal("p")));
    EXPECT_EQ(slotBytes(moved.parameters, 0), moved.values[0].text.data());
    EXPECT_EQ(slotString(moved.parameters, 0), "thirteen byte");
}
//---------------------------------------------------------------------------
TEST(Session, CurrentSessionIsTheTransactionsSession) {
    Session session;
    Transaction transaction(nullptr, &session);
    // Scope, transaction and session are destroyed in that order, so the scope ends before the
    // objects it was given.
    TransactionContextScope scope(&transaction);
    EXPECT_EQ(currentSession(), &session);
    EXPECT_EQ(currentSession()->settings.show("search_path"), "$user, public");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
