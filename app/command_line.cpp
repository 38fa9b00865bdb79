#include "app/command_line.h"

#include <exception>

#include <boost/program_options.hpp>

namespace app {

const std::string usage_text =
    "Arguments --pipeline <link to pipeline xml> --settings <config JSON> "
    "--input <Parent directory of images>";

boost::optional<CommandLine> parseCommandLine(int argc, const char* const argv[])
{
    namespace po = boost::program_options;
    const std::string description =
        "App to cluster regions between keyframes in a video. " + usage_text;
    po::options_description desc(description);
    desc.add_options()
        ("pipeline,p", po::value<std::string>()->required(), "")
        ("settings,s", po::value<std::string>()->required(), "")
        ("input,i", po::value<std::string>()->required(), "");

    po::variables_map vm;
    try {
        // An empty positional description makes any stray word an error.
        const po::positional_options_description no_positional;
        po::store(po::command_line_parser(argc, argv).options(desc).positional(no_positional).run(),
                  vm);
        po::notify(vm);
    } catch (const std::exception&) {
        return boost::none;
    }
    return CommandLine{vm["pipeline"].as<std::string>(), vm["settings"].as<std::string>(),
                       vm["input"].as<std::string>()};
}

} // namespace app
