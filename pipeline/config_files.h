#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "pipeline/nesting_depth.h"

namespace pipeline {

// A configuration file that cannot be opened or parsed. The message names
// the file and, for parse errors, the line.
class ConfigFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The pipeline file: XML, read with no flags so that comments and
// attributes stay in the tree as entries the assembly skips.
std::shared_ptr<boost::property_tree::ptree> readPipelineFile(const std::string& path);

// The same, and the elements that may name stages, with their lines, for
// messages about them.
std::shared_ptr<boost::property_tree::ptree> readPipelineFileAndElements(
    const std::string& path, std::vector<XmlElement>& elements);

// The settings file: JSON that may carry // and /* */ comments.
std::shared_ptr<boost::property_tree::ptree> readSettingsFile(const std::string& path);

// Both throw the reader's file_parser_error for text they cannot take,
// including text nested deeper than max_nesting_depth (nesting_depth.h).
void parsePipelineText(const std::string& text, boost::property_tree::ptree& tree);
void parseSettingsText(const std::string& text, boost::property_tree::ptree& tree);

// Blanks out comments that stand outside strings. Line breaks stay, so a
// parser still reports the line of the original text. An unterminated block
// comment is left as it is for the parser to reject.
std::string stripJsonComments(const std::string& text);

} // namespace pipeline
