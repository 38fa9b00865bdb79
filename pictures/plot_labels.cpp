#include "pictures/plot_labels.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace pictures {

namespace {

// Labels that sit side by side, as one block: where its members would like
// it to start, on average, and how wide it is.
struct Block {
    std::vector<std::size_t> members;
    double wanted_start = 0.0; // sum over members of (wanted start - offset in block)
    int width = 0;

    double start(double low, double high) const
    {
        const double mean = wanted_start / static_cast<double>(members.size());
        return std::min(std::max(mean, low), high - width);
    }
};

} // namespace

std::vector<PlacedLabel> placeLabels(const std::vector<LabelWish>& wishes, const cv::Rect& strip, int gap)
{
    std::vector<PlacedLabel> placed(wishes.size());
    for (std::size_t k = 0; k < wishes.size(); ++k)
        placed[k].column = wishes[k].column;

    // The heaviest first, while the row still holds them side by side.
    std::vector<std::size_t> by_weight(wishes.size());
    std::iota(by_weight.begin(), by_weight.end(), 0);
    std::stable_sort(by_weight.begin(), by_weight.end(),
                     [&](std::size_t a, std::size_t b) { return wishes[a].weight > wishes[b].weight; });
    std::vector<std::size_t> kept;
    long used = 0;
    for (const auto k : by_weight) {
        const auto& size = wishes[k].size;
        const long more = size.width + (kept.empty() ? 0 : gap);
        if (size.height > strip.height || used + more > strip.width)
            continue;
        used += more;
        kept.push_back(k);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [&](std::size_t a, std::size_t b) { return wishes[a].column < wishes[b].column; });

    // Left to right, each label a block centred on its column; a block that
    // runs into the one before joins it, and the joined block sits where its
    // members want it on average, within the strip.
    const double low = strip.x, high = strip.x + strip.width;
    std::vector<Block> blocks;
    for (const auto k : kept) {
        Block block;
        block.members = {k};
        block.width = wishes[k].size.width;
        block.wanted_start = wishes[k].column - wishes[k].size.width / 2.0;
        blocks.push_back(block);
        while (blocks.size() > 1) {
            Block& before = blocks[blocks.size() - 2];
            Block& last = blocks.back();
            if (before.start(low, high) + before.width + gap <= last.start(low, high))
                break;
            const int offset = before.width + gap;
            before.wanted_start += last.wanted_start - static_cast<double>(last.members.size()) * offset;
            for (const auto member : last.members)
                before.members.push_back(member);
            before.width += gap + last.width;
            blocks.pop_back();
        }
    }
    for (const auto& block : blocks) {
        int x = static_cast<int>(std::floor(block.start(low, high)));
        for (const auto k : block.members) {
            const auto& size = wishes[k].size;
            placed[k].box = cv::Rect(x, strip.y + strip.height - size.height, size.width, size.height);
            x += size.width + gap;
        }
    }
    return placed;
}

} // namespace pictures
