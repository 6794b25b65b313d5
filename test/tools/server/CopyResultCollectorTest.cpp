#include "tools/server/CopyResultCollector.hpp"
#include "ResultTestSupport.hpp"
#include "tools/server/QueryResponse.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace copyresultcollectortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::resulttestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A recording queue, a response on its pool and storage for collectors
class CopyResultCollectorTest : public ::testing::Test {
    protected:
    RecordingQueue recording;
    QueryResponse response{&recording.pool, QueryResponse::Mode::ReadyOnly};
    /// Storage of collectors
    alignas(CopyResultCollector) unsigned char storage[2][sizeof(CopyResultCollector)];

    /// Collector i of the storage
    CopyResultCollector* collector(unsigned i) { return reinterpret_cast<CopyResultCollector*>(storage[i]); }
    /// Prints a line into the collector's stream as the CSV printer does, then closes it
    static void writeLine(CopyResultCollector* c, const string& line) {
        ChunkedBuffer* stream = CopyResultCollector::getStream(c);
        // In pieces, so a long line may span chunks
        for (size_t position = 0; position < line.size(); position += 1000) {
            size_t n = min<size_t>(1000, line.size() - position);
            memcpy(stream->append(n), line.data() + position, n);
        }
        CopyResultCollector::finishData(c);
    }
    /// The messages of the queue's chunks followed by the response's pending output
    vector<Message> everything() { return decodeMessages(recording.written() + bytesOf(response.pendingOutput)); }
};
//---------------------------------------------------------------------------
/// The types of the messages
string typesOf(const vector<Message>& messages) {
    string types;
    for (auto& m : messages) types += m.type;
    return types;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CopyResultCollectorTest, LineCountGrowsPast32Bits) {
    // The lines of collectors that finished before, as many as 32 bits hold
    response.rowCount = 2147483647;
    CopyResultCollector* c = collector(0);
    CopyResultCollector::init(c, &recording.queue);
    writeLine(c, "1\n");
    writeLine(c, "2\n");
    CopyResultCollector::finishQueryResult(c, &response);
    CopyResultCollector::destroy(c);
    EXPECT_EQ(response.rowCount, 2147483649);
}
//---------------------------------------------------------------------------
TEST_F(CopyResultCollectorTest, CopyOutResponseAndOneMessagePerLine) {
    CopyResultCollector* c = collector(0);
    CopyResultCollector::init(c, &recording.queue);
    CopyResultCollector::writeCopyOutResponse(c, 3);
    // The header line is a message of its own that is not counted
    memcpy(CopyResultCollector::getStream(c)->append(6), "a,b,c\n", 6);
    CopyResultCollector::finishHeader(c);
    writeLine(c, "1,2,3\n");
    writeLine(c, "\n");
    CopyResultCollector::finishQueryResult(c, &response);
    CopyResultCollector::writeCopyDone(&response);
    CopyResultCollector::destroy(c);
    EXPECT_EQ(response.rowCount, 2);
    EXPECT_TRUE(recording.chunks.empty()) << "a serial result fits the response";
    EXPECT_TRUE(recording.queue.nothingWritten());
    string pending = bytesOf(response.pendingOutput);
    // 'H', length 13, format 0, 3 columns, three format codes 0
    ASSERT_GE(pending.size(), 14u);
    EXPECT_EQ(pending.substr(0, 14), string("H\0\0\0\x0d\0\0\x03\0\0\0\0\0\0", 14));
    auto messages = everything();
    EXPECT_EQ(typesOf(messages), "Hdddc");
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[1].body, "a,b,c\n");
    EXPECT_EQ(messages[2].body, "1,2,3\n");
    EXPECT_EQ(messages[3].body, "\n");
    EXPECT_EQ(messages[4].body, "");
}
//---------------------------------------------------------------------------
TEST_F(CopyResultCollectorTest, ZeroLinesDropTheOpenMessageWithItsText) {
    CopyResultCollector* c = collector(0);
    CopyResultCollector::init(c, &recording.queue);
    CopyResultCollector::writeCopyOutResponse(c, 1);
    // Text printed into the open message without a closing line goes with it
    memcpy(CopyResultCollector::getStream(c)->append(4), "junk", 4);
    CopyResultCollector::finishQueryResult(c, &response);
    CopyResultCollector::destroy(c);
    auto messages = everything();
    EXPECT_EQ(typesOf(messages), "H");
    EXPECT_EQ(response.rowCount, 0);
}
//---------------------------------------------------------------------------
TEST_F(CopyResultCollectorTest, LongOutputFlushesWholeMessagesThroughTheQueue) {
    CopyResultCollector* c = collector(0);
    CopyResultCollector::init(c, &recording.queue);
    CopyResultCollector::writeCopyOutResponse(c, 1);
    // Lines longer than a chunk's rest span chunks; the queue gets whole messages only
    vector<string> lines;
    for (int i = 0; i < 200; ++i) lines.push_back(string(static_cast<size_t>(5000 + i * 97), static_cast<char>('a' + i % 26)) + "\n");
    for (auto& line : lines) writeLine(c, line);
    CopyResultCollector::finishQueryResult(c, &response);
    CopyResultCollector::destroy(c);
    EXPECT_FALSE(recording.chunks.empty()) << "1 MiB exceeded";
    for (auto& chunk : recording.chunks) decodeMessages(chunk);
    // Only the first chunk starts with the CopyOutResponse
    ASSERT_FALSE(recording.chunks.empty());
    EXPECT_EQ(recording.chunks[0][0], 'H');
    auto messages = everything();
    ASSERT_EQ(messages.size(), lines.size() + 1);
    EXPECT_EQ(messages[0].type, 'H');
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(messages[i + 1].type, 'd');
        EXPECT_EQ(messages[i + 1].body, lines[i]) << "line " << i;
    }
    EXPECT_EQ(response.rowCount, 200);
}
//---------------------------------------------------------------------------
TEST_F(CopyResultCollectorTest, TakeOverMovesTheCopyOutResponse) {
    CopyResultCollector* setup = collector(0);
    CopyResultCollector* worker = collector(1);
    CopyResultCollector::init(setup, &recording.queue);
    CopyResultCollector::writeCopyOutResponse(setup, 2);
    memcpy(CopyResultCollector::getStream(setup)->append(4), "x,y\n", 4);
    CopyResultCollector::finishHeader(setup);
    CopyResultCollector::moveInit(worker, setup);
    writeLine(worker, "1,2\n");
    // The setup collector is left empty with its queue: finishing it adds nothing
    CopyResultCollector::finishQueryResult(setup, &response);
    EXPECT_TRUE(response.pendingOutput.getHead() == nullptr || bytesOf(response.pendingOutput).empty());
    CopyResultCollector::finishQueryResult(worker, &response);
    CopyResultCollector::destroy(setup);
    CopyResultCollector::destroy(worker);
    auto messages = everything();
    EXPECT_EQ(typesOf(messages), "Hdd");
    EXPECT_EQ(response.rowCount, 1);
}
//---------------------------------------------------------------------------
TEST_F(CopyResultCollectorTest, MorselsGoAsTheirLastChunks) {
    recording.queue.setOrdered();
    CopyResultCollector* setup = collector(0);
    CopyResultCollector* worker = collector(1);
    CopyResultCollector::init(setup, &recording.queue);
    CopyResultCollector::writeCopyOutResponse(setup, 1);
    // Morsel 1 finishes before morsel 0; the queue still writes morsel 0 first
    CopyResultCollector::init(worker, &recording.queue);
    CopyResultCollector::startMorsel(worker, 1);
    writeLine(worker, "second\n");
    CopyResultCollector::finishMorsel(worker);
    CopyResultCollector::takeOver(worker, setup);
    CopyResultCollector::startMorsel(worker, 0);
    writeLine(worker, "first\n");
    CopyResultCollector::finishMorsel(worker);
    CopyResultCollector::finishQueryResult(worker, &response);
    CopyResultCollector::destroy(worker);
    CopyResultCollector::destroy(setup);
    auto messages = decodeMessages(recording.written());
    EXPECT_EQ(typesOf(messages), "Hdd");
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1].body, "first\n");
    EXPECT_EQ(messages[2].body, "second\n");
    EXPECT_EQ(response.rowCount, 2) << "the lines of the morsel before the take-over still count";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
