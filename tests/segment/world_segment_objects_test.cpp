// A world segment's object lists: additions and removals wait in their queues until
// the next update flushes them in the fixed order; the name map keeps a live object
// of the same name findable; objects that another holder retains outlive their
// removal and the segment's teardown and are deleted by the last release (under
// ASan a dangling or leaked object fails the run); transfer between segments; the
// post-load lists; the frame update's order.
#include "segment/world_segment.h"

#include "core/random.h"
#include "objects/game_object.h"
#include "objects/logic_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What happened to the probes of one test, in order.
struct Journal {
    std::vector<std::string> events;
    int deleted = 0;
};

class Probe : public AGameObject {
public:
    Probe(Journal& journal, std::string label, uint16_t agot, glm::vec2 at = {0.0f, 0.0f})
        : m_journal(journal), m_label(std::move(label))
    {
        m_agot = agot;
        m_body.radius = 10.0f;
        m_body.height = 20.0f;
        m_aabbRadius = 10.0f;
        setPosition({at.x, at.y, 0.0f});
    }
    ~Probe() override
    {
        ++m_journal.deleted;
        m_journal.events.push_back("delete " + m_label);
    }
    void update(float) override { m_journal.events.push_back("update " + m_label); }
    bool postLoadUpdate(float) override
    {
        m_journal.events.push_back("postload " + m_label);
        return --m_postLoadRounds <= 0;
    }
    void onTransfer() override { m_journal.events.push_back("transfer " + m_label); }

    int m_postLoadRounds = 1;

private:
    Journal& m_journal;
    std::string m_label;
};

class LogicProbe : public ALogicObject {
public:
    LogicProbe(Journal& journal, std::string label) : m_journal(journal), m_label(std::move(label)) {}
    ~LogicProbe() override { m_journal.events.push_back("delete " + m_label); }
    void update(float) override { m_journal.events.push_back("update " + m_label); }

private:
    Journal& m_journal;
    std::string m_label;
};

std::unique_ptr<AWorldSegment> makeSegment(int32_t id = 7)
{
    auto segment = std::make_unique<AWorldSegment>(id);
    segment->setRect({-1024.0f, -1024.0f, 1024.0f, 1024.0f});
    return segment;
}

bool inList(const AGameObjectList& list, const AGameObject* object)
{
    const auto& objects = list.objects();
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}

TEST(WorldSegmentObjects, queuedAdditionsAndRemovalsWaitForTheNextUpdate)
{
    Journal journal;
    auto segment = makeSegment();
    auto* a = new Probe(journal, "a", kAgotDynamic);
    auto* b = new Probe(journal, "b", kAgotStatic);
    segment->addObject(a, false);
    segment->addObject(b, false);
    EXPECT_TRUE(segment->getDynamicObjects().empty());
    EXPECT_TRUE(segment->getStaticObjects().empty());
    EXPECT_EQ(a->m_segment, segment.get()) << "a queued object already knows its segment";

    segment->update(0.0f); // a flush without a frame step
    EXPECT_TRUE(inList(segment->getDynamicObjects(), a));
    EXPECT_TRUE(inList(segment->getStaticObjects(), b));
    EXPECT_TRUE(journal.events.empty()) << "dt 0 updates nothing";

    segment->removeObject(a);
    segment->removeObject(a); // twice: queued once
    EXPECT_TRUE(inList(segment->getDynamicObjects(), a));
    EXPECT_NE(a->m_flags & kObjectFlagRemoved, 0u);
    segment->update(0.0f);
    EXPECT_FALSE(inList(segment->getDynamicObjects(), a));
    EXPECT_EQ(journal.events, std::vector<std::string>{"delete a"});
}

// An object added and removed before one flush: the addition is flushed first, so
// the removal finds it in its list.
TEST(WorldSegmentObjects, flushOrderLetsAnObjectAddedAndRemovedInOneFrameLeave)
{
    Journal journal;
    auto segment = makeSegment();
    auto* a = new Probe(journal, "a", kAgotDynamic);
    auto* s = new Probe(journal, "s", kAgotStatic);
    segment->addObject(a, false);
    segment->addObject(s, false);
    segment->removeObject(a);
    segment->removeObject(s);
    segment->update(0.0f);
    EXPECT_TRUE(segment->getDynamicObjects().empty());
    EXPECT_TRUE(segment->getStaticObjects().empty());
    EXPECT_EQ(journal.deleted, 2);
}

TEST(WorldSegmentObjects, anAgotThatNoListTakesIsRefused)
{
    Journal journal;
    auto segment = makeSegment();
    Probe odd(journal, "odd", 5);
    EXPECT_FALSE(segment->addObject(&odd, true));
    EXPECT_FALSE(segment->addObject(nullptr, true));
    EXPECT_TRUE(segment->getDynamicObjects().empty());
}

TEST(WorldSegmentObjects, frameUpdateRunsLogicThenDynamicThenPostLoadAndNeverStatic)
{
    Journal journal;
    auto segment = makeSegment();
    auto* d = new Probe(journal, "d", kAgotDynamic);
    auto* s = new Probe(journal, "s", kAgotStatic);
    segment->addObject(d, true);
    segment->addObject(s, true);
    segment->addLogicObject(new LogicProbe(journal, "logic"));
    segment->requestPostLoadUpdate(s);
    segment->update(1.0f / 60.0f);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"update logic", "update d", "postload s"}));
    journal.events.clear();
    segment->update(1.0f / 60.0f);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"update logic", "update d"}))
        << "a post-load update that reported done does not run again";
}

TEST(WorldSegmentObjects, postLoadRequestsRunUntilDoneAndCancelTakesThemOff)
{
    Journal journal;
    auto segment = makeSegment();
    auto* p = new Probe(journal, "p", kAgotStatic);
    auto* q = new Probe(journal, "q", kAgotStatic);
    p->m_postLoadRounds = 3;
    q->m_postLoadRounds = 3;
    segment->addObject(p, true);
    segment->addObject(q, true);
    segment->requestPostLoadUpdate(p);
    segment->requestPostLoadUpdate(p); // once only
    segment->requestPostLoadUpdate(q);
    segment->update(0.1f);
    segment->cancelPostLoadUpdate(q);
    for (int i = 0; i < 4; ++i)
        segment->update(0.1f);
    EXPECT_EQ(std::count(journal.events.begin(), journal.events.end(), "postload p"), 3);
    EXPECT_EQ(std::count(journal.events.begin(), journal.events.end(), "postload q"), 1);

    journal.events.clear();
    segment->requestRunOncePostLoad(p);
    segment->requestRunOncePostLoad(q);
    segment->requestRunOncePostLoad(q); // asked twice: the cancel takes every copy
    segment->cancelRunOncePostLoad(q);
    // An object made for the segment that did not fit where it was to be placed:
    // it asked at its set-up and is deleted before the run.
    auto* unplaced = new Probe(journal, "unplaced", kAgotStatic);
    segment->requestRunOncePostLoad(unplaced);
    segment->discardUnplacedObject(unplaced);
    segment->runPostLoadUpdate();
    segment->runPostLoadUpdate();
    EXPECT_EQ(journal.events, (std::vector<std::string>{"delete unplaced", "postload p"}));
}

// Two objects of one name: removing one must not lose the other (nor must a
// transfer of one).
TEST(WorldSegmentObjects, removingAnObjectKeepsTheNameOfAnotherOfTheSameName)
{
    struct Case {
        const char* name;
        bool removeLater; // remove the later (mapped) object instead of the earlier one
        bool transfer;
    };
    const Case cases[] = {
        {"remove earlier", false, false},
        {"remove later", true, false},
        {"transfer earlier", false, true},
    };
    for (const Case& c : cases) {
        Journal journal;
        auto segment = makeSegment();
        auto other = makeSegment(8);
        auto* first = new Probe(journal, "first", kAgotDynamic);
        auto* second = new Probe(journal, "second", kAgotDynamic);
        first->setName("stone");
        second->setName("stone");
        segment->addObject(first, true);
        segment->addObject(second, true);
        EXPECT_EQ(segment->findObject("stone"), second) << c.name << ": the later object takes the name";
        AGameObject* gone = c.removeLater ? second : first;
        AGameObject* kept = c.removeLater ? first : second;
        if (c.transfer) {
            other->transferObject(gone, {10.0f, 10.0f});
        } else {
            segment->removeObject(gone);
            segment->update(0.0f);
        }
        // Removing the mapped object loses the name; the other one keeps its own entry.
        EXPECT_EQ(segment->findObject("stone"), c.removeLater ? nullptr : kept) << c.name;
        EXPECT_TRUE(inList(segment->getDynamicObjects(), kept)) << c.name;
    }
}

TEST(WorldSegmentObjects, findsObjectsByAColonSeparatedNameList)
{
    Journal journal;
    auto segment = makeSegment();
    std::vector<AGameObject*> made;
    for (const char* name : {"a", "b", "c"}) {
        auto* probe = new Probe(journal, name, kAgotStatic);
        probe->setName(name);
        segment->addObject(probe, true);
        made.push_back(probe);
    }
    struct Case {
        const char* names;
        std::vector<AGameObject*> expected;
    };
    const Case cases[] = {
        {"c:a", {made[2], made[0]}},
        {"a::missing:b", {made[0], made[1]}},
        {"", {}},
        {"b", {made[1]}},
    };
    for (const Case& c : cases) {
        std::vector<AGameObject*> found;
        segment->findObjectsByNameList(c.names, found);
        EXPECT_EQ(found, c.expected) << c.names;
    }
    EXPECT_EQ(joinObjectNames(made), "a:b:c");
}

// Removed while the world map still holds it: the object leaves the lists and the
// tree at once and is deleted by the last release, not before.
TEST(WorldSegmentObjects, anObjectRemovedWhileHeldIsDeletedByTheLastRelease)
{
    Journal journal;
    auto segment = makeSegment();
    auto* held = new Probe(journal, "held", kAgotDynamic);
    segment->addObject(held, true);
    held->retain(); // another holder
    segment->removeObject(held);
    segment->update(0.0f);
    EXPECT_FALSE(inList(segment->getDynamicObjects(), held));
    EXPECT_EQ(held->m_node, nullptr) << "still filed in the quad tree";
    EXPECT_EQ(journal.deleted, 0);
    segment->releaseObject(held);
    EXPECT_EQ(journal.deleted, 1);
}

// releaseObject on an object that only the segment holds takes it out of the scene
// with the next flush.
TEST(WorldSegmentObjects, releasingTheOnlyReferenceRemovesTheObjectAtTheNextUpdate)
{
    Journal journal;
    auto segment = makeSegment();
    auto* probe = new Probe(journal, "p", kAgotStatic);
    segment->addObject(probe, true);
    segment->releaseObject(probe);
    EXPECT_EQ(journal.deleted, 0);
    EXPECT_NE(probe->m_flags & kObjectFlagHidden, 0u);
    segment->update(0.0f);
    EXPECT_EQ(journal.deleted, 1);
    EXPECT_TRUE(segment->getStaticObjects().empty());
}

// Teardown with objects that the world map's queues still retain: they lose their
// segment and are deleted by their holder, never twice, never left behind.
TEST(WorldSegmentObjects, teardownLeavesRetainedObjectsToTheirHolders)
{
    Journal journal;
    std::vector<AGameObject*> holder;
    {
        auto segment = makeSegment();
        auto* listed = new Probe(journal, "listed", kAgotDynamic);
        auto* queued = new Probe(journal, "queued", kAgotStatic);
        auto* removed = new Probe(journal, "removed", kAgotDynamic);
        auto* plain = new Probe(journal, "plain", kAgotStatic);
        segment->addObject(listed, true);
        segment->addObject(removed, true);
        segment->addObject(plain, true);
        segment->addObject(queued, false);
        segment->addTrackedObject(listed);
        for (AGameObject* object : {static_cast<AGameObject*>(listed), static_cast<AGameObject*>(queued),
                 static_cast<AGameObject*>(removed)}) {
            object->retain();
            holder.push_back(object);
        }
        // Tracked for the map and removed: only the map's reference keeps it.
        auto* trackedRemoved = new Probe(journal, "tracked and removed", kAgotStatic);
        segment->addObject(trackedRemoved, true);
        segment->addTrackedObject(trackedRemoved);
        segment->removeObject(trackedRemoved);
        segment->removeObject(removed);
        segment->update(0.0f);
        EXPECT_EQ(journal.deleted, 0);
        segment->addObject(new Probe(journal, "late", kAgotDynamic), false);
        segment->addLogicObject(new LogicProbe(journal, "logic"));
    }
    EXPECT_EQ(journal.deleted, 3) << "plain, late and the tracked removed one go with the segment";
    for (AGameObject* object : holder) {
        EXPECT_EQ(object->m_segment, nullptr);
        if (object->release())
            delete object;
    }
    EXPECT_EQ(journal.deleted, 6);
}

TEST(WorldSegmentObjects, transferMovesTheObjectAndItsReferenceToTheOtherSegment)
{
    Journal journal;
    auto from = makeSegment(1);
    auto to = makeSegment(2);
    auto* probe = new Probe(journal, "p", kAgotDynamic);
    probe->setName("walker");
    from->addObject(probe, true);
    from->requestPostLoadUpdate(probe);
    from->update(0.0f);
    const int32_t count = probe->getRetainCount();
    to->transferObject(probe, {300.0f, -200.0f});
    EXPECT_EQ(probe->m_segment, to.get());
    EXPECT_FALSE(inList(from->getDynamicObjects(), probe));
    EXPECT_TRUE(inList(to->getDynamicObjects(), probe));
    EXPECT_EQ(probe->getRetainCount(), count);
    EXPECT_EQ(from->findObject("walker"), nullptr);
    EXPECT_FALSE(probe->hasName());
    EXPECT_FLOAT_EQ(probe->m_position.x, 300.0f);
    EXPECT_FLOAT_EQ(probe->m_position.y, -200.0f);
    std::vector<AGameObject*> found;
    to->getObjectsInRadiusList({300.0f, -200.0f}, 50.0f, 0, found);
    EXPECT_EQ(found, std::vector<AGameObject*>{probe}) << "filed in the new segment's tree at its new place";
    from->update(1.0f);
    EXPECT_EQ(std::count(journal.events.begin(), journal.events.end(), "postload p"), 0)
        << "the old segment forgot its post-load request";
    EXPECT_EQ(journal.events.front(), "transfer p");
}

TEST(WorldSegmentObjects, removalClearsTheSlotsThatPointAtTheObject)
{
    Journal journal;
    auto segment = makeSegment();
    auto* probe = new Probe(journal, "p", kAgotDynamic);
    segment->addObject(probe, true);
    segment->setMessageSender(probe);
    segment->setImpulseSource(probe);
    segment->removeObject(probe);
    segment->update(0.0f);
    EXPECT_EQ(segment->getMessageSender(), nullptr);
    EXPECT_EQ(segment->getImpulseSource(), nullptr);
}

TEST(WorldSegmentObjects, theSegmentGeneratorIsSeededWithItsId)
{
    AWorldSegment a(99);
    AWorldSegment b(99);
    AWorldSegment c(100);
    const float first = a.randomSigned();
    EXPECT_EQ(first, b.randomSigned());
    EXPECT_NE(first, c.randomSigned());
    EXPECT_GE(first, -1.0f);
    EXPECT_LT(first, 1.0f);
}

} // namespace
