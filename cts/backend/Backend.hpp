#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IRProgram;
//---------------------------------------------------------------------------
/// Is a compilation's stop flag (null for none) raised? Other threads write
/// it while the compiling one reads
inline bool isStopFlagRaised(const volatile uint8_t* stopFlag) { return stopFlag && __atomic_load_n(stopFlag, __ATOMIC_RELAXED); }
//---------------------------------------------------------------------------
/// A run of a plan as the backend that runs its steps sees it: compilations
/// that the backend does while a step runs are events of the run's trace
class BackendRun {
    public:
    /// Marks the start of a compilation by the worker; the result, null
    /// when the run is not traced, goes to endCompilation
    virtual void* beginCompilation(uint32_t worker) = 0;
    /// Marks the end of a compilation begun by beginCompilation
    virtual void endCompilation(void* event) = 0;

    protected:
    /// Destructor; runs are not destroyed through this interface
    ~BackendRun() = default;
};
//---------------------------------------------------------------------------
/// The 16-byte record through which generated code is called. It lives in the
/// caller's memory; the caller passes its address as the first argument and
/// reads entry at every call (a backend may exchange it while code runs).
struct FunctionHandle {
    /// The machine code to call; null when there is nothing to call
    void* entry = nullptr;
    /// Backend-specific context (the VM's function record, or null)
    void* context = nullptr;
};
static_assert(sizeof(FunctionHandle) == 16);
//---------------------------------------------------------------------------
/// The machine shapes of callable generated functions. All arguments after
/// the handle pointer and all results are integers or pointers.
enum class CallSignature : uint8_t {
    /// () -> void
    Void = 0,
    /// (64) -> 64
    Unary64 = 1,
    /// (64) -> void; update functions of run-time values
    Update = 2,
    /// (64, 64, 64, 64) -> void; sort operator
    Sort = 3,
    /// (64, 32) -> 64; hash trie set-up
    HashTrie = 4,
    /// (64, 64) -> 32; plan steps: (state, local state) -> next step
    PlanStep = 5,
    /// (64, 64, 64) -> 32; continuous views
    ContinuousView = 6,
    /// (64, 64) -> signed 32; comparators
    Comparator = 7,
    /// (64 x 6) -> 32; k-d tree
    KdTree = 8,
    /// (32, 64, 64) -> 32; partitioned index logic
    IndexLogic3 = 9,
    /// (32, 64 x 4) -> 32; partitioned index logic
    IndexLogic5 = 10,
    /// (32, 64 x 6) -> 32; partitioned index logic
    IndexLogic7 = 11
};
/// The number of call signatures
constexpr unsigned callSignatureCount = 12;
//---------------------------------------------------------------------------
/// The native function type of each call signature
template <CallSignature S>
struct CallSignatureType;
template <>
struct CallSignatureType<CallSignature::Void> {
    using type = void (*)(FunctionHandle*);
};
template <>
struct CallSignatureType<CallSignature::Unary64> {
    using type = uint64_t (*)(FunctionHandle*, uint64_t);
};
template <>
struct CallSignatureType<CallSignature::Update> {
    using type = void (*)(FunctionHandle*, uint64_t);
};
template <>
struct CallSignatureType<CallSignature::Sort> {
    using type = void (*)(FunctionHandle*, uint64_t, uint64_t, uint64_t, uint64_t);
};
template <>
struct CallSignatureType<CallSignature::HashTrie> {
    using type = uint64_t (*)(FunctionHandle*, uint64_t, uint32_t);
};
template <>
struct CallSignatureType<CallSignature::PlanStep> {
    using type = uint32_t (*)(FunctionHandle*, uint64_t, uint64_t);
};
template <>
struct CallSignatureType<CallSignature::ContinuousView> {
    using type = uint32_t (*)(FunctionHandle*, uint64_t, uint64_t, uint64_t);
};
template <>
struct CallSignatureType<CallSignature::Comparator> {
    using type = int32_t (*)(FunctionHandle*, uint64_t, uint64_t);
};
template <>
struct CallSignatureType<CallSignature::KdTree> {
    using type = uint32_t (*)(FunctionHandle*, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);
};
template <>
struct CallSignatureType<CallSignature::IndexLogic3> {
    using type = uint32_t (*)(FunctionHandle*, uint32_t, uint64_t, uint64_t);
};
template <>
struct CallSignatureType<CallSignature::IndexLogic5> {
    using type = uint32_t (*)(FunctionHandle*, uint32_t, uint64_t, uint64_t, uint64_t, uint64_t);
};
template <>
struct CallSignatureType<CallSignature::IndexLogic7> {
    using type = uint32_t (*)(FunctionHandle*, uint32_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);
};
//---------------------------------------------------------------------------
/// A typed entry point: the handle (which must stay where it is, since the
/// function receives its address) and the call through it
template <CallSignature S>
struct TypedFunction {
    /// The native function type
    using Function = typename CallSignatureType<S>::type;
    /// The handle, filled by the lookup
    FunctionHandle handle;

    /// Is there something to call?
    explicit operator bool() const { return handle.entry; }
    /// Calls through the handle, reading its entry now
    template <typename... Args>
    auto operator()(Args... args) {
        return reinterpret_cast<Function>(handle.entry)(&handle, args...);
    }
};
//---------------------------------------------------------------------------
/// A way of executing generated code. The code generator creates one
/// backend per compiled IR program, compiles the functions that must become
/// callable and looks up a handle per function. The backend owns the
/// generated code for as long as it lives.
class Backend {
    public:
    /// The 48-byte header of a suspended coroutine's frame (CoroutineState.hpp)
    struct CoroutineState;

    protected:
    /// Compiles the listed functions (and whatever they need) so that lookup
    /// can serve them; false on an ordinary failure
    virtual bool compileFunctions(const std::shared_ptr<IRProgram>& program, const uint32_t* functionIds, uint32_t count) = 0;

    public:
    /// A flag owned by the creator; a set flag asks a long compilation to
    /// give up early (and then return false). Null: never set.
    const volatile uint8_t* stopFlag = nullptr;
    /// Is the stop flag set? Other threads write it while this one reads
    bool isStopRequested() const { return isStopFlagRaised(stopFlag); }

    /// Constructor
    Backend() = default;
    /// Destructor
    virtual ~Backend();
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    /// Fills handle for a compiled function and returns it; a function that
    /// was not compiled gets a null entry
    virtual FunctionHandle& lookup(CallSignature signature, uint32_t functionId, FunctionHandle& handle) = 0;
    /// The plan executor is about to run the step called through the handle;
    /// the result goes back to endStep
    virtual bool beginStep(FunctionHandle* step);
    /// A worker reports the progress (0 to 1) of the running step
    virtual void reportProgress(BackendRun& run, uint32_t worker, double progress);
    /// The running step should not be recompiled any more
    virtual void stopStep();
    /// The step ended; began is what beginStep returned
    virtual void endStep(bool began);

    /// Compiles the functions; a failure raises "compilation failed" (XX000),
    /// or the cancellation error when the query was cancelled
    void compile(std::shared_ptr<IRProgram>&& program, const uint32_t* functionIds, uint32_t count);
    /// Compiles one function and every generated function it reaches through calls
    void compileOne(std::shared_ptr<IRProgram>&& program, uint32_t functionId);
    /// Compiles like compile but reports a failure as false
    bool tryCompile(std::shared_ptr<IRProgram> program, const uint32_t* functionIds, uint32_t count);

    /// The typed entry point of a compiled function
    template <CallSignature S>
    TypedFunction<S> lookupTyped(uint32_t functionId) {
        TypedFunction<S> result;
        lookup(S, functionId, result.handle);
        return result;
    }
};
//---------------------------------------------------------------------------
/// The setting compilestatic: produce machine code through an external compiler
bool isCompileStatic();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
