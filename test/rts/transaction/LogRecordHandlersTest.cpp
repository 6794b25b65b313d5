#include "rts/transaction/LogRecordHandlers.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace logrecordhandlerstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using talvo::test::expectRuntimeError;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The calls the recording handlers saw: "<handler> <kind> <payload>"
vector<string> calls;
/// Records a call
void record(const char* handler, const char* payload, uint64_t length, const LogRecordHeader& header) {
    calls.push_back(string(handler) + " " + to_string(header.kind) + " " + string(payload, length));
}
/// Handlers that record their calls
const LogRecordHandlers recording{
    .redoPage = [](const char* payload, uint64_t length, ExclusiveGuard&, const LogRecordHeader& header) { record("redoPage", payload, length, header); },
    .redoLogical = [](const char* payload, uint64_t length, const LogRecordHeader& header) { record("redoLogical", payload, length, header); },
    .undo = [](const char* payload, uint64_t length, const LogRecordHeader& header) { record("undo", payload, length, header); },
};
/// Handlers without an undo
const LogRecordHandlers redoOnly{.redoLogical = [](const char* payload, uint64_t length, const LogRecordHeader& header) { record("redoLogical", payload, length, header); }};
//---------------------------------------------------------------------------
/// A header of a kind
LogRecordHeader headerOf(uint16_t kind) {
    LogRecordHeader header{};
    header.format = LogRecordHeader::normalFormat;
    header.kind = kind;
    return header;
}
//---------------------------------------------------------------------------
/// Replaces the handlers of kinds for one test and puts the registered ones back
class LogRecordHandlersTest : public ::testing::Test {
    /// The kinds and the handlers registered before
    vector<pair<LogRecordKind, const LogRecordHandlers*>> saved;

    protected:
    /// Registers handlers for a kind until the end of the test
    void replace(LogRecordKind kind, const LogRecordHandlers& handlers) {
        saved.emplace_back(kind, LogRecordHandlers::lookup(static_cast<uint16_t>(kind)));
        LogRecordHandlers::registerKind(kind, handlers);
    }
    void SetUp() override { calls.clear(); }
    void TearDown() override {
        for (auto& [kind, handlers] : saved)
            if (handlers) LogRecordHandlers::registerKind(kind, *handlers);
    }
};
//---------------------------------------------------------------------------
TEST_F(LogRecordHandlersTest, ReplayAndUndoGoToTheHandlersOfTheKind) {
    replace(LogRecordKind::BTreePage, recording);
    replace(LogRecordKind::CreateTable, recording);
    ExclusiveGuard guard;
    WriteAheadLog::redo("page", 4, guard, headerOf(12));
    WriteAheadLog::undo("page", 4, headerOf(12));
    WriteAheadLog::redoLogical("stmt", 4, headerOf(4));
    WriteAheadLog::undo("stmt", 4, headerOf(4));
    EXPECT_EQ(calls, (vector<string>{"redoPage 12 page", "undo 12 page", "redoLogical 4 stmt", "undo 4 stmt"}));
}
//---------------------------------------------------------------------------
TEST_F(LogRecordHandlersTest, KindsWithoutAHandlerAreRefused) {
    replace(LogRecordKind::CatalogInit, redoOnly);
    struct Case {
        const char* name;
        uint16_t kind;
        bool page;
        const char* replayError;
        const char* undoError;
    };
    Case cases[] = {
        // A kind without any meaning has no handlers
        {"unknown kind", 40, false, "replay of log record kind 40 is not available", "cannot undo transaction begin/commit/abort"},
        {"unknown kind as page", 40, true, "database is in an inconsistent state", "cannot undo transaction begin/commit/abort"},
        // A logical kind whose handler has no undo, and a page kind replayed
        // logically
        {"catalog record", 15, false, nullptr, "cannot undo transaction begin/commit/abort"},
        {"commit", 2, false, "replay of log record kind 2 is not available", "cannot undo transaction begin/commit/abort"},
        {"kind beyond the table", 0x7000, false, "replay of log record kind 28672 is not available", "cannot undo transaction begin/commit/abort"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        auto header = headerOf(c.kind);
        if (c.page) {
            ExclusiveGuard guard;
            expectRuntimeError([&] { WriteAheadLog::redo("", 0, guard, header); }, "XX000", c.replayError);
        } else if (c.replayError) {
            expectRuntimeError([&] { WriteAheadLog::redoLogical("", 0, header); }, "XX000", c.replayError);
        } else {
            WriteAheadLog::redoLogical("x", 1, header);
            EXPECT_EQ(calls, (vector<string>{"redoLogical 15 x"}));
        }
        expectRuntimeError([&] { WriteAheadLog::undo("", 0, header); }, "XX000", c.undoError);
    }
}
//---------------------------------------------------------------------------
TEST_F(LogRecordHandlersTest, RelationIndexAndStatementKindsAreRegisteredBeforeTheTests) {
    // The test executables register them in their main, as the server does
    // at start-up
    for (uint16_t kind : {12, 13, 14, 4, 5, 6, 7, 8, 9, 10, 11, 16, 18, 19}) EXPECT_NE(LogRecordHandlers::lookup(kind), nullptr) << kind;
    expectRuntimeError([] { LogRecordHandlers::registerKind(LogRecordKind::ExtensionPage, recording); }, "XX000", "log record kind 32767 cannot have handlers");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
