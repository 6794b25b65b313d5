#include "cts/codegen/algebra/driver/PipelineOrdering.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/ir/CodeGen.hpp"
#include <algorithm>
#include <stdexcept>
#include <vector>
#include <tsl/hopscotch_map.h>
#include <tsl/hopscotch_set.h>
//---------------------------------------------------------------------------
// The plan generator walks the pipeline events with an explicit stack, so
// that deep plans do not exhaust the thread's stack: a frame per scheduled
// event, whose continuation runs whenever the frame is on top.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The registered pipelines as a forest: each Input, RepeatedInput and
/// SubPipeline target is a child of the pipeline that registered the event.
/// Answers nearest-common-ancestor questions by walking parent links.
class PipelineForest {
    /// The node index of every registered pipeline
    tsl::hopscotch_map<const Pipeline*, uint32_t> indexes;
    /// The pipeline of each node
    std::vector<Pipeline*> nodes;
    /// The parent node of each node; -1 for a tree's root
    std::vector<int32_t> parents;
    /// The nodes that read each node through SharedInput events
    std::vector<std::vector<uint32_t>> readers;

    public:
    /// Constructor; indexes the context's pipelines and links the children
    explicit PipelineForest(const CompilationContext& context);

    /// The node of a pipeline; "Couldn't find key." (std::out_of_range) for an unregistered one
    uint32_t nodeOf(const Pipeline* pipeline) const;
    /// The pipeline of a node
    Pipeline* pipelineOf(uint32_t node) const { return nodes[node]; }
    /// The ancestors of a node, the node first and the tree's root last
    std::vector<uint32_t> pathToRoot(uint32_t node) const;
    /// The nodes that read a node as a shared input
    const std::vector<uint32_t>& readersOf(uint32_t node) const { return readers[node]; }
};
//---------------------------------------------------------------------------
PipelineForest::PipelineForest(const CompilationContext& context)
// A node keeps its first parent
{
    indexes.max_load_factor(0.9f);
    for (Pipeline* pipeline : context.pipelines) {
        if (indexes.contains(pipeline)) continue;
        indexes.emplace(pipeline, static_cast<uint32_t>(nodes.size()));
        nodes.push_back(pipeline);
    }
    parents.assign(nodes.size(), -1);
    readers.assign(nodes.size(), {});
    for (uint32_t node = 0; node < nodes.size(); ++node)
        for (const PipelineEvent& event : nodes[node]->events) {
            switch (event.kind) {
                case PipelineEventKind::Input:
                case PipelineEventKind::RepeatedInput:
                case PipelineEventKind::SubPipeline: {
                    uint32_t child = nodeOf(event.target);
                    if (parents[child] < 0 && child != node) parents[child] = static_cast<int32_t>(node);
                    break;
                }
                case PipelineEventKind::RunAfter: nodeOf(event.target); break;
                case PipelineEventKind::SharedInput: readers[nodeOf(event.target)].push_back(node); break;
                default: break;
            }
        }
}
//---------------------------------------------------------------------------
uint32_t PipelineForest::nodeOf(const Pipeline* pipeline) const
// The map's own message for a missing key
{
    auto iter = indexes.find(pipeline);
    if (iter == indexes.end()) throw std::out_of_range("Couldn't find key.");
    return iter->second;
}
//---------------------------------------------------------------------------
std::vector<uint32_t> PipelineForest::pathToRoot(uint32_t node) const
// Bounded by the node count, so that a cycle of links cannot loop forever
{
    std::vector<uint32_t> path{node};
    while (parents[path.back()] >= 0 && path.size() <= nodes.size()) path.push_back(static_cast<uint32_t>(parents[path.back()]));
    return path;
}
//---------------------------------------------------------------------------
/// Among events scheduled together, the event whose target is the key waits for the events of the listed targets
using RunAfterMap = tsl::hopscotch_map<const Pipeline*, std::vector<Pipeline*>>;
//---------------------------------------------------------------------------
/// Fills the RunAfterMap: for a RunAfter event of P on Q, the subtree below
/// their nearest common ancestor that holds P waits for the one holding Q.
/// P in a tree whose root is a shared input stands for every reader of that
/// root, as whichever reader comes first generates it.
RunAfterMap collectRunAfter(const CompilationContext& context, const PipelineForest& forest)
// Nothing for targets that are ancestors, or in another tree
{
    RunAfterMap result;
    result.max_load_factor(0.9f);
    for (Pipeline* pipeline : context.pipelines)
        for (const PipelineEvent& event : pipeline->events) {
            if (event.kind != PipelineEventKind::RunAfter) continue;
            std::vector<uint32_t> pathQ = forest.pathToRoot(forest.nodeOf(event.target));
            std::vector<uint32_t> waiters{forest.nodeOf(pipeline)};
            tsl::hopscotch_set<uint32_t> seen{waiters.back()};
            while (!waiters.empty()) {
                std::vector<uint32_t> pathP = forest.pathToRoot(waiters.back());
                waiters.pop_back();
                for (uint32_t reader : forest.readersOf(pathP.back())) {
                    if (seen.insert(reader).second) waiters.push_back(reader);
                    // A reader above Q generates the shared root among its own
                    // inputs: that event waits for the input holding Q
                    auto onPath = std::find(pathQ.begin(), pathQ.end(), reader);
                    if (onPath != pathQ.begin() && onPath != pathQ.end()) result[forest.pipelineOf(pathP.back())].push_back(forest.pipelineOf(*std::prev(onPath)));
                }
                // Walk both paths from their roots while they agree
                auto p = pathP.rbegin(), q = pathQ.rbegin();
                if (*p != *q) continue;
                while (std::next(p) != pathP.rend() && std::next(q) != pathQ.rend() && *std::next(p) == *std::next(q)) ++p, ++q;
                // *p is the nearest common ancestor
                if (std::next(p) == pathP.rend() || std::next(q) == pathQ.rend()) continue;
                result[forest.pipelineOf(*std::next(p))].push_back(forest.pipelineOf(*std::next(q)));
            }
        }
    return result;
}
//---------------------------------------------------------------------------
/// What a frame does when it is on top of the stack
enum class PipelineContinuation : uint8_t { Visit, Finish, FinishShared, FinishSubPipeline };
//---------------------------------------------------------------------------
/// One scheduled event of the walk
struct PipelineFrame {
    /// The event; its target is the frame's pipeline
    PipelineEvent* event;
    /// The continuation
    PipelineContinuation continuation = PipelineContinuation::Visit;
    /// The step that follows a produced-flag wrapper
    uint32_t afterProduce = 0;
    /// The first step of a repetition
    uint32_t repeatStep = 0;
    /// The step after a repetition
    uint32_t repeatDone = 0;
};
//---------------------------------------------------------------------------
/// The state of one walk over the pipeline events
class PipelineTraversal {
    /// The context
    CompilationContext& context;
    /// The frames
    std::vector<PipelineFrame> stack;
    /// The pipelines already visited through a SharedInput event
    tsl::hopscotch_set<const Pipeline*> visitedShared;
    /// The ordering constraints of RunAfter events
    RunAfterMap runAfter;

    /// Handles a frame's event the first time it is on top
    void visitEvent(PipelineFrame& frame);
    /// Ends a frame whose inputs were generated: the pipeline and the wrappers' ends
    void finishEvent(PipelineFrame& frame);
    /// Ends a frame of a pipeline that holds nested pipelines
    void finishSubPipelineEvent(PipelineFrame& frame);
    /// Ends the repetition and the produced-flag wrapper of a frame
    void finishWrappers(const PipelineFrame& frame);
    /// The events in the order their waits allow, reversed
    void orderEvents(std::vector<PipelineEvent*>& events) const;
    /// The pipeline's code, wrapped by its condition
    void generateConditional(Pipeline& pipeline);

    public:
    /// Constructor
    PipelineTraversal(CompilationContext& context, RunAfterMap runAfter) : context(context), runAfter(std::move(runAfter)) { visitedShared.max_load_factor(0.9f); }

    /// Walks from a synthetic Input event on the pipeline
    void run(Pipeline& start);
};
//---------------------------------------------------------------------------
/// The events of a pipeline and of the pipelines nested in it, without the SubPipeline events
std::vector<PipelineEvent*> collectInputEvents(Pipeline& pipeline)
// Depth first, the last registered nested pipeline first
{
    std::vector<PipelineEvent*> result;
    std::vector<Pipeline*> worklist{&pipeline};
    while (!worklist.empty()) {
        Pipeline* current = worklist.back();
        worklist.pop_back();
        for (PipelineEvent& event : current->events) {
            if (event.kind == PipelineEventKind::SubPipeline)
                worklist.push_back(event.target);
            else
                result.push_back(&event);
        }
    }
    return result;
}
//---------------------------------------------------------------------------
/// The SubPipeline events of nested pipelines that hold no nested pipelines themselves
std::vector<PipelineEvent*> collectLeafSubPipelines(Pipeline& pipeline)
// A worklist of SubPipeline events, taken from its end
{
    auto subPipelineEvents = [](Pipeline& owner, std::vector<PipelineEvent*>& out) {
        bool found = false;
        for (PipelineEvent& event : owner.events)
            if (event.kind == PipelineEventKind::SubPipeline) {
                out.push_back(&event);
                found = true;
            }
        return found;
    };
    std::vector<PipelineEvent*> result, worklist;
    subPipelineEvents(pipeline, worklist);
    while (!worklist.empty()) {
        PipelineEvent* event = worklist.back();
        worklist.pop_back();
        if (!subPipelineEvents(*event->target, worklist)) result.push_back(event);
    }
    return result;
}
//---------------------------------------------------------------------------
/// Does the pipeline register nested pipelines?
bool hasSubPipelines(const Pipeline& pipeline)
// Any SubPipeline event
{
    return std::any_of(pipeline.events.begin(), pipeline.events.end(), [](const PipelineEvent& event) { return event.kind == PipelineEventKind::SubPipeline; });
}
//---------------------------------------------------------------------------
/// The nested pipelines that hold nested pipelines themselves, each before
/// the ones nested in it
std::vector<Pipeline*> collectInnerSubPipelines(Pipeline& pipeline)
// Depth first from the root; the root itself is not among them
{
    std::vector<Pipeline*> result, worklist{&pipeline};
    while (!worklist.empty()) {
        Pipeline* current = worklist.back();
        worklist.pop_back();
        for (PipelineEvent& event : current->events)
            if (event.kind == PipelineEventKind::SubPipeline && hasSubPipelines(*event.target)) {
                result.push_back(event.target);
                worklist.push_back(event.target);
            }
    }
    return result;
}
//---------------------------------------------------------------------------
void PipelineTraversal::run(Pipeline& start)
// Runs the top frame's continuation until the stack is empty
{
    PipelineEvent startEvent;
    startEvent.target = &start;
    stack.reserve(128);
    stack.push_back({&startEvent});
    while (!stack.empty()) {
        PipelineFrame frame = stack.back();
        switch (frame.continuation) {
            case PipelineContinuation::Visit: visitEvent(frame); break;
            case PipelineContinuation::Finish:
                stack.pop_back();
                finishEvent(frame);
                break;
            case PipelineContinuation::FinishShared: stack.pop_back(); break;
            case PipelineContinuation::FinishSubPipeline:
                stack.pop_back();
                finishSubPipelineEvent(frame);
                break;
        }
    }
}
//---------------------------------------------------------------------------
void PipelineTraversal::visitEvent(PipelineFrame& frame)
// Wrappers begin, callbacks run, the inputs are pushed in the computed order
{
    size_t frameIndex = stack.size() - 1;
    PipelineEvent& event = *frame.event;
    Pipeline& pipeline = *event.target;
    CodeGen& codegen = *context.codegen;
    bool shared = event.kind == PipelineEventKind::SharedInput;
    frame.continuation = PipelineContinuation::Finish;
    if (pipeline.generated) {
        frame.continuation = PipelineContinuation::FinishShared;
        stack[frameIndex] = frame;
        return;
    }
    if (shared) {
        frame.continuation = PipelineContinuation::FinishShared;
        if (!visitedShared.insert(&pipeline).second) {
            stack[frameIndex] = frame;
            return;
        }
    }
    if (!shared && pipeline.producedFlagOffset) {
        uint32_t produce = context.addPlanStep();
        uint32_t after = context.addPlanStep();
        IRUInt8 flag(&codegen, context.statePointer(pipeline.producedFlagOffset).load(IRType(IRTypeKind::Int8)));
        context.returnByCondition(flag == 0, produce, after);
        context.beginPlanStep(produce, "produce");
        context.statePointer(pipeline.producedFlagOffset).store(IRType(IRTypeKind::Int8), IRUInt8(codegen, 1));
        frame.afterProduce = after;
    }
    if (event.kind == PipelineEventKind::RepeatedInput) {
        frame.repeatStep = context.addPlanStep();
        frame.repeatDone = context.addPlanStep();
        context.returnByCondition(event.condition(), frame.repeatStep, frame.repeatDone);
        context.beginPlanStep(frame.repeatStep, "repeat");
    }
    std::vector<PipelineEvent*> gathered;
    if (hasSubPipelines(pipeline)) {
        gathered = collectInputEvents(pipeline);
        frame.continuation = PipelineContinuation::FinishSubPipeline;
    } else {
        for (PipelineEvent& own : pipeline.events) gathered.push_back(&own);
    }
    stack[frameIndex] = frame;
    std::vector<PipelineEvent*> scheduled;
    for (PipelineEvent* input : gathered) {
        switch (input->kind) {
            case PipelineEventKind::Input:
            case PipelineEventKind::SharedInput:
            case PipelineEventKind::RepeatedInput: scheduled.push_back(input); break;
            case PipelineEventKind::Callback:
                if (!shared) input->callback();
                break;
            case PipelineEventKind::ExclusivePrepare:
                if (!shared) {
                    uint32_t prepare = context.addPlanStep();
                    uint32_t done = context.addPlanStep();
                    context.beginPlanStep(prepare, "exclusivePrepare");
                    input->callback();
                    context.beginPlanStep(done, "exclusivePrepareDone");
                }
                break;
            default: break;
        }
    }
    orderEvents(scheduled);
    for (PipelineEvent* input : scheduled) stack.push_back({input});
}
//---------------------------------------------------------------------------
void PipelineTraversal::finishWrappers(const PipelineFrame& frame)
// The repetition's test, then the produced flag's end
{
    const PipelineEvent& event = *frame.event;
    if (event.kind == PipelineEventKind::RepeatedInput) {
        context.returnByCondition(frame.event->condition(), frame.repeatStep, frame.repeatDone);
        context.beginPlanStep(frame.repeatDone, "repeatDone");
    }
    if (event.kind != PipelineEventKind::SharedInput && event.target->producedFlagOffset) {
        context.emitReturn(frame.afterProduce);
        context.beginPlanStep(frame.afterProduce, "produceDone");
    }
}
//---------------------------------------------------------------------------
void PipelineTraversal::finishEvent(PipelineFrame& frame)
// The pipeline itself after its inputs
{
    generateConditional(*frame.event->target);
    frame.event->target->generated = true;
    finishWrappers(frame);
}
//---------------------------------------------------------------------------
void PipelineTraversal::finishSubPipelineEvent(PipelineFrame& frame)
// The root's local-state frame around its nested leaves, under the root's condition
{
    Pipeline& pipeline = *frame.event->target;
    uint32_t conditional = 0, after = 0;
    if (pipeline.condition) {
        conditional = context.addPlanStep();
        after = context.addPlanStep();
        context.returnByCondition(pipeline.condition(), conditional, after);
        context.beginPlanStep(conditional, "conditionalPipeline");
    }
    // Only the leaves are generated as pipelines of their own; a nested
    // pipeline between them and the root (the input of a UNION ALL whose
    // source is another UNION ALL) still gets its translators' hooks, so
    // that a join there scans its build side after the probes
    std::vector<Pipeline*> inner = collectInnerSubPipelines(pipeline);
    pipeline.beginTranslators(context);
    for (Pipeline* nested : inner) nested->beginTranslators(context);
    pipeline.generateLocalStateSteps(context);
    std::vector<PipelineEvent*> leaves = collectLeafSubPipelines(pipeline);
    orderEvents(leaves);
    for (auto iter = leaves.rbegin(); iter != leaves.rend(); ++iter) generateConditional(*(*iter)->target);
    for (auto iter = inner.rbegin(); iter != inner.rend(); ++iter) (*iter)->afterTranslators(context);
    pipeline.afterTranslators(context);
    pipeline.finishLocalState(context);
    pipeline.generated = true;
    if (pipeline.condition) {
        context.beginPlanStep(after, "afterConditionalPipeline");
        if (pipeline.repeatWhileTrue) {
            uint32_t end = context.addPlanStep();
            context.returnByCondition(pipeline.condition(), conditional, end);
            context.beginPlanStep(end, "afterLoopPipeline");
        }
    }
    finishWrappers(frame);
}
//---------------------------------------------------------------------------
void PipelineTraversal::generateConditional(Pipeline& pipeline)
// The condition is emitted anew at each test
{
    if (!pipeline.condition) {
        pipeline.generate(context);
        return;
    }
    uint32_t conditional = context.addPlanStep();
    uint32_t after = context.addPlanStep();
    context.returnByCondition(pipeline.condition(), conditional, after);
    context.beginPlanStep(conditional, "conditionalPipeline");
    pipeline.generate(context);
    context.beginPlanStep(after, "afterConditionalPipeline");
    if (pipeline.repeatWhileTrue) {
        uint32_t end = context.addPlanStep();
        context.returnByCondition(pipeline.condition(), conditional, end);
        context.beginPlanStep(end, "afterLoopPipeline");
    }
}
//---------------------------------------------------------------------------
void PipelineTraversal::orderEvents(std::vector<PipelineEvent*>& events) const
// Topological order by waiting counts; an event is scheduled as soon as nothing it waits for is left
{
    tsl::hopscotch_set<const Pipeline*> scheduled;
    tsl::hopscotch_map<const Pipeline*, std::vector<size_t>> waiting;
    scheduled.max_load_factor(0.9f);
    waiting.max_load_factor(0.9f);
    std::vector<uint32_t> counts(events.size(), 0);
    std::vector<PipelineEvent*> output;
    std::vector<size_t> ready;
    // Only pipelines among the events can be waited for: a predecessor that is
    // not one of them (a nested pipeline's owner that holds nested pipelines
    // itself) would keep its waiter from ever being scheduled
    tsl::hopscotch_set<const Pipeline*> targets;
    targets.max_load_factor(0.9f);
    for (PipelineEvent* event : events) targets.insert(event->target);
    auto release = [&](size_t first) {
        ready.push_back(first);
        while (!ready.empty()) {
            size_t index = ready.back();
            ready.pop_back();
            const Pipeline* target = events[index]->target;
            scheduled.insert(target);
            output.push_back(events[index]);
            auto iter = waiting.find(target);
            if (iter == waiting.end()) continue;
            std::vector<size_t> waiters = std::move(iter.value());
            waiting.erase(iter);
            for (size_t waiter : waiters)
                if (--counts[waiter] == 0) ready.push_back(waiter);
        }
    };
    for (size_t index = 0; index < events.size(); ++index) {
        PipelineEvent& event = *events[index];
        auto wait = [&](const Pipeline* awaited) {
            if (!awaited || scheduled.contains(awaited) || !targets.contains(awaited)) return;
            waiting[awaited].push_back(index);
            ++counts[index];
        };
        wait(event.predecessor);
        if (auto iter = runAfter.find(event.target); iter != runAfter.end())
            for (Pipeline* awaited : iter->second) wait(awaited);
        if (!counts[index]) release(index);
    }
    events.assign(output.rbegin(), output.rend());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void generatePipelines(CompilationContext& context, Pipeline& pipeline)
// The forest and the RunAfter constraints are rebuilt at every call
{
    PipelineForest forest(context);
    PipelineTraversal traversal(context, collectRunAfter(context, forest));
    traversal.run(pipeline);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
