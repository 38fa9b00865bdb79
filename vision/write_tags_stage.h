#pragma once

#include <string>
#include <thread>

#include "pipeline/stage.h"
#include "vision/tag.h"

namespace vision {

// The result file's text (formats/result_csv.h), one row per tag in list
// order.
std::string tagsCsv(const TagList& tags);

// Writes the program's result: on every keyframe the whole tag list found in
// the tray replaces the file's content. A file that cannot be written as
// things stand (see base::replacementObstacle), or an empty name, stops
// the construction with pipeline::UnusableSettingError. A write that fails
// later is reported on standard output and noted in the output status; the
// next keyframe tries again.
//
// The rewrite, with its sync to the disk, runs on a thread of its own, so
// that the frames go on meanwhile: the file goes through the same contents
// in the same order, as each write waits for the one before it, and the
// output status (pipeline::awaitOutputWrites) and the destructor wait for
// the last.
class WriteTagsStage : public pipeline::Stage {
public:
    static pipeline::StageContract<WriteTagsStage> contract();

    WriteTagsStage(std::string name,
                   const std::shared_ptr<boost::property_tree::ptree>& settings,
                   std::shared_ptr<pipeline::Tray> tray);
    ~WriteTagsStage() override;

    bool process(const std::shared_ptr<pipeline::Tray>& tray) override;

private:
    // Replaces the file's content with `text` on the writer thread, once
    // the write before it has ended.
    void writeInTurn(std::string text);

    std::string input_tags;
    std::string filename;
    std::string input_keyframe;
    std::thread writer; // the latest write, joinable until waited for
};

} // namespace vision
