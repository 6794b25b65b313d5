#include "rts/runtime/RegisterRuntimeFunctions.hpp"
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <cmath>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void registerRuntimeFunctions()
// Registers the run-time functions once
{
    static const bool registered = [] {
        using Registry = RuntimeFunctionRegistry;
        // Keys in ascending byte order, then the C library functions without a key prefix
        static const Registry::Entry table[] = {
            Registry::entryOf(&RuntimeFunctions::checkForCancellation, "talvo::RuntimeFunctions::checkForCancellation"),
            Registry::entryOf(&RuntimeFunctions::debugBreak, "talvo::RuntimeFunctions::debugBreak"),
            Registry::entryOf(&RuntimeFunctions::diffClock, "talvo::RuntimeFunctions::diffClock"),
            Registry::entryOf(&RuntimeFunctions::lockSpinlock, "talvo::RuntimeFunctions::lockSpinlock"),
            Registry::entryOf(&RuntimeFunctions::printDouble, "talvo::RuntimeFunctions::printDouble"),
            Registry::entryOf(&RuntimeFunctions::printDoubleResult, "talvo::RuntimeFunctions::printDoubleResult"),
            Registry::entryOf(&RuntimeFunctions::printInt64, "talvo::RuntimeFunctions::printInt64"),
            Registry::entryOf(&RuntimeFunctions::printInt64Result, "talvo::RuntimeFunctions::printInt64Result"),
            Registry::entryOf(&RuntimeFunctions::printNl, "talvo::RuntimeFunctions::printNl"),
            Registry::entryOf(&RuntimeFunctions::printNlResult, "talvo::RuntimeFunctions::printNlResult"),
            Registry::entryOf(&RuntimeFunctions::printPtr, "talvo::RuntimeFunctions::printPtr"),
            Registry::entryOf(&RuntimeFunctions::printPtrResult, "talvo::RuntimeFunctions::printPtrResult"),
            Registry::entryOf(&RuntimeFunctions::printString, "talvo::RuntimeFunctions::printString"),
            Registry::entryOf(&RuntimeFunctions::printStringResult, "talvo::RuntimeFunctions::printStringResult"),
            Registry::entryOf(&RuntimeFunctions::printUInt64, "talvo::RuntimeFunctions::printUInt64"),
            Registry::entryOf(&RuntimeFunctions::printUInt64Result, "talvo::RuntimeFunctions::printUInt64Result"),
            Registry::entryOf(&RuntimeFunctions::recordClock, "talvo::RuntimeFunctions::recordClock"),
            Registry::entryOf(&RuntimeFunctions::throwDiv0, "talvo::RuntimeFunctions::throwDiv0"),
            Registry::entryOf(&RuntimeFunctions::throwException, "talvo::RuntimeFunctions::throwException"),
            Registry::entryOf(&RuntimeFunctions::throwNotNullViolation, "talvo::RuntimeFunctions::throwNotNullViolation"),
            Registry::entryOf(&RuntimeFunctions::throwOverflow, "talvo::RuntimeFunctions::throwOverflow"),
            Registry::entryOf(&RuntimeFunctions::throwSingleJoinViolation, "talvo::RuntimeFunctions::throwSingleJoinViolation"),
            Registry::entryOf(&RuntimeFunctions::unlockedSpinlock, "talvo::RuntimeFunctions::unlockedSpinlock"),
            Registry::entryOf(&TextRuntime::clearOwning, "talvo::TextRuntime::clearOwning"),
            Registry::entryOf(&TextRuntime::deserializeString, "talvo::TextRuntime::deserializeString"),
            Registry::entryOf(&TextRuntime::freeTemporary, "talvo::TextRuntime::freeTemporary"),
            Registry::entryOf(&TextRuntime::freeTransient, "talvo::TextRuntime::freeTransient"),
            Registry::entryOf(&TextRuntime::makePersistentTransient, "talvo::TextRuntime::makePersistentTransient"),
            Registry::entryOf(&TextRuntime::makeTemporaryTransient, "talvo::TextRuntime::makeTemporaryTransient"),
            Registry::entryOf(&TextRuntime::makeTemporaryTransientNull, "talvo::TextRuntime::makeTemporaryTransientNull"),
            Registry::entryOf(&TextRuntime::makeTransientTemporary, "talvo::TextRuntime::makeTransientTemporary"),
            Registry::entryOf(&TextRuntime::serializeString, "talvo::TextRuntime::serializeString"),
            Registry::entryOf(&TextRuntime::storeOwning, "talvo::TextRuntime::storeOwning"),
            Registry::entryOf(&TextRuntime::storeOwningHandlingNull, "talvo::TextRuntime::storeOwningHandlingNull"),
            Registry::entryOf(&TextRuntime::storeOwningPersistent, "talvo::TextRuntime::storeOwningPersistent"),
            Registry::entryOf(&TextRuntime::storeOwningPersistentHandlingNull, "talvo::TextRuntime::storeOwningPersistentHandlingNull"),
            Registry::entryOf(&TextRuntime::storeTransient, "talvo::TextRuntime::storeTransient"),
            Registry::entryOf(&TextRuntime::storeTransientHandlingNull, "talvo::TextRuntime::storeTransientHandlingNull"),
            Registry::entryOf(&TextRuntime::updateOwning, "talvo::TextRuntime::updateOwning"),
            Registry::entryOf(&TextRuntime::updateOwningHandlingNull, "talvo::TextRuntime::updateOwningHandlingNull"),
            Registry::entryOf(&TextRuntime::updateOwningPersistent, "talvo::TextRuntime::updateOwningPersistent"),
            Registry::entryOf(&TextRuntime::updateOwningPersistentHandlingNull, "talvo::TextRuntime::updateOwningPersistentHandlingNull"),
            Registry::entryOf(static_cast<double (*)(double, double)>(&::fmod), "fmod"),
            Registry::entryOf(static_cast<double (*)(double, double)>(&::pow), "pow"),
            Registry::entryOf(static_cast<void (*)(double, double*, double*)>(&::sincos), "sincos"),
        };
        Registry::add(table, sizeof(table) / sizeof(table[0]));
        return true;
    }();
    static_cast<void>(registered);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Registers before main, so that the registry is complete when queries are compiled
[[maybe_unused]] const bool registeredAtStartup = (registerRuntimeFunctions(), true);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
