// The registry of action-script commands: the map from a command's name in a script
// to its code, and the factory that makes the command object of a code. One
// instance, created and filled once at start-up before any segment exists and only
// read afterwards.
#pragma once

#include "core/service.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class AActionCmd;
class AGameObject;

class AActionCmdRegistry : public XKService<AActionCmdRegistry> {
public:
    AActionCmdRegistry();
    AActionCmdRegistry(const AActionCmdRegistry&) = delete;
    AActionCmdRegistry& operator=(const AActionCmdRegistry&) = delete;

    // The command's code (AActionCode); 0 when the name is not a command. Names are
    // compared bytewise, so a blank in front of a name makes it unknown.
    int32_t findCode(const std::string& name) const;
    size_t size() const { return m_codes.size(); }

    // A new command of the code's class with its kind set (clear or clear all,
    // greedy walk or A*, by area or by count), already initialised with the
    // arguments, context and activator. Null for a code that is no command (no
    // init, nothing logged).
    static std::unique_ptr<AActionCmd> createCommand(int32_t code, const std::string& args, AGameObject* context,
        AGameObject* activator);

private:
    std::map<std::string, int32_t> m_codes; // names compared bytewise
};
