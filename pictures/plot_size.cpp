/*
 * Turns a size given as text into a cv::Size and refuses, with std::invalid_argument, both text of
 * another form and sizes outside the plot's limits.
 */
#include "pictures/plot_size.h"

#include <regex>
#include <stdexcept>

#include "pictures/trace_plot.h"

namespace pictures {

cv::Size readPlotSize(const std::string& text)
{
    std::smatch parts;
    // regex_match must fit the whole text, so "1200x420 " with a trailing space is refused; five
    // digits at most keep std::stoi from overflowing.
    if (!std::regex_match(text, parts, std::regex("([0-9]{1,5})x([0-9]{1,5})")))
        throw std::invalid_argument("<width>x<height>, such as 1200x420");
    const cv::Size size(std::stoi(parts[1]), std::stoi(parts[2]));
    if (size.width < smallest_plot.width || size.height < smallest_plot.height ||
        size.width > largest_plot.width || size.height > largest_plot.height)
        throw std::invalid_argument("from " + std::to_string(smallest_plot.width) + "x" +
                                    std::to_string(smallest_plot.height) + " to " +
                                    std::to_string(largest_plot.width) + "x" +
                                    std::to_string(largest_plot.height));
    return size;
}

} // namespace pictures
