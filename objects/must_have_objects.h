// AMustHaveObjects: keeps the assets of the most common object kinds loaded for the
// whole run. Once, early (the world loader thread runs it during the intro), it
// creates a fixed set of such objects through the class factory in a scratch
// segment of its own; creating them loads their descriptors and graphics, which the
// resource manager then keeps cached because these objects are never destroyed.
// The objects join no segment's lists and are never updated or drawn. It also holds
// the particle animation of the scenery's morph effect and publishes itself for it.
// A plain member of the engine root.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

class AGameObject;
class AWorldSegment;
class XKImageAnimation;

constexpr int32_t kMustHaveSegmentId = 12345;  // the scratch segment, never shown
constexpr const char* kMorphAnimationName = "data/particles/vaporize/09";

class AMustHaveObjects {
public:
    AMustHaveObjects() = default;
    // Frees the lists only: the objects, the scratch segment and the animation stay
    // for the rest of the process (it is ending), so their assets are never
    // released. Stops publishing itself.
    ~AMustHaveObjects();
    AMustHaveObjects(const AMustHaveObjects&) = delete;
    AMustHaveObjects& operator=(const AMustHaveObjects&) = delete;

    // Creates the set once (a second call does nothing): one rabbit, sheep,
    // deerfemale, deermale, wolf, bird, gate and pyramid1, then 12 bushround_pink,
    // 12 bushscatter_blue, 24 ormbunke1, 6 rocklarge, 6 rockmedium, 12 collectable
    // and 12 treecone, each at (0, 0) in the scratch segment without a name; a
    // descriptor that cannot be loaded leaves a null in its place. Then gets the
    // morph animation and publishes itself.
    void initOnLoad();

    bool isLoaded() const { return m_loaded; }
    XKImageAnimation* getMorphAnimation() const { return m_morphAnimation; }

    // The loaded set for the scenery's morph effect; null before initOnLoad has
    // finished and after the set's destruction.
    static AMustHaveObjects* getLoaded() { return s_loaded.load(std::memory_order_acquire); }

    AWorldSegment* m_scratchSegment = nullptr; // owned, never destroyed
    AGameObject* m_rabbit = nullptr;
    AGameObject* m_sheep = nullptr;
    AGameObject* m_deerFemale = nullptr;
    AGameObject* m_deerMale = nullptr;
    AGameObject* m_wolf = nullptr;
    AGameObject* m_bird = nullptr;
    AGameObject* m_gate = nullptr;
    AGameObject* m_pyramid = nullptr;
    std::vector<AGameObject*> m_bushRoundPink;
    std::vector<AGameObject*> m_bushScatterBlue;
    std::vector<AGameObject*> m_ormbunke;
    std::vector<AGameObject*> m_rockLarge;
    std::vector<AGameObject*> m_rockMedium;
    std::vector<AGameObject*> m_collectables;
    std::vector<AGameObject*> m_treeCone;

private:
    XKImageAnimation* m_morphAnimation = nullptr; // retained, never released
    bool m_loaded = false;

    static inline std::atomic<AMustHaveObjects*> s_loaded{nullptr};
};
