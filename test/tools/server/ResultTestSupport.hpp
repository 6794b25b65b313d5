#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/MemoryPool.hpp"
#include "rts/operator/ChunkedBuffer.hpp"
#include "tools/server/pgMessages/Regular.hpp"
#include "tools/server/ResultQueue.hpp"
#include <gtest/gtest.h>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
// Decoding of the backend messages that result collectors encode, and a
// result queue whose writer records every chunk and completes it at once
//---------------------------------------------------------------------------
namespace talvo::resulttestsupport {
//---------------------------------------------------------------------------
/// The bytes of a buffer, chunk after chunk
inline std::string bytesOf(const ChunkedBuffer& buffer) {
    std::string text;
    for (MemoryChunk* chunk = buffer.getHead(); chunk; chunk = chunk->next) text.append(chunk->data(), chunk->writePosition);
    return text;
}
//---------------------------------------------------------------------------
/// One backend message: its type byte and the bytes behind its length
struct Message {
    /// The type byte
    char type;
    /// The body
    std::string body;
};
/// Splits bytes into messages; a truncated message fails the test
inline std::vector<Message> decodeMessages(const std::string& bytes) {
    std::vector<Message> messages;
    size_t position = 0;
    while (position < bytes.size()) {
        EXPECT_LE(position + 5, bytes.size()) << "truncated header";
        if (position + 5 > bytes.size()) break;
        uint32_t length = loadNetwork32(bytes.data() + position + 1);
        EXPECT_LE(position + 1 + length, bytes.size()) << "truncated message";
        if (length < 4 || position + 1 + length > bytes.size()) break;
        messages.push_back({bytes[position], bytes.substr(position + 5, length - 4)});
        position += 1 + length;
    }
    return messages;
}
/// A field of a DataRow; none for NULL
using Field = std::optional<std::string>;
/// The fields of a DataRow body; a malformed body fails the test
inline std::vector<Field> decodeDataRow(const std::string& body) {
    std::vector<Field> fields;
    EXPECT_GE(body.size(), 2u);
    uint16_t count = loadNetwork16(body.data());
    size_t position = 2;
    for (uint16_t index = 0; index < count; ++index) {
        EXPECT_LE(position + 4, body.size());
        if (position + 4 > body.size()) return fields;
        int32_t length = static_cast<int32_t>(loadNetwork32(body.data() + position));
        position += 4;
        if (length < 0) {
            fields.emplace_back();
            continue;
        }
        fields.emplace_back(body.substr(position, length));
        position += length;
    }
    EXPECT_EQ(position, body.size());
    return fields;
}
/// The names and type OIDs of a RowDescription body
inline std::vector<std::pair<std::string, int32_t>> decodeRowDescription(const std::string& body) {
    std::vector<std::pair<std::string, int32_t>> fields;
    uint16_t count = loadNetwork16(body.data());
    size_t position = 2;
    for (uint16_t index = 0; index < count; ++index) {
        std::string name(body.c_str() + position);
        position += name.size() + 1;
        fields.emplace_back(name, static_cast<int32_t>(loadNetwork32(body.data() + position + 6)));
        position += 18;
    }
    EXPECT_EQ(position, body.size());
    return fields;
}
//---------------------------------------------------------------------------
/// A pool and a result queue whose writer records each chunk's bytes and
/// completes the write at once, on the pushing thread
struct RecordingQueue {
    /// The initial region of the pool
    alignas(16) char region[MemoryPool::initialRegionSize];
    /// The pool of the output
    MemoryPool pool{region, region + sizeof(region)};
    /// Guards chunks
    std::mutex mutex;
    /// The bytes of the written chunks, in write order
    std::vector<std::string> chunks;
    /// Completion callbacks run
    int completions = 0;
    /// A queue recording into this object
    ResultQueue makeQueue() {
        return ResultQueue(
            &pool,
            [this](ChunkedBuffer chunk, ResultQueue::Completion done) {
                {
                    std::lock_guard lock(mutex);
                    chunks.push_back(bytesOf(chunk));
                }
                chunk.clear();
                done();
            },
            [this] { ++completions; });
    }
    /// The queue
    ResultQueue queue = makeQueue();

    /// A new queue in the same handle, as the executor does for the next statement
    void restart() {
        queue = makeQueue();
        chunks.clear();
        completions = 0;
    }
    /// Every written byte
    std::string written() {
        std::string all;
        for (auto& chunk : chunks) all += chunk;
        return all;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
