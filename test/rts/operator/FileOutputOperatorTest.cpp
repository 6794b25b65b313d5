#include "infra/util/DependencyTestSupport.hpp"
#include "rts/operator/FileOutputOperator.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace fileoutputoperatortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An operator writing into a temporary file
struct FileOutputOperatorTest : operatortest::OperatorTest {
    /// The file
    string path = (filesystem::temp_directory_path() / ("fileoutputoperatortest-" + to_string(::getpid()))).string();
    /// The operator's storage
    alignas(FileOutputOperator) uint8_t storage[sizeof(FileOutputOperator)];
    /// The operator
    FileOutputOperator* op = reinterpret_cast<FileOutputOperator*>(storage);

    /// Destructor; removes the file
    ~FileOutputOperatorTest() override { filesystem::remove(path); }
    /// Opens the operator on the file
    void open(uint32_t chunkSize) { FileOutputOperator::init(op, path.data(), path.size(), chunkSize); }
    /// The file's contents
    string contents() const {
        ifstream in(path, ios::binary);
        stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    /// Writer storage before Writer::init
    FileOutputOperator::Writer blank() { return {nullptr, ChunkedBuffer(&transaction.memoryPool), -1}; }
    /// Appends text to a buffer
    static void append(ChunkedBuffer& buffer, const string& text) { memcpy(buffer.append(text.size()), text.data(), text.size()); }
    /// Initialises writers as the ordered parts 0, 1, ... holding "part<i>\n"
    template <size_t count>
    void startParts(FileOutputOperator::Writer (&writers)[count]) {
        for (size_t index = 0; index < count; ++index) {
            FileOutputOperator::Writer::init(&writers[index], op);
            writers[index].sequence = static_cast<int64_t>(index);
            append(writers[index].buffer, "part" + to_string(index) + "\n");
        }
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(FileOutputOperatorTest, WritersAndOwnBuffer) {
    open(1024);
    append(op->buffer, "header\n");
    FileOutputOperator::flush(op);
    FileOutputOperator::Writer a = blank(), b = blank();
    FileOutputOperator::Writer::init(&a, op);
    FileOutputOperator::Writer::init(&b, op);
    append(a.buffer, "a1\n");
    append(b.buffer, "b1\n");
    FileOutputOperator::Writer::flush(&b);
    append(a.buffer, "a2\n");
    FileOutputOperator::Writer::destroy(&a);
    FileOutputOperator::Writer::destroy(&b);
    // Output left in the own buffer is dropped
    append(op->buffer, "lost\n");
    FileOutputOperator::destroy(op);
    EXPECT_EQ(contents(), "header\nb1\na1\na2\n");
}
//---------------------------------------------------------------------------
TEST_F(FileOutputOperatorTest, OrderedWritersWriteInSequence) {
    open(1024);
    FileOutputOperator::Writer writers[3] = {blank(), blank(), blank()};
    startParts(writers);
    // Writer 2 finishes first and waits for the others
    thread last([&] { FileOutputOperator::Writer::flush(&writers[2]); });
    thread first([&] { FileOutputOperator::Writer::flush(&writers[0]); });
    first.join();
    FileOutputOperator::Writer::flush(&writers[1]);
    last.join();
    FileOutputOperator::destroy(op);
    EXPECT_EQ(contents(), "part0\npart1\npart2\n");
}
//---------------------------------------------------------------------------
TEST_F(FileOutputOperatorTest, WritesEarlyWhenTheChunkIsNearlyFull) {
    open(1048576);
    FileOutputOperator::Writer writer = blank();
    FileOutputOperator::Writer::init(&writer, op);
    string line(1000, 'x');
    uint64_t written = 0;
    while (writer.buffer.getTail()->freeBytes() > 32768 + line.size()) {
        append(writer.buffer, line);
        written += line.size();
        FileOutputOperator::Writer::flushIfNeeded(&writer);
    }
    EXPECT_EQ(contents(), "");
    while (writer.buffer.getTail()->freeBytes() > 32768) append(writer.buffer, line), written += line.size();
    FileOutputOperator::Writer::flushIfNeeded(&writer);
    FileOutputOperator::destroy(op);
    EXPECT_EQ(contents().size(), written);
    // The buffer kept one empty chunk of the same room
    ASSERT_TRUE(writer.buffer.getHead());
    EXPECT_EQ(writer.buffer.getHead()->writePosition, writer.buffer.getHead()->data());
    writer.buffer.clear();
}
//---------------------------------------------------------------------------
TEST_F(FileOutputOperatorTest, RefusesFilesItCannotOpen) {
    string missing = "/nonexistent/fileoutputoperatortest";
    test::expectRuntimeError([&] { FileOutputOperator::init(op, missing.data(), missing.size(), 0); }, "58030", "could not open file " + missing + " for writing");
    // The failed operator is still destroyed by the clean-up
    FileOutputOperator::destroy(op);
}
//---------------------------------------------------------------------------
TEST_F(FileOutputOperatorTest, ReportsWriteErrors) {
    // Every write to /dev/full fails with ENOSPC, as on a full disk
    string full = "/dev/full";
    if (::access(full.c_str(), W_OK)) TALVO_SKIP_WITHOUT_DEPENDENCY("no /dev/full");
    FileOutputOperator::init(op, full.data(), full.size(), 1024);
    // The own buffer's part 0 goes first; it keeps the turn
    append(op->buffer, "header\n");
    test::expectRuntimeError([&] { FileOutputOperator::flush(op); }, "58030", "could not write to file /dev/full: " + string(strerror(ENOSPC)));
    FileOutputOperator::Writer writers[2] = {blank(), blank()};
    for (int64_t index = 0; index < 2; ++index) {
        FileOutputOperator::Writer::init(&writers[index], op);
        writers[index].sequence = index;
        append(writers[index].buffer, "row\n");
    }
    test::expectRuntimeError([&] { FileOutputOperator::Writer::flush(&writers[0]); }, "58030", "could not write to file /dev/full: " + string(strerror(ENOSPC)));
    // The failed part passed its turn on, so the next one does not wait for ever
    test::expectRuntimeError([&] { FileOutputOperator::Writer::flush(&writers[1]); }, "58030", "could not write to file /dev/full: " + string(strerror(ENOSPC)));
    EXPECT_EQ(op->nextSequence.load(), 2u);
    FileOutputOperator::destroy(op);
}
//---------------------------------------------------------------------------
TEST_F(FileOutputOperatorTest, OrderedWriterWithoutChunksPassesItsTurnOn) {
    // With chunk size 0 a writer that never wrote holds no chunk
    open(0);
    FileOutputOperator::Writer writers[3] = {blank(), blank(), blank()};
    for (int64_t index = 0; index < 3; ++index) {
        FileOutputOperator::Writer::init(&writers[index], op);
        writers[index].sequence = index;
    }
    EXPECT_FALSE(writers[0].buffer.getHead());
    append(writers[1].buffer, "part1\n");
    append(writers[2].buffer, "part2\n");
    thread later([&] { FileOutputOperator::Writer::flush(&writers[2]); });
    thread middle([&] { FileOutputOperator::Writer::destroy(&writers[1]); });
    FileOutputOperator::Writer::destroy(&writers[0]);
    middle.join();
    later.join();
    // A writer that already passed its turn passes nothing on at destroy
    FileOutputOperator::Writer::destroy(&writers[2]);
    EXPECT_EQ(op->nextSequence.load(), 3u);
    // The own buffer's part 0, flushed after the turn moved on, does not wait
    append(op->buffer, "late\n");
    FileOutputOperator::flush(op);
    FileOutputOperator::destroy(op);
    EXPECT_EQ(contents(), "part1\npart2\nlate\n");
}
//---------------------------------------------------------------------------
TEST_F(FileOutputOperatorTest, CanceledRunDoesNotWaitForATurnThatCannotCome) {
    // Part 0's morsel failed before its flush and canceled the transaction:
    // part 2 waiting for its turn gives up, and the cleanup, which destroys
    // the writers of parts 2 and 1 before part 0's, drops them unwaited
    open(1024);
    FileOutputOperator::Writer writers[3] = {blank(), blank(), blank()};
    startParts(writers);
    transaction.cancel();
    try {
        FileOutputOperator::Writer::flush(&writers[2]);
        ADD_FAILURE() << "no exception";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.sqlState(), "57014");
    }
    for (int index = 2; index >= 0; --index) FileOutputOperator::Writer::destroy(&writers[index]);
    EXPECT_EQ(op->nextSequence.load(), 1u);
    transaction.clearCancel();
    FileOutputOperator::destroy(op);
    EXPECT_EQ(contents(), "part0\n");
}
//---------------------------------------------------------------------------
TEST_F(FileOutputOperatorTest, RefusesALinkAtTheFinalComponent) {
    string target = path + ".target";
    ofstream(target) << "kept";
    filesystem::create_symlink(target, path);
    test::expectRuntimeError([&] { open(1024); }, "42501", "refusing to open \"" + path + "\": it is a symbolic link");
    FileOutputOperator::destroy(op);
    filesystem::remove(path);
    {
        ifstream in(target);
        string text;
        in >> text;
        EXPECT_EQ(text, "kept");
    }
    filesystem::remove(target);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
