// The must-have objects (see must_have_objects.h).
#include "objects/must_have_objects.h"

#include "objects/game_object.h"
#include "objects/object_desc_manager.h"
#include "render/resource_mgr.h"
#include "segment/world_segment.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature, while GCC defines __SANITIZE_ADDRESS__
// instead (below). Both set the same macro, so the LeakSanitizer header is included only in builds
// that have it.
#define VELDRUNE_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELDRUNE_LEAK_CHECKED 1
#endif
#if defined(VELDRUNE_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

#include <string>

namespace {

// Kept on purpose until the process ends; the leak checker of the sanitizer builds
// is told so, so that it does not report them.
void keepForever(const void* block)
{
#if defined(VELDRUNE_LEAK_CHECKED)
    if (block != nullptr)
        __lsan_ignore_object(block);
#else
    (void)block;
#endif
}

// getObjectDesc returns null for an unreadable descriptor or an unknown class, and
// createGameObject then returns null too, so the caller stores a null in that slot. The empty
// string means no instance name is set.
AGameObject* createOne(AObjectDescManager* descriptors, AWorldSegment* segment, const char* name)
{
    if (descriptors == nullptr)
        return nullptr;
    return descriptors->createGameObject(descriptors->getObjectDesc(name), {0.0f, 0.0f}, segment, std::string());
}

void createMany(AObjectDescManager* descriptors, AWorldSegment* segment, const char* name, int32_t count,
    std::vector<AGameObject*>& out)
{
    // One reserve, then exactly count push_backs: each list ends with count entries, objects or
    // nulls alike.
    out.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        out.push_back(createOne(descriptors, segment, name));
}

} // namespace

AMustHaveObjects::~AMustHaveObjects()
{
    // compare_exchange_strong needs an lvalue for the expected value, so it gets a copy of this.
    AMustHaveObjects* self = this;
    // s_loaded is cleared only while it still points at this instance, so destroying an instance
    // that never published leaves the published one in place.
    s_loaded.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    // Nothing is deleted here; keepForever skips the nulls left by failed descriptors.
    keepForever(m_scratchSegment);
    for (AGameObject* object : {m_rabbit, m_sheep, m_deerFemale, m_deerMale, m_wolf, m_bird, m_gate, m_pyramid})
        keepForever(object);
    // Only the held pointers are kept; the vectors themselves are destroyed with the members after
    // this body runs.
    for (const std::vector<AGameObject*>* list :
        {&m_bushRoundPink, &m_bushScatterBlue, &m_ormbunke, &m_rockLarge, &m_rockMedium, &m_collectables, &m_treeCone}) {
        for (AGameObject* object : *list)
            keepForever(object);
    }
}

void AMustHaveObjects::initOnLoad()
{
    if (m_loaded)
        return;
    m_loaded = true;
    // Every object below is set up against this segment, but createGameObject adds none of them to
    // its lists.
    m_scratchSegment = new AWorldSegment(kMustHaveSegmentId);
    // If there is no instance, createOne returns null every time, and the lists still get 12, 12,
    // 24, 6, 6, 12 and 12 nulls.
    AObjectDescManager* descriptors = AObjectDescManager::instance();
    AWorldSegment* segment = m_scratchSegment;
    m_rabbit = createOne(descriptors, segment, "rabbit");
    m_sheep = createOne(descriptors, segment, "sheep");
    m_deerFemale = createOne(descriptors, segment, "deerfemale");
    m_deerMale = createOne(descriptors, segment, "deermale");
    m_wolf = createOne(descriptors, segment, "wolf");
    m_bird = createOne(descriptors, segment, "bird");
    m_gate = createOne(descriptors, segment, "gate");
    m_pyramid = createOne(descriptors, segment, "pyramid1");
    createMany(descriptors, segment, "bushround_pink", 12, m_bushRoundPink);
    createMany(descriptors, segment, "bushscatter_blue", 12, m_bushScatterBlue);
    createMany(descriptors, segment, "ormbunke1", 24, m_ormbunke);
    createMany(descriptors, segment, "rocklarge", 6, m_rockLarge);
    createMany(descriptors, segment, "rockmedium", 6, m_rockMedium);
    createMany(descriptors, segment, "collectable", 12, m_collectables);
    createMany(descriptors, segment, "treecone", 12, m_treeCone);
    // Without a resource manager the morph animation stays null.
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        m_morphAnimation = resources->getImageAnimation(kMorphAnimationName);
    // Publishing comes last, with release order, so a thread that gets this pointer through
    // getLoaded's acquire load also sees every object, list and the animation written above.
    s_loaded.store(this, std::memory_order_release);
}
