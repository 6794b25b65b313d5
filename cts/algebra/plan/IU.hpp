#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ColumnEstimate;
class IURefExpression;
class Operator;
//---------------------------------------------------------------------------
/// An information unit: one typed value flowing between logical operators.
/// The producing operator owns it; expressions read it through
/// IURefExpressions, which form its use list (doubly linked through the
/// references, most recently bound first).
class IU {
    public:
    /// The name for plan output; may be empty
    std::string name;
    /// The id from the thread's counter; orders IUs in sets
    uint64_t id;
    /// The SQL type; bit 0 is the nullable flag
    TypeWord type;
    /// The distribution estimate; empty until set
    std::shared_ptr<ColumnEstimate> estimate;

    private:
    /// The first reference of the use list
    IURefExpression* useList = nullptr;

    friend class IURefExpression;

    public:
    /// The producing operator; null while not attached
    Operator* producer = nullptr;
    /// Did forceNullable have to make the type nullable?
    bool nullabilityForced = false;

    /// Iterator over the use list that tolerates rebinding or unbinding the
    /// current reference
    class UseIterator {
        /// The current reference
        IURefExpression* current;
        /// Its successor, taken before the current one can change
        IURefExpression* next;

        public:
        /// Constructor
        explicit UseIterator(IURefExpression* current);
        /// The current reference
        IURefExpression* operator*() const { return current; }
        /// Advance
        UseIterator& operator++();
        /// Comparison
        bool operator==(const UseIterator& other) const { return current == other.current; }
    };
    /// The use list as a range
    class UseRange {
        /// The first reference
        IURefExpression* first;

        public:
        /// Constructor
        explicit UseRange(IURefExpression* first) : first(first) {}
        /// The first reference
        UseIterator begin() const { return UseIterator(first); }
        /// Behind the last reference
        UseIterator end() const { return UseIterator(nullptr); }
    };

    /// Constructor; takes the next id of the thread's counter
    IU(TypeWord type, std::string name);
    /// Constructor; type word 0
    explicit IU(std::string name);
    /// Destructor; unbinds every reference still on the use list
    ~IU();

    IU(const IU&) = delete;
    IU& operator=(const IU&) = delete;

    /// The references in list order (most recently bound first)
    UseRange uses() const { return UseRange(useList); }
    /// The first reference, or null
    IURefExpression* firstUse() const { return useList; }
    /// The number of references when below limit, else ~0u
    uint32_t countUses(uint32_t limit) const;
    /// Does exactly one reference use the IU?
    bool hasSingleUse() const;
    /// Rebind every reference of this IU to other
    void replaceUses(IU* other);
    /// Rebind to other every reference whose expression tree does not belong
    /// to an operator inside the subtree of op
    void replaceUsesOutside(IU* other, Operator* op);

    /// Make the type nullable, remembering that it was forced
    void forceNullable();
    /// Clear a forced nullable bit again when no reference needs it
    void restoreNullability();
};
//---------------------------------------------------------------------------
/// Owning slot of an IU held by its producer
using IUSlot = std::unique_ptr<IU>;
//---------------------------------------------------------------------------
/// Reset the calling thread's IU id counter to 0
void resetIUCounter();
/// Move iu into slot and make producer its producer
void attachIU(IUSlot& slot, Operator* producer, IUSlot iu);
/// Move the IU out of slot, clearing its producer
IUSlot detachIU(IUSlot& slot);
/// Set the producer of the IU held in slot, if any
void setIUProducer(IUSlot& slot, Operator* producer);
/// Delete the IU held in slot, then attach iu with producer
void assignIU(IUSlot& slot, Operator* producer, IUSlot iu);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
