#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// Run-time functions of the text type: storage-class changes of string
/// values, owning slots and serialised rows. A slot is a 16-byte
/// RuntimeString inside a structure of generated code; it owns its bytes
/// exactly when they are transient (class 2). Released bytes go back to the
/// current transaction's memory pool. Strings of at most 12 bytes carry no
/// class and pass every function unchanged.
struct TextRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// A persistent value becomes transient; other classes stay
    static RuntimeString makePersistentTransient(RuntimeString value);
    /// A transient value becomes borrowed and a temporary one transient
    static RuntimeString makeTemporaryTransient(RuntimeString value);
    /// As makeTemporaryTransient; the empty string for SQL NULL
    static RuntimeString makeTemporaryTransientNull(RuntimeString value, bool isNull);
    /// A transient value becomes temporary; other classes stay
    static RuntimeString makeTransientTemporary(RuntimeString value);

    /// Releases the bytes of a temporary value; any other value is left alone
    static void freeTemporary(RuntimeString value);
    /// Releases the bytes of a transient value; any other value is left alone
    static void freeTransient(RuntimeString value);

    /// Stores into a slot that owns what it holds: a borrowed or transient
    /// value is copied into the pool and stored as persistent, a temporary
    /// one moves in as transient, anything else is stored as it is. The
    /// slot's old content is overwritten without being looked at.
    static void storeOwning(RuntimeString* slot, RuntimeString value);
    /// As storeOwning; SQL NULL stores the empty string
    static void storeOwningHandlingNull(RuntimeString* slot, RuntimeString value, bool isNull);
    /// As storeOwning, but a borrowed or transient value is stored as a
    /// persistent reference to the same bytes
    static void storeOwningPersistent(RuntimeString* slot, RuntimeString value);
    /// As storeOwningPersistent; SQL NULL stores the empty string
    static void storeOwningPersistentHandlingNull(RuntimeString* slot, RuntimeString value, bool isNull);
    /// Stores without copying: a temporary value as transient, a transient
    /// one as borrowed, anything else as it is
    static void storeTransient(RuntimeString* slot, RuntimeString value);
    /// As storeTransient; SQL NULL stores the empty string
    static void storeTransientHandlingNull(RuntimeString* slot, RuntimeString value, bool isNull);

    /// Releases a transient string held by the slot and empties the slot;
    /// any other content is left unchanged
    static void clearOwning(RuntimeString* slot);
    /// clearOwning, then storeOwning
    static void updateOwning(RuntimeString* slot, RuntimeString value);
    /// clearOwning, then storeOwningHandlingNull
    static void updateOwningHandlingNull(RuntimeString* slot, RuntimeString value, bool isNull);
    /// clearOwning, then storeOwningPersistent
    static void updateOwningPersistent(RuntimeString* slot, RuntimeString value);
    /// clearOwning, then storeOwningPersistentHandlingNull
    static void updateOwningPersistentHandlingNull(RuntimeString* slot, RuntimeString value, bool isNull);

    /// Copies the bytes of a value to destination (no length, no terminator),
    /// releases a temporary value and returns the address behind the copy.
    /// SQL NULL writes nothing and returns destination.
    static char* serializeString(char* destination, RuntimeString value, bool isNull);
    /// The value of serialised bytes: inline up to 12 bytes, else a
    /// persistent reference to them
    static RuntimeString deserializeString(const char* data, uint32_t length);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of TextRuntime that generated code calls.
/// A string parameter is a data128 passed as its two words.
struct TextRuntime::Descriptors {
    static const RuntimeFunctionDescriptor makePersistentTransient;
    static const RuntimeFunctionDescriptor makeTemporaryTransient;
    static const RuntimeFunctionDescriptor makeTemporaryTransientNull;
    static const RuntimeFunctionDescriptor makeTransientTemporary;
    static const RuntimeFunctionDescriptor freeTemporary;
    static const RuntimeFunctionDescriptor freeTransient;
    static const RuntimeFunctionDescriptor storeOwning;
    static const RuntimeFunctionDescriptor storeOwningHandlingNull;
    static const RuntimeFunctionDescriptor storeOwningPersistent;
    static const RuntimeFunctionDescriptor storeOwningPersistentHandlingNull;
    static const RuntimeFunctionDescriptor storeTransient;
    static const RuntimeFunctionDescriptor storeTransientHandlingNull;
    static const RuntimeFunctionDescriptor clearOwning;
    static const RuntimeFunctionDescriptor updateOwning;
    static const RuntimeFunctionDescriptor updateOwningHandlingNull;
    static const RuntimeFunctionDescriptor updateOwningPersistent;
    static const RuntimeFunctionDescriptor updateOwningPersistentHandlingNull;
    static const RuntimeFunctionDescriptor serializeString;
    static const RuntimeFunctionDescriptor deserializeString;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
