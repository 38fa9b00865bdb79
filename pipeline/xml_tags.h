#pragma once

#include <cstddef>
#include <string>

namespace pipeline {

// Checks the property tree's XML reader leaves out. Both walk the tags of
// the text and throw boost::property_tree::xml_parser_error with the line.

// Before reading: the reader and the tree it builds recurse once per level
// of elements, so a file nested deeply enough would overflow the stack.
// Throws at the first element deeper than `max_depth`.
void checkXmlNesting(const std::string& text, std::size_t max_depth);

// After reading: the reader does not look at the names in closing tags, so
// "<Parallel> ... </Paralel>" reads as if it were well formed. Throws at the
// first closing tag that does not close the element open at that point.
void checkClosingTags(const std::string& text);

} // namespace pipeline
