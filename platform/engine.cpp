// Start-up, update and frame of the engine root.
#include "platform/engine.h"

#include "gameflow/game_flow.h"
#include "platform/clock.h"
#include "platform/gl_utils.h"
#include "platform/input_state.h"

XKEngine* g_engine = nullptr;

void createEngine()
{
    // Later calls keep the first instance.
    if (g_engine == nullptr)
        g_engine = new XKEngine();
}

void destroyEngine()
{
    if (g_engine == nullptr)
        return;
    // The game flow is freed here through the record before the record itself goes.
    delete g_engine->getGameFlow();
    delete g_engine;
    g_engine = nullptr;
}

void XKEngine::initManagers()
{
    initTimer();
    enableBackFaceCulling();
    enableAlphaBlend();
    createInputState();
    openGameControllers();
    // A repeated call keeps the existing game flow and does not set its states up again.
    if (m_gameFlow == nullptr) {
        m_gameFlow = new AGameFlow();
        m_gameFlow->setupStates();
    }
}

void XKEngine::initScene()
{
    m_gameFlow->start();
}

void XKEngine::update(float dt)
{
    m_gameFlow->update(dt);
}

void XKEngine::renderFrame()
{
    // The default framebuffer is bound first so the clear lands in what the main loop presents.
    bindDefaultFramebuffer();
    clearColor(kStartFrameColor);
}

void XKEngine::resize()
{
    m_gameFlow->onWindowResized();
}
