// The command base, the two commands that act at once and the argument helpers (see
// action_cmd.h).
#include "objects/action_cmd.h"

#include "core/log.h"
#include "objects/game_object.h"
#include "objects/object_desc_manager.h"
#include "segment/world_segment.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

// The argument text is not read here; each subclass parses it after calling this.
void AActionCmd::init(int32_t code, const std::string& /*args*/, AGameObject* context, AGameObject* activator)
{
    m_code = code;
    m_context = context;
    m_activator = activator;
}

AWorldSegment* AActionCmd::getSegment() const
{
    // The commands shown return early or finish when this is null.
    return m_context != nullptr ? m_context->m_segment : nullptr;
}

void AActionCmdOpen::init(int32_t code, const std::string& args, AGameObject* context, AGameObject* activator)
{
    AActionCmd::init(code, args, context, activator);
    AWorldSegment* segment = getSegment();
    if (segment == nullptr)
        return;
    // The whole text is the name: object names may hold commas.
    AGameObject* object = segment->findObject(args);
    if (object == nullptr)
        return;
    // The context takes the segment's sender slot before message 3 goes out.
    segment->setMessageSender(context);
    object->onMessage(kActionMessageOpen);
}

void AActionCmdSpawnGate::init(int32_t code, const std::string& args, AGameObject* context, AGameObject* activator)
{
    AActionCmd::init(code, args, context, activator);
    AWorldSegment* segment = getSegment();
    if (segment == nullptr)
        return;
    std::vector<std::string> pieces;
    splitActionArguments(args, pieces);
    // Pieces past the second are ignored; too few pieces log one error and create nothing.
    if (pieces.size() < 2) {
        logError("Wrong nr of arguments in AActionCmdSpawnGate\n");
        return;
    }
    const AAreaShape* first = segment->findArea(pieces[0]);
    const AAreaShape* second = segment->findArea(pieces[1]);
    AObjectDescManager* descriptors = AObjectDescManager::instance();
    // A missing area or descriptor manager ends the command without a log line.
    if (first == nullptr || second == nullptr || descriptors == nullptr)
        return;
    const AGameObjectDesc* desc = descriptors->getObjectDesc(kActionGateDescriptor);
    AGameObject* gateA = descriptors->createGameObject(desc, first->m_centre, segment, std::string());
    AGameObject* gateB = descriptors->createGameObject(desc, second->m_centre, segment, std::string());
    // If either gate could not be created both are deleted (deleting null does nothing), so a lone
    // gate never reaches the segment.
    if (gateA == nullptr || gateB == nullptr) {
        delete gateA;
        delete gateB;
        return;
    }
    // Each gate is linked to the other before either joins the dynamic list and before any appear
    // message.
    gateA->request(gateB, kActionRequestLink);
    gateB->request(gateA, kActionRequestLink);
    segment->addDynamicObject(gateA, false);
    segment->addDynamicObject(gateB, false);
    // The sender slot is set anew before each of the two appear messages.
    segment->setMessageSender(context);
    gateA->onMessage(kActionMessageAppear);
    segment->setMessageSender(context);
    gateB->onMessage(kActionMessageAppear);
}

void splitActionText(const std::string& text, char separator, std::vector<std::string>& out)
{
    size_t start = 0;
    // The <= lets the last piece end at text.size(); start then passes the size and the loop
    // stops. Example: "a,,b," gives "a" and "b", and empty text gives nothing.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            out.emplace_back(text, start, end - start);
        start = end + 1;
    }
}

void splitActionArguments(const std::string& args, std::vector<std::string>& out)
{
    splitActionText(args, ',', out);
}

int32_t readActionInt(const std::string& text, const char* command)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // end stays at begin only when no digits were read, which is the not-a-number case.
    if (end == begin) {
        logError("Action argument of %s is not a number, 0 used: %s\n", command, begin);
        return 0;
    }
    // Where long is wider than 32 bits these clamp, so "5000000000" reads as INT32_MAX.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

float readActionFloat(const std::string& text, const char* command)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const float value = std::strtof(begin, &end);
    // strtof accepts "nan" text, which is refused here like a non-number; infinities pass through.
    if (end == begin || std::isnan(value)) {
        logError("Action argument of %s is not a number, 0 used: %s\n", command, begin);
        return 0.0f;
    }
    return value;
}

bool addCreatedObject(AWorldSegment& segment, AGameObject* object, AGameObject* sender)
{
    if (object == nullptr)
        return false;
    // Only AGOT 0 and 1 are placed. On any other AGOT the object is deleted here, so after false
    // the pointer must not be used.
    switch (object->m_agot) {
    case kAgotStatic:
        segment.addStaticObject(object, false);
        break;
    case kAgotDynamic:
        segment.addDynamicObject(object, false);
        break;
    default:
        logError("AGOT not defined, object ignored.\n");
        delete object;
        return false;
    }
    // The sender slot is set after the object joined its list, just before message 8.
    segment.setMessageSender(sender);
    object->onMessage(kActionMessageAppear);
    return true;
}
