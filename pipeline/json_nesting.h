#pragma once

#include <cstddef>
#include <string>

namespace pipeline {

// The property tree's JSON reader and the tree it builds recurse once per
// level of objects and arrays, so text nested deeply enough would overflow
// the stack. Throws boost::property_tree::json_parser_error, with the line,
// at the first object or array deeper than `max_depth`. Expects text whose
// comments are already blanked out.
void checkJsonNesting(const std::string& text, std::size_t max_depth);

} // namespace pipeline
