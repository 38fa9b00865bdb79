// The pipeline file's text through the XML reader. A parse error is the
// expected answer to bad text; anything else that leaves is a finding. The
// tree is destroyed at the end, which walks all of it.
#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/ptree.hpp>

#include "fuzz_support.h"
#include "pipeline/config_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    boost::property_tree::ptree tree;
    try {
        pipeline::parsePipelineText(fuzz::text(data, size), tree);
    } catch (const boost::property_tree::ptree_error&) {
    }
    return 0;
}
