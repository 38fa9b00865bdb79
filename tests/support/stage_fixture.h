#pragma once

#include <memory>
#include <string>

#include <boost/property_tree/ptree.hpp>
#include <opencv2/core.hpp>

#include "pipeline/config_files.h"
#include "pipeline/tray.h"

namespace testutil {

inline std::shared_ptr<boost::property_tree::ptree> settingsFrom(const std::string& json)
{
    auto tree = std::make_shared<boost::property_tree::ptree>();
    pipeline::parseSettingsText(json, *tree);
    return tree;
}

// A stage built the way the pipeline builds it: named after its class, from
// the whole settings tree, with no tray of its own.
template <typename StageType>
std::shared_ptr<StageType> makeStage(const std::string& name, const std::string& json)
{
    return std::make_shared<StageType>(name, settingsFrom(json), nullptr);
}

inline std::shared_ptr<cv::Mat> putImage(pipeline::Tray& tray, const std::string& slot,
                                         const cv::Mat& image)
{
    auto ptr = std::make_shared<cv::Mat>(image);
    tray.put(slot, ptr);
    return ptr;
}

inline std::shared_ptr<cv::Mat> getImage(pipeline::Tray& tray, const std::string& slot)
{
    auto ptr = tray.get<std::shared_ptr<cv::Mat>>(slot);
    return ptr ? *ptr : nullptr;
}

inline bool sameMat(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() &&
           (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

} // namespace testutil
