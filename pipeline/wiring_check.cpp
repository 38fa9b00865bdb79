/*
 * Words the problems of how a pipeline is put together, at three points of its life. The parsed
 * elements are checked against the registry alone, the slot check needs the built stages, and the
 * idle check needs the counts and tray left by a finished run. Each function returns its findings
 * as text, empty when there are none, and leaves the printing to the caller.
 */
#include "pipeline/wiring_check.h"

#include <algorithm>
#include <set>

#include <boost/algorithm/string/join.hpp>

namespace pipeline {

namespace {

const std::string parallel_element = "Parallel";

std::string slotText(const SlotUse& use)
{
    if (use.key.empty())
        return "slot \"" + use.slot + "\"";
    return "slot \"" + use.slot + "\" (key \"" + use.key + "\")";
}

template <typename Visit>
void forEachStage(const Pipeline& pipeline, Visit&& visit)
{
    for (const auto& group : pipeline.stageGroups())
        for (const auto& stage : group)
            visit(*stage);
}

// The same stage listed twice would say the same thing twice.
void addOnce(std::vector<std::string>& lines, const std::string& line)
{
    // Only identical lines are dropped, and the rest keep the order in which they were first
    // found.
    if (std::find(lines.begin(), lines.end(), line) == lines.end())
        lines.push_back(line);
}

} // namespace

std::vector<std::string> unknownStageWarnings(const std::string& pipeline_file,
                                              const std::vector<XmlElement>& elements,
                                              const StageRegistry& registry)
{
    std::vector<std::string> names;
    for (const auto& entry : registry)
        names.push_back(entry.first);
    // Parallel is an element of the pipeline file but not a registered stage, so it is added for
    // suggestions only.
    std::vector<std::string> with_parallel = names;
    with_parallel.push_back(parallel_element);

    std::vector<std::string> lines;
    for (const auto& element : elements) {
        if (registry.count(element.name) != 0)
            continue;
        const std::string place =
            "Warning: pipeline file \"" + pipeline_file + "\", line " + std::to_string(element.line) + ": ";
        // A Parallel with a parent is nested and gets a warning; one at the top level is valid and
        // is skipped just below.
        if (element.name == parallel_element && !element.parent.empty()) {
            lines.push_back(place + "a Parallel element inside another is ignored (groups do not nest)");
            continue;
        }
        if (element.name == parallel_element)
            continue;
        std::string line = place + "\"" + element.name + "\" names no stage and is ignored";
        // Inside a parent, Parallel is not suggested, since following that hint would only lead to
        // the nesting warning.
        const std::string meant = nearestName(element.name, element.parent.empty() ? with_parallel : names);
        if (!meant.empty())
            line += " (did you mean \"" + meant + "\"?)";
        lines.push_back(line);
    }
    return lines;
}

std::string noStageProblem(const std::string& pipeline_file, const std::vector<XmlElement>& elements,
                           const StageRegistry& registry)
{
    std::vector<std::string> names;
    for (const auto& entry : registry)
        names.push_back(entry.first);
    std::vector<std::string> unknown;
    for (const auto& element : elements) {
        // One registered name anywhere, inside a Parallel or not, means there is something to run,
        // so names collected so far are dropped.
        if (element.name != parallel_element && registry.count(element.name) != 0)
            return "";
        if (element.name == parallel_element)
            continue;
        std::string named = "\"" + element.name + "\" (line " + std::to_string(element.line);
        const std::string meant = nearestName(element.name, names);
        if (!meant.empty())
            named += ", did you mean \"" + meant + "\"?";
        unknown.push_back(named + ")");
    }
    const std::string problem = "pipeline file \"" + pipeline_file + "\" leaves no stage to run";
    // Reached when the file has no elements or nothing but Parallel ones.
    if (unknown.empty())
        return problem + ": it holds no stage element";
    // Enough to show what went wrong; a file of lower-case names lists them all.
    const std::size_t shown = std::min<std::size_t>(unknown.size(), 3);
    std::string list;
    // Two names read "A and B", three "A, B and C". With five, k + 1 never reaches the size, so
    // the result is "A, B, C" and the line below adds " and 2 more".
    for (std::size_t k = 0; k < shown; ++k)
        list += (k == 0 ? "" : k + 1 == unknown.size() ? " and " : ", ") + unknown[k];
    if (unknown.size() > shown)
        list += " and " + std::to_string(unknown.size() - shown) + " more";
    return problem + ": " + list + (unknown.size() == 1 ? " names no stage" : " name no stage");
}

std::vector<std::string> unwrittenSlotWarnings(const Pipeline& pipeline, const std::string& frame_slot)
{
    // All writers are collected before any reader is looked at, so a slot written only by a later
    // stage counts as written: the tray keeps its value for the next frame. The frame slot is
    // there from the start because the run fills it.
    std::set<std::string> written{frame_slot};
    forEachStage(pipeline, [&](const Stage& stage) {
        for (const auto& use : stage.writtenSlots())
            written.insert(use.slot);
    });
    std::vector<std::string> lines;
    forEachStage(pipeline, [&](const Stage& stage) {
        // Optional inputs are reported too, as a slot that nothing writes may be a misspelt name.
        for (const auto& use : stage.readSlots())
            if (written.count(use.slot) == 0)
                addOnce(lines, "Warning: stage " + stage.stageName() + " reads " + slotText(use) +
                                   ", which no stage writes");
    });
    return lines;
}

// To be called once the threads running the stages have ended, as the counts are read without
// locking.
std::vector<std::string> idleStageWarnings(const Pipeline& pipeline)
{
    const auto tray = pipeline.getTray();
    std::vector<std::string> lines;
    forEachStage(pipeline, [&](const Stage& stage) {
        if (stage.framesCompleted() > 0)
            return;
        const std::string head = "Warning: stage " + stage.stageName() + " did not complete on any frame";
        // Never offered a frame, so its inputs explain nothing and are not examined.
        if (stage.framesOffered() == 0) {
            addOnce(lines, head + ": an earlier stage of its group stopped the group on every frame");
            return;
        }
        std::vector<std::string> empty;
        // The tray never removes a slot, so one missing now was missing on every frame. If all
        // required inputs are present, the line stays without a cause.
        for (const auto& use : stage.readSlots())
            if (!use.optional && !tray->holds(use.slot))
                empty.push_back(slotText(use));
        std::string line = head;
        if (empty.size() == 1)
            line += ": its input " + empty.front() + " was always empty";
        else if (!empty.empty())
            line += ": its inputs " + boost::algorithm::join(empty, ", ") + " were always empty";
        addOnce(lines, line);
    });
    return lines;
}

} // namespace pipeline
