/*
 * Carries an error as a shared message text plus a SQLSTATE packed into a base-36 integer, which
 * is unpacked to five characters only on request. A thread-local source lets the code handling an
 * error attach a description of the work in progress. That description goes through addContext,
 * which keeps the first non-empty text.
 */
#include "infra/util/RuntimeException.hpp"
#include "infra/util/FormatText.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
RuntimeException::RuntimeException(int32_t code, std::string message)
    : message(std::make_shared<const std::string>(std::move(message))), code(code)
// Constructor
{
}
//---------------------------------------------------------------------------
RuntimeException::~RuntimeException()
// Destructor
{
}
//---------------------------------------------------------------------------
const char* RuntimeException::what() const noexcept
// The message text
{
    // The pointer stays valid only while some copy of this exception still holds the shared text.
    return message->c_str();
}
//---------------------------------------------------------------------------
std::string RuntimeException::sqlState() const
// The five characters of the SQLSTATE
{
    return sqlState(code);
}
//---------------------------------------------------------------------------
std::string RuntimeException::sqlState(int32_t code)
// The five characters of a packed SQLSTATE
{
    std::string result(5, '0');
    // Unsigned, so the remainders below cannot be negative.
    auto value = static_cast<uint32_t>(code);
    // Fills from the back because the last character is the least significant digit: 3452547 gives
    // 3, 0, 0, 2, 2 and so "22003". All five rounds run even once value is 0, which keeps leading
    // zeros as in "08000".
    for (unsigned index = 5; index > 0; --index) {
        unsigned digit = value % 36;
        result[index - 1] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + (digit - 10));
        value /= 36;
    }
    return result;
}
//---------------------------------------------------------------------------
void RuntimeException::addContext(std::string text)
// An empty text names nothing
{
    // Sets this object only; copies made earlier keep their null context.
    if (!context && !text.empty()) context = std::make_shared<const std::string>(std::move(text));
}
//---------------------------------------------------------------------------
thread_local ErrorContextSource currentErrorContextSource;
//---------------------------------------------------------------------------
void addCurrentErrorContext(RuntimeException& error)
// The description is asked for only when an error needs it
{
    // The described object must still be alive here, as only its raw pointer was stored.
    if (currentErrorContextSource.describe) error.addContext(currentErrorContextSource.describe(currentErrorContextSource.object));
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
void throwNumericOverflow()
// The one message of an overflow, also raised by generated code
{
    throw RuntimeException(sqlstate::NumericValueOutOfRange, sourceMessage("infra/util/RuntimeException.cpp", "numeric overflow"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
