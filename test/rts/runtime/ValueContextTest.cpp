/*
 * Follows the current value context, through which value code finds its memory pool, its settings
 * and the state of the running transaction. A TransactionContextScope installs the context of a
 * transaction and puts the former one back when it ends, so the tests look at the context before,
 * inside and after nested scopes. Without a context the same functions must still work, with
 * defaults in place of settings and cancellation.
 */
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueContext.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace valuecontexttest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
TEST(ValueContextTest, NoContextOutsideTransactions) {
    // Values outside any work: no settings, never canceled, the wall clock
    ASSERT_EQ(currentValueContext(), nullptr);
    EXPECT_EQ(currentValueSettings(), nullptr);
    EXPECT_FALSE(isCurrentWorkCanceled());
    EXPECT_NO_THROW(RuntimeFunctions::checkForCancellation());
    EXPECT_GT(TimestampRuntime::getCurrentTimestamp(), 0u);
    // An input function that builds a temporary string takes a pool of its own
    string digits;
    // Builds 200 bits from a repeating pattern of five, so that a lost or shifted part shows in
    // the comparison below.
    for (unsigned i = 0; i < 200; ++i) digits += "10110"[i % 5];
    // A length modifier of 0 is "bit varying" without a limit, so the 200 digits are accepted in
    // full.
    Value bits = Value::fromText(digits.data(), digits.size(), typeword::make(SqlTypeId::BitVar, 0, 0, true));
    EXPECT_EQ(bits.toText(), digits);
    EXPECT_EQ(currentValueContext(), nullptr);
}
//---------------------------------------------------------------------------
TEST(ValueContextTest, TransactionInstallsItsContext) {
    // No session is given, which is why the settings of its context are null below.
    Transaction transaction(nullptr);
    {
        TransactionContextScope scope(&transaction);
        ValueContext* context = currentValueContext();
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->memoryPool, &transaction.memoryPool);
        EXPECT_EQ(context->settings, nullptr);
        // Temporaries come from the transaction's pool
        string text(100, 'x');
        // create gets no pool as an argument; it has to find one through the installed context.
        RuntimeString temporary = RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary);
        EXPECT_EQ(temporary.view(), text);
        // Released while the scope and the transaction are still alive, since the memory belongs
        // to the pool of that transaction.
        RuntimeString::releaseTemporary(temporary);
        // The timestamp is taken once per transaction
        uint64_t first = TimestampRuntime::getCurrentTimestamp();
        // The first call stores its result in the transaction and the next returns the stored
        // value, so all calls in one transaction agree.
        EXPECT_EQ(transaction.currentTimestamp.load(), first);
        EXPECT_EQ(TimestampRuntime::getCurrentTimestamp(), first);
        // Cancellation raises the transaction's error
        transaction.canceled.store(1);
        EXPECT_TRUE(isCurrentWorkCanceled());
        try {
            RuntimeFunctions::checkForCancellation();
            // Reached only if nothing was thrown. It records a failure and does not throw a
            // RuntimeException itself, so the handler cannot mistake it for the expected error.
            ADD_FAILURE() << "no cancellation";
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.sqlState(), transaction.cancelError().sqlState());
        }
        transaction.canceled.store(0);
    }
    // The transaction still exists here; it is the end of the scope that removes the context.
    EXPECT_EQ(currentValueContext(), nullptr);
}
//---------------------------------------------------------------------------
TEST(ValueContextTest, SessionSettingsReachValues) {
    // Declared in this order so that destruction runs backwards: the scope goes first, then the
    // transaction, then the session whose settings the context points to.
    Session session;
    Transaction transaction(nullptr, &session);
    TransactionContextScope scope(&transaction);
    // The address is compared, not the content: the context refers to the session's own settings,
    // which is what lets the change below show through. It must be an assertion, as the pointer is
    // dereferenced later.
    ASSERT_EQ(currentValueSettings(), &session.settings);
    EXPECT_EQ(currentSessionSettings(), &session.settings);
    // A later SET is seen by the running transaction
    session.settings.set("intervalstyle", {"postgres"});
    EXPECT_EQ(currentValueSettings()->intervalStyle, IntervalStyle::Postgres);
}
//---------------------------------------------------------------------------
TEST(ValueContextTest, ScopesRestoreTheOuterContext) {
    // A transaction's scope inside a standalone context gives it back
    StandaloneValueContext standalone;
    ValueContext* outer = currentValueContext();
    ASSERT_NE(outer, nullptr);
    EXPECT_NE(outer->memoryPool, nullptr);
    {
        Transaction transaction(nullptr);
        TransactionContextScope scope(&transaction);
        EXPECT_EQ(currentValueContext()->memoryPool, &transaction.memoryPool);
        {
            // A null transaction installs no context at all and hides the outer one instead of
            // keeping it.
            TransactionContextScope none(nullptr);
            EXPECT_EQ(currentValueContext(), nullptr);
        }
        EXPECT_EQ(currentValueContext()->memoryPool, &transaction.memoryPool);
    }
    // The very same context object is back, not just an equal one.
    EXPECT_EQ(currentValueContext(), outer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
