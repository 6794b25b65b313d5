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
/// SQLSTATE codes, named after their condition; one name per code, in code order.
namespace sqlstate {
inline constexpr int32_t ConnectionException = packSqlState("08000");
inline constexpr int32_t ProtocolViolation = packSqlState("08P01");
inline constexpr int32_t FeatureNotSupported = packSqlState("0A000");
inline constexpr int32_t InvalidGrantOperation = packSqlState("0LP01");
inline constexpr int32_t InvalidRoleSpecification = packSqlState("0P000");
inline constexpr int32_t CardinalityViolation = packSqlState("21000");
inline constexpr int32_t DataException = packSqlState("22000");
inline constexpr int32_t StringDataRightTruncation = packSqlState("22001");
inline constexpr int32_t NumericValueOutOfRange = packSqlState("22003");
inline constexpr int32_t NullValueNotAllowed = packSqlState("22004");
inline constexpr int32_t InvalidDatetimeFormat = packSqlState("22007");
inline constexpr int32_t DatetimeFieldOverflow = packSqlState("22008");
inline constexpr int32_t InvalidUseOfEscapeCharacter = packSqlState("2200C");
inline constexpr int32_t SubstringError = packSqlState("22011");
inline constexpr int32_t DivisionByZero = packSqlState("22012");
inline constexpr int32_t InvalidPrecedingOrFollowingSize = packSqlState("22013");
inline constexpr int32_t InvalidArgumentForNtileFunction = packSqlState("22014");
inline constexpr int32_t InvalidArgumentForNthValueFunction = packSqlState("22016");
inline constexpr int32_t InvalidEscapeCharacter = packSqlState("22019");
inline constexpr int32_t InvalidRegularExpression = packSqlState("2201B");
inline constexpr int32_t InvalidArgumentForLogarithm = packSqlState("2201E");
inline constexpr int32_t InvalidArgumentForPowerFunction = packSqlState("2201F");
inline constexpr int32_t InvalidArgumentForWidthBucketFunction = packSqlState("2201G");
inline constexpr int32_t CharacterNotInRepertoire = packSqlState("22021");
inline constexpr int32_t InvalidParameterValue = packSqlState("22023");
inline constexpr int32_t StringDataLengthMismatch = packSqlState("22026");
inline constexpr int32_t TrimError = packSqlState("22027");
inline constexpr int32_t ArraySubscriptError = packSqlState("2202E");
inline constexpr int32_t InvalidTextRepresentation = packSqlState("22P02");
inline constexpr int32_t InvalidBinaryRepresentation = packSqlState("22P03");
inline constexpr int32_t UntranslatableCharacter = packSqlState("22P05");
inline constexpr int32_t NotNullViolation = packSqlState("23502");
inline constexpr int32_t ForeignKeyViolation = packSqlState("23503");
inline constexpr int32_t UniqueViolation = packSqlState("23505");
inline constexpr int32_t ActiveSqlTransaction = packSqlState("25001");
inline constexpr int32_t ReadOnlySqlTransaction = packSqlState("25006");
inline constexpr int32_t InFailedSqlTransaction = packSqlState("25P02");
inline constexpr int32_t InvalidSqlStatementName = packSqlState("26000");
inline constexpr int32_t InvalidAuthorizationSpecification = packSqlState("28000");
inline constexpr int32_t DependentObjectsStillExist = packSqlState("2BP01");
inline constexpr int32_t InvalidCursorName = packSqlState("34000");
inline constexpr int32_t ContainingSqlNotPermitted = packSqlState("38001");
inline constexpr int32_t InvalidSchemaName = packSqlState("3F000");
inline constexpr int32_t SerializationFailure = packSqlState("40001");
inline constexpr int32_t DeadlockDetected = packSqlState("40P01");
inline constexpr int32_t InsufficientPrivilege = packSqlState("42501");
inline constexpr int32_t SyntaxError = packSqlState("42601");
inline constexpr int32_t DuplicateColumn = packSqlState("42701");
inline constexpr int32_t AmbiguousColumn = packSqlState("42702");
inline constexpr int32_t UndefinedColumn = packSqlState("42703");
inline constexpr int32_t UndefinedObject = packSqlState("42704");
inline constexpr int32_t DuplicateObject = packSqlState("42710");
inline constexpr int32_t DuplicateAlias = packSqlState("42712");
inline constexpr int32_t DuplicateFunction = packSqlState("42723");
inline constexpr int32_t GroupingError = packSqlState("42803");
inline constexpr int32_t DatatypeMismatch = packSqlState("42804");
inline constexpr int32_t WrongObjectType = packSqlState("42809");
inline constexpr int32_t InvalidForeignKey = packSqlState("42830");
inline constexpr int32_t CannotCoerce = packSqlState("42846");
inline constexpr int32_t UndefinedFunction = packSqlState("42883");
inline constexpr int32_t ReservedName = packSqlState("42939");
inline constexpr int32_t UndefinedTable = packSqlState("42P01");
inline constexpr int32_t UndefinedParameter = packSqlState("42P02");
inline constexpr int32_t DuplicateCursor = packSqlState("42P03");
inline constexpr int32_t DuplicatePreparedStatement = packSqlState("42P05");
inline constexpr int32_t DuplicateSchema = packSqlState("42P06");
inline constexpr int32_t DuplicateTable = packSqlState("42P07");
inline constexpr int32_t InvalidColumnReference = packSqlState("42P10");
inline constexpr int32_t InvalidFunctionDefinition = packSqlState("42P13");
inline constexpr int32_t InvalidTableDefinition = packSqlState("42P16");
inline constexpr int32_t IndeterminateDatatype = packSqlState("42P18");
inline constexpr int32_t InvalidRecursion = packSqlState("42P19");
inline constexpr int32_t WindowingError = packSqlState("42P20");
inline constexpr int32_t CollationMismatch = packSqlState("42P21");
inline constexpr int32_t InsufficientResources = packSqlState("53000");
inline constexpr int32_t DiskFull = packSqlState("53100");
inline constexpr int32_t TooManyConnections = packSqlState("53300");
inline constexpr int32_t OutOfMemory = packSqlState("53200");
inline constexpr int32_t ProgramLimitExceeded = packSqlState("54000");
inline constexpr int32_t StatementTooComplex = packSqlState("54001");
inline constexpr int32_t TooManyColumns = packSqlState("54011");
inline constexpr int32_t ObjectNotInPrerequisiteState = packSqlState("55000");
inline constexpr int32_t CantChangeRuntimeParameter = packSqlState("55P02");
inline constexpr int32_t QueryCanceled = packSqlState("57014");
inline constexpr int32_t AdminShutdown = packSqlState("57P01");
inline constexpr int32_t ExternalSystemError = packSqlState("58000");
inline constexpr int32_t SystemError = packSqlState("58030");
inline constexpr int32_t UndefinedFile = packSqlState("58P01");
inline constexpr int32_t InternalError = packSqlState("XX000");
inline constexpr int32_t IndexCorrupted = packSqlState("XX003");
}
//---------------------------------------------------------------------------
/// The single error type of the system: a message and a SQLSTATE code.
/// Copies share the message text, so rethrowing copies no text.
class RuntimeException : public std::exception {
    /// The message, shared by all copies
    std::shared_ptr<const std::string> message;
    /// The packed SQLSTATE
    int32_t code;
    /// What the work that failed was busy with (the CONTEXT of an error
    /// response); null when nothing is named
    std::shared_ptr<const std::string> context;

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
    /// The context; empty when nothing is named
    std::string_view getContext() const noexcept { return context ? std::string_view(*context) : std::string_view(); }
    /// Names the context unless one is named already: the innermost one wins
    void addContext(std::string text);
};
//---------------------------------------------------------------------------
/// What the current thread works on, for the context of the errors raised
/// meanwhile: a function that describes the object, or none
struct ErrorContextSource {
    /// Describes object; null when there is no source
    std::string (*describe)(const void* object) = nullptr;
    /// The object described
    const void* object = nullptr;
};
/// The source of the current thread; set by the work that has one, cleared
/// by the code that runs such work
extern thread_local ErrorContextSource currentErrorContextSource;
/// Adds the context of the thread's current source to error, if there is a source
void addCurrentErrorContext(RuntimeException& error);
//---------------------------------------------------------------------------
/// Raises a numeric overflow (22003)
[[noreturn]] void throwNumericOverflow();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
