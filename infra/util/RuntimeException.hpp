#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Packs a five-character SQLSTATE (digits 0-9 and A-Z) into its base-36
/// integer, the first character most significant.
constexpr int32_t packSqlState(std::string_view code) {
    int32_t result = 0;
    for (char c : code) result = result * 36 + ((c >= '0' && c <= '9') ? (c - '0') : (c - 'A' + 10));
    return result;
}
//---------------------------------------------------------------------------
/// SQLSTATE codes, named after their condition.
namespace sqlstate {
inline constexpr int32_t CardinalityViolation = packSqlState("21000");
inline constexpr int32_t NumericValueOutOfRange = packSqlState("22003");
inline constexpr int32_t NullValueNotAllowed = packSqlState("22004");
inline constexpr int32_t InvalidDatetimeFormat = packSqlState("22007");
inline constexpr int32_t DatetimeFieldOverflow = packSqlState("22008");
inline constexpr int32_t DivisionByZero = packSqlState("22012");
inline constexpr int32_t InvalidPrecedingOrFollowingSize = packSqlState("22013");
inline constexpr int32_t CharacterNotInRepertoire = packSqlState("22021");
inline constexpr int32_t InvalidTextRepresentation = packSqlState("22P02");
inline constexpr int32_t InvalidBinaryRepresentation = packSqlState("22P03");
inline constexpr int32_t InvalidParameterValue = packSqlState("22023");
inline constexpr int32_t TrimError = packSqlState("22027");
inline constexpr int32_t ArraySubscriptError = packSqlState("2202E");
inline constexpr int32_t NotNullViolation = packSqlState("23502");
inline constexpr int32_t ContainingSqlNotPermitted = packSqlState("38001");
inline constexpr int32_t OutOfMemory = packSqlState("53200");
inline constexpr int32_t ProgramLimitExceeded = packSqlState("54000");
inline constexpr int32_t StatementTooComplex = packSqlState("54001");
inline constexpr int32_t QueryCanceled = packSqlState("57014");
inline constexpr int32_t AdminShutdown = packSqlState("57P01");
inline constexpr int32_t SystemError = packSqlState("58030");
inline constexpr int32_t UndefinedFile = packSqlState("58P01");
inline constexpr int32_t FeatureNotSupported = packSqlState("0A000");
inline constexpr int32_t InternalError = packSqlState("XX000");
}
//---------------------------------------------------------------------------
/// The single error type of the system: a message and a SQLSTATE code.
/// Copies share the message text, so rethrowing copies no text.
class RuntimeException : public std::exception {
    /// The message, shared by all copies
    std::shared_ptr<const std::string> message;
    /// The packed SQLSTATE
    int32_t code;

    public:
    /// Constructor; code is a packed SQLSTATE
    RuntimeException(int32_t code, std::string message);
    /// Destructor
    ~RuntimeException() override;

    /// The message text
    const char* what() const noexcept override;
    /// The packed SQLSTATE
    int32_t getCode() const noexcept { return code; }
    /// The five characters of the SQLSTATE
    std::string sqlState() const;
    /// The five characters of a packed SQLSTATE
    static std::string sqlState(int32_t code);
};
//---------------------------------------------------------------------------
/// Raises a numeric overflow (22003)
[[noreturn]] void throwNumericOverflow();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
