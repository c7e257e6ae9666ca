// AActionCmd: one command of an action script ("name(arguments)"), created by the
// command registry when its piece of the script becomes current, initialised once
// and updated every frame until it reports that it is finished. Every command acts
// on the world segment of its context object (the pattern or trigger that started
// the script); the activator is the object that set the script off (usually the
// avatar) and may be absent. This file also holds the two commands that act at once
// ("open" and "gates") and the argument helpers every command shares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class AGameObject;
class AWorldSegment;

// Command codes, one per command name of the registry.
enum AActionCode : int32_t {
    kActionNone = 0, // not a command
    kActionClear = 1,
    kActionClearAll = 2,
    kActionClearPath = 3,
    kActionClearPathFind = 4,
    kActionOpen = 10,
    kActionGates = 20,
    kActionSpawnObj = 21,
    kActionSpawnObjNr = 22,
    kActionPathObj = 30,
};

// Messages and requests the commands send.
constexpr int32_t kActionMessageClear = 1;  // to objects in a cleared area or near a carved path
constexpr int32_t kActionMessageOpen = 3;   // to the object an "open" command names
constexpr int32_t kActionMessageAppear = 8; // to every object a command creates
constexpr int32_t kActionRequestLink = 4;   // between the two gates of a "gates" command

// The descriptor of the gates that "gates" creates.
constexpr const char* kActionGateDescriptor = "gate";

class AActionCmd {
public:
    AActionCmd() = default;
    virtual ~AActionCmd() = default;
    AActionCmd(const AActionCmd&) = delete;
    AActionCmd& operator=(const AActionCmd&) = delete;

    // args is the text between the parentheses. The base keeps code, context and
    // activator.
    virtual void init(int32_t code, const std::string& args, AGameObject* context, AGameObject* activator);
    // dt in seconds; true when the command is finished. The base is finished at once.
    virtual bool update(float /*dt*/) { return true; }
    // What a running command has done, as the scene cache keeps it with the script
    // (0: nothing to keep), and, right after init, going on from such a word read
    // back, so that the command does not do again what it had done. The base keeps
    // nothing and starts afresh.
    virtual uint32_t getSavedProgress() const { return 0; }
    virtual void resumeFrom(uint32_t /*progress*/) {}

    // The context's segment, or null without a context.
    AWorldSegment* getSegment() const;

    AGameObject* m_context = nullptr;   // not owned
    AGameObject* m_activator = nullptr; // not owned; may be null
    int32_t m_code = kActionNone;
};

// "open": sends message 3 to the object whose name is the whole argument text.
class AActionCmdOpen : public AActionCmd {
public:
    void init(int32_t code, const std::string& args, AGameObject* context, AGameObject* activator) override;
};

// "gates": two linked gates, one at the centre of each of two named areas.
class AActionCmdSpawnGate : public AActionCmd {
public:
    void init(int32_t code, const std::string& args, AGameObject* context, AGameObject* activator) override;
};

// Cuts text at every separator and appends the pieces; empty pieces (from doubled,
// leading or trailing separators) are dropped and nothing is trimmed, so blanks
// stay part of the pieces.
void splitActionText(const std::string& text, char separator, std::vector<std::string>& out);
// The arguments of a command: splitActionText at ",".
void splitActionArguments(const std::string& args, std::vector<std::string>& out);

// A count or factor of a command, read from the leading characters of the text by
// the standard string-to-number rules (leading blanks skipped, trailing text
// ignored). Text that does not start with a number, or a value that is not a
// number, writes one error line naming the command and the text, and reads as 0.
// An integer beyond the 32-bit range reads as the nearest end of it.
int32_t readActionInt(const std::string& text, const char* command);
float readActionFloat(const std::string& text, const char* command);

// Adds an object a command created to the segment by its AGOT (0 the static list, 1
// the dynamic list, both queued) and sends it message 8 with the sender in the
// segment's sender slot. Any other AGOT logs "AGOT not defined, object ignored."
// and the object is deleted. True when the object was added.
bool addCreatedObject(AWorldSegment& segment, AGameObject* object, AGameObject* sender);
