#include "infra/parallel/TaskGroupFlattener.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
FlattenedTask::FlattenedTask(TaskGroupFlattener& flattener, TaskBase& proxied)
    : TaskBase(proxied.transaction), flattener(flattener), proxied(proxied)
// Constructor
{
    copyFlags(proxied);
}
//---------------------------------------------------------------------------
void FlattenedTask::onNothingLeft()
// Forwards to the proxied task
{
    proxied.onNothingLeft();
}
//---------------------------------------------------------------------------
PickResult FlattenedTask::pickWork(WorkSlice& slice)
// Forwards to the proxied task; a chain of proxies ends at a real task
{
    return proxied.pickWork(slice);
}
//---------------------------------------------------------------------------
void FlattenedTask::run(WorkSlice& slice)
// Forwards to the proxied task
{
    proxied.run(slice);
}
//---------------------------------------------------------------------------
void FlattenedTask::afterRun(WorkSlice& slice)
// Forwards to the proxied task
{
    proxied.afterRun(slice);
}
//---------------------------------------------------------------------------
void FlattenedTask::leaveWorker(uint32_t worker)
// Leaves the proxied task inside its own transaction context
{
    proxied.leaveInContext(worker);
}
//---------------------------------------------------------------------------
void FlattenedTask::afterWork(uint32_t worker)
// Forwards to the proxied task
{
    proxied.afterWork(worker);
}
//---------------------------------------------------------------------------
void FlattenedTask::finish()
// Moves the source group on
{
    flattener.advance();
}
//---------------------------------------------------------------------------
void FlattenedTask::abort()
// Fails the source group
{
    flattener.failSource();
}
//---------------------------------------------------------------------------
TaskGroupFlattener::TaskGroupFlattener(TaskGroup& source)
    : source(source)
// Constructor
{
}
//---------------------------------------------------------------------------
void TaskGroupFlattener::add(TaskGroup& target)
// Builds the proxy of the source's first task in place 0
{
    this->target = &target;
    TaskBase* first = source.takeCurrent();
    if (!first) throw RuntimeException(sqlstate::InternalError, sourceMessage("infra/parallel/TaskGroupFlattener", "may not flatten empty task group"));
    places[0].reset();
    places[0].emplace(*this, *first);
    target.addTask(*places[0]);
    ++created;
}
//---------------------------------------------------------------------------
void TaskGroupFlattener::advance()
// The places alternate, so the finishing proxy stays valid while its
// successor is built in the other place
{
    source.finishCurrentTask();
    uint64_t count = created++;
    TaskBase* next = source.takeCurrent();
    if (!next) {
        source.finishGroup();
        return;
    }
    auto& place = places[count % 2];
    place.reset();
    place.emplace(*this, *next);
    places[(count + 1) % 2]->insertAfter(*place);
}
//---------------------------------------------------------------------------
void TaskGroupFlattener::failSource()
// The proxied task gets its abort, the source its onError
{
    source.setError(*target->error());
    source.finishCurrentTask();
    source.finishGroup();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
