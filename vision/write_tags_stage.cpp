#include "vision/write_tags_stage.h"

#include <set>

#include "base/file_replacement.h"
#include "base/messages.h"
#include "formats/result_csv.h"
#include "pipeline/output_status.h"
#include "pipeline/run_counters.h"
#include "pipeline/settings.h"

namespace vision {

std::string tagsCsv(const TagList& tags)
{
    std::vector<formats::KeyframeClass> rows;
    for (const auto& tag : tags)
        rows.push_back({tag.keyframe, tag.class_id});
    return formats::resultCsvText(rows);
}

pipeline::StageContract<WriteTagsStage> WriteTagsStage::contract()
{
    return {
        pipeline::reads<std::shared_ptr<TagList>>("input_tags", &WriteTagsStage::input_tags),
        pipeline::readsOptional<bool>("input_keyframe", &WriteTagsStage::input_keyframe),
    };
}

WriteTagsStage::WriteTagsStage(std::string name,
                               const std::shared_ptr<boost::property_tree::ptree>& settings,
                               std::shared_ptr<pipeline::Tray> tray)
    : Stage(name, settings, tray)
{
    const pipeline::StageSettings config(*settings, this->name);
    // Its keys are read in their documented order, the tags' slot, the file
    // and the flag's slot, so that a member missing several names the first.
    const auto slots = contract();
    bindSlots(config, pipeline::StageContract<WriteTagsStage>(slots.begin(), slots.begin() + 1));
    filename = config.text("filename");
    bindSlots(config, pipeline::StageContract<WriteTagsStage>(slots.begin() + 1, slots.end()));
    // Found now rather than at the first keyframe, which may come after a
    // long run; nothing is created, so a run without keyframes leaves an
    // earlier file as it was.
    if (filename.empty())
        throw pipeline::UnusableSettingError(this->name, "filename", "the file name is empty");
    const std::string obstacle = base::replacementObstacle(filename);
    if (!obstacle.empty())
        throw pipeline::UnusableSettingError(this->name, "filename",
                                             "cannot write \"" + filename + "\": " + obstacle);
    pipeline::noteOutputExpected(filename);
    pipeline::runCounters().classes = 0;
}

WriteTagsStage::~WriteTagsStage()
{
    if (writer.joinable())
        writer.join();
}

void WriteTagsStage::writeInTurn(std::string text)
{
    if (writer.joinable())
        writer.join();
    pipeline::beginOutputWrite();
    try {
        writer = std::thread([file = filename, text = std::move(text)] {
            std::string reason;
            try {
                reason = base::replaceFileContent(file, text);
            } catch (const std::exception& error) {
                reason = error.what(); // out of memory, most likely
            }
            if (!reason.empty())
                base::printMessage("Error: cannot write \"" + file + "\": " + reason);
            pipeline::noteOutputWrite(file, reason.empty());
            pipeline::endOutputWrite();
        });
    } catch (...) {
        pipeline::endOutputWrite();
        throw;
    }
}

bool WriteTagsStage::process(const std::shared_ptr<pipeline::Tray>& tray)
{
    const auto tags_ptr = tray->get<std::shared_ptr<TagList>>(input_tags);
    const auto keyframe_ptr = tray->get<bool>(input_keyframe);
    if (!tags_ptr || !*tags_ptr)
        return false;
    if (!keyframe_ptr || !*keyframe_ptr)
        return true;

    writeInTurn(tagsCsv(**tags_ptr));
    std::set<std::uint64_t> classes;
    for (const auto& tag : **tags_ptr)
        classes.insert(tag.class_id);
    pipeline::runCounters().classes = static_cast<std::int64_t>(classes.size());
    return true;
}

} // namespace vision
