#include "cts/backend/Tracer.hpp"
#include "cts/ir/IROpcode.hpp"
#include "cts/ir/IRPrinter.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/ir/IRType.hpp"
#include "cts/ir/RuntimeFunctionDescriptor.hpp"
#include "infra/osdep/File.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/Setting.hpp"
#include <memory>
#include <mutex>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
// The trace stream is one process-wide stream: generated code of every thread
// writes to it, each write under one lock, so that the texts of parallel
// workers interleave whole and the stream's buffer is never written twice at
// once.

/// Serialises the writes to the trace stream and its replacement
std::mutex traceMutex;
/// The current trace stream; null stands for standard error
OutputStream* currentStream = nullptr;
/// The trace file opened because traceir named a path; closed at exit
std::unique_ptr<OutputStream> ownedTraceFile;
//---------------------------------------------------------------------------
/// Trace the values of IR instructions as they are computed?
TypedSetting<bool> traceIRSetting("traceir", "Setting to generate a trace of immediate representation on execution", false, std::make_unique<CallbackSettingType<bool>>(parseTraceSetting));
/// Print "PTR" for every traced pointer?
TypedSetting<bool> maskPointersSetting("maskpointers", "Mask pointers when tracing", false);
//---------------------------------------------------------------------------
/// Ends a traced value
void writeSeparator(OutputStream& out)
// The separator of consecutive values
{
    out.write(", ");
}
//---------------------------------------------------------------------------
/// Writes a signed value and the separator
void traceSigned(int64_t value)
// Decimal with a leading "-" when negative
{
    std::lock_guard guard(traceMutex);
    OutputStream& out = traceStream();
    out.writeInt64(value);
    writeSeparator(out);
}
//---------------------------------------------------------------------------
/// How traced strings are read, installed by the run-time library
TraceStringText stringText = nullptr;
//---------------------------------------------------------------------------
/// Writes the text of a RuntimeString
void writeRuntimeString(const void* string)
// The bytes, inline or out of line
{
    writeTraceText(stringText ? stringText(string) : std::string_view("<string>"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void setTraceStringText(TraceStringText text)
// Installed once, before generated code runs
{
    stringText = text;
}
//---------------------------------------------------------------------------
void Tracer::printTraceBool(bool value)
// 0 or 1
{
    traceSigned(value ? 1 : 0);
}
//---------------------------------------------------------------------------
void Tracer::printTraceInt8(int8_t value)
// Signed decimal
{
    traceSigned(value);
}
//---------------------------------------------------------------------------
void Tracer::printTraceInt16(int16_t value)
// Signed decimal
{
    traceSigned(value);
}
//---------------------------------------------------------------------------
void Tracer::printTraceInt32(int32_t value)
// Signed decimal
{
    traceSigned(value);
}
//---------------------------------------------------------------------------
void Tracer::printTraceInt64(int64_t value)
// Signed decimal
{
    traceSigned(value);
}
//---------------------------------------------------------------------------
void Tracer::printTraceD128(uint128 value)
// "{low,high}"
{
    std::lock_guard guard(traceMutex);
    OutputStream& out = traceStream();
    out.writeChar('{').writeUInt64(static_cast<uint64_t>(value)).writeChar(',').writeUInt64(static_cast<uint64_t>(value >> 64)).writeChar('}');
    writeSeparator(out);
}
//---------------------------------------------------------------------------
void Tracer::printTraceDouble(double value)
// The "%g" text
{
    std::lock_guard guard(traceMutex);
    OutputStream& out = traceStream();
    out.writeDouble(value);
    writeSeparator(out);
}
//---------------------------------------------------------------------------
void Tracer::printTracePtr(const void* value)
// "PTR" when masked, else hexadecimal; the setting is read at every call
{
    bool masked = maskPointersSetting.get();
    std::lock_guard guard(traceMutex);
    OutputStream& out = traceStream();
    if (masked)
        out.write("PTR");
    else
        out.writeHex(reinterpret_cast<uint64_t>(value));
    writeSeparator(out);
}
//---------------------------------------------------------------------------
void Tracer::printTraceCString(const char* text)
// The text alone
{
    writeTraceText(text);
}
//---------------------------------------------------------------------------
void Tracer::printTraceStringPtr(const void* string)
// The text alone
{
    writeRuntimeString(string);
}
//---------------------------------------------------------------------------
bool parseTraceSetting(bool& value, std::string_view text)
// A boolean spelling sets the value and keeps the stream; any other text
// names a new file, traced to from now on. A client chooses the text, so
// the file lies in the working directory (or the in-memory file registry)
// and never replaces an existing file: a refused name leaves the setting.
{
    if (text.empty()) return false;
    if (parseBooleanSpelling(value, text)) return true;
    std::string path(text);
    if (!isPlainFileName(text) && !InMemoryFileRegistry::isInMemory(path)) return false;
    std::unique_ptr<OutputStream> file = createNewFile(path);
    if (!file) return false;
    value = true;
    {
        std::lock_guard guard(traceMutex);
        currentStream = file.get();
        ownedTraceFile.swap(file);
    }
    // The previous file is closed once no write can reach it
    return true;
}
//---------------------------------------------------------------------------
bool isIRTracing()
// The setting traceir
{
    return traceIRSetting.get();
}
//---------------------------------------------------------------------------
OutputStream& traceStream()
// Standard error unless replaced
{
    return currentStream ? *currentStream : OStreamOutputStream::standardError();
}
//---------------------------------------------------------------------------
OutputStream* swapTraceStream(OutputStream* stream)
// Hands back the previous stream
{
    std::lock_guard guard(traceMutex);
    OutputStream* previous = &traceStream();
    currentStream = stream;
    return previous;
}
//---------------------------------------------------------------------------
void restoreTraceStream(OutputStream* saved)
// Makes the saved stream current
{
    std::lock_guard guard(traceMutex);
    currentStream = saved;
}
//---------------------------------------------------------------------------
void writeTraceText(std::string_view text)
// Under the lock, so that parallel writers do not interleave within the text
{
    std::lock_guard guard(traceMutex);
    traceStream().write(text);
}
//---------------------------------------------------------------------------
void flushTraceStream()
// Under the lock
{
    std::lock_guard guard(traceMutex);
    traceStream().flush();
}
//---------------------------------------------------------------------------
void closeTraceFile()
// Standard error takes over when the file was current
{
    std::unique_ptr<OutputStream> closed;
    {
        std::lock_guard guard(traceMutex);
        if (currentStream && currentStream == ownedTraceFile.get()) currentStream = nullptr;
        closed.swap(ownedTraceFile);
    }
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor Tracer::Descriptors::printTraceBool = RuntimeFunctionDescriptor::describe("printTraceBool", &Tracer::printTraceBool, 0);
const RuntimeFunctionDescriptor Tracer::Descriptors::printTraceInt8 = RuntimeFunctionDescriptor::describe("printTraceInt8", &Tracer::printTraceInt8, 0);
const RuntimeFunctionDescriptor Tracer::Descriptors::printTraceInt16 = RuntimeFunctionDescriptor::describe("printTraceInt16", &Tracer::printTraceInt16, 0);
const RuntimeFunctionDescriptor Tracer::Descriptors::printTraceInt32 = RuntimeFunctionDescriptor::describe("printTraceInt32", &Tracer::printTraceInt32, 0);
const RuntimeFunctionDescriptor Tracer::Descriptors::printTraceInt64 = RuntimeFunctionDescriptor::describe("printTraceInt64", &Tracer::printTraceInt64, 0);
const RuntimeFunctionDescriptor Tracer::Descriptors::printTraceD128 = RuntimeFunctionDescriptor::describe("printTraceD128", &Tracer::printTraceD128, 0);
const RuntimeFunctionDescriptor Tracer::Descriptors::printTraceDouble = RuntimeFunctionDescriptor::describe("printTraceDouble", &Tracer::printTraceDouble, 0);
const RuntimeFunctionDescriptor Tracer::Descriptors::printTracePtr = RuntimeFunctionDescriptor::describe("printTracePtr", &Tracer::printTracePtr, 0);
const RuntimeFunctionDescriptor Tracer::Descriptors::printTraceCString = RuntimeFunctionDescriptor::describe("printTraceCString", &Tracer::printTraceCString, 0);
const RuntimeFunctionDescriptor Tracer::Descriptors::printTraceStringPtr = RuntimeFunctionDescriptor::describe("printTraceStringPtr", &Tracer::printTraceStringPtr, 0);
//---------------------------------------------------------------------------
const void* Tracer::printerOf(IRTypeCode type)
// One print function per value type
{
    switch (type) {
        case IRTypeCode::Bool: return reinterpret_cast<const void*>(&printTraceBool);
        case IRTypeCode::Int8: return reinterpret_cast<const void*>(&printTraceInt8);
        case IRTypeCode::Int16: return reinterpret_cast<const void*>(&printTraceInt16);
        case IRTypeCode::Int32: return reinterpret_cast<const void*>(&printTraceInt32);
        case IRTypeCode::Int64: return reinterpret_cast<const void*>(&printTraceInt64);
        case IRTypeCode::Data128: return reinterpret_cast<const void*>(&printTraceD128);
        case IRTypeCode::Double: return reinterpret_cast<const void*>(&printTraceDouble);
        case IRTypeCode::Ptr: return reinterpret_cast<const void*>(&printTracePtr);
        default: return nullptr;
    }
}
//---------------------------------------------------------------------------
std::string traceInstructionText(const IRProgram& program, uint32_t instruction)
// "%" name-or-id " = " and the printed instruction
{
    const uint8_t* record = program.record(instruction);
    std::string_view name = instructionName(record);
    StringOutputStream printed;
    printInstructionText(record, program, printed, false);
    return "%" + (name.empty() ? std::to_string(instruction) : std::string(name)) + " = " + printed.str();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
