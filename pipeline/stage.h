#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "pipeline/slot_contract.h"
#include "pipeline/tray.h"

namespace pipeline {

class StageSettings;

// One tray slot a stage reads or writes, and the settings key that names it
// (empty for a slot whose name is fixed in the stage).
struct SlotUse {
    std::string key;
    std::string slot;
    bool optional = false; // the stage does its work without it
    SlotType type;
};

// What a stage's constructor found worth telling about one of its settings,
// such as a value that makes the stage do something unusual.
struct SettingNote {
    std::string key;
    std::string text;
};

// Thrown by a stage for a frame it cannot work on, such as one too small for
// its settings: the message says why, in words that follow the frame's name
// ("its \"grey\" image is 32x24 pixels, ..."). The run ends on it with a
// line of its own naming the stage and the frame; nothing is printed before.
class FrameRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Base of every processing stage. A stage is built once from its name (which
// is also its member in the settings tree) and then run once per frame.
class Stage {
public:
    Stage(std::string name,
          const std::shared_ptr<boost::property_tree::ptree>& settings,
          std::shared_ptr<Tray> tray);
    virtual ~Stage();

    // Runs process(); a standard exception is reported on standard output and
    // passed on, anything else (and FrameRefused) passes through untouched.
    virtual bool execute(const std::shared_ptr<Tray>& tray);

    virtual void setTray(const std::shared_ptr<Tray>& tray);
    virtual std::shared_ptr<Tray> getTray();

    // One frame's work on the pipeline's tray. False ends the stage's group
    // for this frame.
    virtual bool process(const std::shared_ptr<Tray>& tray);

    // The name the pipeline file lists the stage under.
    const std::string& stageName() const { return name; }

    // The slots the stage reads and writes, as its contract declares them
    // with the names its settings give, so that the pipeline can check the
    // wiring before any frame.
    const std::vector<SlotUse>& readSlots() const { return reads; }
    const std::vector<SlotUse>& writtenSlots() const { return writes; }

    // Frames on which execute() was called, and on which process() returned
    // true. Kept by the thread that runs the stage; read once it has ended.
    std::uint64_t framesOffered() const { return offered; }
    std::uint64_t framesCompleted() const { return completed; }

    // What the constructor noted of its settings (noteSetting).
    const std::vector<SettingNote>& settingNotes() const { return notes; }

protected:
    // Reads the name of each slot of `contract` from the stage's settings
    // into the member its entry names, and notes the slot as read or written.
    // Called once, by the constructor of the class whose contract it is.
    template <typename S>
    void bindSlots(const StageSettings& config, const StageContract<S>& contract)
    {
        S& self = static_cast<S&>(*this);
        for (const auto& entry : contract)
            self.*entry.member = noteSlot(config, entry.declaration);
    }
    // Told once before the first frame, with the settings file and member.
    void noteSetting(const std::string& key, const std::string& text);

    std::shared_ptr<Tray> tray;
    std::string name;

private:
    std::string noteSlot(const StageSettings& config, const SlotDeclaration& declaration);

    std::vector<SlotUse> reads;
    std::vector<SlotUse> writes;
    std::vector<SettingNote> notes;
    std::uint64_t offered = 0;
    std::uint64_t completed = 0;
};

} // namespace pipeline
