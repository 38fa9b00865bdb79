// Both configuration texts, parsed and assembled into a pipeline with the
// real stage registry, as the driver does before the first frame. Parse
// errors and the errors a stage constructor raises over its settings (the
// property tree's and OpenCV's) are configuration errors the driver reports;
// any other way out is a finding.
#include <exception>
#include <memory>
#include <string>

#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/ptree.hpp>
#include <opencv2/core.hpp>

#include "fuzz_support.h"
#include "pipeline/config_files.h"
#include "pipeline/pipeline.h"
#include "vision/builtin_stages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto texts = fuzz::splitAtFirstNul(fuzz::text(data, size));
    auto pipeline_tree = std::make_shared<boost::property_tree::ptree>();
    auto settings_tree = std::make_shared<boost::property_tree::ptree>();
    try {
        pipeline::parsePipelineText(texts.first, *pipeline_tree);
        pipeline::parseSettingsText(texts.second, *settings_tree);
        const pipeline::Pipeline application(pipeline_tree, settings_tree,
                                             vision::builtinStages());
        if (application.stageGroups().size() > pipeline_tree->size())
            fuzz::fail("more groups than top-level elements");
        for (const auto& group : application.stageGroups())
            for (const auto& stage : group)
                if (!stage)
                    fuzz::fail("a group holds an empty stage");
    } catch (const boost::property_tree::ptree_error&) {
    } catch (const cv::Exception&) {
    } catch (const std::exception& error) {
        // The driver would still end in order, but with a message that names
        // no setting: widen the list above only for a deliberate type.
        fuzz::fail(("unexpected exception: " + std::string(error.what())).c_str());
    }
    return 0;
}
