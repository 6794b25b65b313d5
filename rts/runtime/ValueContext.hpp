#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/MemoryPool.hpp"
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class RuntimeException;
class Session;
class TimeZone;
//---------------------------------------------------------------------------
/// The display format of interval values
enum class IntervalStyle : uint8_t {
    SqlStandard = 0,
    Postgres = 1,
    PostgresVerbose = 2,
    Iso8601 = 3
};
//---------------------------------------------------------------------------
/// The order of day, month and year in date input and output
enum class DateOrder : uint8_t {
    YMD = 0,
    DMY = 1,
    MDY = 2
};
//---------------------------------------------------------------------------
/// The output format of byte arrays where no session is current (tests,
/// internal transactions): 0 hex (the initial value), 1 escape. A session
/// has its own (ValueSettings::byteaEscape). Relaxed atomic loads and stores.
extern std::atomic<uint8_t> byteaOutput;
//---------------------------------------------------------------------------
/// The session settings that the text input and output of values and the
/// run-time functions read (the session's settings derive from it)
struct ValueSettings {
    /// The time zone; a compiled-in zone that lives as long as the process, or null
    const TimeZone* timeZone = nullptr;
    /// The interval display format
    IntervalStyle intervalStyle = IntervalStyle::SqlStandard;
    /// The date field order
    DateOrder dateOrder = DateOrder::YMD;
    /// Does bytea output use the escape format (else hex)? bytea_output
    bool byteaEscape = false;
    /// extra_float_digits, -15 to 3: 1 or more writes a double in the
    /// fewest significant digits that read back to it, less in 15 + this
    /// many digits
    int8_t extraFloatDigits = 1;
    /// Does RuntimeFunctions::debugBreak stop the process in a build with
    /// NDEBUG? debug_break, which only superusers set
    bool debugBreak = false;
};
//---------------------------------------------------------------------------
/// What the code of values reads from the work it runs for: the pool of
/// temporary strings, the session's settings, the cancellation flag and the
/// timestamps taken once. The transaction layer fills one per transaction
/// and makes it current with the transaction; the fields are read directly,
/// only the cold cancellation error goes through a function.
struct ValueContext {
    /// The pool of temporary and transient strings
    MemoryPool* memoryPool = nullptr;
    /// Non-zero when the work is canceled
    const std::atomic<uint8_t>* canceled = nullptr;
    /// The cached local timestamp of the session's time zone; 0 = not taken
    std::atomic<uint64_t>* localTimestamp = nullptr;
    /// The cached current timestamp; 0 = not taken
    std::atomic<uint64_t>* currentTimestamp = nullptr;
    /// The session's settings; null without a session. A transaction's
    /// session settings are the session's SessionSettings.
    const ValueSettings* settings = nullptr;
    /// The transaction's read-only mode; null: read-write
    const bool* readOnly = nullptr;
    /// The error of the last cancellation; null: the plain 57014
    RuntimeException (*cancelError)(const ValueContext& context) = nullptr;
    /// The object that filled the context (for cancelError)
    const void* owner = nullptr;
};
//---------------------------------------------------------------------------
/// The settings of a session as values see them; installed by the sessions'
/// layer when it creates its first session (without one no transaction has
/// a session)
extern const ValueSettings* (*sessionValueSettings)(const Session* session);
//---------------------------------------------------------------------------
namespace valuecontext {
/// The calling thread's context; set with its transaction
extern constinit thread_local ValueContext* current;
}
//---------------------------------------------------------------------------
/// The calling thread's context, or null outside any
inline ValueContext* currentValueContext() { return valuecontext::current; }
/// The settings of the calling thread's session, or null without one
inline const ValueSettings* currentValueSettings() {
    ValueContext* context = valuecontext::current;
    return context ? context->settings : nullptr;
}
/// Is the calling thread's work canceled? Work without a context never is.
inline bool isCurrentWorkCanceled() {
    ValueContext* context = valuecontext::current;
    return context && context->canceled && context->canceled->load(std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
/// Makes a context current for a scope; restores the previous one on every
/// exit path
class ValueContextScope {
    /// The context to restore
    ValueContext* saved;

    public:
    /// Constructor; installs the context
    explicit ValueContextScope(ValueContext* context) : saved(valuecontext::current) { valuecontext::current = context; }
    /// Destructor; restores
    ~ValueContextScope() { valuecontext::current = saved; }
    ValueContextScope(const ValueContextScope&) = delete;
    ValueContextScope& operator=(const ValueContextScope&) = delete;
};
//---------------------------------------------------------------------------
/// A context of its own, current while it lives, for work outside any
/// transaction: a private pool of temporaries, no session, never canceled
class StandaloneValueContext {
    /// The pool's initial region
    alignas(16) char region[MemoryPool::initialRegionSize];
    /// The pool
    MemoryPool pool;
    /// The context
    ValueContext context;
    /// Installs the context
    ValueContextScope scope;

    public:
    /// Constructor; makes the context current
    StandaloneValueContext() : pool(region, region + sizeof(region)), context{.memoryPool = &pool}, scope(&context) {}
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
