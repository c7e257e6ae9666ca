// The registry of action-script commands: the map from a command's name in a script
// to its code. One instance, filled once at start-up and never changed. So far only
// the names and codes; the command classes and their factory come with the action
// scripts.
#pragma once

#include "core/service.h"

#include <cstdint>
#include <map>
#include <string>

class AActionCmdRegistry : public XKService<AActionCmdRegistry> {
public:
    AActionCmdRegistry();
    AActionCmdRegistry(const AActionCmdRegistry&) = delete;
    AActionCmdRegistry& operator=(const AActionCmdRegistry&) = delete;

    // The command's code; 0 when the name is not a command.
    int32_t findCode(const std::string& name) const;
    size_t size() const { return m_codes.size(); }

private:
    std::map<std::string, int32_t> m_codes; // names compared bytewise
};
