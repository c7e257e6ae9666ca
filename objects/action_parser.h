// AActionParser: runs one action script ("name(args);name(args);...") as a logic
// object of a world segment. It splits the script into its commands, creates one
// command object at a time through the command registry and updates it every frame
// until it reports finished, then goes on to the next; after the last it queues its
// own removal. Patterns create one when they are solved and trigger points when they
// are entered, with themselves as the context and the avatar (or the object that
// entered) as the activator, and hand it to AWorldSegment::addLogicObject.
//
// In the scene cache a parser keeps its script, the names of its two objects, the
// index of the command it was running and that command's progress (what it had
// done, a word of the command's own; see AActionCmd::getSavedProgress). Read back, it
// looks the objects up by name at its next update and goes on from that command:
// the commands before it are not run again, and the running one goes on from its
// progress (an area spawn does not spawn again what it had spawned). A record
// written before the progress was kept has no progress word, and its running command
// starts afresh.
#pragma once

#include "objects/logic_object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AActionCmd;
class AGameObject;

// The activator name that stands for the avatar of the parser's segment.
constexpr const char* kActionAvatarName = "avatar";
// Set in the stored command index when the running command's progress word follows
// it; records without it (written before the progress was kept) have no such word.
constexpr uint32_t kActionProgressFollows = 0x80000000u;

class AActionParser : public ALogicObject {
public:
    // An empty parser for the scene cache to read into: no script, no objects, not
    // bound.
    AActionParser();
    // setActions at once.
    AActionParser(const std::string& actions, AGameObject* context, AGameObject* activator);
    ~AActionParser() override;

    // Keeps the two objects (not owned) and their names (getName: an unnamed object
    // gets its made-up name now, and the cache writes that name later), copies the
    // script, splits it at ";" (empty pieces dropped, nothing trimmed) and starts at
    // its first command.
    void setActions(const std::string& actions, AGameObject* context, AGameObject* activator);

    // After a read from the cache, first binds the objects again; then creates the
    // current command when there is none and updates it; a finished command (or a
    // piece that names no command, logged) moves the script on by one. At the end
    // of the script the parser queues its removal from its segment.
    void update(float dt) override;
    bool isSerializable() const override { return true; }
    // The script, the context's name, the activator's name (each a 32-bit byte
    // count and the bytes; empty for a missing object), the index of the running
    // command with kActionProgressFollows set (u32), and the running command's
    // progress (u32; 0 between commands). The reader also takes a record without the
    // progress word (the flag clear).
    bool serialize(DeflateWriter& writer) const override;
    bool deserialize(InflateReader& reader) override;

    // The command object of one piece ("name(args)", or a bare name with empty
    // arguments); null when the name is not a command. A piece without its closing
    // ")" logs one line and takes the rest of the piece as its arguments.
    static std::unique_ptr<AActionCmd> createCommand(const std::string& piece, AGameObject* context,
        AGameObject* activator);

    bool isFinished() const { return m_bound && m_current >= m_commands.size(); }
    size_t getCurrentIndex() const { return m_current; }
    const std::vector<std::string>& getCommands() const { return m_commands; }
    const std::string& getActions() const { return m_actions; }
    const AActionCmd* getCommand() const { return m_command.get(); }

    AGameObject* m_context = nullptr;   // not owned
    AGameObject* m_activator = nullptr; // not owned; may be null

private:
    // Looks the context and the activator up by their stored names and restarts the
    // script at the stored command.
    void bind();

    std::string m_actions;
    std::string m_contextName;   // between a read from the cache and the next update
    std::string m_activatorName; // likewise; empty when there is no activator
    std::vector<std::string> m_commands;
    size_t m_current = 0;        // index into m_commands; its size when all are done
    uint32_t m_restoredIndex = 0; // the running command's index read from the cache
    uint32_t m_restoredProgress = 0; // its progress read from the cache (0 in older records), until used
    std::unique_ptr<AActionCmd> m_command; // the current piece's command; null between commands
    bool m_bound = false;        // false after a read until the objects are looked up
    bool m_removalQueued = false;
};
