// ATriggerHook: the hook of the objects whose collision kind is kTrigger (trigger
// points, one-way slopes, entrances). The collision step calls it on such a body for
// every step in which a mover overlaps it; the trigger classes make their reactions
// one-shot themselves. A trigger class derives from AGameObject (or a subclass) and
// from this hook.
#pragma once

class AMovingObject;

class ATriggerHook {
public:
    virtual void onTriggerEnter(AMovingObject* mover) = 0;

protected:
    ~ATriggerHook() = default;
};
