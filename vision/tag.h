#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include <opencv2/core.hpp>

#include "pipeline/slot_contract.h"

namespace vision {

// One keyframe put into one class: a row of the result file together with
// the model the class was founded on. Copies share the descriptor's pixels;
// nothing changes a tag's matrix once the tag is made.
struct Tag {
    std::uint64_t keyframe = 0; // the producer's frame number, the first frame being 1
    std::uint64_t class_id = 0; // classes are numbered 0, 1, 2, ... as they are founded
    cv::Mat descriptor;         // the founding keyframe's (or segment's) model
    double threshold = 0.0;     // largest accepted distance, where the producer uses one
};

// Tags in the order they were appended, one per keyframe. In the tray it
// travels as std::shared_ptr<TagList>, always a fresh copy per publication.
using TagList = std::list<Tag>;

} // namespace vision

namespace pipeline {

template <>
struct SlotTypeName<std::shared_ptr<vision::TagList>> {
    static constexpr const char* words = "a list of tags (std::shared_ptr<vision::TagList>)";
};

} // namespace pipeline
