#include "rts/operator/FileOutputOperator.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include <gtest/gtest.h>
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
    for (int64_t index = 0; index < 3; ++index) {
        FileOutputOperator::Writer::init(&writers[index], op);
        writers[index].sequence = index;
        append(writers[index].buffer, "part" + to_string(index) + "\n");
    }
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
}
//---------------------------------------------------------------------------
