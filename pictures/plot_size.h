#pragma once

#include <string>

#include <opencv2/core.hpp>

namespace pictures {

// The size a trace plot is drawn at unless asked otherwise.
const cv::Size default_plot_size{1200, 420};

// A plot's size as a command line gives it, "<W>x<H>" in pixels. Throws
// std::invalid_argument whose what() says what the text must be, for the
// programs' own wording of a refused value.
cv::Size readPlotSize(const std::string& text);

} // namespace pictures
