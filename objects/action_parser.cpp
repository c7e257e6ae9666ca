// The action-script runner (see action_parser.h).
#include "objects/action_parser.h"

#include "core/deflate_writer.h"
#include "core/inflate_reader.h"
#include "core/log.h"
#include "objects/action_cmd.h"
#include "objects/action_cmd_registry.h"
#include "objects/avatar.h"
#include "objects/game_object.h"
#include "segment/world_segment.h"

#include <algorithm>

AActionParser::AActionParser() : ALogicObject(kLogicClassActionParser) {}

AActionParser::AActionParser(const std::string& actions, AGameObject* context, AGameObject* activator)
    : ALogicObject(kLogicClassActionParser)
{
    setActions(actions, context, activator);
}

AActionParser::~AActionParser() = default;

void AActionParser::setActions(const std::string& actions, AGameObject* context, AGameObject* activator)
{
    m_context = context;
    m_activator = activator;
    // The names are taken now so that serialize can write them and bind can look the objects up
    // again after a read from the cache.
    m_contextName = context != nullptr ? context->getName() : "";
    m_activatorName = activator != nullptr ? activator->getName() : "";
    m_actions = actions;
    m_commands.clear();
    // Empty pieces are dropped and nothing is trimmed, so "a; b" gives the piece " b", whose name
    // then fails the bytewise lookup.
    splitActionText(m_actions, ';', m_commands);
    m_current = 0;
    m_command.reset();
    m_bound = true;
}

std::unique_ptr<AActionCmd> AActionParser::createCommand(const std::string& piece, AGameObject* context,
    AGameObject* activator)
{
    std::string name;
    std::string args;
    // Example: "spawn_obj(ring,rock,20)" has open = 9 and close = 22, giving the name "spawn_obj"
    // and the arguments "ring,rock,20"; a piece with no "(" is a bare name with empty arguments.
    const size_t open = piece.find('(');
    if (open == std::string::npos) {
        name = piece;
    } else {
        name.assign(piece, 0, open);
        // The last ")" closes the arguments, so parentheses inside them are kept.
        const size_t close = piece.rfind(')');
        if (close == std::string::npos || close < open) {
            logError("Action argument is missing closing ).\n");
            args.assign(piece, open + 1, std::string::npos);
        } else {
            args.assign(piece, open + 1, close - open - 1);
        }
    }
    const AActionCmdRegistry* registry = AActionCmdRegistry::instance();
    // Without a registry instance every name counts as unknown.
    const int32_t code = registry != nullptr ? registry->findCode(name) : kActionNone;
    if (code == kActionNone) {
        // Quoted, so that a blank left in front of the name after a ";" shows.
        logError("Unknown action command '%s', skipped.\n", name.c_str());
        return nullptr;
    }
    return AActionCmdRegistry::createCommand(code, args, context, activator);
}

void AActionParser::bind()
{
    // A missing context is only logged; the script still runs, with a null context.
    AGameObject* context = m_segment != nullptr ? m_segment->findObject(m_contextName) : nullptr;
    if (context == nullptr) {
        logError("Failed to get context object in AActionParser::update(): %s, %s\n", m_contextName.c_str(),
            m_segment != nullptr ? m_segment->getLevelDefinitionName().c_str() : "");
    }
    AGameObject* activator = nullptr;
    if (!m_activatorName.empty() && m_segment != nullptr) {
        if (m_activatorName == kActionAvatarName)
            activator = m_segment->m_avatar;
        else
            activator = m_segment->findObject(m_activatorName);
    }
    // setActions puts m_current back to 0 and marks the parser bound, so the stored index must be
    // applied after it.
    setActions(m_actions, context, activator);
    // The commands before the one that ran when the scene was cached are done; that
    // one goes on from its progress once it is made again.
    m_current = std::min(static_cast<size_t>(m_restoredIndex), m_commands.size());
}

void AActionParser::update(float dt)
{
    if (!m_bound)
        bind();
    if (m_current < m_commands.size()) {
        if (m_command == nullptr) {
            // At most one command object exists at a time, made lazily for the current piece.
            m_command = createCommand(m_commands[m_current], m_context, m_activator);
            // Only the first command made after a restore goes on from its progress.
            if (m_command != nullptr && m_restoredProgress != 0)
                m_command->resumeFrom(m_restoredProgress);
            // Cleared whether or not a command was made, so no later command ever resumes from the
            // stored progress.
            m_restoredProgress = 0;
        }
        // A piece that names no command gives null and is skipped within the same frame.
        if (m_command == nullptr || m_command->update(dt)) {
            m_command.reset();
            ++m_current;
        }
    }
    // m_removalQueued keeps removeLogicObject to a single call even if update runs again before
    // the segment removes the parser.
    if (m_current >= m_commands.size() && !m_removalQueued && m_segment != nullptr) {
        m_removalQueued = true;
        m_segment->removeLogicObject(this);
    }
}

bool AActionParser::serialize(DeflateWriter& writer) const
{
    // Before bind has run, the stored names, index and progress are written back unchanged, so
    // saving a parser that was read but not yet updated keeps its restart point.
    const std::string contextName = !m_bound ? m_contextName : m_context != nullptr ? m_context->getName() : "";
    const std::string activatorName =
        !m_bound ? m_activatorName : m_activator != nullptr ? m_activator->getName() : "";
    const size_t index = m_bound ? m_current : m_restoredIndex;
    const uint32_t progress = !m_bound ? m_restoredProgress : m_command != nullptr ? m_command->getSavedProgress() : 0;
    writer.writeString(m_actions);
    writer.writeString(contextName);
    writer.writeString(activatorName);
    // ~kActionProgressFollows is 0x7FFFFFFF, so the index is clamped below the flag bit and the
    // bit always marks the progress word that follows.
    writer.writeValue(static_cast<uint32_t>(std::min<size_t>(index, ~kActionProgressFollows)) | kActionProgressFollows);
    writer.writeValue(progress);
    return !writer.hasFailed();
}

bool AActionParser::deserialize(InflateReader& reader)
{
    // Everything is reset first, so a failed read leaves an unbound parser with no commands.
    m_context = nullptr;
    m_activator = nullptr;
    m_commands.clear();
    m_current = 0;
    m_command.reset();
    m_bound = false;
    m_restoredIndex = 0;
    m_restoredProgress = 0;
    if (!reader.readString(m_actions) || !reader.readString(m_contextName) || !reader.readString(m_activatorName)
        || !reader.readValue(m_restoredIndex))
        return false;
    if ((m_restoredIndex & kActionProgressFollows) == 0)
        return true; // written before the progress was kept: the running command starts afresh
    // The flag bit is stripped, leaving only the command index.
    m_restoredIndex &= ~kActionProgressFollows;
    return reader.readValue(m_restoredProgress);
}
