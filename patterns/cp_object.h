// ACPObject: the touchable part of a complex pattern, standing at one node. A touch
// starts the live line from its node to the toucher (or, while another part is
// selected, asks the pattern to draw the edge between the two); the lines finished
// from its node follow the nodes. Parts are never saved: the pattern makes them again.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

#include <vector>

class AComplexPattern;
class AParticleLine;

// A line fixed between this part's node and another part's node.
struct ACPFinishedLine {
    AParticleLine* line = nullptr;
    AGameObject* startNode = nullptr;
    AGameObject* endNode = nullptr;
};

class ACPObject : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdACPObject;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ACPObject() = default;
    ~ACPObject() override = default;

    // 4: a touch; 6 and 1024 drop a live line.
    void onMessage(int32_t code) override;
    // The root set-up; spared by fades and never saved.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // The finished lines follow their nodes, the live line its toucher.
    bool postLoadUpdate(float dt) override;
    // A complex pattern becomes the part's pattern; any other sender its node, whose
    // collision radius the part takes. Always true.
    bool request(AGameObject* sender, int32_t code, int32_t argument = 0) override;

    // The pattern drew the edge to the other part: the live line is fixed along it.
    void finishLine(ACPObject* other);
    // Every line of the part goes back to the pattern; the selection stays.
    void reset();

    bool m_selected = false;
    AComplexPattern* m_pattern = nullptr;  // not retained
    AParticleLine* m_liveLine = nullptr;
    AGameObject* m_follower = nullptr;     // the toucher the live line runs to
    AGameObject* m_node = nullptr;         // not retained
    std::vector<ACPFinishedLine> m_finishedLines;

private:
    void touch();
    void deselect();
};
