/*
 * Gathers every slot read and write of the pipeline with its position, then pairs readers with
 * writers of the same slot until two declared types differ. It needs only the built stages'
 * declarations, not a frame, and reports the first clash alone.
 */
#include "pipeline/slot_type_check.h"

#include <vector>

namespace pipeline {

namespace {

// A slot use with where it happens in a frame: the run loop first, then the
// stages in pipeline order.
struct PlacedUse {
    const Stage* stage; // nullptr for the run loop
    // 0 for the run loop; stages count from 1 across all groups, so the run loop comes before
    // every reader.
    std::size_t place;
    SlotUse use;
};

std::string keyText(const SlotUse& use)
{
    return use.key.empty() ? "" : " (key \"" + use.key + "\")";
}

std::string writerText(const PlacedUse& writer, const PlacedUse& reader)
{
    if (!writer.stage)
        return "the run puts each frame there as " + std::string(writer.use.type.words);
    std::string who = "stage " + writer.stage->stageName();
    if (writer.stage == reader.stage)
        who = "it";
    else if (writer.place > reader.place)
        who += ", later in the pipeline,";
    return who + " writes it" + keyText(writer.use) + " as " + writer.use.type.words;
}

} // namespace

std::string slotTypeClash(const Pipeline& pipeline, const std::string& frame_slot)
{
    std::vector<PlacedUse> readers;
    std::vector<PlacedUse> writers{{nullptr, 0, {"", frame_slot, false, SlotType::of<FrameValue>()}}};
    std::size_t place = 0;
    for (const auto& group : pipeline.stageGroups())
        for (const auto& stage : group) {
            ++place;
            for (const auto& use : stage->readSlots())
                readers.push_back({stage.get(), place, use});
            for (const auto& use : stage->writtenSlots())
                writers.push_back({stage.get(), place, use});
        }

    // Two passes over the pairs. For a reader at place 2, the first pass takes a writer at 1 and
    // the second one at 2 (the reader itself) or 3.
    for (const bool earlier : {true, false})
        for (const auto& reader : readers)
            for (const auto& writer : writers) {
                if (writer.use.slot != reader.use.slot || (writer.place < reader.place) != earlier)
                    continue;
                // A use declared without a type cannot clash with anything.
                if (!writer.use.type.id || !reader.use.type.id || writer.use.type == reader.use.type)
                    continue;
                return "stage " + reader.stage->stageName() + " reads slot \"" + reader.use.slot + "\"" +
                       keyText(reader.use) + " as " + reader.use.type.words + ", but " +
                       writerText(writer, reader);
            }
    return "";
}

} // namespace pipeline
