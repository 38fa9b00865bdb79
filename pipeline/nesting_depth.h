#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <boost/property_tree/detail/xml_parser_error.hpp>

namespace pipeline {

// The property tree's XML and JSON readers descend one call per level of
// nesting, and so do the tree's own copy and destruction: a file nested a few
// thousand levels deep overflows the stack and kills the process. Real
// configuration files nest three or four levels, so the texts are checked
// against this bound before they are parsed.
constexpr std::size_t max_nesting_depth = 100;

// Throw the reader's own parse error (xml_parser_error, json_parser_error)
// naming the line where the text first goes deeper than max_nesting_depth.
// Text that is malformed in other ways is left for the reader to reject.
//
// The XML check also returns the first closing tag that does not name the
// element it closes (the reader accepts any), as the error to raise once the
// reader has accepted the text, so that the reader's own errors come first.
boost::optional<boost::property_tree::xml_parser::xml_parser_error>
checkXmlStructure(const std::string& text);
// An element of the pipeline file that may name a stage, with the line its
// start tag stands on; `parent` is "Parallel" for a child of one, else empty.
struct XmlElement {
    std::string name;
    int line;
    std::string parent;
};

// The top-level elements and the children of top-level Parallel elements,
// in document order, as far as the reader would read the text.
std::vector<XmlElement> listStageElements(const std::string& text);

// Takes the text with its comments already blanked out.
void checkJsonNesting(const std::string& text);

} // namespace pipeline
