#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <tsl/hopscotch_map.h>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompilationContext;
class ConsumerContext;
class Expression;
class IU;
class IUSet;
class OperatorTranslator;
class Pipeline;
enum class ErrorRisk : uint8_t;
//---------------------------------------------------------------------------
/// Produces the value of an IU on its first request, so that an attribute
/// is loaded only when something asks for it
class IUProvider {
    public:
    /// Destructor
    virtual ~IUProvider();
    /// Emits the IU's value
    virtual SQLValue provide(ConsumerContext& context, IU* iu) = 0;
    /// What providing the value may raise; a condition reading an IU whose
    /// provider may raise an error asks for it only where the conditions of
    /// lower risk hold
    virtual ErrorRisk errorRisk() const;
};
//---------------------------------------------------------------------------
/// The bindings of IUs to values and the cache of evaluated expressions
/// while one translator produces; shared by every consumer context of that
/// production and destroyed after them
class IUScope {
    public:
    /// Hashes an expression by its cached structural hash
    struct ExpressionHasher {
        /// The hash
        size_t operator()(const Expression* expression) const;
    };
    /// The same expression, or structurally equal ones
    struct ExpressionEqual {
        /// Equal?
        bool operator()(const Expression* a, const Expression* b) const;
    };
    /// The compilation context, not owned
    CompilationContext* context;
    /// The pipeline being produced, not owned
    Pipeline* pipeline;
    /// The values of evaluated expressions, except computed strings
    tsl::hopscotch_map<const Expression*, SQLValue, ExpressionHasher, ExpressionEqual> expressionCache;
    /// The providers of IUs not bound to a value yet
    tsl::hopscotch_map<const IU*, IUProvider*> providers;
    /// The values bound to IUs
    tsl::hopscotch_map<const IU*, SQLValue> values;
    /// The block that ends the current producing loop early; 0: none
    uint32_t exitBlock;

    /// Constructor
    IUScope(CompilationContext& context, Pipeline* pipeline, uint32_t exitBlock);
    /// Destructor
    ~IUScope();
    IUScope(const IUScope&) = delete;
    IUScope& operator=(const IUScope&) = delete;
};
//---------------------------------------------------------------------------
/// A value with the ownership of a freshly computed string in generated
/// code: a string it owns is freed when it is dropped. The value it shows
/// has marker 1: readers share it and none of them may free it
class TransientValue {
    public:
    /// Owns nothing
    static constexpr int32_t ownsNothing = 0;
    /// Owns a transient string that must be freed
    static constexpr int32_t ownsString = 1;
    /// The string was freed on every path emitted so far
    static constexpr int32_t freed = 2;

    /// The value
    SQLValue value;
    /// The ownership state
    int32_t state = ownsNothing;

    /// Constructor of an absent value
    TransientValue() = default;
    /// Constructor
    TransientValue(const SQLValue& value, int32_t state) : value(value), state(state) {}
    /// Move constructor; the source owns nothing afterwards
    TransientValue(TransientValue&& other) noexcept;
    /// Move assignment; frees what this owned
    TransientValue& operator=(TransientValue&& other) noexcept;
    /// Destructor; frees an owned string
    ~TransientValue();
    TransientValue(const TransientValue&) = delete;
    TransientValue& operator=(const TransientValue&) = delete;

    /// A computed string made transient and owned; any other value as it is
    static TransientValue fromValue(const SQLValue& value);
    /// The value cast to a type (failure set by a checked cast, else a
    /// strict one) and owned as by fromValue
    static TransientValue fromCast(const SQLValue& value, TypeWord to, IRBool* failure);
    /// Frees the owned string on the current path
    void free();
    /// Hands the value on as a temporary its consumer owns
    SQLValue release();
    /// Does either state own a string?
    static bool eitherOwns(int32_t a, int32_t b) { return a == ownsString || b == ownsString; }
};
//---------------------------------------------------------------------------
/// The IUs that a scan binds in place of its producer's IUs; one producer IU may feed several
using IURenames = std::unordered_multimap<const IU*, IU*>;
//---------------------------------------------------------------------------
/// The tuple being consumed in a pipeline: the IR values of its IUs, the
/// evaluation of expressions over them and the hand-over to the next
/// translator up. Every binding a context makes is withdrawn when it ends.
class ConsumerContext {
    public:
    /// The shared bindings, not owned
    IUScope* scope;
    /// The translator that holds the context; may be null
    OperatorTranslator* translator;
    /// The expressions this context put into the cache
    std::vector<const Expression*> cachedExpressions;
    /// The providers this context replaced
    std::vector<std::pair<const IU*, IUProvider*>> providerLog;
    /// The values this context replaced; value id noValue: unbound
    std::vector<std::pair<const IU*, SQLValue>> valueLog;
    /// The computed strings bound to IUs, held until the context ends
    std::vector<TransientValue> boundStrings;
    /// The number of entries after the holder in the pipeline's translator list
    uint32_t position;

    /// Constructor; a null translator or one outside the pipeline consumes as its source
    ConsumerContext(IUScope& scope, OperatorTranslator* translator);
    /// A context whose bindings are forgotten with it; same scope, holder and position
    ConsumerContext(const ConsumerContext& other);
    ConsumerContext& operator=(const ConsumerContext&) = delete;
    /// Destructor; undoes the bindings and frees the computed strings it bound
    ~ConsumerContext();

    /// The compilation context
    CompilationContext& getContext() const { return *scope->context; }
    /// Emits the consumption of the tuple by the next translator up
    void consume();
    /// The translator that consume hands the tuple to; null at the pipeline's end
    OperatorTranslator* nextTranslator() const;
    /// The value of an IU; XX000 when neither bound nor provided
    SQLValue getIU(IU* iu);
    /// Binds a value to an IU; the stored value never has marker 0. Every
    /// reader of an IU sees the same value, so a computed string becomes
    /// one that the context owns until it ends, and no reader frees it
    SQLValue bindIU(IU* iu, const SQLValue& value);
    /// Binds a value to the IU, or with renames to every IU renamed from it
    void bindRenamed(const IURenames* renames, IU* iu, const SQLValue& value);
    /// Binds a provider to an IU
    void bindIUProvider(IU* iu, IUProvider* provider);
    /// The value of an expression, cached when its marker is not 0 and it is not volatile
    SQLValue evaluate(Expression* expression);
    /// The value of an expression with the ownership of a computed string
    TransientValue evaluateOwned(Expression* expression);
    /// The value cast to a type; failure (when given) receives the cast's
    /// failure condition instead of an error, nullIndicator the value's
    /// indicator when the target is not nullable
    TransientValue evaluateAs(Expression* expression, TypeWord target, IRBool* failure, IRBool* nullIndicator);
    /// The truth of a condition, NULL counting as false. The conjuncts of an
    /// AND that cannot raise an error are evaluated first; each one that may
    /// is evaluated only where all before it hold, by ascending risk
    IRBool evaluateCondition(Expression* expression);
    /// What evaluating the expression here may raise, by itself or through
    /// an IU whose provider has not been asked yet
    ErrorRisk errorRisk(Expression* expression);
    /// Orders conditions that are checked one after the other by ascending
    /// error risk, keeping the order of those of equal risk, so that the
    /// conditions that cannot fail remove the tuples a later one would fail on
    void orderByErrorRisk(std::vector<Expression*>& conditions);
    /// Emits a branch to the current function's cancellation block when the
    /// query was cancelled, and to the scope's exit block (when it has one)
    /// when the job of the current morsel was stopped
    void checkCancellation();
    /// Stores the current values of the IUs into the pipeline's required-IU row
    void spillIUs(const IUSet& ius);
    /// Marks the IUs NULL in the pipeline's required-IU row
    void spillNulls(const IUSet& ius);
    /// Binds the IUs to their values in the pipeline's required-IU row
    void bindRequiredIUs(const IUSet& ius);
};
//---------------------------------------------------------------------------
/// Emits the count of one result row
void emitBumpResultValue(ConsumerContext& context);
/// Branches to target unless every pair is not distinct; up to eight
/// comparisons share one branch and a string comparison starts a new batch
void combineConditions(const SQLValue* left, const SQLValue* right, const Collation* collations, uint32_t count, uint32_t target);
/// Frees a transient string
void freeTransientValue(const SQLValue& value);
/// Is the expression's result a string that a computation allocates?
bool producesTemporaryString(const Expression& expression);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
