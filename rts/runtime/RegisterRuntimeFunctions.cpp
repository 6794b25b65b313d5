/*
 * Fills the runtime function registry with one table that pairs the address of each listed
 * function with a text key. The table and the call that hands it over sit in the initializer of a
 * function-local static, so they run on the first call of registerRuntimeFunctions and later calls
 * only pass the finished guard. A namespace-scope constant at the end makes such a call during
 * static initialization. The order of static initialization across translation units is not fixed,
 * so another initializer that needs the entries has to call registerRuntimeFunctions itself first;
 * whichever call comes first does the work.
 */
#include "rts/runtime/RegisterRuntimeFunctions.hpp"
#include "cts/backend/CoroutineState.hpp"
#include "cts/backend/Tracer.hpp"
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include "rts/execution/DummyJob.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/execution/JobBase.hpp"
#include "rts/execution/OutputTarget.hpp"
#include "rts/operator/GenerateSeriesOperator.hpp"
#include "rts/operator/InlineTableOperator.hpp"
#include "rts/operator/TableScanOperator.hpp"
#include "rts/operator/TempOperator.hpp"
#include "rts/operator/TupleMaterializationBuffer.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/BigNumericRuntime.hpp"
#include "rts/runtime/types/BoolRuntime.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "rts/runtime/types/IntegerRuntime.hpp"
#include "rts/runtime/types/NumericRuntime.hpp"
#include "rts/runtime/types/SmallIntRuntime.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/UnknownRuntime.hpp"
#include "rts/runtime/types/VoidRuntime.hpp"
#include "rts/storage/RelationMapped.hpp"
#include <cmath>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void registerRuntimeFunctions()
// Registers the run-time functions once
{
    // The language runs this initializer once even when several threads arrive together: the
    // others wait until it finishes. Nothing inside may call registerRuntimeFunctions again, as
    // re-entering a static that is still being initialized is undefined. Each key is typed by hand
    // beside its pointer and the compiler does not compare the two, so a rename must change both.
    // Byte order puts capitals before small letters: TempOperator::ScanJob::init precedes
    // TempOperator::clear because 'S' is 0x53 and 'c' is 0x63. The closing fmod, pow and sincos
    // would sort before "talvo::", so the array as a whole is not ascending. Their casts fix one
    // exact signature where overloads may exist.
    static const bool registered = [] {
        using Registry = RuntimeFunctionRegistry;
        // Keys in ascending byte order, then the C library functions without a key prefix
        static const Registry::Entry table[] = {
            Registry::entryOf(&Backend::CoroutineState::callResumeFunc, "talvo::Backend::CoroutineState::callResumeFunc"),
            Registry::entryOf(&BigIntRuntime::input, "talvo::BigIntRuntime::input"),
            Registry::entryOf(&BigIntRuntime::output, "talvo::BigIntRuntime::output"),
            Registry::entryOf(&BigIntRuntime::probeInTable, "talvo::BigIntRuntime::probeInTable"),
            Registry::entryOf(&BigIntRuntime::round2, "talvo::BigIntRuntime::round2"),
            Registry::entryOf(&BigIntRuntime::trunc2, "talvo::BigIntRuntime::trunc2"),
            Registry::entryOf(&BigNumericRuntime::abs, "talvo::BigNumericRuntime::abs"),
            Registry::entryOf(&BigNumericRuntime::absTrap, "talvo::BigNumericRuntime::absTrap"),
            Registry::entryOf(&BigNumericRuntime::add, "talvo::BigNumericRuntime::add"),
            Registry::entryOf(&BigNumericRuntime::addTrap, "talvo::BigNumericRuntime::addTrap"),
            Registry::entryOf(&BigNumericRuntime::ceil, "talvo::BigNumericRuntime::ceil"),
            Registry::entryOf(&BigNumericRuntime::compare, "talvo::BigNumericRuntime::compare"),
            Registry::entryOf(&BigNumericRuntime::compareDouble, "talvo::BigNumericRuntime::compareDouble"),
            Registry::entryOf(&BigNumericRuntime::compareInt, "talvo::BigNumericRuntime::compareInt"),
            Registry::entryOf(&BigNumericRuntime::compareIntShiftDown, "talvo::BigNumericRuntime::compareIntShiftDown"),
            Registry::entryOf(&BigNumericRuntime::compareIntShiftUp, "talvo::BigNumericRuntime::compareIntShiftUp"),
            Registry::entryOf(&BigNumericRuntime::compareShiftDown, "talvo::BigNumericRuntime::compareShiftDown"),
            Registry::entryOf(&BigNumericRuntime::compareShiftUp, "talvo::BigNumericRuntime::compareShiftUp"),
            Registry::entryOf(&BigNumericRuntime::div, "talvo::BigNumericRuntime::div"),
            Registry::entryOf(&BigNumericRuntime::divInt, "talvo::BigNumericRuntime::divInt"),
            Registry::entryOf(&BigNumericRuntime::divIntTrap, "talvo::BigNumericRuntime::divIntTrap"),
            Registry::entryOf(&BigNumericRuntime::divTrap, "talvo::BigNumericRuntime::divTrap"),
            Registry::entryOf(&BigNumericRuntime::floor, "talvo::BigNumericRuntime::floor"),
            Registry::entryOf(&BigNumericRuntime::fromDouble, "talvo::BigNumericRuntime::fromDouble"),
            Registry::entryOf(&BigNumericRuntime::fromDoubleCheck, "talvo::BigNumericRuntime::fromDoubleCheck"),
            Registry::entryOf(&BigNumericRuntime::fromIntShiftDown, "talvo::BigNumericRuntime::fromIntShiftDown"),
            Registry::entryOf(&BigNumericRuntime::fromIntShiftUp, "talvo::BigNumericRuntime::fromIntShiftUp"),
            Registry::entryOf(&BigNumericRuntime::fromIntShiftUpOverflow, "talvo::BigNumericRuntime::fromIntShiftUpOverflow"),
            Registry::entryOf(&BigNumericRuntime::fromIntShiftUpTrap, "talvo::BigNumericRuntime::fromIntShiftUpTrap"),
            Registry::entryOf(&BigNumericRuntime::input, "talvo::BigNumericRuntime::input"),
            Registry::entryOf(&BigNumericRuntime::mul, "talvo::BigNumericRuntime::mul"),
            Registry::entryOf(&BigNumericRuntime::mulShift, "talvo::BigNumericRuntime::mulShift"),
            Registry::entryOf(&BigNumericRuntime::mulShiftTrap, "talvo::BigNumericRuntime::mulShiftTrap"),
            Registry::entryOf(&BigNumericRuntime::mulTrap, "talvo::BigNumericRuntime::mulTrap"),
            Registry::entryOf(&BigNumericRuntime::neg, "talvo::BigNumericRuntime::neg"),
            Registry::entryOf(&BigNumericRuntime::negTrap, "talvo::BigNumericRuntime::negTrap"),
            Registry::entryOf(&BigNumericRuntime::output, "talvo::BigNumericRuntime::output"),
            Registry::entryOf(&BigNumericRuntime::rem, "talvo::BigNumericRuntime::rem"),
            Registry::entryOf(&BigNumericRuntime::remTrap, "talvo::BigNumericRuntime::remTrap"),
            Registry::entryOf(&BigNumericRuntime::round, "talvo::BigNumericRuntime::round"),
            Registry::entryOf(&BigNumericRuntime::round2, "talvo::BigNumericRuntime::round2"),
            Registry::entryOf(&BigNumericRuntime::shiftDown, "talvo::BigNumericRuntime::shiftDown"),
            Registry::entryOf(&BigNumericRuntime::shiftDownCheck, "talvo::BigNumericRuntime::shiftDownCheck"),
            Registry::entryOf(&BigNumericRuntime::shiftUp, "talvo::BigNumericRuntime::shiftUp"),
            Registry::entryOf(&BigNumericRuntime::shiftUpCheck, "talvo::BigNumericRuntime::shiftUpCheck"),
            Registry::entryOf(&BigNumericRuntime::shiftUpTrap, "talvo::BigNumericRuntime::shiftUpTrap"),
            Registry::entryOf(&BigNumericRuntime::sign, "talvo::BigNumericRuntime::sign"),
            Registry::entryOf(&BigNumericRuntime::sub, "talvo::BigNumericRuntime::sub"),
            Registry::entryOf(&BigNumericRuntime::subTrap, "talvo::BigNumericRuntime::subTrap"),
            Registry::entryOf(&BigNumericRuntime::toDouble, "talvo::BigNumericRuntime::toDouble"),
            Registry::entryOf(&BigNumericRuntime::toInt, "talvo::BigNumericRuntime::toInt"),
            Registry::entryOf(&BigNumericRuntime::toIntCheck, "talvo::BigNumericRuntime::toIntCheck"),
            Registry::entryOf(&BigNumericRuntime::toIntShiftDown, "talvo::BigNumericRuntime::toIntShiftDown"),
            Registry::entryOf(&BigNumericRuntime::toIntShiftDownCheck, "talvo::BigNumericRuntime::toIntShiftDownCheck"),
            Registry::entryOf(&BigNumericRuntime::toIntShiftDownRoundCheck, "talvo::BigNumericRuntime::toIntShiftDownRoundCheck"),
            Registry::entryOf(&BigNumericRuntime::toIntShiftUp, "talvo::BigNumericRuntime::toIntShiftUp"),
            Registry::entryOf(&BigNumericRuntime::toIntShiftUpCheck, "talvo::BigNumericRuntime::toIntShiftUpCheck"),
            Registry::entryOf(&BigNumericRuntime::trunc, "talvo::BigNumericRuntime::trunc"),
            Registry::entryOf(&BigNumericRuntime::trunc2, "talvo::BigNumericRuntime::trunc2"),
            Registry::entryOf(&BoolRuntime::input, "talvo::BoolRuntime::input"),
            Registry::entryOf(&BoolRuntime::output, "talvo::BoolRuntime::output"),
            Registry::entryOf(&DoubleRuntime::cbrt, "talvo::DoubleRuntime::cbrt"),
            Registry::entryOf(&DoubleRuntime::compare, "talvo::DoubleRuntime::compare"),
            Registry::entryOf(&DoubleRuntime::input, "talvo::DoubleRuntime::input"),
            Registry::entryOf(&DoubleRuntime::log, "talvo::DoubleRuntime::log"),
            Registry::entryOf(&DoubleRuntime::log10, "talvo::DoubleRuntime::log10"),
            Registry::entryOf(&DoubleRuntime::logBase, "talvo::DoubleRuntime::logBase"),
            Registry::entryOf(&DoubleRuntime::output, "talvo::DoubleRuntime::output"),
            Registry::entryOf(&DoubleRuntime::round2, "talvo::DoubleRuntime::round2"),
            Registry::entryOf(&DoubleRuntime::sqrt, "talvo::DoubleRuntime::sqrt"),
            Registry::entryOf(&DoubleRuntime::trunc2, "talvo::DoubleRuntime::trunc2"),
            Registry::entryOf(&DoubleRuntime::widthBucket, "talvo::DoubleRuntime::widthBucket"),
            Registry::entryOf(&DummyJob::init, "talvo::DummyJob::init"),
            Registry::entryOf(&ExecutionPlan::cleanupParallelWork, "talvo::ExecutionPlan::cleanupParallelWork"),
            Registry::entryOf(&ExecutionPlan::finishPerObjectWork, "talvo::ExecutionPlan::finishPerObjectWork"),
            Registry::entryOf(&ExecutionPlan::finishSerialWork, "talvo::ExecutionPlan::finishSerialWork"),
            Registry::entryOf(&ExecutionPlan::pickMorselForTests, "talvo::ExecutionPlan::pickMorselForTests"),
            Registry::entryOf(&ExecutionPlan::preparePerObjectWork, "talvo::ExecutionPlan::preparePerObjectWork"),
            Registry::entryOf(&ExecutionPlan::runStepForEachState, "talvo::ExecutionPlan::runStepForEachState"),
            Registry::entryOf(&ExecutionPlan::runStepForOneState, "talvo::ExecutionPlan::runStepForOneState"),
            Registry::entryOf(&ExecutionPlan::setupParallelStep, "talvo::ExecutionPlan::setupParallelStep"),
            Registry::entryOf(&ExecutionPlan::setupParallelWork, "talvo::ExecutionPlan::setupParallelWork"),
            Registry::entryOf(&ExecutionPlan::setupSerialWork, "talvo::ExecutionPlan::setupSerialWork"),
            Registry::entryOf(&FixedBufferTarget::init, "talvo::FixedBufferTarget::init"),
            Registry::entryOf(&GenerateSeriesOperator::Job::init, "talvo::GenerateSeriesOperator::Job::init"),
            Registry::entryOf(&InlineTableOperator::Job::init, "talvo::InlineTableOperator::Job::init"),
            Registry::entryOf(&Int128Logic::mulShift10, "talvo::Int128Logic::mulShift10"),
            Registry::entryOf(&Int128Logic::mulWithOverflow, "talvo::Int128Logic::mulWithOverflow"),
            Registry::entryOf(&IntegerRuntime::factorial, "talvo::IntegerRuntime::factorial"),
            Registry::entryOf(&IntegerRuntime::input, "talvo::IntegerRuntime::input"),
            Registry::entryOf(&IntegerRuntime::output, "talvo::IntegerRuntime::output"),
            Registry::entryOf(&IntegerRuntime::probeInTable, "talvo::IntegerRuntime::probeInTable"),
            Registry::entryOf(&JobBase::dispatchPickStaticMorsel, "talvo::JobBase::dispatchPickStaticMorsel"),
            Registry::entryOf(&NumericRuntime::ceil, "talvo::NumericRuntime::ceil"),
            Registry::entryOf(&NumericRuntime::floor, "talvo::NumericRuntime::floor"),
            Registry::entryOf(&NumericRuntime::input, "talvo::NumericRuntime::input"),
            Registry::entryOf(&NumericRuntime::output, "talvo::NumericRuntime::output"),
            Registry::entryOf(&NumericRuntime::rescale, "talvo::NumericRuntime::rescale"),
            Registry::entryOf(&NumericRuntime::round, "talvo::NumericRuntime::round"),
            Registry::entryOf(&NumericRuntime::round2, "talvo::NumericRuntime::round2"),
            Registry::entryOf(&NumericRuntime::trunc, "talvo::NumericRuntime::trunc"),
            Registry::entryOf(&NumericRuntime::trunc2, "talvo::NumericRuntime::trunc2"),
            Registry::entryOf(&RelationMapped::Reader::destroy, "talvo::RelationMapped::Reader::destroy"),
            Registry::entryOf(&RelationMapped::Reader::init, "talvo::RelationMapped::Reader::init"),
            Registry::entryOf(&RelationMapped::ReaderLocalState::destroy, "talvo::RelationMapped::ReaderLocalState::destroy"),
            Registry::entryOf(&RelationMapped::ReaderLocalState::init, "talvo::RelationMapped::ReaderLocalState::init"),
            Registry::entryOf(&RelationMapped::ReaderLocalState::next, "talvo::RelationMapped::ReaderLocalState::next"),
            Registry::entryOf(&RelationMapped::ReaderLocalState::setupMorsel, "talvo::RelationMapped::ReaderLocalState::setupMorsel"),
            Registry::entryOf(&RelationMapped::Writer::destroy, "talvo::RelationMapped::Writer::destroy"),
            Registry::entryOf(&RelationMapped::attachReader, "talvo::RelationMapped::attachReader"),
            Registry::entryOf(&RelationMapped::destroyInsertLocalState, "talvo::RelationMapped::destroyInsertLocalState"),
            Registry::entryOf(&RelationMapped::detachReader, "talvo::RelationMapped::detachReader"),
            Registry::entryOf(&RelationMapped::initializeInsertLocalState, "talvo::RelationMapped::initializeInsertLocalState"),
            Registry::entryOf(&RelationMapped::insert, "talvo::RelationMapped::insert"),
            Registry::entryOf(&RelationMapped::setupInsert, "talvo::RelationMapped::setupInsert"),
            Registry::entryOf(&RuntimeFunctions::bumpResultValue, "talvo::RuntimeFunctions::bumpResultValue"),
            Registry::entryOf(&RuntimeFunctions::checkForCancellation, "talvo::RuntimeFunctions::checkForCancellation"),
            Registry::entryOf(&RuntimeFunctions::debugBreak, "talvo::RuntimeFunctions::debugBreak"),
            Registry::entryOf(&RuntimeFunctions::diffClock, "talvo::RuntimeFunctions::diffClock"),
            Registry::entryOf(&RuntimeFunctions::explicitOutputPrepare, "talvo::RuntimeFunctions::explicitOutputPrepare"),
            Registry::entryOf(&RuntimeFunctions::getThreadId, "talvo::RuntimeFunctions::getThreadId"),
            Registry::entryOf(&RuntimeFunctions::lockSpinlock, "talvo::RuntimeFunctions::lockSpinlock"),
            Registry::entryOf(&RuntimeFunctions::outputNull, "talvo::RuntimeFunctions::outputNull"),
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
            Registry::entryOf(&SmallIntRuntime::input, "talvo::SmallIntRuntime::input"),
            Registry::entryOf(&SmallIntRuntime::output, "talvo::SmallIntRuntime::output"),
            Registry::entryOf(&TableScanOperator::Job::destroy, "talvo::TableScanOperator::Job::destroy"),
            Registry::entryOf(&TableScanOperator::Job::init, "talvo::TableScanOperator::Job::init"),
            Registry::entryOf(&TempOperator::ScanJob::init, "talvo::TempOperator::ScanJob::init"),
            Registry::entryOf(&TempOperator::ScanJob::initPartialScan, "talvo::TempOperator::ScanJob::initPartialScan"),
            Registry::entryOf(&TempOperator::clear, "talvo::TempOperator::clear"),
            Registry::entryOf(&TempOperator::destroy, "talvo::TempOperator::destroy"),
            Registry::entryOf(&TempOperator::init, "talvo::TempOperator::init"),
            Registry::entryOf(&TempOperator::mergeInto, "talvo::TempOperator::mergeInto"),
            Registry::entryOf(&TempOperator::storeTuple, "talvo::TempOperator::storeTuple"),
            Registry::entryOf(&TextRuntime::bitLength, "talvo::TextRuntime::bitLength"),
            Registry::entryOf(&TextRuntime::boundCheck, "talvo::TextRuntime::boundCheck"),
            Registry::entryOf(&TextRuntime::boundTrap, "talvo::TextRuntime::boundTrap"),
            Registry::entryOf(&TextRuntime::byteLength, "talvo::TextRuntime::byteLength"),
            Registry::entryOf(&TextRuntime::charLength, "talvo::TextRuntime::charLength"),
            Registry::entryOf(&TextRuntime::clearOwning, "talvo::TextRuntime::clearOwning"),
            Registry::entryOf(&TextRuntime::compare, "talvo::TextRuntime::compare"),
            Registry::entryOf(&TextRuntime::compareEq, "talvo::TextRuntime::compareEq"),
            Registry::entryOf(&TextRuntime::compareEqNonOwning, "talvo::TextRuntime::compareEqNonOwning"),
            Registry::entryOf(&TextRuntime::compareEqWithUnderscore, "talvo::TextRuntime::compareEqWithUnderscore"),
            Registry::entryOf(&TextRuntime::deserializeString, "talvo::TextRuntime::deserializeString"),
            Registry::entryOf(&TextRuntime::finishStringTarget, "talvo::TextRuntime::finishStringTarget"),
            Registry::entryOf(&TextRuntime::freeTemporary, "talvo::TextRuntime::freeTemporary"),
            Registry::entryOf(&TextRuntime::freeTransient, "talvo::TextRuntime::freeTransient"),
            Registry::entryOf(&TextRuntime::hash, "talvo::TextRuntime::hash"),
            Registry::entryOf(&TextRuntime::initializeStringTarget, "talvo::TextRuntime::initializeStringTarget"),
            Registry::entryOf(&TextRuntime::input, "talvo::TextRuntime::input"),
            Registry::entryOf(&TextRuntime::makePersistentTransient, "talvo::TextRuntime::makePersistentTransient"),
            Registry::entryOf(&TextRuntime::makeTemporaryTransient, "talvo::TextRuntime::makeTemporaryTransient"),
            Registry::entryOf(&TextRuntime::makeTemporaryTransientNull, "talvo::TextRuntime::makeTemporaryTransientNull"),
            Registry::entryOf(&TextRuntime::makeTransientTemporary, "talvo::TextRuntime::makeTransientTemporary"),
            Registry::entryOf(&TextRuntime::output, "talvo::TextRuntime::output"),
            Registry::entryOf(&TextRuntime::serializeString, "talvo::TextRuntime::serializeString"),
            Registry::entryOf(&TextRuntime::storeOwning, "talvo::TextRuntime::storeOwning"),
            Registry::entryOf(&TextRuntime::storeOwningHandlingNull, "talvo::TextRuntime::storeOwningHandlingNull"),
            Registry::entryOf(&TextRuntime::storeOwningPersistent, "talvo::TextRuntime::storeOwningPersistent"),
            Registry::entryOf(&TextRuntime::storeOwningPersistentHandlingNull, "talvo::TextRuntime::storeOwningPersistentHandlingNull"),
            Registry::entryOf(&TextRuntime::storeTransient, "talvo::TextRuntime::storeTransient"),
            Registry::entryOf(&TextRuntime::storeTransientHandlingNull, "talvo::TextRuntime::storeTransientHandlingNull"),
            Registry::entryOf(&TextRuntime::toAscii, "talvo::TextRuntime::toAscii"),
            Registry::entryOf(&TextRuntime::updateOwning, "talvo::TextRuntime::updateOwning"),
            Registry::entryOf(&TextRuntime::updateOwningHandlingNull, "talvo::TextRuntime::updateOwningHandlingNull"),
            Registry::entryOf(&TextRuntime::updateOwningPersistent, "talvo::TextRuntime::updateOwningPersistent"),
            Registry::entryOf(&TextRuntime::updateOwningPersistentHandlingNull, "talvo::TextRuntime::updateOwningPersistentHandlingNull"),
            Registry::entryOf(&Tracer::printTraceBool, "talvo::Tracer::printTraceBool"),
            Registry::entryOf(&Tracer::printTraceCString, "talvo::Tracer::printTraceCString"),
            Registry::entryOf(&Tracer::printTraceD128, "talvo::Tracer::printTraceD128"),
            Registry::entryOf(&Tracer::printTraceDouble, "talvo::Tracer::printTraceDouble"),
            Registry::entryOf(&Tracer::printTraceInt16, "talvo::Tracer::printTraceInt16"),
            Registry::entryOf(&Tracer::printTraceInt32, "talvo::Tracer::printTraceInt32"),
            Registry::entryOf(&Tracer::printTraceInt64, "talvo::Tracer::printTraceInt64"),
            Registry::entryOf(&Tracer::printTraceInt8, "talvo::Tracer::printTraceInt8"),
            Registry::entryOf(&Tracer::printTracePtr, "talvo::Tracer::printTracePtr"),
            Registry::entryOf(&Tracer::printTraceStringPtr, "talvo::Tracer::printTraceStringPtr"),
            Registry::entryOf(&TupleMaterializationBuffer::allocateBuffer, "talvo::TupleMaterializationBuffer::allocateBuffer"),
            Registry::entryOf(&TupleMaterializationBuffer::clearBuffer, "talvo::TupleMaterializationBuffer::clearBuffer"),
            Registry::entryOf(&TupleMaterializationBuffer::destroy, "talvo::TupleMaterializationBuffer::destroy"),
            Registry::entryOf(&TupleMaterializationBuffer::getStoredTupleCount, "talvo::TupleMaterializationBuffer::getStoredTupleCount"),
            Registry::entryOf(&TupleMaterializationBuffer::getTuple, "talvo::TupleMaterializationBuffer::getTuple"),
            Registry::entryOf(&TupleMaterializationBuffer::init, "talvo::TupleMaterializationBuffer::init"),
            Registry::entryOf(&TupleMaterializationBuffer::storeTuple, "talvo::TupleMaterializationBuffer::storeTuple"),
            Registry::entryOf(&UnknownRuntime::input, "talvo::UnknownRuntime::input"),
            Registry::entryOf(&UnknownRuntime::output, "talvo::UnknownRuntime::output"),
            Registry::entryOf(&VoidRuntime::input, "talvo::VoidRuntime::input"),
            Registry::entryOf(&VoidRuntime::output, "talvo::VoidRuntime::output"),
            Registry::entryOf(static_cast<double (*)(double, double)>(&::fmod), "fmod"),
            Registry::entryOf(static_cast<double (*)(double, double)>(&::pow), "pow"),
            Registry::entryOf(static_cast<void (*)(double, double*, double*)>(&::sincos), "sincos"),
        };
        // The entry count comes from the array's size, so a new row needs no change here: three
        // entries of 16 bytes would give 48 / 16 = 3. This holds only while table is a true array;
        // through a pointer the division would yield a wrong count. The table is static, so its
        // entries stay at the same address after the lambda returns. The guard counts as
        // initialized only once the lambda has returned: an exception leaving this call would make
        // the next call of registerRuntimeFunctions run the lambda again, while during startup it
        // would end the program through std::terminate.
        Registry::add(table, sizeof(table) / sizeof(table[0]));
        return true;
    }();
    // The value is true whenever control gets here and carries no information; the static exists
    // for the side effect of its initializer. The cast is the variable's one use and keeps
    // compilers from warning about an unused variable. Reaching this line means that the table has
    // been handed to the registry, by this call or an earlier one, so a caller may rely on the
    // entries as soon as the function returns.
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
