#pragma once

#include <string>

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
class WriteTagsStage : public pipeline::Stage {
public:
    static pipeline::StageContract<WriteTagsStage> contract();

    WriteTagsStage(std::string name,
                   const std::shared_ptr<boost::property_tree::ptree>& settings,
                   std::shared_ptr<pipeline::Tray> tray);
    ~WriteTagsStage() override;

    bool process(const std::shared_ptr<pipeline::Tray>& tray) override;

private:
    std::string input_tags;
    std::string filename;
    std::string input_keyframe;
};

} // namespace vision
