#pragma once

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <opencv2/core.hpp>

namespace pipeline {

// The words a message uses for a slot's value type: a specialisation with a
// member `static constexpr const char* words`, here for the standard and
// OpenCV types and beside its definition for a type of the stages' own. A
// slot of a type without one does not compile.
template <typename T>
struct SlotTypeName;

template <>
struct SlotTypeName<bool> {
    static constexpr const char* words = "a flag (bool)";
};
template <>
struct SlotTypeName<std::shared_ptr<cv::Mat>> {
    static constexpr const char* words = "an image (std::shared_ptr<cv::Mat>)";
};
template <>
struct SlotTypeName<std::shared_ptr<std::vector<unsigned char>>> {
    static constexpr const char* words = "a list of bytes (std::shared_ptr<std::vector<unsigned char>>)";
};
template <>
struct SlotTypeName<std::shared_ptr<std::vector<float>>> {
    static constexpr const char* words = "a list of numbers (std::shared_ptr<std::vector<float>>)";
};
template <>
struct SlotTypeName<std::shared_ptr<std::vector<cv::Point2f>>> {
    static constexpr const char* words = "a list of points (std::shared_ptr<std::vector<cv::Point2f>>)";
};

// The value type of a slot: its identity for comparing, its words for saying.
struct SlotType {
    const std::type_info* id = nullptr; // none for a use declared without a type
    const char* words = "";

    template <typename T>
    static SlotType of()
    {
        return {&typeid(T), SlotTypeName<T>::words};
    }
};

bool operator==(const SlotType& a, const SlotType& b);
inline bool operator!=(const SlotType& a, const SlotType& b) { return !(a == b); }

// Each frame arrives in the run's frame slot as Pipeline::run puts it there.
using FrameValue = std::shared_ptr<cv::Mat>;

// One line of a stage's contract, without the stage: whether the slot is
// read (and whether the stage works without it) or written, the settings key
// that names it, or the slot's own name when the stage fixes it, and its type.
struct SlotDeclaration {
    enum class Use { read, optional_read, write };
    Use use = Use::read;
    std::string key;        // empty for a slot whose name is fixed in the stage
    std::string fixed_slot; // that name
    SlotType type;
};

// One line of the contract of stage class S, with the member of S that holds
// the slot's name once the constructor has read it.
template <typename S>
struct SlotEntry {
    SlotDeclaration declaration;
    std::string S::*member;
};

// What a stage reads from the tray and writes to it, stated beside its
// constructor and bound by it (Stage::bindSlots): the names the stage uses
// are those its contract declares, so the two cannot drift apart.
template <typename S>
using StageContract = std::vector<SlotEntry<S>>;

// The entries of a contract. A key may appear twice, read and written, for a
// stage that puts a value back under the slot it read.
template <typename T, typename S>
SlotEntry<S> reads(const std::string& key, std::string S::*member)
{
    return {{SlotDeclaration::Use::read, key, "", SlotType::of<T>()}, member};
}

template <typename T, typename S>
SlotEntry<S> readsOptional(const std::string& key, std::string S::*member)
{
    return {{SlotDeclaration::Use::optional_read, key, "", SlotType::of<T>()}, member};
}

template <typename T, typename S>
SlotEntry<S> writes(const std::string& key, std::string S::*member)
{
    return {{SlotDeclaration::Use::write, key, "", SlotType::of<T>()}, member};
}

// A slot whose name the stage fixes rather than reads from its settings.
template <typename T, typename S>
SlotEntry<S> writesFixedSlot(const std::string& slot, std::string S::*member)
{
    return {{SlotDeclaration::Use::write, "", slot, SlotType::of<T>()}, member};
}

} // namespace pipeline
