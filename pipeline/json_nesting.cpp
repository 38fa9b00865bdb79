/*
 * Counts open brackets outside strings in one pass, without checking that a closing bracket
 * matches the kind of the opening one.
 */
#include "pipeline/json_nesting.h"

#include <boost/property_tree/json_parser/error.hpp>

namespace pipeline {

void checkJsonNesting(const std::string& text, std::size_t max_depth)
{
    std::size_t depth = 0;
    unsigned long line = 1;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n')
            ++line;
        if (in_string) {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            // With max_depth 2, "[[1]]" passes and the third bracket of "[[[" throws.
            if (++depth > max_depth)
                throw boost::property_tree::json_parser::json_parser_error(
                    "values nest more than " + std::to_string(max_depth) + " deep", "", line);
        } else if ((c == '}' || c == ']') && depth > 0) {
            // The guard above keeps a surplus closing bracket from wrapping the unsigned depth
            // around.
            --depth;
        }
    }
}

} // namespace pipeline
