#pragma once
//---------------------------------------------------------------------------
#include "infra/util/Int128Logic.hpp"
#include <cstdint>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IRProgram;
class IRType;
class OutputStream;
struct RuntimeFunctionDescriptor;
enum class IRTypeCode : uint8_t;
//---------------------------------------------------------------------------
/// The run-time side of IR tracing: with the setting traceir on, generated
/// code calls these functions to print the values of IR instructions as they
/// are computed. Every value function writes its value text and ", " to the
/// current trace stream; the text functions write their text alone.
struct Tracer {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// Writes 0 or 1
    static void printTraceBool(bool value);
    /// Writes the signed decimal
    static void printTraceInt8(int8_t value);
    /// Writes the signed decimal
    static void printTraceInt16(int16_t value);
    /// Writes the signed decimal
    static void printTraceInt32(int32_t value);
    /// Writes the signed decimal
    static void printTraceInt64(int64_t value);
    /// Writes "{low,high}" with both 64-bit halves unsigned
    static void printTraceD128(uint128 value);
    /// Writes the "%g" text
    static void printTraceDouble(double value);
    /// Writes "PTR" with maskpointers on, else the hexadecimal address ("0" for null)
    static void printTracePtr(const void* value);
    /// Writes a zero-terminated text
    static void printTraceCString(const char* text);
    /// Writes the text of the RuntimeString at string
    static void printTraceStringPtr(const void* string);
    /// The print function of a value type; null for void and unknown types
    static const void* printerOf(IRTypeCode type);
};
//---------------------------------------------------------------------------
/// The descriptors of the trace functions
struct Tracer::Descriptors {
    static const RuntimeFunctionDescriptor printTraceBool;
    static const RuntimeFunctionDescriptor printTraceInt8;
    static const RuntimeFunctionDescriptor printTraceInt16;
    static const RuntimeFunctionDescriptor printTraceInt32;
    static const RuntimeFunctionDescriptor printTraceInt64;
    static const RuntimeFunctionDescriptor printTraceD128;
    static const RuntimeFunctionDescriptor printTraceDouble;
    static const RuntimeFunctionDescriptor printTracePtr;
    static const RuntimeFunctionDescriptor printTraceCString;
    static const RuntimeFunctionDescriptor printTraceStringPtr;
};
//---------------------------------------------------------------------------
/// "talvo::Tracer": the class of the trace functions, without state
const IRType& irTypeOfTracer();
//---------------------------------------------------------------------------
/// The text of a run-time string value (the 16-byte representation of the
/// run-time library)
using TraceStringText = std::string_view (*)(const void* string);
/// Installs how traced strings are read; until then they print as "<string>"
void setTraceStringText(TraceStringText text);
//---------------------------------------------------------------------------
/// The text a traced instruction starts its line with: "%", its name or
/// id, " = " and its printed form
std::string traceInstructionText(const IRProgram& program, uint32_t instruction);
/// The parser of traceir: "" is rejected (value unchanged), a boolean
/// spelling of SET (on, off, true, 0, ...) gives its value and keeps the
/// trace stream, any other text gives true and opens that path as the owned
/// trace file, which becomes the current trace stream
bool parseTraceSetting(bool& value, std::string_view text);
/// The setting traceir
bool isIRTracing();
//---------------------------------------------------------------------------
/// The current trace stream (standard error until changed)
OutputStream& traceStream();
/// Makes stream the current trace stream without taking ownership; returns
/// the previous one for restoreTraceStream
OutputStream* swapTraceStream(OutputStream* stream);
/// Makes a stream returned by swapTraceStream current again
void restoreTraceStream(OutputStream* saved);
/// Writes a text to the current trace stream; safe beside other threads' trace writes
void writeTraceText(std::string_view text);
/// Flushes the current trace stream; safe beside other threads' trace writes
void flushTraceStream();
/// Destroys the owned trace file; when it was the current trace stream,
/// standard error becomes current again
void closeTraceFile();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
