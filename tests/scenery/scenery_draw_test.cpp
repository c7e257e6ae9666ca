// A scene with one object of every static scenery class draws: each object queues
// its layers into the sprite batch in its palette's colours, and its shadow in
// white; a patch draws nothing. The batch is the CPU side of a frame, so this runs
// without a display.
#include "scenery/support/scenery_scene.h"

#include "core/color.h"
#include "render/sprite_batch.h"
#include "render/static_group.h"
#include "scenery/ormbunke.h"
#include "scenery/plant.h"
#include "scenery/rock_square.h"
#include "scenery/static_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using scenerytest::Scene;

TEST(SceneryDraw, everyClassQueuesItsLayersInItsColoursAndAWhiteShadow)
{
    Scene scene;
    XKSpriteBatch& batch = scene.resources->getSpriteBatch();
    batch.init(4096);

    const char* descs[] = {"treecone", "treeround1", "treeconedanger1", "bushround_green", "bushjump1", "bushsparse1",
        "bushteleport1", "ormbunke1", "ormbunke_pattern", "ormbunke_jump", "groundobject1", "grass1", "rocklarge",
        "rockjump1", "rocksquare1", "stone1", "stone_pattern"};
    float x = -1800.0f;
    for (const char* name : descs) {
        SCOPED_TRACE(name);
        auto* object = scene.make<AStaticObject>(name, {x, 0.0f});
        x += 220.0f;
        ASSERT_NE(object, nullptr);
        ASSERT_NE(object->m_staticGroup, nullptr);
        ASSERT_NE(object->m_palette, nullptr) << "no palette in the scene's colour scheme";

        size_t layers = object->m_staticGroup->getEntries().size();
        if (const auto* fern = dynamic_cast<const AOrmbunke*>(object))
            layers = fern->m_clumps[0]->getEntries().size() + fern->m_clumps[1]->getEntries().size() +
                     fern->m_clumps[2]->getEntries().size();
        if (const auto* square = dynamic_cast<const ARockSquare*>(object))
            layers += square->m_topGroup->getEntries().size();

        batch.clear();
        object->draw();
        const auto& quads = batch.getDrawList();
        ASSERT_GE(quads.size(), layers);
        // The first queued layer is coloured by the first palette entry (a fern's
        // palette pointer ends on its last clump's row).
        if (dynamic_cast<const AOrmbunke*>(object) == nullptr) {
            EXPECT_EQ(quads.front()->color, object->m_palette[0]);
        }
        bool coloured = false;
        for (const XKSpriteQuad* quad : quads)
            coloured = coloured || quad->color != kColorWhite.packed();
        EXPECT_TRUE(coloured);

        batch.clear();
        object->drawShadow();
        ASSERT_FALSE(batch.getDrawList().empty());
        for (const XKSpriteQuad* quad : batch.getDrawList())
            EXPECT_EQ(quad->color, kColorWhite.packed());
    }

    AGameObject* patch = scene.make<AGameObject>("patch_grass", {1500.0f, 1500.0f});
    ASSERT_NE(patch, nullptr);
    batch.clear();
    patch->draw();
    patch->drawShadow();
    EXPECT_TRUE(batch.getDrawList().empty());
}

TEST(SceneryDraw, aHiddenPlantDrawsNothing)
{
    Scene scene;
    XKSpriteBatch& batch = scene.resources->getSpriteBatch();
    batch.init(1024);
    auto* bush = scene.make<APlant>("bushround_green", {0, 0});
    ASSERT_NE(bush, nullptr);
    bush->m_flags |= kObjectFlagHidden;
    batch.clear();
    bush->draw();
    bush->drawShadow();
    EXPECT_TRUE(batch.getDrawList().empty());
}
