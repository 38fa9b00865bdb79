#pragma once

#include <string>

namespace pipeline {

// The property tree's XML reader does not look at the names in closing tags,
// so "<Parallel> ... </Paralel>" reads as if it were well formed. This walks
// the tags of text that the reader has accepted and throws
// boost::property_tree::xml_parser_error, with the line, at the first
// closing tag that does not close the element open at that point.
void checkClosingTags(const std::string& text);

} // namespace pipeline
