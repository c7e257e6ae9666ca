// AOrmbunkePattern: a fern of a destroy pattern. The pattern registers itself as the
// fern's owner; the fern reports its destruction to it and never comes back. It does
// not fade, hide or grow on the other messages.
#pragma once

#include "objects/object_classes.h"
#include "scenery/ormbunke.h"

class AOrmbunkePattern : public AOrmbunke {
public:
    static constexpr int32_t kClassId = kClassIdAOrmbunkePattern;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AOrmbunkePattern() = default;
    ~AOrmbunkePattern() override = default;

    // The fern's set-up, then type id 110.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // 2 (by the avatar) and 166 (by the pattern) destroy it for good and tell the
    // owner 165 or 166; 4 pushes it; the rest is ignored.
    void onMessage(int32_t code) override;
    // Any request makes the sender the fern's owner; accepted.
    bool request(AGameObject* sender, int32_t code, int32_t argument = 0) override;

    // The pattern that registered; not owned (the pattern lives in the same scene).
    AGameObject* m_owner = nullptr;
};
