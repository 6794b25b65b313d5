#include "cts/backend/CoroutineState.hpp"
#include "cts/backend/Tracer.hpp"
#include "cts/backend/vm/VMCompiler.hpp"
#include "cts/backend/vm/VMInstruction.hpp"
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include "rts/execution/DummyJob.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/execution/JobDescriptors.hpp"
#include "rts/operator/AggregationTarget.hpp"
#include "rts/operator/ChainingHashTable.hpp"
#include "rts/operator/ChunkedQueue.hpp"
#include "rts/operator/ContinuousViewState.hpp"
#include "rts/operator/GenerateSeriesOperator.hpp"
#include "rts/operator/StreamScanOperator.hpp"
#include "rts/storage/RelationStream.hpp"
#include "rts/operator/GroupingSetsOperator.hpp"
#include "rts/operator/GroupingSetsTarget.hpp"
#include "rts/operator/HashTrieJoinOperator.hpp"
#include "rts/operator/InlineTableOperator.hpp"
#include "rts/operator/KdTreeLocalCollector.hpp"
#include "rts/operator/KdTreeOperator.hpp"
#include "rts/operator/LinearProbingHashTrie.hpp"
#include "rts/operator/Preaggregation.hpp"
#include "rts/operator/RadixPartition.hpp"
#include "rts/operator/RadixPartitionLocal.hpp"
#include "rts/operator/RegexOperator.hpp"
#include "rts/operator/RobinHoodHashTable.hpp"
#include "rts/operator/SampleOperator.hpp"
#include "rts/operator/SortOperator.hpp"
#include "rts/operator/SystemTableScanOperator.hpp"
#include "rts/operator/TableScanOperator.hpp"
#include "rts/operator/TempOperator.hpp"
#include "rts/operator/TupleMaterializationBuffer.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/Regex.hpp"
#include "rts/runtime/RuntimeFunctionCatalog.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/types/ArrayRuntime.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/BigNumericRuntime.hpp"
#include "rts/runtime/types/BitRuntime.hpp"
#include "rts/runtime/types/BoolRuntime.hpp"
#include "rts/runtime/types/ByteArrayRuntime.hpp"
#include "rts/runtime/types/Char1Runtime.hpp"
#include "rts/runtime/types/CharRuntime.hpp"
#include "rts/runtime/types/DateRuntime.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "rts/runtime/types/IntegerRuntime.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/runtime/types/JSONRuntime.hpp"
#include "rts/runtime/types/NumericRuntime.hpp"
#include "rts/runtime/types/SmallIntRuntime.hpp"
#include "rts/runtime/types/TextCollation.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TimeRuntime.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include "rts/runtime/types/UnknownRuntime.hpp"
#include "rts/runtime/types/VoidRuntime.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace runtimefunctioncatalogtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::catalogtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The descriptor of a catalogued key whose function exists
struct KeyedDescriptor {
    /// The key
    const char* key;
    /// The descriptor
    const RuntimeFunctionDescriptor* descriptor;
};
//---------------------------------------------------------------------------
/// The descriptors of the catalogued functions that exist so far
const KeyedDescriptor keyedDescriptors[] = {
    {"ChunkedQueue::dequeueChunk", &ChunkedQueue::Descriptors::dequeueChunk},
    {"ChunkedQueue::enqueue", &ChunkedQueue::Descriptors::enqueue},
    {"ChunkedQueue::markEnqueued", &ChunkedQueue::Descriptors::markEnqueued},
    {"StreamScanStringRegion::checkLimitAndHold", &StreamScanStringRegion::Descriptors::checkLimitAndHold},
    {"StreamScanStringRegion::destroy", &StreamScanStringRegion::Descriptors::destroy},
    {"StreamScanStringRegion::init", &StreamScanStringRegion::Descriptors::init},
    {"StreamScanStringRegion::release", &StreamScanStringRegion::Descriptors::release},
    {"talvo::AggregationTarget::Fragment::checkSize", &AggregationTarget::Fragment::Descriptors::checkSize},
    {"talvo::AggregationTarget::clear", &AggregationTarget::Descriptors::clear},
    {"talvo::AggregationTarget::clearInserted", &AggregationTarget::Descriptors::clearInserted},
    {"talvo::AggregationTarget::createExplicitGroup", &AggregationTarget::Descriptors::createExplicitGroup},
    {"talvo::AggregationTarget::destroy", &AggregationTarget::Descriptors::destroy},
    {"talvo::AggregationTarget::exchangeTables", &AggregationTarget::Descriptors::exchangeTables},
    {"talvo::AggregationTarget::exchangeTablesPacked", &AggregationTarget::Descriptors::exchangeTablesPacked},
    {"talvo::AggregationTarget::hasInserted", &AggregationTarget::Descriptors::hasInserted},
    {"talvo::AggregationTarget::init", &AggregationTarget::Descriptors::init},
    {"talvo::AggregationTarget::setupAggregateJob", &AggregationTarget::Descriptors::setupAggregateJob},
    {"talvo::AggregationTarget::setupScanInsertedJob", &AggregationTarget::Descriptors::setupScanInsertedJob},
    {"talvo::AggregationTarget::setupScanJob", &AggregationTarget::Descriptors::setupScanJob},
    {"ContinuousViewState::getIntermediateMaterialization", &ContinuousViewState::Descriptors::getIntermediateMaterialization},
    {"ContinuousViewState::initializeIntermediateMaterialization", &ContinuousViewState::Descriptors::initializeIntermediateMaterialization},
    {"ContinuousViewState::lock", &ContinuousViewState::Descriptors::lock},
    {"ContinuousViewState::materialize", &ContinuousViewState::Descriptors::materialize},
    {"ContinuousViewState::tryLockShared", &ContinuousViewState::Descriptors::tryLockShared},
    {"ContinuousViewState::unlock", &ContinuousViewState::Descriptors::unlock},
    {"ContinuousViewState::unlockShared", &ContinuousViewState::Descriptors::unlockShared},
    {"HashTrieJoinOperator::destroy", &HashTrieJoinOperator::Descriptors::destroy},
    {"HashTrieJoinOperator::getBegin", &HashTrieJoinOperator::Descriptors::getBegin},
    {"HashTrieJoinOperator::getEnd", &HashTrieJoinOperator::Descriptors::getEnd},
    {"HashTrieJoinOperator::init", &HashTrieJoinOperator::Descriptors::init},
    {"HashTrieJoinOperator::next", &HashTrieJoinOperator::Descriptors::next},
    {"HashTrieJoinOperator::previous", &HashTrieJoinOperator::Descriptors::previous},
    {"HashTrieJoinOperator::registerIterator", &HashTrieJoinOperator::Descriptors::registerIterator},
    {"HashTrieJoinOperator::reset", &HashTrieJoinOperator::Descriptors::reset},
    {"LinearProbingHashTrie::Iterator::destroy", &LinearProbingHashTrie::Iterator::Descriptors::destroy},
    {"LinearProbingHashTrie::Iterator::down", &LinearProbingHashTrie::Iterator::Descriptors::down},
    {"LinearProbingHashTrie::Iterator::init", &LinearProbingHashTrie::Iterator::Descriptors::init},
    {"LinearProbingHashTrie::Iterator::reset", &LinearProbingHashTrie::Iterator::Descriptors::reset},
    {"LinearProbingHashTrie::Iterator::up", &LinearProbingHashTrie::Iterator::Descriptors::up},
    {"LinearProbingHashTrie::ScanJob::init", &LinearProbingHashTrie::ScanJob::Descriptors::init},
    {"LinearProbingHashTrie::clear", &LinearProbingHashTrie::Descriptors::clear},
    {"LinearProbingHashTrie::destroy", &LinearProbingHashTrie::Descriptors::destroy},
    {"LinearProbingHashTrie::getOrBuildNested", &LinearProbingHashTrie::Descriptors::getOrBuildNested},
    {"LinearProbingHashTrie::init", &LinearProbingHashTrie::Descriptors::init},
    {"LinearProbingHashTrie::insertEntries", &LinearProbingHashTrie::Descriptors::insertEntries},
    {"LinearProbingHashTrie::prepareForInsertEntries", &LinearProbingHashTrie::Descriptors::prepareForInsertEntries},
    {"talvo::ArrayRuntime::accessArray", &ArrayRuntime::Descriptors::accessArray},
    {"talvo::ArrayRuntime::accessArrayStringByPosition", &ArrayRuntime::Descriptors::accessArrayStringByPosition},
    {"talvo::ArrayRuntime::appendArray", &ArrayRuntime::Descriptors::appendArray},
    {"talvo::ArrayRuntime::appendElement", &ArrayRuntime::Descriptors::appendElement},
    {"talvo::ArrayRuntime::arrayToString", &ArrayRuntime::Descriptors::arrayToString},
    {"talvo::ArrayRuntime::cardinality", &ArrayRuntime::Descriptors::cardinality},
    {"talvo::ArrayRuntime::charsToArray", &ArrayRuntime::Descriptors::charsToArray},
    {"talvo::ArrayRuntime::compare", &ArrayRuntime::Descriptors::compare},
    {"talvo::ArrayRuntime::concatSwitch", &ArrayRuntime::Descriptors::concatSwitch},
    {"talvo::ArrayRuntime::contains", &ArrayRuntime::Descriptors::contains},
    {"talvo::ArrayRuntime::dims", &ArrayRuntime::Descriptors::dims},
    {"talvo::ArrayRuntime::hash", &ArrayRuntime::Descriptors::hash},
    {"talvo::ArrayRuntime::fill", &ArrayRuntime::Descriptors::fill},
    {"talvo::ArrayRuntime::input", &ArrayRuntime::Descriptors::input},
    {"talvo::ArrayRuntime::length", &ArrayRuntime::Descriptors::length},
    {"talvo::ArrayRuntime::lowerbound", &ArrayRuntime::Descriptors::lowerbound},
    {"talvo::ArrayRuntime::ndims", &ArrayRuntime::Descriptors::ndims},
    {"talvo::ArrayRuntime::output", &ArrayRuntime::Descriptors::output},
    {"talvo::ArrayRuntime::overlaps", &ArrayRuntime::Descriptors::overlaps},
    {"talvo::ArrayRuntime::position", &ArrayRuntime::Descriptors::position},
    {"talvo::ArrayRuntime::positions", &ArrayRuntime::Descriptors::positions},
    {"talvo::ArrayRuntime::prependArray", &ArrayRuntime::Descriptors::prependArray},
    {"talvo::ArrayRuntime::prependElement", &ArrayRuntime::Descriptors::prependElement},
    {"talvo::ArrayRuntime::remove", &ArrayRuntime::Descriptors::remove},
    {"talvo::ArrayRuntime::replace", &ArrayRuntime::Descriptors::replace},
    {"talvo::ArrayRuntime::slice", &ArrayRuntime::Descriptors::slice},
    {"talvo::ArrayRuntime::stringToArray", &ArrayRuntime::Descriptors::stringToArray},
    {"talvo::ArrayRuntime::trim", &ArrayRuntime::Descriptors::trim},
    {"talvo::ArrayRuntime::upperbound", &ArrayRuntime::Descriptors::upperbound},
    {"talvo::Backend::CoroutineState::callResumeFunc", &Backend::CoroutineState::Descriptors::callResumeFunc},
    {"talvo::BigIntRuntime::input", &BigIntRuntime::Descriptors::input},
    {"talvo::BigIntRuntime::output", &BigIntRuntime::Descriptors::output},
    {"talvo::BigIntRuntime::probeInTable", &BigIntRuntime::Descriptors::probeInTable},
    {"talvo::BigIntRuntime::round2", &BigIntRuntime::Descriptors::round2},
    {"talvo::BigIntRuntime::trunc2", &BigIntRuntime::Descriptors::trunc2},
    {"talvo::BigNumericRuntime::abs", &BigNumericRuntime::Descriptors::abs},
    {"talvo::BigNumericRuntime::absTrap", &BigNumericRuntime::Descriptors::absTrap},
    {"talvo::BigNumericRuntime::add", &BigNumericRuntime::Descriptors::add},
    {"talvo::BigNumericRuntime::addTrap", &BigNumericRuntime::Descriptors::addTrap},
    {"talvo::BigNumericRuntime::ceil", &BigNumericRuntime::Descriptors::ceil},
    {"talvo::BigNumericRuntime::compare", &BigNumericRuntime::Descriptors::compare},
    {"talvo::BigNumericRuntime::compareDouble", &BigNumericRuntime::Descriptors::compareDouble},
    {"talvo::BigNumericRuntime::compareInt", &BigNumericRuntime::Descriptors::compareInt},
    {"talvo::BigNumericRuntime::compareIntShiftDown", &BigNumericRuntime::Descriptors::compareIntShiftDown},
    {"talvo::BigNumericRuntime::compareIntShiftUp", &BigNumericRuntime::Descriptors::compareIntShiftUp},
    {"talvo::BigNumericRuntime::compareShiftDown", &BigNumericRuntime::Descriptors::compareShiftDown},
    {"talvo::BigNumericRuntime::compareShiftUp", &BigNumericRuntime::Descriptors::compareShiftUp},
    {"talvo::BigNumericRuntime::div", &BigNumericRuntime::Descriptors::div},
    {"talvo::BigNumericRuntime::divInt", &BigNumericRuntime::Descriptors::divInt},
    {"talvo::BigNumericRuntime::divIntTrap", &BigNumericRuntime::Descriptors::divIntTrap},
    {"talvo::BigNumericRuntime::divTrap", &BigNumericRuntime::Descriptors::divTrap},
    {"talvo::BigNumericRuntime::floor", &BigNumericRuntime::Descriptors::floor},
    {"talvo::BigNumericRuntime::fromDouble", &BigNumericRuntime::Descriptors::fromDouble},
    {"talvo::BigNumericRuntime::fromDoubleCheck", &BigNumericRuntime::Descriptors::fromDoubleCheck},
    {"talvo::BigNumericRuntime::fromIntShiftDown", &BigNumericRuntime::Descriptors::fromIntShiftDown},
    {"talvo::BigNumericRuntime::fromIntShiftUp", &BigNumericRuntime::Descriptors::fromIntShiftUp},
    {"talvo::BigNumericRuntime::fromIntShiftUpOverflow", &BigNumericRuntime::Descriptors::fromIntShiftUpOverflow},
    {"talvo::BigNumericRuntime::fromIntShiftUpTrap", &BigNumericRuntime::Descriptors::fromIntShiftUpTrap},
    {"talvo::BigNumericRuntime::input", &BigNumericRuntime::Descriptors::input},
    {"talvo::BigNumericRuntime::mul", &BigNumericRuntime::Descriptors::mul},
    {"talvo::BigNumericRuntime::mulShift", &BigNumericRuntime::Descriptors::mulShift},
    {"talvo::BigNumericRuntime::mulShiftTrap", &BigNumericRuntime::Descriptors::mulShiftTrap},
    {"talvo::BigNumericRuntime::mulTrap", &BigNumericRuntime::Descriptors::mulTrap},
    {"talvo::BigNumericRuntime::neg", &BigNumericRuntime::Descriptors::neg},
    {"talvo::BigNumericRuntime::negTrap", &BigNumericRuntime::Descriptors::negTrap},
    {"talvo::BigNumericRuntime::output", &BigNumericRuntime::Descriptors::output},
    {"talvo::BigNumericRuntime::rem", &BigNumericRuntime::Descriptors::rem},
    {"talvo::BigNumericRuntime::remTrap", &BigNumericRuntime::Descriptors::remTrap},
    {"talvo::BigNumericRuntime::round", &BigNumericRuntime::Descriptors::round},
    {"talvo::BigNumericRuntime::round2", &BigNumericRuntime::Descriptors::round2},
    {"talvo::BigNumericRuntime::shiftDown", &BigNumericRuntime::Descriptors::shiftDown},
    {"talvo::BigNumericRuntime::shiftDownCheck", &BigNumericRuntime::Descriptors::shiftDownCheck},
    {"talvo::BigNumericRuntime::shiftUp", &BigNumericRuntime::Descriptors::shiftUp},
    {"talvo::BigNumericRuntime::shiftUpCheck", &BigNumericRuntime::Descriptors::shiftUpCheck},
    {"talvo::BigNumericRuntime::shiftUpTrap", &BigNumericRuntime::Descriptors::shiftUpTrap},
    {"talvo::BigNumericRuntime::sign", &BigNumericRuntime::Descriptors::sign},
    {"talvo::BigNumericRuntime::sub", &BigNumericRuntime::Descriptors::sub},
    {"talvo::BigNumericRuntime::subTrap", &BigNumericRuntime::Descriptors::subTrap},
    {"talvo::BigNumericRuntime::toDouble", &BigNumericRuntime::Descriptors::toDouble},
    {"talvo::BigNumericRuntime::toInt", &BigNumericRuntime::Descriptors::toInt},
    {"talvo::BigNumericRuntime::toIntCheck", &BigNumericRuntime::Descriptors::toIntCheck},
    {"talvo::BigNumericRuntime::toIntShiftDown", &BigNumericRuntime::Descriptors::toIntShiftDown},
    {"talvo::BigNumericRuntime::toIntShiftDownCheck", &BigNumericRuntime::Descriptors::toIntShiftDownCheck},
    {"talvo::BigNumericRuntime::toIntShiftDownRoundCheck", &BigNumericRuntime::Descriptors::toIntShiftDownRoundCheck},
    {"talvo::BigNumericRuntime::toIntShiftUp", &BigNumericRuntime::Descriptors::toIntShiftUp},
    {"talvo::BigNumericRuntime::toIntShiftUpCheck", &BigNumericRuntime::Descriptors::toIntShiftUpCheck},
    {"talvo::BigNumericRuntime::trunc", &BigNumericRuntime::Descriptors::trunc},
    {"talvo::BigNumericRuntime::trunc2", &BigNumericRuntime::Descriptors::trunc2},
    {"talvo::BitRuntime::bitLengthVar", &BitRuntime::Descriptors::bitLengthVar},
    {"talvo::BitRuntime::cast", &BitRuntime::Descriptors::cast},
    {"talvo::BitRuntime::castForEq", &BitRuntime::Descriptors::castForEq},
    {"talvo::BitRuntime::compare", &BitRuntime::Descriptors::compare},
    {"talvo::BitRuntime::input", &BitRuntime::Descriptors::input},
    {"talvo::BitRuntime::output", &BitRuntime::Descriptors::output},
    {"talvo::BoolRuntime::input", &BoolRuntime::Descriptors::input},
    {"talvo::BoolRuntime::output", &BoolRuntime::Descriptors::output},
    {"talvo::ByteArrayRuntime::bitLength", &ByteArrayRuntime::Descriptors::bitLength},
    {"talvo::ByteArrayRuntime::compare", &ByteArrayRuntime::Descriptors::compare},
    {"talvo::ByteArrayRuntime::concat", &ByteArrayRuntime::Descriptors::concat},
    {"talvo::ByteArrayRuntime::convert", &ByteArrayRuntime::Descriptors::convert},
    {"talvo::ByteArrayRuntime::convertFrom", &ByteArrayRuntime::Descriptors::convertFrom},
    {"talvo::ByteArrayRuntime::convertTo", &ByteArrayRuntime::Descriptors::convertTo},
    {"talvo::ByteArrayRuntime::decode", &ByteArrayRuntime::Descriptors::decode},
    {"talvo::ByteArrayRuntime::encode", &ByteArrayRuntime::Descriptors::encode},
    {"talvo::ByteArrayRuntime::getBit", &ByteArrayRuntime::Descriptors::getBit},
    {"talvo::ByteArrayRuntime::getByte", &ByteArrayRuntime::Descriptors::getByte},
    {"talvo::ByteArrayRuntime::input", &ByteArrayRuntime::Descriptors::input},
    {"talvo::ByteArrayRuntime::lengthWithEncoding", &ByteArrayRuntime::Descriptors::lengthWithEncoding},
    {"talvo::ByteArrayRuntime::md5", &ByteArrayRuntime::Descriptors::md5},
    {"talvo::ByteArrayRuntime::octetLength", &ByteArrayRuntime::Descriptors::octetLength},
    {"talvo::ByteArrayRuntime::output", &ByteArrayRuntime::Descriptors::output},
    {"talvo::ByteArrayRuntime::overlay", &ByteArrayRuntime::Descriptors::overlay},
    {"talvo::ByteArrayRuntime::position", &ByteArrayRuntime::Descriptors::position},
    {"talvo::ByteArrayRuntime::setBit", &ByteArrayRuntime::Descriptors::setBit},
    {"talvo::ByteArrayRuntime::setByte", &ByteArrayRuntime::Descriptors::setByte},
    {"talvo::ByteArrayRuntime::substring", &ByteArrayRuntime::Descriptors::substring},
    {"talvo::ByteArrayRuntime::trim", &ByteArrayRuntime::Descriptors::trim},
    {"talvo::ChainingHashTable::Collector::collect", &ChainingHashTable::Collector::Descriptors::collect},
    {"talvo::ChainingHashTable::Collector::collectOOD", &ChainingHashTable::Collector::Descriptors::collectOOD},
    {"talvo::ChainingHashTable::Collector::destroy", &ChainingHashTable::Collector::Descriptors::destroy},
    {"talvo::ChainingHashTable::Collector::init", &ChainingHashTable::Collector::Descriptors::init},
    {"talvo::ChainingHashTable::ScanJob::init", &ChainingHashTable::ScanJob::Descriptors::init},
    {"talvo::ChainingHashTable::couldContain", &ChainingHashTable::Descriptors::couldContain},
    {"talvo::ChainingHashTable::createTable", &ChainingHashTable::Descriptors::createTable},
    {"talvo::ChainingHashTable::destroy", &ChainingHashTable::Descriptors::destroy},
    {"talvo::ChainingHashTable::getBegin", &ChainingHashTable::Descriptors::getBegin},
    {"talvo::ChainingHashTable::getEnd", &ChainingHashTable::Descriptors::getEnd},
    {"talvo::ChainingHashTable::init", &ChainingHashTable::Descriptors::init},
    {"talvo::ChainingHashTable::insertEntries", &ChainingHashTable::Descriptors::insertEntries},
    {"talvo::ChainingHashTable::insertStoring", &ChainingHashTable::Descriptors::insertStoring},
    {"talvo::ChainingHashTable::lookup", &ChainingHashTable::Descriptors::lookup},
    {"talvo::ChainingHashTable::lookupNext", &ChainingHashTable::Descriptors::lookupNext},
    {"talvo::ChainingHashTable::prepareForInsertEntries", &ChainingHashTable::Descriptors::prepareForInsertEntries},
    {"talvo::Char1Runtime::compareChar", &Char1Runtime::Descriptors::compareChar},
    {"talvo::Char1Runtime::convertChar1ToChar", &Char1Runtime::Descriptors::convertChar1ToChar},
    {"talvo::Char1Runtime::convertChar1ToText", &Char1Runtime::Descriptors::convertChar1ToText},
    {"talvo::Char1Runtime::convertCharToChar1", &Char1Runtime::Descriptors::convertCharToChar1},
    {"talvo::Char1Runtime::convertCharToChar1Check", &Char1Runtime::Descriptors::convertCharToChar1Check},
    {"talvo::Char1Runtime::input", &Char1Runtime::Descriptors::input},
    {"talvo::Char1Runtime::lower", &Char1Runtime::Descriptors::lower},
    {"talvo::Char1Runtime::output", &Char1Runtime::Descriptors::output},
    {"talvo::Char1Runtime::upper", &Char1Runtime::Descriptors::upper},
    {"talvo::CharRuntime::compare", &CharRuntime::Descriptors::compare},
    {"talvo::CharRuntime::compareText", &CharRuntime::Descriptors::compareText},
    {"talvo::CharRuntime::compareTextCollate", &CharRuntime::Descriptors::compareTextCollate},
    {"talvo::CharRuntime::input", &CharRuntime::Descriptors::input},
    {"talvo::CharRuntime::output", &CharRuntime::Descriptors::output},
    {"talvo::CharRuntime::trim", &CharRuntime::Descriptors::trim},
    {"talvo::CharRuntime::trimAndBound", &CharRuntime::Descriptors::trimAndBound},
    {"talvo::DateRuntime::addDate", &DateRuntime::Descriptors::addDate},
    {"talvo::DateRuntime::extractCentury", &DateRuntime::Descriptors::extractCentury},
    {"talvo::DateRuntime::extractDay", &DateRuntime::Descriptors::extractDay},
    {"talvo::DateRuntime::extractDecade", &DateRuntime::Descriptors::extractDecade},
    {"talvo::DateRuntime::extractDow", &DateRuntime::Descriptors::extractDow},
    {"talvo::DateRuntime::extractDoy", &DateRuntime::Descriptors::extractDoy},
    {"talvo::DateRuntime::extractIsoDow", &DateRuntime::Descriptors::extractIsoDow},
    {"talvo::DateRuntime::extractIsoYear", &DateRuntime::Descriptors::extractIsoYear},
    {"talvo::DateRuntime::extractMillennium", &DateRuntime::Descriptors::extractMillennium},
    {"talvo::DateRuntime::extractMonth", &DateRuntime::Descriptors::extractMonth},
    {"talvo::DateRuntime::extractQuarter", &DateRuntime::Descriptors::extractQuarter},
    {"talvo::DateRuntime::extractWeek", &DateRuntime::Descriptors::extractWeek},
    {"talvo::DateRuntime::extractYear", &DateRuntime::Descriptors::extractYear},
    {"talvo::DateRuntime::getLocalDate", &DateRuntime::Descriptors::getLocalDate},
    {"talvo::DateRuntime::input", &DateRuntime::Descriptors::input},
    {"talvo::DateRuntime::makeDate", &DateRuntime::Descriptors::makeDate},
    {"talvo::DateRuntime::output", &DateRuntime::Descriptors::output},
    {"talvo::DateRuntime::overlaps", &DateRuntime::Descriptors::overlaps},
    {"talvo::DateRuntime::subDate", &DateRuntime::Descriptors::subDate},
    {"talvo::DoubleRuntime::cbrt", &DoubleRuntime::Descriptors::cbrt},
    {"talvo::DoubleRuntime::compare", &DoubleRuntime::Descriptors::compare},
    {"talvo::DoubleRuntime::input", &DoubleRuntime::Descriptors::input},
    {"talvo::DoubleRuntime::log", &DoubleRuntime::Descriptors::log},
    {"talvo::DoubleRuntime::log10", &DoubleRuntime::Descriptors::log10},
    {"talvo::DoubleRuntime::logBase", &DoubleRuntime::Descriptors::logBase},
    {"talvo::DoubleRuntime::output", &DoubleRuntime::Descriptors::output},
    {"talvo::DoubleRuntime::round2", &DoubleRuntime::Descriptors::round2},
    {"talvo::DoubleRuntime::sqrt", &DoubleRuntime::Descriptors::sqrt},
    {"talvo::DoubleRuntime::trunc2", &DoubleRuntime::Descriptors::trunc2},
    {"talvo::DoubleRuntime::widthBucket", &DoubleRuntime::Descriptors::widthBucket},
    {"talvo::DummyJob::init", &DummyJob::Descriptors::init},
    {"talvo::ExecutionPlan::cleanupParallelWork", &ExecutionPlan::Descriptors::cleanupParallelWork},
    {"talvo::ExecutionPlan::finishPerObjectWork", &ExecutionPlan::Descriptors::finishPerObjectWork},
    {"talvo::ExecutionPlan::finishSerialWork", &ExecutionPlan::Descriptors::finishSerialWork},
    {"talvo::ExecutionPlan::pickMorselForTests", &ExecutionPlan::Descriptors::pickMorselForTests},
    {"talvo::ExecutionPlan::preparePerObjectWork", &ExecutionPlan::Descriptors::preparePerObjectWork},
    {"talvo::ExecutionPlan::runStepForEachState", &ExecutionPlan::Descriptors::runStepForEachState},
    {"talvo::ExecutionPlan::runStepForOneState", &ExecutionPlan::Descriptors::runStepForOneState},
    {"talvo::ExecutionPlan::setupParallelStep", &ExecutionPlan::Descriptors::setupParallelStep},
    {"talvo::ExecutionPlan::setupParallelWork", &ExecutionPlan::Descriptors::setupParallelWork},
    {"talvo::ExecutionPlan::setupSerialWork", &ExecutionPlan::Descriptors::setupSerialWork},
    {"talvo::FixedBufferTarget::init", &FixedBufferTarget::Descriptors::init},
    {"talvo::GenerateSeriesOperator::Job::init", &GenerateSeriesOperator::Job::Descriptors::init},
    {"talvo::GroupingSetsOperator::ScanJob::init", &GroupingSetsOperator::ScanJob::Descriptors::init},
    {"talvo::GroupingSetsOperator::allocateLockStorage", &GroupingSetsOperator::Descriptors::allocateLockStorage},
    {"talvo::GroupingSetsOperator::destroy", &GroupingSetsOperator::Descriptors::destroy},
    {"talvo::GroupingSetsOperator::freeLockStorage", &GroupingSetsOperator::Descriptors::freeLockStorage},
    {"talvo::GroupingSetsOperator::getLockStorage", &GroupingSetsOperator::Descriptors::getLockStorage},
    {"talvo::GroupingSetsOperator::init", &GroupingSetsOperator::Descriptors::init},
    {"talvo::GroupingSetsTarget::clear", &GroupingSetsTarget::Descriptors::clear},
    {"talvo::GroupingSetsTarget::continueGroupingSets", &GroupingSetsTarget::Descriptors::continueGroupingSets},
    {"talvo::GroupingSetsTarget::destroy", &GroupingSetsTarget::Descriptors::destroy},
    {"talvo::GroupingSetsTarget::getGroupingSetTarget", &GroupingSetsTarget::Descriptors::getGroupingSetTarget},
    {"talvo::GroupingSetsTarget::init", &GroupingSetsTarget::Descriptors::init},
    {"talvo::GroupingSetsTarget::prepareGroupingSets", &GroupingSetsTarget::Descriptors::prepareGroupingSets},
    {"talvo::GroupingSetsTarget::setupGroupingSetJob", &GroupingSetsTarget::Descriptors::setupGroupingSetJob},
    {"talvo::GroupingSetsTarget::setupScanJob", &GroupingSetsTarget::Descriptors::setupScanJob},
    {"talvo::InlineTableOperator::Job::init", &InlineTableOperator::Job::Descriptors::init},
    {"talvo::Int128Logic::mulShift10", &Int128Logic::Descriptors::mulShift10},
    {"talvo::Int128Logic::mulWithOverflow", &Int128Logic::Descriptors::mulWithOverflow},
    {"talvo::IntegerRuntime::factorial", &IntegerRuntime::Descriptors::factorial},
    {"talvo::IntegerRuntime::input", &IntegerRuntime::Descriptors::input},
    {"talvo::IntegerRuntime::output", &IntegerRuntime::Descriptors::output},
    {"talvo::IntegerRuntime::probeInTable", &IntegerRuntime::Descriptors::probeInTable},
    {"talvo::IntervalRuntime::abs", &IntervalRuntime::Descriptors::abs},
    {"talvo::IntervalRuntime::addInterval", &IntervalRuntime::Descriptors::addInterval},
    {"talvo::IntervalRuntime::compareInterval", &IntervalRuntime::Descriptors::compareInterval},
    {"talvo::IntervalRuntime::dateTrunc", &IntervalRuntime::Descriptors::dateTrunc},
    {"talvo::IntervalRuntime::divDouble", &IntervalRuntime::Descriptors::divDouble},
    {"talvo::IntervalRuntime::extractEpoch", &IntervalRuntime::Descriptors::extractEpoch},
    {"talvo::IntervalRuntime::input", &IntervalRuntime::Descriptors::input},
    {"talvo::IntervalRuntime::justifyDays", &IntervalRuntime::Descriptors::justifyDays},
    {"talvo::IntervalRuntime::justifyHours", &IntervalRuntime::Descriptors::justifyHours},
    {"talvo::IntervalRuntime::justifyInterval", &IntervalRuntime::Descriptors::justifyInterval},
    {"talvo::IntervalRuntime::mulDouble", &IntervalRuntime::Descriptors::mulDouble},
    {"talvo::IntervalRuntime::neg", &IntervalRuntime::Descriptors::neg},
    {"talvo::IntervalRuntime::output", &IntervalRuntime::Descriptors::output},
    {"talvo::IntervalRuntime::sign", &IntervalRuntime::Descriptors::sign},
    {"talvo::IntervalRuntime::subInterval", &IntervalRuntime::Descriptors::subInterval},
    {"talvo::JSONBRuntime::extractChar1", &JSONBRuntime::Descriptors::extractChar1},
    {"talvo::JSONBRuntime::extractDouble", &JSONBRuntime::Descriptors::extractDouble},
    {"talvo::JSONBRuntime::extractInt", &JSONBRuntime::Descriptors::extractInt},
    {"talvo::JSONBRuntime::extractNumeric", &JSONBRuntime::Descriptors::extractNumeric},
    {"talvo::JSONBRuntime::extractText", &JSONBRuntime::Descriptors::extractText},
    {"talvo::JSONBRuntime::extractTimestamp", &JSONBRuntime::Descriptors::extractTimestamp},
    {"talvo::JSONBRuntime::input", &JSONBRuntime::Descriptors::input},
    {"talvo::JSONBRuntime::lookupInArray", &JSONBRuntime::Descriptors::lookupInArray},
    {"talvo::JSONBRuntime::lookupInObject", &JSONBRuntime::Descriptors::lookupInObject},
    {"talvo::JSONBRuntime::output", &JSONBRuntime::Descriptors::output},
    {"talvo::JSONRuntime::arrayLength", &JSONRuntime::Descriptors::arrayLength},
    {"talvo::JSONRuntime::compare", &JSONRuntime::Descriptors::compare},
    {"talvo::JSONRuntime::extractText", &JSONRuntime::Descriptors::extractText},
    {"talvo::JSONRuntime::input", &JSONRuntime::Descriptors::input},
    {"talvo::JSONRuntime::lookupInArray", &JSONRuntime::Descriptors::lookupInArray},
    {"talvo::JSONRuntime::lookupInObject", &JSONRuntime::Descriptors::lookupInObject},
    {"talvo::JSONRuntime::output", &JSONRuntime::Descriptors::output},
    {"talvo::JobBase::dispatchPickStaticMorsel", &JobBase::Descriptors::dispatchPickStaticMorsel},
    {"talvo::KdTreeLocalCollector::destroy", &KdTreeLocalCollector::Descriptors::destroy},
    {"talvo::KdTreeLocalCollector::getHashTable", &KdTreeLocalCollector::Descriptors::getHashTable},
    {"talvo::KdTreeLocalCollector::init", &KdTreeLocalCollector::Descriptors::init},
    {"talvo::KdTreeLocalCollector::localSize", &KdTreeLocalCollector::Descriptors::localSize},
    {"talvo::KdTreeLocalCollector::localTuples", &KdTreeLocalCollector::Descriptors::localTuples},
    {"talvo::KdTreeLocalCollector::mergeHashTableInto", &KdTreeLocalCollector::Descriptors::mergeHashTableInto},
    {"talvo::KdTreeLocalCollector::mergeInto", &KdTreeLocalCollector::Descriptors::mergeInto},
    {"talvo::KdTreeLocalCollector::storeTuple", &KdTreeLocalCollector::Descriptors::storeTuple},
    {"talvo::KdTreeOperator::ScanJob::init", &KdTreeOperator::ScanJob::Descriptors::init},
    {"talvo::KdTreeOperator::allocateTree", &KdTreeOperator::Descriptors::allocateTree},
    {"talvo::KdTreeOperator::clear", &KdTreeOperator::Descriptors::clear},
    {"talvo::KdTreeOperator::destroy", &KdTreeOperator::Descriptors::destroy},
    {"talvo::KdTreeOperator::destroyMergeJob", &KdTreeOperator::Descriptors::destroyMergeJob},
    {"talvo::KdTreeOperator::destroyPartitionJob", &KdTreeOperator::Descriptors::destroyPartitionJob},
    {"talvo::KdTreeOperator::destroySubtreeJob", &KdTreeOperator::Descriptors::destroySubtreeJob},
    {"talvo::KdTreeOperator::dropSide", &KdTreeOperator::Descriptors::dropSide},
    {"talvo::KdTreeOperator::executeMergeJob", &KdTreeOperator::Descriptors::executeMergeJob},
    {"talvo::KdTreeOperator::executePartitionJob", &KdTreeOperator::Descriptors::executePartitionJob},
    {"talvo::KdTreeOperator::executeSubtreeJob", &KdTreeOperator::Descriptors::executeSubtreeJob},
    {"talvo::KdTreeOperator::finishKdStep", &KdTreeOperator::Descriptors::finishKdStep},
    {"talvo::KdTreeOperator::getHashTable", &KdTreeOperator::Descriptors::getHashTable},
    {"talvo::KdTreeOperator::getSize", &KdTreeOperator::Descriptors::getSize},
    {"talvo::KdTreeOperator::getTree", &KdTreeOperator::Descriptors::getTree},
    {"talvo::KdTreeOperator::init", &KdTreeOperator::Descriptors::init},
    {"talvo::KdTreeOperator::nextKdStep", &KdTreeOperator::Descriptors::nextKdStep},
    {"talvo::KdTreeOperator::prepareSelection", &KdTreeOperator::Descriptors::prepareSelection},
    {"talvo::KdTreeOperator::prepareSingleKdTree", &KdTreeOperator::Descriptors::prepareSingleKdTree},
    {"talvo::KdTreeOperator::pushBackGroup", &KdTreeOperator::Descriptors::pushBackGroup},
    {"talvo::KdTreeOperator::selectGlobalPivot", &KdTreeOperator::Descriptors::selectGlobalPivot},
    {"talvo::KdTreeOperator::setupMergeHashtableJob", &KdTreeOperator::Descriptors::setupMergeHashtableJob},
    {"talvo::KdTreeOperator::setupMergeJob", &KdTreeOperator::Descriptors::setupMergeJob},
    {"talvo::KdTreeOperator::setupPartitionJob", &KdTreeOperator::Descriptors::setupPartitionJob},
    {"talvo::KdTreeOperator::setupPartitionScanJob", &KdTreeOperator::Descriptors::setupPartitionScanJob},
    {"talvo::KdTreeOperator::setupSubtreeJob", &KdTreeOperator::Descriptors::setupSubtreeJob},
    {"talvo::KdTreeOperator::treeFromGroups", &KdTreeOperator::Descriptors::treeFromGroups},
    {"talvo::NumericRuntime::ceil", &NumericRuntime::Descriptors::ceil},
    {"talvo::NumericRuntime::floor", &NumericRuntime::Descriptors::floor},
    {"talvo::NumericRuntime::input", &NumericRuntime::Descriptors::input},
    {"talvo::NumericRuntime::output", &NumericRuntime::Descriptors::output},
    {"talvo::NumericRuntime::round", &NumericRuntime::Descriptors::round},
    {"talvo::NumericRuntime::round2", &NumericRuntime::Descriptors::round2},
    {"talvo::NumericRuntime::trunc", &NumericRuntime::Descriptors::trunc},
    {"talvo::NumericRuntime::trunc2", &NumericRuntime::Descriptors::trunc2},
    {"talvo::Preaggregation::addEntry", &Preaggregation::Descriptors::addEntry},
    {"talvo::Preaggregation::destroy", &Preaggregation::Descriptors::destroy},
    {"talvo::Preaggregation::init", &Preaggregation::Descriptors::init},
    {"talvo::Preaggregation::reset", &Preaggregation::Descriptors::reset},
    {"talvo::RadixPartition::allocate", &RadixPartition::Descriptors::allocate},
    {"talvo::RadixPartition::clear", &RadixPartition::Descriptors::clear},
    {"talvo::RadixPartition::destroy", &RadixPartition::Descriptors::destroy},
    {"talvo::RadixPartition::destroyExchangeJob", &RadixPartition::Descriptors::destroyExchangeJob},
    {"talvo::RadixPartition::exchange", &RadixPartition::Descriptors::exchange},
    {"talvo::RadixPartition::finishExchange", &RadixPartition::Descriptors::finishExchange},
    {"talvo::RadixPartition::getTupleCount", &RadixPartition::Descriptors::getTupleCount},
    {"talvo::RadixPartition::init", &RadixPartition::Descriptors::init},
    {"talvo::RadixPartition::prepareExchange", &RadixPartition::Descriptors::prepareExchange},
    {"talvo::RadixPartition::registerSource", &RadixPartition::Descriptors::registerSource},
    {"talvo::RadixPartition::setupExchangeJob", &RadixPartition::Descriptors::setupExchangeJob},
    {"talvo::RadixPartition::setupScanJob", &RadixPartition::Descriptors::setupScanJob},
    {"talvo::RadixPartitionLocal::addEntry", &RadixPartitionLocal::Descriptors::addEntry},
    {"talvo::RadixPartitionLocal::allocForAdd", &RadixPartitionLocal::Descriptors::allocForAdd},
    {"talvo::RadixPartitionLocal::clear", &RadixPartitionLocal::Descriptors::clear},
    {"talvo::RadixPartitionLocal::destroy", &RadixPartitionLocal::Descriptors::destroy},
    {"talvo::RadixPartitionLocal::init", &RadixPartitionLocal::Descriptors::init},
    {"talvo::RadixPartitionLocal::sampleHistogram", &RadixPartitionLocal::Descriptors::sampleHistogram},
    {"talvo::Regex::anyMatchExpensiveRaw", &Regex::Descriptors::anyMatchExpensiveRaw},
    {"talvo::Regex::anyMatchRaw", &Regex::Descriptors::anyMatchRaw},
    {"talvo::Regex::destroy", &Regex::Descriptors::destroy},
    {"talvo::Regex::fullMatchRaw", &Regex::Descriptors::fullMatchRaw},
    {"talvo::Regex::init", &Regex::Descriptors::init},
    {"talvo::Regex::initSimilar", &Regex::Descriptors::initSimilar},
    {"talvo::Regex::similarExpensiveRaw", &Regex::Descriptors::similarExpensiveRaw},
    {"talvo::RegexOperator::destroy", &RegexOperator::Descriptors::destroy},
    {"talvo::RegexOperator::init", &RegexOperator::Descriptors::init},
    {"talvo::RegexOperator::setup", &RegexOperator::Descriptors::setup},
    {"talvo::RelationStream::Reader::checkLimit", &RelationStream::Reader::Descriptors::checkLimit},
    {"talvo::RelationStream::Reader::destroy", &RelationStream::Reader::Descriptors::destroy},
    {"talvo::RelationStream::Reader::init", &RelationStream::Reader::Descriptors::init},
    {"talvo::RelationStream::Writer::destroy", &RelationStream::Writer::Descriptors::destroy},
    {"talvo::RelationStream::attachReader", &RelationStream::Descriptors::attachReader},
    {"talvo::RelationStream::destroyInsertLocalState", &RelationStream::Descriptors::destroyInsertLocalState},
    {"talvo::RelationStream::detachReader", &RelationStream::Descriptors::detachReader},
    {"talvo::RelationStream::handleInsertCallbacks", &RelationStream::Descriptors::handleInsertCallbacks},
    {"talvo::RelationStream::initializeInsertLocalState", &RelationStream::Descriptors::initializeInsertLocalState},
    {"talvo::RelationStream::insert", &RelationStream::Descriptors::insert},
    {"talvo::RelationStream::setupInsert", &RelationStream::Descriptors::setupInsert},
    {"talvo::RobinHoodHashTable::Collector::collect", &RobinHoodHashTable::Collector::Descriptors::collect},
    {"talvo::RobinHoodHashTable::Collector::collectOOD", &RobinHoodHashTable::Collector::Descriptors::collectOOD},
    {"talvo::RobinHoodHashTable::Collector::destroy", &RobinHoodHashTable::Collector::Descriptors::destroy},
    {"talvo::RobinHoodHashTable::Collector::init", &RobinHoodHashTable::Collector::Descriptors::init},
    {"talvo::RobinHoodHashTable::ScanJob::init", &RobinHoodHashTable::ScanJob::Descriptors::init},
    {"talvo::RobinHoodHashTable::checkSize", &RobinHoodHashTable::Descriptors::checkSize},
    {"talvo::RobinHoodHashTable::createTable", &RobinHoodHashTable::Descriptors::createTable},
    {"talvo::RobinHoodHashTable::destroy", &RobinHoodHashTable::Descriptors::destroy},
    {"talvo::RobinHoodHashTable::getBegin", &RobinHoodHashTable::Descriptors::getBegin},
    {"talvo::RobinHoodHashTable::getEnd", &RobinHoodHashTable::Descriptors::getEnd},
    {"talvo::RobinHoodHashTable::init", &RobinHoodHashTable::Descriptors::init},
    {"talvo::RobinHoodHashTable::insertEntries", &RobinHoodHashTable::Descriptors::insertEntries},
    {"talvo::RobinHoodHashTable::insertStoring", &RobinHoodHashTable::Descriptors::insertStoring},
    {"talvo::RobinHoodHashTable::insertStoringInplace", &RobinHoodHashTable::Descriptors::insertStoringInplace},
    {"talvo::RobinHoodHashTable::lookup", &RobinHoodHashTable::Descriptors::lookup},
    {"talvo::RobinHoodHashTable::lookupNext", &RobinHoodHashTable::Descriptors::lookupNext},
    {"talvo::RobinHoodHashTable::prepareForInsertEntries", &RobinHoodHashTable::Descriptors::prepareForInsertEntries},
    {"talvo::RuntimeFunctions::buildAnalyzePlan", &RuntimeFunctions::Descriptors::buildAnalyzePlan},
    {"talvo::RuntimeFunctions::bumpResultValue", &RuntimeFunctions::Descriptors::bumpResultValue},
    {"talvo::RuntimeFunctions::checkForCancellation", &RuntimeFunctions::Descriptors::checkForCancellation},
    {"talvo::RuntimeFunctions::debugBreak", &RuntimeFunctions::Descriptors::debugBreak},
    {"talvo::RuntimeFunctions::diffClock", &RuntimeFunctions::Descriptors::diffClock},
    {"talvo::RuntimeFunctions::explicitOutputPrepare", &RuntimeFunctions::Descriptors::explicitOutputPrepare},
    {"talvo::RuntimeFunctions::getThreadId", &RuntimeFunctions::Descriptors::getThreadId},
    {"talvo::RuntimeFunctions::lockSpinlock", &RuntimeFunctions::Descriptors::lockSpinlock},
    {"talvo::RuntimeFunctions::outputNull", &RuntimeFunctions::Descriptors::outputNull},
    {"talvo::RuntimeFunctions::printDouble", &RuntimeFunctions::Descriptors::printDouble},
    {"talvo::RuntimeFunctions::printDoubleResult", &RuntimeFunctions::Descriptors::printDoubleResult},
    {"talvo::RuntimeFunctions::printInt64", &RuntimeFunctions::Descriptors::printInt64},
    {"talvo::RuntimeFunctions::printInt64Result", &RuntimeFunctions::Descriptors::printInt64Result},
    {"talvo::RuntimeFunctions::printNl", &RuntimeFunctions::Descriptors::printNl},
    {"talvo::RuntimeFunctions::printNlResult", &RuntimeFunctions::Descriptors::printNlResult},
    {"talvo::RuntimeFunctions::printPtr", &RuntimeFunctions::Descriptors::printPtr},
    {"talvo::RuntimeFunctions::printPtrResult", &RuntimeFunctions::Descriptors::printPtrResult},
    {"talvo::RuntimeFunctions::printString", &RuntimeFunctions::Descriptors::printString},
    {"talvo::RuntimeFunctions::printStringResult", &RuntimeFunctions::Descriptors::printStringResult},
    {"talvo::RuntimeFunctions::printUInt64", &RuntimeFunctions::Descriptors::printUInt64},
    {"talvo::RuntimeFunctions::printUInt64Result", &RuntimeFunctions::Descriptors::printUInt64Result},
    {"talvo::RuntimeFunctions::recordClock", &RuntimeFunctions::Descriptors::recordClock},
    {"talvo::RuntimeFunctions::throwDiv0", &RuntimeFunctions::Descriptors::throwDiv0},
    {"talvo::RuntimeFunctions::throwException", &RuntimeFunctions::Descriptors::throwException},
    {"talvo::RuntimeFunctions::throwNotNullViolation", &RuntimeFunctions::Descriptors::throwNotNullViolation},
    {"talvo::RuntimeFunctions::throwOverflow", &RuntimeFunctions::Descriptors::throwOverflow},
    {"talvo::RuntimeFunctions::throwSingleJoinViolation", &RuntimeFunctions::Descriptors::throwSingleJoinViolation},
    {"talvo::RuntimeFunctions::unlockedSpinlock", &RuntimeFunctions::Descriptors::unlockedSpinlock},
    {"talvo::SampleOperator::Job::init", &SampleOperator::Job::Descriptors::init},
    {"talvo::SampleOperator::destroy", &SampleOperator::Descriptors::destroy},
    {"talvo::SampleOperator::getRandomSlot", &SampleOperator::Descriptors::getRandomSlot},
    {"talvo::SampleOperator::init", &SampleOperator::Descriptors::init},
    {"talvo::SampleOperator::mergeInto", &SampleOperator::Descriptors::mergeInto},
    {"talvo::SmallIntRuntime::input", &SmallIntRuntime::Descriptors::input},
    {"talvo::SmallIntRuntime::output", &SmallIntRuntime::Descriptors::output},
    {"talvo::SortOperator::Job::init", &SortOperator::Job::Descriptors::init},
    {"talvo::SortOperator::SegmentTreeState::groupCountInRange", &SortOperator::SegmentTreeState::Descriptors::groupCountInRange},
    {"talvo::SortOperator::SegmentTreeState::locateSummary", &SortOperator::SegmentTreeState::Descriptors::locateSummary},
    {"talvo::SortOperator::SegmentTreeState::lowerGroupBound", &SortOperator::SegmentTreeState::Descriptors::lowerGroupBound},
    {"talvo::SortOperator::SegmentTreeState::upperGroupBound", &SortOperator::SegmentTreeState::Descriptors::upperGroupBound},
    {"talvo::SortOperator::allocateSegmentTree", &SortOperator::Descriptors::allocateSegmentTree},
    {"talvo::SortOperator::changeComparator", &SortOperator::Descriptors::changeComparator},
    {"talvo::SortOperator::clear", &SortOperator::Descriptors::clear},
    {"talvo::SortOperator::destroy", &SortOperator::Descriptors::destroy},
    {"talvo::SortOperator::donateTupleMemory", &SortOperator::Descriptors::donateTupleMemory},
    {"talvo::SortOperator::eliminateDuplicates", &SortOperator::Descriptors::eliminateDuplicates},
    {"talvo::SortOperator::finishSortGlobal", &SortOperator::Descriptors::finishSortGlobal},
    {"talvo::SortOperator::finishTopKTuple", &SortOperator::Descriptors::finishTopKTuple},
    {"talvo::SortOperator::getData", &SortOperator::Descriptors::getData},
    {"talvo::SortOperator::getSize", &SortOperator::Descriptors::getSize},
    {"talvo::SortOperator::init", &SortOperator::Descriptors::init},
    {"talvo::SortOperator::nextSegmentTreeLevel", &SortOperator::Descriptors::nextSegmentTreeLevel},
    {"talvo::SortOperator::prepareSortGlobal", &SortOperator::Descriptors::prepareSortGlobal},
    {"talvo::SortOperator::releaseSegmentTree", &SortOperator::Descriptors::releaseSegmentTree},
    {"talvo::SortOperator::restartLocalSort", &SortOperator::Descriptors::restartLocalSort},
    {"talvo::SortOperator::restrictOrderGroups", &SortOperator::Descriptors::restrictOrderGroups},
    {"talvo::SortOperator::setupGlobalSortJob", &SortOperator::Descriptors::setupGlobalSortJob},
    {"talvo::SortOperator::sortGlobal", &SortOperator::Descriptors::sortGlobal},
    {"talvo::SortOperator::sortLocal", &SortOperator::Descriptors::sortLocal},
    {"talvo::SortOperator::storeTuple", &SortOperator::Descriptors::storeTuple},
    {"talvo::StreamScanOperator::Job::destroy", &StreamScanOperator::Job::Descriptors::destroy},
    {"talvo::StreamScanOperator::Job::init", &StreamScanOperator::Job::Descriptors::init},
    {"talvo::SystemTableScanOperator::Job::destroy", &SystemTableScanOperator::Job::Descriptors::destroy},
    {"talvo::SystemTableScanOperator::Job::init", &SystemTableScanOperator::Job::Descriptors::init},
    {"talvo::SystemTableScanOperator::Reader::destroy", &SystemTableScanOperator::Reader::Descriptors::destroy},
    {"talvo::SystemTableScanOperator::Reader::init", &SystemTableScanOperator::Reader::Descriptors::init},
    {"talvo::TableScanOperator::Job::destroy", &TableScanOperator::Job::Descriptors::destroy},
    {"talvo::TableScanOperator::Job::init", &TableScanOperator::Job::Descriptors::init},
    {"talvo::TempOperator::ScanJob::init", &TempOperator::ScanJob::Descriptors::init},
    {"talvo::TempOperator::ScanJob::initIncrementScan", &TempOperator::ScanJob::Descriptors::initIncrementScan},
    {"talvo::TempOperator::advanceIncrement", &TempOperator::Descriptors::advanceIncrement},
    {"talvo::TempOperator::clear", &TempOperator::Descriptors::clear},
    {"talvo::TempOperator::destroy", &TempOperator::Descriptors::destroy},
    {"talvo::TempOperator::init", &TempOperator::Descriptors::init},
    {"talvo::TempOperator::mergeInto", &TempOperator::Descriptors::mergeInto},
    {"talvo::TempOperator::mergePacked", &TempOperator::Descriptors::mergePacked},
    {"talvo::TempOperator::startIncrement", &TempOperator::Descriptors::startIncrement},
    {"talvo::TempOperator::storeTuple", &TempOperator::Descriptors::storeTuple},
    {"talvo::TextRuntime::aggregateConcat", &TextRuntime::Descriptors::aggregateConcat},
    {"talvo::TextRuntime::aggregateDuplicateFinalize", &TextRuntime::Descriptors::aggregateDuplicateFinalize},
    {"talvo::TextRuntime::aggregateFinalize", &TextRuntime::Descriptors::aggregateFinalize},
    {"talvo::TextRuntime::aggregateInitialize", &TextRuntime::Descriptors::aggregateInitialize},
    {"talvo::TextRuntime::aggregateMerge", &TextRuntime::Descriptors::aggregateMerge},
    {"talvo::TextRuntime::analyzeRegexFlags", &TextRuntime::Descriptors::analyzeRegexFlags},
    {"talvo::TextRuntime::ascii", &TextRuntime::Descriptors::ascii},
    {"talvo::TextRuntime::bitLength", &TextRuntime::Descriptors::bitLength},
    {"talvo::TextRuntime::boundCheck", &TextRuntime::Descriptors::boundCheck},
    {"talvo::TextRuntime::boundTrap", &TextRuntime::Descriptors::boundTrap},
    {"talvo::TextRuntime::byteLength", &TextRuntime::Descriptors::byteLength},
    {"talvo::TextRuntime::charLength", &TextRuntime::Descriptors::charLength},
    {"talvo::TextRuntime::chr", &TextRuntime::Descriptors::chr},
    {"talvo::TextRuntime::clearOwning", &TextRuntime::Descriptors::clearOwning},
    {"talvo::TextRuntime::compare", &TextRuntime::Descriptors::compare},
    {"talvo::TextRuntime::compareCollate", &TextCollation::Descriptors::compareCollate},
    {"talvo::TextRuntime::compareEq", &TextRuntime::Descriptors::compareEq},
    {"talvo::TextRuntime::compareEqCollate", &TextCollation::Descriptors::compareEqCollate},
    {"talvo::TextRuntime::compareEqNonOwning", &TextRuntime::Descriptors::compareEqNonOwning},
    {"talvo::TextRuntime::compareEqWithUnderscore", &TextRuntime::Descriptors::compareEqWithUnderscore},
    {"talvo::TextRuntime::concat", &TextRuntime::Descriptors::concat},
    {"talvo::TextRuntime::concatWithSeparator", &TextRuntime::Descriptors::concatWithSeparator},
    {"talvo::TextRuntime::deserializeString", &TextRuntime::Descriptors::deserializeString},
    {"talvo::TextRuntime::finishStringTarget", &TextRuntime::Descriptors::finishStringTarget},
    {"talvo::TextRuntime::format", &TextRuntime::Descriptors::format},
    {"talvo::TextRuntime::freeTemporary", &TextRuntime::Descriptors::freeTemporary},
    {"talvo::TextRuntime::freeTransient", &TextRuntime::Descriptors::freeTransient},
    {"talvo::TextRuntime::generatePlotDescriptor", &TextRuntime::Descriptors::generatePlotDescriptor},
    {"talvo::TextRuntime::generatePlotTuple", &TextRuntime::Descriptors::generatePlotTuple},
    {"talvo::TextRuntime::hash", &TextRuntime::Descriptors::hash},
    {"talvo::TextRuntime::hashCollate", &TextCollation::Descriptors::hashCollate},
    {"talvo::TextRuntime::ilike", &TextRuntime::Descriptors::ilike},
    {"talvo::TextRuntime::initCap", &TextRuntime::Descriptors::initCap},
    {"talvo::TextRuntime::initializeStringTarget", &TextRuntime::Descriptors::initializeStringTarget},
    {"talvo::TextRuntime::input", &TextRuntime::Descriptors::input},
    {"talvo::TextRuntime::leftPart", &TextRuntime::Descriptors::leftPart},
    {"talvo::TextRuntime::like", &TextRuntime::Descriptors::like},
    {"talvo::TextRuntime::likeProgram", &TextRuntime::Descriptors::likeProgram},
    {"talvo::TextRuntime::likeProgramWithUnderscore", &TextRuntime::Descriptors::likeProgramWithUnderscore},
    {"talvo::TextRuntime::likeWithCollate", &TextCollation::Descriptors::likeWithCollate},
    {"talvo::TextRuntime::lower", &TextRuntime::Descriptors::lower},
    {"talvo::TextRuntime::lpad", &TextRuntime::Descriptors::lpad},
    {"talvo::TextRuntime::makePersistentTransient", &TextRuntime::Descriptors::makePersistentTransient},
    {"talvo::TextRuntime::makeTemporaryTransient", &TextRuntime::Descriptors::makeTemporaryTransient},
    {"talvo::TextRuntime::makeTemporaryTransientNull", &TextRuntime::Descriptors::makeTemporaryTransientNull},
    {"talvo::TextRuntime::makeTransientTemporary", &TextRuntime::Descriptors::makeTransientTemporary},
    {"talvo::TextRuntime::md5", &TextRuntime::Descriptors::md5},
    {"talvo::TextRuntime::output", &TextRuntime::Descriptors::output},
    {"talvo::TextRuntime::overlay", &TextRuntime::Descriptors::overlay},
    {"talvo::TextRuntime::parseIdentifier", &TextRuntime::Descriptors::parseIdentifier},
    {"talvo::TextRuntime::pgClientEncoding", &TextRuntime::Descriptors::pgClientEncoding},
    {"talvo::TextRuntime::position", &TextRuntime::Descriptors::position},
    {"talvo::TextRuntime::probeInTable", &TextRuntime::Descriptors::probeInTable},
    {"talvo::TextRuntime::quoteIdentifier", &TextRuntime::Descriptors::quoteIdentifier},
    {"talvo::TextRuntime::quoteLiteral", &TextRuntime::Descriptors::quoteLiteral},
    {"talvo::TextRuntime::quoteNullable", &TextRuntime::Descriptors::quoteNullable},
    {"talvo::TextRuntime::regexpMatch", &TextRuntime::Descriptors::regexpMatch},
    {"talvo::TextRuntime::regexpReplace", &TextRuntime::Descriptors::regexpReplace},
    {"talvo::TextRuntime::regexpSplitToArray", &TextRuntime::Descriptors::regexpSplitToArray},
    {"talvo::TextRuntime::repeat", &TextRuntime::Descriptors::repeat},
    {"talvo::TextRuntime::replace", &TextRuntime::Descriptors::replace},
    {"talvo::TextRuntime::reverse", &TextRuntime::Descriptors::reverse},
    {"talvo::TextRuntime::rightPart", &TextRuntime::Descriptors::rightPart},
    {"talvo::TextRuntime::rpad", &TextRuntime::Descriptors::rpad},
    {"talvo::TextRuntime::serializeString", &TextRuntime::Descriptors::serializeString},
    {"talvo::TextRuntime::splitPart", &TextRuntime::Descriptors::splitPart},
    {"talvo::TextRuntime::startsWith", &TextRuntime::Descriptors::startsWith},
    {"talvo::TextRuntime::startsWithCollate", &TextCollation::Descriptors::startsWithCollate},
    {"talvo::TextRuntime::storeOwning", &TextRuntime::Descriptors::storeOwning},
    {"talvo::TextRuntime::storeOwningHandlingNull", &TextRuntime::Descriptors::storeOwningHandlingNull},
    {"talvo::TextRuntime::storeOwningPersistent", &TextRuntime::Descriptors::storeOwningPersistent},
    {"talvo::TextRuntime::storeOwningPersistentHandlingNull", &TextRuntime::Descriptors::storeOwningPersistentHandlingNull},
    {"talvo::TextRuntime::storeTransient", &TextRuntime::Descriptors::storeTransient},
    {"talvo::TextRuntime::storeTransientHandlingNull", &TextRuntime::Descriptors::storeTransientHandlingNull},
    {"talvo::TextRuntime::substring", &TextRuntime::Descriptors::substring},
    {"talvo::TextRuntime::toAscii", &TextRuntime::Descriptors::toAscii},
    {"talvo::TextRuntime::toHex", &TextRuntime::Descriptors::toHex},
    {"talvo::TextRuntime::translate", &TextRuntime::Descriptors::translate},
    {"talvo::TextRuntime::trim", &TextRuntime::Descriptors::trim},
    {"talvo::TextRuntime::updateOwning", &TextRuntime::Descriptors::updateOwning},
    {"talvo::TextRuntime::updateOwningHandlingNull", &TextRuntime::Descriptors::updateOwningHandlingNull},
    {"talvo::TextRuntime::updateOwningPersistent", &TextRuntime::Descriptors::updateOwningPersistent},
    {"talvo::TextRuntime::updateOwningPersistentHandlingNull", &TextRuntime::Descriptors::updateOwningPersistentHandlingNull},
    {"talvo::TextRuntime::upper", &TextRuntime::Descriptors::upper},
    {"talvo::TimeRuntime::addInterval", &TimeRuntime::Descriptors::addInterval},
    {"talvo::TimeRuntime::getLocalTime", &TimeRuntime::Descriptors::getLocalTime},
    {"talvo::TimeRuntime::input", &TimeRuntime::Descriptors::input},
    {"talvo::TimeRuntime::makeTime", &TimeRuntime::Descriptors::makeTime},
    {"talvo::TimeRuntime::output", &TimeRuntime::Descriptors::output},
    {"talvo::TimeRuntime::subInterval", &TimeRuntime::Descriptors::subInterval},
    {"talvo::TimeRuntime::subTime", &TimeRuntime::Descriptors::subTime},
    {"talvo::TimestampRuntime::addInterval", &TimestampRuntime::Descriptors::addInterval},
    {"talvo::TimestampRuntime::addToTimestamp", &TimestampRuntime::Descriptors::addToTimestamp},
    {"talvo::TimestampRuntime::atTimeZone", &TimestampRuntime::Descriptors::atTimeZone},
    {"talvo::TimestampRuntime::dateTrunc", &TimestampRuntime::Descriptors::dateTrunc},
    {"talvo::TimestampRuntime::getCurrentTimestamp", &TimestampRuntime::Descriptors::getCurrentTimestamp},
    {"talvo::TimestampRuntime::getCurrentTimestampRaw", &TimestampRuntime::Descriptors::getCurrentTimestampRaw},
    {"talvo::TimestampRuntime::getLocalTimestamp", &TimestampRuntime::Descriptors::getLocalTimestamp},
    {"talvo::TimestampRuntime::input", &TimestampRuntime::Descriptors::input},
    {"talvo::TimestampRuntime::localToUtc", &TimestampRuntime::Descriptors::localToUtc},
    {"talvo::TimestampRuntime::makeTimestamp", &TimestampRuntime::Descriptors::makeTimestamp},
    {"talvo::TimestampRuntime::output", &TimestampRuntime::Descriptors::output},
    {"talvo::TimestampRuntime::overlaps", &TimestampRuntime::Descriptors::overlaps},
    {"talvo::TimestampRuntime::subFromTimestamp", &TimestampRuntime::Descriptors::subFromTimestamp},
    {"talvo::TimestampRuntime::subInterval", &TimestampRuntime::Descriptors::subInterval},
    {"talvo::TimestampRuntime::subTimestamp", &TimestampRuntime::Descriptors::subTimestamp},
    {"talvo::TimestampRuntime::utcToLocal", &TimestampRuntime::Descriptors::utcToLocal},
    {"talvo::Tracer::printTraceBool", &Tracer::Descriptors::printTraceBool},
    {"talvo::Tracer::printTraceCString", &Tracer::Descriptors::printTraceCString},
    {"talvo::Tracer::printTraceD128", &Tracer::Descriptors::printTraceD128},
    {"talvo::Tracer::printTraceDouble", &Tracer::Descriptors::printTraceDouble},
    {"talvo::Tracer::printTraceInt16", &Tracer::Descriptors::printTraceInt16},
    {"talvo::Tracer::printTraceInt32", &Tracer::Descriptors::printTraceInt32},
    {"talvo::Tracer::printTraceInt64", &Tracer::Descriptors::printTraceInt64},
    {"talvo::Tracer::printTraceInt8", &Tracer::Descriptors::printTraceInt8},
    {"talvo::Tracer::printTracePtr", &Tracer::Descriptors::printTracePtr},
    {"talvo::Tracer::printTraceStringPtr", &Tracer::Descriptors::printTraceStringPtr},
    {"talvo::TupleMaterializationBuffer::allocateBuffer", &TupleMaterializationBuffer::Descriptors::allocateBuffer},
    {"talvo::TupleMaterializationBuffer::clearBuffer", &TupleMaterializationBuffer::Descriptors::clearBuffer},
    {"talvo::TupleMaterializationBuffer::destroy", &TupleMaterializationBuffer::Descriptors::destroy},
    {"talvo::TupleMaterializationBuffer::getStoredTupleCount", &TupleMaterializationBuffer::Descriptors::getStoredTupleCount},
    {"talvo::TupleMaterializationBuffer::getTuple", &TupleMaterializationBuffer::Descriptors::getTuple},
    {"talvo::TupleMaterializationBuffer::init", &TupleMaterializationBuffer::Descriptors::init},
    {"talvo::TupleMaterializationBuffer::storeTuple", &TupleMaterializationBuffer::Descriptors::storeTuple},
    {"talvo::UnknownRuntime::input", &UnknownRuntime::Descriptors::input},
    {"talvo::UnknownRuntime::output", &UnknownRuntime::Descriptors::output},
    {"talvo::VoidRuntime::input", &VoidRuntime::Descriptors::input},
    {"talvo::VoidRuntime::output", &VoidRuntime::Descriptors::output},
};
//---------------------------------------------------------------------------
/// Functions of existing classes that wait for a subsystem of their own
const set<string_view> awaitedFunctions = {};
//---------------------------------------------------------------------------
/// Signatures that follow the function's C++ type where the catalog shows
/// another pointer type of the same machine representation
const map<string_view, string_view> derivedSignatures = {
    // the overflow flag is a byte, uint8_t*
    {"talvo::Int128Logic::mulShift10", "data128 (data128, data128, int32, int8*)"},
    {"talvo::Int128Logic::mulWithOverflow", "data128 (data128, data128, int8*)"},
    // the target is constructed in storage given as bytes
    {"talvo::FixedBufferTarget::init", "void (int8*)"},
    // the truncation flag is a byte, uint8_t*
    {"talvo::TextRuntime::boundCheck", "data128 (data128, int32, int8*)"},
    // the string target is a declared run-time class
    {"talvo::TextRuntime::finishStringTarget", "data128 (talvo::StringTarget*, int64)"},
    {"talvo::TextRuntime::initializeStringTarget", "void (talvo::StringTarget*)"},
};
//---------------------------------------------------------------------------
string classOf(string_view key)
// The key without its last component
{
    size_t end = key.rfind("::");
    return string(key.substr(0, end == string_view::npos ? 0 : end));
}
//---------------------------------------------------------------------------
string methodOf(string_view key)
// The key's last component
{
    size_t end = key.rfind("::");
    return string(key.substr(end == string_view::npos ? 0 : end + 2));
}
//---------------------------------------------------------------------------
string signatureText(const RuntimeFunctionDescriptor& descriptor)
// "result (parameters)", object types by name without the word "object"
{
    auto text = [](const IRType& type) {
        string result = type.text();
        return result.rfind("object ", 0) == 0 ? result.substr(7) : result;
    };
    string result = text(descriptor.signature.front()) + " (";
    for (size_t index = 1; index < descriptor.signature.size(); ++index) result += (index > 1 ? ", " : "") + text(descriptor.signature[index]);
    return result + ")";
}
//---------------------------------------------------------------------------
void* lookup(string_view key)
// The registered address
{
    return RuntimeFunctionRegistry::lookup(key.size(), key.data());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctionCatalog, KeysOfExistingClassesResolve) {
    map<string, const RuntimeFunctionDescriptor*> byKey;
    for (auto& keyed : keyedDescriptors) byKey[keyed.key] = keyed.descriptor;
    // A class exists when it has a descriptor, a registered key or a declared run-time type
    set<string> existing;
    for (auto& keyed : keyedDescriptors) existing.insert(classOf(keyed.key));
    for (auto& entry : runtimeFunctionCatalog)
        if (lookup(entry.key)) existing.insert(classOf(entry.key));
    for (const IRType& type : declaredRuntimeTypes()) existing.insert(type.objectName());

    map<string, unsigned> missing;
    unsigned missingCount = 0;
    for (auto& entry : runtimeFunctionCatalog) {
        SCOPED_TRACE(entry.key);
        string cls = classOf(entry.key);
        void* address = lookup(entry.key);
        if (!address) {
            EXPECT_TRUE(!existing.count(cls) || awaitedFunctions.count(entry.key)) << "a function of an existing class is not registered";
            ++missing[cls.empty() ? entry.key : cls];
            ++missingCount;
            continue;
        }
        auto found = byKey.find(entry.key);
        if (found != byKey.end()) {
            EXPECT_EQ(reinterpret_cast<uint64_t>(address), found->second->function) << "the key resolves to another function";
        }
    }
    EXPECT_EQ(lookup("fmod"), reinterpret_cast<void*>(static_cast<double (*)(double, double)>(&::fmod)));
    EXPECT_EQ(lookup("pow"), reinterpret_cast<void*>(static_cast<double (*)(double, double)>(&::pow)));
    EXPECT_EQ(lookup("sincos"), reinterpret_cast<void*>(static_cast<void (*)(double, double*, double*)>(&::sincos)));

    // What later work has to register
    cout << "catalogued keys: " << size(runtimeFunctionCatalog) << ", not yet registered: " << missingCount << '\n';
    for (auto& [cls, count] : missing) cout << "  " << cls << ": " << count << " missing\n";
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctionCatalog, DescriptorsMatchTheirEntries) {
    map<string_view, const CatalogEntry*> entries;
    for (auto& entry : runtimeFunctionCatalog) entries[entry.key] = &entry;
    unsigned awaitingEmitters = 0;
    for (auto& keyed : keyedDescriptors) {
        SCOPED_TRACE(keyed.key);
        const RuntimeFunctionDescriptor& descriptor = *keyed.descriptor;
        auto found = entries.find(keyed.key);
        ASSERT_NE(found, entries.end());
        const CatalogEntry& entry = *found->second;
        EXPECT_EQ(string(descriptor.methodName()), methodOf(keyed.key));
        EXPECT_NE(descriptor.function, 0u);
        ASSERT_FALSE(descriptor.signature.empty());
        EXPECT_EQ(strlen(descriptor.extraText), descriptor.signature.size());
        EXPECT_STREQ(descriptor.extraText, entry.letters);
        auto derived = derivedSignatures.find(keyed.key);
        EXPECT_EQ(signatureText(descriptor), derived == derivedSignatures.end() ? entry.signature : derived->second);
        // Inline flags go with an emitter; until the emitter exists the function is called
        const uint32_t inlineFlags = RuntimeFunctionDescriptor::InlineCheap | RuntimeFunctionDescriptor::InlineAll;
        EXPECT_EQ(descriptor.inlineEmitter != nullptr, (descriptor.flags & inlineFlags) != 0);
        EXPECT_EQ(descriptor.flags, descriptor.inlineEmitter ? entry.flags : entry.flags & ~inlineFlags);
        if (!descriptor.inlineEmitter && (entry.flags & inlineFlags)) ++awaitingEmitters;
    }
    cout << "descriptors checked: " << size(keyedDescriptors) << ", called until their inline emitter exists: " << awaitingEmitters << '\n';
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctionCatalog, CompleteClassesHaveEveryDescriptor) {
    // Every catalogued function of these classes is called through a descriptor
    // that resolves to the registered address with the catalogued signature
    const set<string> completeClasses = {"talvo::BitRuntime", "talvo::ByteArrayRuntime", "talvo::Char1Runtime", "talvo::CharRuntime"};
    set<string_view> described;
    for (auto& keyed : keyedDescriptors) described.insert(keyed.key);
    map<string, unsigned> counts;
    for (auto& entry : runtimeFunctionCatalog) {
        if (!completeClasses.count(classOf(entry.key))) continue;
        SCOPED_TRACE(entry.key);
        EXPECT_TRUE(described.count(entry.key)) << "no descriptor";
        ++counts[classOf(entry.key)];
    }
    const map<string, unsigned> expected = {{"talvo::BitRuntime", 6}, {"talvo::ByteArrayRuntime", 21}, {"talvo::Char1Runtime", 9}, {"talvo::CharRuntime", 7}};
    EXPECT_EQ(counts, expected);
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctionCatalog, KeysAreExact) {
    // Method names alone, and keys with a wrong prefix, are no keys
    for (const char* key : {"input", "talvo::TextRuntime::", "TextRuntime::input", "talvo::talvo::TextRuntime::input", "talvo::TextRuntime::input "}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(lookup(key), nullptr);
    }
    EXPECT_NE(lookup("talvo::TextRuntime::input"), nullptr);
}
//---------------------------------------------------------------------------
TEST(RuntimeFunctionCatalog, TheVMCanCallEveryDescriptor) {
    // The VM calls a run-time function through the native stub of its call shape
    for (auto& keyed : keyedDescriptors) {
        SCOPED_TRACE(keyed.key);
        const auto& signature = keyed.descriptor->signature;
        vector<IRTypeCode> parameters;
        for (size_t index = 1; index < signature.size(); ++index) parameters.push_back(signature[index].typeCode());
        string shape = vmCallSignatureName(signature.front().typeCode(), parameters.data(), static_cast<uint32_t>(parameters.size()));
        VMOpcode opcode;
        EXPECT_TRUE(findVMOpcode(shape, opcode)) << shape;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
