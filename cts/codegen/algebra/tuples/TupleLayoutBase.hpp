#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ConsumerContext;
class Expression;
class IU;
class IUMapper;
class IUSet;
class SQLValueVector;
class TransientValue;
class TransientValueVector;
//---------------------------------------------------------------------------
/// The attribute list shared by both tuple layout kinds: the key attributes
/// (the values an operator compares, hashes or orders by) followed by the
/// payload attributes (further IUs its consumers need), with the evaluation
/// of the values in a consumer context and the binding of loaded values.
class TupleLayoutBase {
    public:
    /// One stored value; exactly one of expression and iu is set
    struct Attribute {
        /// The computed key expression, not owned; null for an IU
        Expression* expression = nullptr;
        /// The IU (IU reference key or payload IU), not owned; null for an expression
        IU* iu = nullptr;
        /// The type in which the value is stored
        TypeWord type = 0;
    };
    /// A key given to computeLayout: the expression and the type to store it in
    struct Key {
        /// The key expression, not owned
        Expression* expression;
        /// The type in which the key is stored (the value is cast to it)
        TypeWord type;
    };

    /// The attributes: keys first, then payload
    std::vector<Attribute> attributes;
    /// Entry p: the attribute holding key position p
    std::vector<uint32_t> keyOrder;
    /// Key attributes that also stand for a payload IU of another type
    std::vector<uint32_t> castIndexes;
    /// The number of attributes in the key part
    uint32_t keyCount = 0;

    protected:
    /// Fills the attribute list; deduplicate lets equal keys and payload IUs share an attribute
    void addAttributes(const Key* keys, uint32_t count, const IUSet& payload, bool deduplicate);
    /// The types of attributes [begin, end)
    std::vector<TypeWord> typesOf(uint32_t begin, uint32_t end) const;
    /// The value of attribute index, evaluated in the vector's scope on first use
    const SQLValue& lazyValue(TransientValueVector& values, uint32_t index) const;
    /// Copies the evaluated values of attributes [begin, end)
    static std::vector<SQLValue> valuesOf(const TransientValueVector& values, uint32_t begin, uint32_t end);

    public:
    /// The number of attributes
    uint32_t attributeCount() const { return static_cast<uint32_t>(attributes.size()); }
    /// The number of key positions
    uint32_t keyPositionCount() const { return static_cast<uint32_t>(keyOrder.size()); }

    /// The attribute's value, cast to its type; a computed string is owned
    static TransientValue evaluateAttribute(ConsumerContext& context, const Attribute& attribute);
    /// The same with checked casts: castFailed receives the failure condition
    /// (absent when the types are equal), isNull (when given and the type is
    /// not nullable) the null indicator of the uncast value
    static TransientValue evaluateAttributeStrict(ConsumerContext& context, const Attribute& attribute, IRBool& castFailed, IRBool* isNull);

    /// Sizes the vector to the attribute count, nothing evaluated, and records the context
    void prepareValues(ConsumerContext& context, TransientValueVector& values) const;
    /// Evaluates every attribute not evaluated yet
    void evaluateValues(TransientValueVector& values) const;
    /// The value of key position p, evaluated on first use
    const SQLValue& valueAt(TransientValueVector& values, uint32_t p) const;
    /// The slot of key position p, not evaluated
    TransientValue& valueSlot(TransientValueVector& values, uint32_t p) const;
    SQLValue& valueSlot(SQLValueVector& values, uint32_t p) const;

    /// Evaluates the key attributes
    void evaluateKeys(ConsumerContext& context, TransientValueVector& values) const;
    /// Evaluates the payload attributes
    void evaluatePayload(ConsumerContext& context, TransientValueVector& values) const;
    /// Evaluates all attributes, keys first
    void evaluateTuple(ConsumerContext& context, TransientValueVector& values) const;
    /// Evaluates the keys with checked casts; castFailed and isNull (when given) receive the OR of the conditions
    void evaluateKeysStrict(ConsumerContext& context, TransientValueVector& values, IRBool& castFailed, IRBool* isNull) const;
    /// prepareValues, then evaluateKeysStrict
    void prepareKeysStrict(ConsumerContext& context, TransientValueVector& values, IRBool& castFailed, IRBool* isNull) const;

    /// The loaded values in key-position order
    SQLValueVector keyValues(const SQLValueVector& values) const;
    /// Binds the IUs of the attributes to loaded values, cast back where castIndexes says
    void bindValues(ConsumerContext& context, const SQLValueVector& values) const;
    /// The same for the IUs in required only, binding the IU the mapping gives for each
    void bindRequiredValues(ConsumerContext& context, const SQLValueVector& values, const IUSet& required, IUMapper& mapping) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
