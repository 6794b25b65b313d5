#pragma once
//---------------------------------------------------------------------------
#include "StorageTestSupport.hpp"
#include "infra/osdep/FileViewChunked.hpp"
#include "rts/storage/RelationStream.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/TransactionTestSupport.hpp"
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::streamtest {
//---------------------------------------------------------------------------
using storagetest::makeLayout;
using storagetest::TupleBuilder;
using storagetest::tupleOffset;
//---------------------------------------------------------------------------
inline constexpr uint64_t capacity = RelationStream::streamBufferCapacity;
inline constexpr TypeWord bigInt = typeword::make(SqlTypeId::BigInt);
inline constexpr TypeWord nullableBigInt = typeword::make(SqlTypeId::BigInt, 0, 0, true);
inline constexpr TypeWord text = typeword::make(SqlTypeId::Text);
inline constexpr TypeWord nullableText = typeword::make(SqlTypeId::Text, 0, 0, true);
//---------------------------------------------------------------------------
/// The columns of the test stream: 18 BIGINTs, so that the later columns lie
/// at tuple offsets of 128 bytes and more (a column base beyond 32 bits),
/// then a nullable BIGINT (18), a nullable text (19) and a text (20)
inline std::vector<TypeWord> wideColumns() {
    std::vector<TypeWord> types(18, bigInt);
    types.insert(types.end(), {nullableBigInt, nullableText, text});
    return types;
}
inline constexpr uint32_t nullableNumber = 18, nullableString = 19, plainString = 20;
//---------------------------------------------------------------------------
/// Memory for a run-time state that its own functions construct and destroy in place
template <class T>
struct StateMemory {
    alignas(T) unsigned char bytes[sizeof(T)];
    /// The state
    T& operator*() { return *reinterpret_cast<T*>(bytes); }
};
//---------------------------------------------------------------------------
/// A stream of a layout in a transaction of a database, with one writer
struct StreamFixture {
    test::TestDatabase test;
    Transaction transaction{&test.database};
    TransactionContextScope scope{&transaction};
    RelationLayout layout;
    RelationStream stream;
    StateMemory<RelationStream::Writer> writerMemory;
    RelationStream::Writer& writer = *writerMemory;
    StatisticsLocalState state;

    explicit StreamFixture(const std::vector<TypeWord>& types = wideColumns()) : layout(makeLayout(types)) {
        stream.create(&layout);
        RelationStream::setupInsert(&writer, &stream);
        RelationStream::initializeInsertLocalState(&writer, &state);
    }
    ~StreamFixture() {
        RelationStream::destroyInsertLocalState(&writer, &state);
        RelationStream::Writer::destroy(&writer);
    }

    /// Inserts a tuple; returns its number
    uint64_t insert(const TupleBuilder& tuple) { return RelationStream::insert(&writer, tuple.tuple.data(), &state); }
    /// Lets the stream continue at tuple number next, as if the tuples
    /// before had been inserted
    void skipTo(uint64_t next) { writer.header[0] = next; }
    /// The slot of a column for a tuple in the ring buffer
    const uint8_t* slot(uint32_t column, uint64_t tuple) const {
        uint32_t width = RelationLayout::kindWidth(layout.columns[column].kind);
        return writer.data + uint64_t(tupleOffset(layout, column)) * capacity + (tuple % capacity) * width;
    }
    /// A BIGINT of the ring buffer
    int64_t number(uint32_t column, uint64_t tuple) const {
        int64_t value;
        std::memcpy(&value, slot(column, tuple), 8);
        return value;
    }
    /// A string slot of the ring buffer
    RuntimeString stored(uint32_t column, uint64_t tuple) const {
        RuntimeString value;
        std::memcpy(&value, slot(column, tuple), 16);
        return value;
    }
    /// The null byte of a tuple in the ring buffer
    uint8_t nullByte(uint64_t tuple) const { return writer.data[uint64_t(layout.nullOffset) * capacity + (tuple % capacity) * layout.nullBytes]; }
    /// A header word of a string file's current chunk: 0 used, 1 capacity
    static uint64_t fileHeader(const FileViewChunked& file, unsigned field) { return reinterpret_cast<const uint64_t*>(file.getTail()->getAddress())[field]; }
    /// A tuple with all BIGINTs set to value and the three strings
    TupleBuilder row(int64_t value, const std::string& a = "a", const std::string& b = "b") {
        TupleBuilder tuple(layout);
        for (uint32_t column = 0; column <= nullableNumber; ++column) tuple.setInt(column, value + column);
        tuple.setString(nullableString, a).setString(plainString, b);
        return tuple;
    }
};
//---------------------------------------------------------------------------
/// An attached reader
struct TestReader {
    RelationStream& stream;
    StateMemory<RelationStream::Reader> readerMemory;
    RelationStream::Reader& reader = *readerMemory;
    uint64_t firstReadable;

    explicit TestReader(RelationStream& stream) : stream(stream) {
        RelationStream::Reader::init(&reader, nullptr, 0, nullptr, nullptr, 0);
        firstReadable = RelationStream::attachReader(&stream, &reader);
    }
    ~TestReader() {
        RelationStream::detachReader(&stream, &reader);
        RelationStream::Reader::destroy(&reader);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
