#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// The operation codes of the unary (0-61), binary (62-82, and 101 and 102)
// and n-ary operations that expressions apply, their names and property
// words.
//---------------------------------------------------------------------------
/// The property bits of an operation's property word
namespace operationproperty {
/// The result may differ between evaluations
inline constexpr uint32_t Volatile = 1u << 0;
/// A NULL argument need not give NULL
inline constexpr uint32_t NotNullPropagating = 1u << 1;
/// Associative and commutative: chains of it may be flattened and reordered
inline constexpr uint32_t Combinable = 1u << 2;
/// Compares text under a collation
inline constexpr uint32_t UsesCollation = 1u << 3;
/// The result type is stored with the expression, not derived
inline constexpr uint32_t ExplicitResultType = 1u << 4;
/// The shift of the arity class: 0 unary, 1 binary, 2 n-ary
inline constexpr uint32_t ArityShift = 30;
}
//---------------------------------------------------------------------------
/// The operation codes that code refers to by name
namespace operation {
inline constexpr uint32_t Abs = 0;
inline constexpr uint32_t Acos = 1;
inline constexpr uint32_t ArrayDims = 2;
inline constexpr uint32_t ArrayNDims = 3;
inline constexpr uint32_t Asin = 4;
inline constexpr uint32_t Atan = 5;
inline constexpr uint32_t BitLength = 6;
inline constexpr uint32_t BitNot = 7;
inline constexpr uint32_t Cardinality = 8;
inline constexpr uint32_t Cbrt = 9;
inline constexpr uint32_t Ceil = 10;
inline constexpr uint32_t CharLength = 11;
inline constexpr uint32_t Cos = 12;
inline constexpr uint32_t Cot = 13;
inline constexpr uint32_t Exp = 14;
inline constexpr uint32_t ExtractCentury = 15;
inline constexpr uint32_t ExtractDay = 16;
inline constexpr uint32_t ExtractDecade = 17;
inline constexpr uint32_t ExtractDow = 18;
inline constexpr uint32_t ExtractDoy = 19;
inline constexpr uint32_t ExtractEpoch = 20;
inline constexpr uint32_t ExtractHour = 21;
inline constexpr uint32_t ExtractIsoDow = 22;
inline constexpr uint32_t ExtractIsoYear = 23;
inline constexpr uint32_t ExtractMicroseconds = 24;
inline constexpr uint32_t ExtractMillennium = 25;
inline constexpr uint32_t ExtractMilliseconds = 26;
inline constexpr uint32_t ExtractMinute = 27;
inline constexpr uint32_t ExtractMonth = 28;
inline constexpr uint32_t ExtractQuarter = 29;
inline constexpr uint32_t ExtractSecond = 30;
inline constexpr uint32_t ExtractWeek = 34;
inline constexpr uint32_t ExtractYear = 35;
inline constexpr uint32_t Factorial = 36;
inline constexpr uint32_t FalseOrNull = 37;
inline constexpr uint32_t Floor = 38;
inline constexpr uint32_t InitCap = 39;
inline constexpr uint32_t IsNotNull = 40;
inline constexpr uint32_t IsNull = 41;
inline constexpr uint32_t JustifyDays = 42;
inline constexpr uint32_t JustifyHours = 43;
inline constexpr uint32_t JustifyInterval = 44;
inline constexpr uint32_t Log = 45;
inline constexpr uint32_t Log10 = 46;
inline constexpr uint32_t Lower = 47;
inline constexpr uint32_t Md5 = 48;
inline constexpr uint32_t Neg = 49;
inline constexpr uint32_t Not = 50;
inline constexpr uint32_t OctetLength = 51;
inline constexpr uint32_t QuoteIdent = 52;
inline constexpr uint32_t Reverse = 53;
inline constexpr uint32_t Round = 54;
inline constexpr uint32_t Sign = 55;
inline constexpr uint32_t Sin = 56;
inline constexpr uint32_t Sqrt = 57;
inline constexpr uint32_t Tan = 58;
inline constexpr uint32_t TrueOrNull = 59;
inline constexpr uint32_t Trunc = 60;
inline constexpr uint32_t Upper = 61;
inline constexpr uint32_t Add = 62;
inline constexpr uint32_t ArrayLength = 63;
inline constexpr uint32_t ArrayLower = 64;
inline constexpr uint32_t AtTimeZone = 65;
inline constexpr uint32_t Atan2 = 66;
inline constexpr uint32_t BitAnd = 67;
inline constexpr uint32_t BitOr = 68;
inline constexpr uint32_t BitXor = 69;
inline constexpr uint32_t DateTrunc = 70;
inline constexpr uint32_t Div = 71;
inline constexpr uint32_t IDiv = 72;
inline constexpr uint32_t LogBase = 73;
inline constexpr uint32_t Mul = 74;
inline constexpr uint32_t Pow = 75;
inline constexpr uint32_t Rem = 76;
inline constexpr uint32_t Round2 = 77;
inline constexpr uint32_t ShiftLeft = 78;
inline constexpr uint32_t ShiftRight = 79;
inline constexpr uint32_t Sub = 80;
inline constexpr uint32_t Sum = 81;
inline constexpr uint32_t Trunc2 = 82;
inline constexpr uint32_t Access = 83;
inline constexpr uint32_t AccessChar1 = 84;
inline constexpr uint32_t AccessInt = 85;
inline constexpr uint32_t AccessDouble = 86;
inline constexpr uint32_t AccessNumeric = 87;
inline constexpr uint32_t AccessTimestamp = 88;
inline constexpr uint32_t AccessText = 89;
inline constexpr uint32_t And = 90;
inline constexpr uint32_t ArrayAccess = 91;
inline constexpr uint32_t ArrayAppend = 92;
inline constexpr uint32_t ArrayFill = 93;
inline constexpr uint32_t ArrayPosition = 94;
inline constexpr uint32_t ArrayPositions = 95;
inline constexpr uint32_t ArrayPrepend = 96;
inline constexpr uint32_t ArrayRemove = 97;
inline constexpr uint32_t ArrayReplace = 98;
inline constexpr uint32_t ArraySlice = 99;
inline constexpr uint32_t ArrayToString = 100;
inline constexpr uint32_t ArrayTrim = 101;
inline constexpr uint32_t ArrayUpper = 102;
inline constexpr uint32_t Ascii = 103;
inline constexpr uint32_t Between = 104;
inline constexpr uint32_t BetweenSymmetric = 105;
inline constexpr uint32_t ByteaOverlay = 106;
inline constexpr uint32_t ByteaPosition = 107;
inline constexpr uint32_t Chr = 108;
inline constexpr uint32_t ClockTimestamp = 109;
/// Concatenation of strings, NULL when any is (also that of arrays and bytea)
inline constexpr uint32_t Concat = 110;
inline constexpr uint32_t ConcatWs = 111;
inline constexpr uint32_t Convert = 112;
inline constexpr uint32_t ConvertFrom = 113;
inline constexpr uint32_t ConvertTo = 114;
inline constexpr uint32_t Contains = 115;
inline constexpr uint32_t CurrentTimestamp = 116;
inline constexpr uint32_t Decode = 117;
inline constexpr uint32_t Encode = 118;
inline constexpr uint32_t Format = 119;
inline constexpr uint32_t GetBit = 120;
inline constexpr uint32_t GetByte = 121;
inline constexpr uint32_t ILike = 122;
inline constexpr uint32_t Left = 123;
inline constexpr uint32_t LengthEncoding = 124;
inline constexpr uint32_t Like = 125;
inline constexpr uint32_t LocalDate = 126;
inline constexpr uint32_t LocalTime = 127;
inline constexpr uint32_t LocalTimestamp = 128;
inline constexpr uint32_t MakeDate = 129;
inline constexpr uint32_t MakeTime = 130;
inline constexpr uint32_t MakeTimestamp = 131;
inline constexpr uint32_t MakeTimestampTZ = 132;
inline constexpr uint32_t Or = 133;
inline constexpr uint32_t Overlaps = 134;
inline constexpr uint32_t Overlay = 135;
inline constexpr uint32_t Lpad = 136;
inline constexpr uint32_t Rpad = 137;
inline constexpr uint32_t ParseIdent = 138;
inline constexpr uint32_t PgClientEncoding = 139;
inline constexpr uint32_t PlotDataset = 140;
inline constexpr uint32_t PlotTuple = 141;
inline constexpr uint32_t Position = 142;
inline constexpr uint32_t QuoteLiteral = 143;
inline constexpr uint32_t QuoteNullable = 144;
inline constexpr uint32_t Random = 145;
inline constexpr uint32_t Regex = 146;
inline constexpr uint32_t RegexCaseInsensitive = 147;
inline constexpr uint32_t RegexpMatch = 148;
inline constexpr uint32_t RegexpReplace = 149;
inline constexpr uint32_t RegexpSplitToArray = 150;
inline constexpr uint32_t Repeat = 151;
inline constexpr uint32_t Replace = 152;
inline constexpr uint32_t Right = 153;
inline constexpr uint32_t SetBit = 154;
inline constexpr uint32_t SetByte = 155;
inline constexpr uint32_t Similar = 156;
inline constexpr uint32_t SplitPart = 157;
inline constexpr uint32_t StartsWith = 158;
/// Concatenation of the text of any values, NULLs contributing nothing
inline constexpr uint32_t ConcatValues = 159;
inline constexpr uint32_t StringToArray = 160;
inline constexpr uint32_t Substring = 161;
inline constexpr uint32_t ToAscii = 162;
inline constexpr uint32_t ToHex = 163;
inline constexpr uint32_t Translate = 164;
inline constexpr uint32_t TrimBoth = 165;
inline constexpr uint32_t TrimLeading = 166;
inline constexpr uint32_t TrimTrailing = 167;
inline constexpr uint32_t WidthBucket = 168;
/// The highest code
inline constexpr uint32_t Last = 168;
}
//---------------------------------------------------------------------------
/// The name and property word of an operation code
struct OperationInfo {
    /// The name; null past the last code
    const char* name;
    /// The property bits and the arity class
    uint32_t properties;
};
//---------------------------------------------------------------------------
/// The name and property word of an operation; a null name past the last code
OperationInfo operationName(uint32_t code);
/// The name of an operation in plan JSON: its name, except for 110, whose
/// name "concat" is also that of 159 and which is written "concatoperator"
const char* operationJsonName(uint32_t code);
/// The code of an operation's plan JSON name (exact, case-sensitive); false
/// when there is none
bool operationCode(std::string_view name, uint32_t& code);
/// The arity class of a property word: 0 unary, 1 binary, 2 n-ary
constexpr uint32_t arityClass(uint32_t properties) { return properties >> operationproperty::ArityShift; }
/// The property word of an operation
inline uint32_t operationProperties(uint32_t code) { return operationName(code).properties; }
/// The name of an operation for messages; the number when it has none
std::string operationDisplayName(uint32_t code);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
