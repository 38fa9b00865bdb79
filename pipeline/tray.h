#pragma once

#include <map>
#include <string>
#include <typeinfo>

#include <boost/any.hpp>
#include <boost/optional.hpp>

#include "base/messages.h"

namespace pipeline {

// The blackboard that the stages of one pipeline share. Slots are created on
// first put and never removed, so a slot keeps its last value across frames.
class Tray {
public:
    template <typename T>
    void put(std::string name, const T& value)
    {
        slots[name] = value;
    }

    // Whether anything was ever put under `name`.
    bool holds(const std::string& name) const { return slots.count(name) != 0; }

    // The type of what was put under `name` last; void's when nothing was.
    const std::type_info& typeOf(const std::string& name) const
    {
        const auto slot = slots.find(name);
        return slot == slots.end() ? typeid(void) : slot->second.type();
    }

    // An absent slot is an empty result; a slot of another type is a wiring
    // fault in the settings and ends the run. The failure is a plain string,
    // not a std::exception, so that Stage::execute lets it pass unreported.
    template <typename T>
    boost::optional<T> get(std::string name)
    {
        auto slot = slots.find(name);
        if (slot == slots.end())
            return boost::none;
        try {
            return boost::any_cast<T>(slot->second);
        } catch (const boost::bad_any_cast& error) {
            base::printMessage(std::string(error.what()) + "\n");
            throw std::string("Bad cast when retrieving " + name + " from tray");
        }
    }

private:
    std::map<std::string, boost::any> slots;
};

} // namespace pipeline
