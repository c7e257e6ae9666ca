// Saving, loading a slot, messages, recovery and the quit request of the game flow.
// Saves are tagged: a waiting state reacts only to the result of the save it posted,
// the save goes into the slot that was current when it was posted, and the flow
// switches slots, empties a slot for a new game or quits only once the loader is idle.
#include "gameflow/game_flow.h"

#include "core/log.h"
#include "core/window_size.h"
#include "gameflow/achievements.h"
#include "gameflow/language_texts.h"
#include "gameflow/screen_draw.h"
#include "objects/avatar.h"
#include "platform/analytics.h"
#include "platform/input_state.h"
#include "render/gl_utils.h"
#include "render/image.h"
#include "render/resource_mgr.h"
#include "render/texture.h"
#include "render/typeface.h"
#include "scenery/gate.h"
#include "scenery/scene_effects.h"
#include "scenery/sub_entrance.h"
#include "segment/world_segment.h"
#include "streaming/loader_thread.h"
#include "streaming/save_slot.h"
#include "streaming/save_slot_manager.h"
#include "worldgen/world_zone.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kCorruptSaveText = "Save-game file is corrupted!";
constexpr const char* kFrontEndStates[] = {"mainmenu", "init", "intro", "load_game", "outro"};

std::string localText(const char* key)
{
    const ALanguageTexts* texts = ALanguageTexts::instance();
    return texts != nullptr ? texts->getText(key) : std::string(key);
}

float clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace

// [SECTION] Quit

bool AGameFlow::isSaveOnQuitWanted() const
{
    if (world().getCurrentSegment() == nullptr || world().getCurrentZone() == nullptr)
        return false;
    // Every quit from play saves, a game just continued from its slot included:
    // what the player may have changed since the last save (a tree planted, a
    // plant kicked, a figure's edges, a pet, a text heard) is more than any list
    // of marks can name, and a save takes tens of milliseconds.
    const std::string& state = getStateName();
    for (const char* frontEnd : kFrontEndStates) {
        if (state == frontEnd)
            return false;
    }
    return m_zoneName != kMainMenuZone;
}

void AGameFlow::requestQuit()
{
    if (XKAnalytics* analytics = XKAnalytics::instance())
        analytics->endSession();
    m_switchAfterSave = false;
    m_newGameAfterSave = false;
    if (isSaveOnQuitWanted()) {
        world().postSaveSettings(true);
        enterSaveGame();
        return;
    }
    // Nothing to save: the files are written at once, but only after a save that
    // is still on the loader (an autosave) has finished.
    m_quitPending = true;
    if (!m_saving && world().isLoaderIdle())
        finishPendingQuit();
}

void AGameFlow::finishPendingQuit()
{
    m_quitPending = false;
    writeQuitFiles();
    setQuitFlag();
}

void AGameFlow::writeQuitFiles()
{
    if (ASaveSlotManager* slots = ASaveSlotManager::instance()) {
        slots->achievements().save();
        slots->saveSettings();
    }
    if (XKAnalytics* analytics = XKAnalytics::instance())
        analytics->saveQueue();
}

// [SECTION] Saving

ASaveSnapshot AGameFlow::takeSaveSnapshot() const
{
    ASaveSnapshot snapshot;
    if (const AAvatar* avatar = m_shell != nullptr ? m_shell->getAvatar() : nullptr)
        snapshot.chargeLimit = avatar->m_maxStamina;
    snapshot.sunAngle = SceneEffects::getSunAngle();
    snapshot.tutorialRunning = m_screens->isTutorialRunning() ? 1 : 0;
    snapshot.tutorialStage = m_screens->getTutorialHint();
    // The slot's progress changes in play (pyramids, worlds entered and finished)
    // while the loader writes the slot: the save takes this copy.
    if (const ASaveSlot* slot = currentSlot())
        snapshot.slotProgress = slot->copyProgress();
    const AWorldSegment* scene = world().getCurrentSegment();
    if (scene == nullptr)
        return snapshot;
    // The respawn point looks at the scene's gates and entry objects, which play
    // changes; taken here it never races with them.
    const ASpawnPoint respawn = scene->getRespawnPoint();
    snapshot.respawnX = respawn.x;
    snapshot.respawnY = respawn.y;
    // getName names an unnamed object once, so it is asked here, on the main thread.
    if (AGameObject* gate = scene->m_entryGate; gate != nullptr && gate->m_classId == AGate::kClassId) {
        const auto* arrival = static_cast<const AGate*>(gate);
        snapshot.hasArrivalGate = true;
        snapshot.gateName = gate->getName();
        snapshot.gateDestinationScene = arrival->m_destScene;
        snapshot.gateDestinationGate = arrival->m_destGate;
        snapshot.gateX = gate->m_position.x;
        snapshot.gateY = gate->m_position.y;
    }
    if (AGameObject* entrance = scene->m_entryEntrance)
        snapshot.entranceName = entrance->getName();
    if (const AGameObject* subEntrance = scene->m_entrySubEntrance;
        subEntrance != nullptr && subEntrance->m_classId == ASubEntrance::kClassId)
        snapshot.subEntranceDestination = static_cast<const ASubEntrance*>(subEntrance)->m_entryName;
    return snapshot;
}

void AGameFlow::postSave(bool full)
{
    ++m_nextSaveTag;
    if (m_nextSaveTag == 0)
        m_nextSaveTag = 1; // 0 stands for "none awaited"
    m_awaitedSaveTag = m_nextSaveTag;
    m_saving = true;
    world().postSaveGame(full, m_awaitedSaveTag, currentSlotNumber(), takeSaveSnapshot());
}

void AGameFlow::showSavingScreen()
{
    if (isInState("save_game"))
        return;
    setWorldActive(false);
    pushState("save_game");
    m_messageTime = 0.0f;
    drawMessageText(localText("saving"), m_screens->menuTextColor());
}

void AGameFlow::enterSaveGame()
{
    if (isInState("save_game"))
        return;
    setWorldActive(false);
    pushState("save_game");
    world().clearLoadQueues();
    postSave(true);
    m_messageTime = 0.0f;
    drawMessageText(localText("saving"), m_screens->menuTextColor());
}

void AGameFlow::updateSaveGame(float dt)
{
    m_messageTime += dt;
    if (m_saving || m_messageTime <= kSavingScreenMinTime || !world().isLoaderIdle())
        return;
    if (m_switchAfterSave) {
        popState();
        m_switchAfterSave = false;
        if (m_switchSlot >= 1 && m_switchSlot <= 4) {
            if (ASaveSlotManager* slots = ASaveSlotManager::instance())
                slots->selectSlot(static_cast<int32_t>(m_switchSlot));
        }
        world().postSaveSettings(false);
        enterLoadGame();
    } else if (m_newGameAfterSave) {
        popState();
        m_newGameAfterSave = false;
        beginNewGameInSlot(m_newGameSlot);
    } else {
        setQuitFlag();
    }
}

void AGameFlow::onSaveGameResult(const ASaveResult& result)
{
    const std::lock_guard<std::mutex> lock(m_resultMutex);
    if (m_pendingResultCount == kPendingResultCapacity) {
        // Only the newest results can matter: the oldest one gives way.
        std::move(m_pendingResults + 1, m_pendingResults + kPendingResultCapacity, m_pendingResults);
        --m_pendingResultCount;
    }
    m_pendingResults[m_pendingResultCount++] = PendingSaveResult{result.tag, result.slot, result.ok};
}

void AGameFlow::applySaveResults()
{
    PendingSaveResult results[kPendingResultCapacity];
    int count = 0;
    {
        const std::lock_guard<std::mutex> lock(m_resultMutex);
        count = m_pendingResultCount;
        std::copy(m_pendingResults, m_pendingResults + count, results);
        m_pendingResultCount = 0;
    }
    for (int i = 0; i < count; ++i) {
        // A result of a save that a later one superseded releases nothing.
        if (m_saving && results[i].tag == m_awaitedSaveTag)
            applySaveResult(results[i].ok, results[i].slot);
    }
    if (m_quitPending && !m_saving && world().isLoaderIdle())
        finishPendingQuit();
}

void AGameFlow::applySaveResult(bool ok, uint32_t slotNumber)
{
    m_saving = false;
    m_awaitedSaveTag = 0;
    ASaveSlotManager* slots = ASaveSlotManager::instance();
    ASaveSlot* slot = slots != nullptr ? slots->getSlot(static_cast<int32_t>(slotNumber)) : nullptr;
    if (slot == nullptr)
        slot = currentSlot();
    const bool slotError = slot != nullptr && slot->m_incomplete;
    if (ok && !slotError) {
        m_saveFailures = 0;
        m_quitAfterMessage = false;
        return;
    }
    popState();
    ++m_saveFailures;
    if (m_saveFailures >= kMaxSaveFailures)
        m_quitAfterMessage = true;
    logError("SaveGame failed, flags: %d, %d\n", ok ? 1 : 0, slotError ? 1 : 0);
    if (slot != nullptr)
        slot->m_incomplete = false;
    showMessage(localText("save_failed"));
}

// [SECTION] Loading a slot

void AGameFlow::enterLoadGame()
{
    if (isInState("load_game"))
        return;
    setWorldActive(false);
    pushState("load_game");
    world().clearLoadQueues();
    world().postLoadGame();
    showLoadingScreen();
}

void AGameFlow::updateLoadGame(float dt)
{
    m_screens->updateLoading(dt);
    if (!world().isLoaderIdle())
        return;
    popState();
    const ASaveSlot* slot = currentSlot();
    if (slot == nullptr || !slot->m_incomplete) {
        loadSlotWorld();
    } else {
        setState("recover");
        showMessage(localText("save_corrupted"));
    }
}

void AGameFlow::onMainMenuStart()
{
    const ASaveSlot* slot = currentSlot();
    if (slot != nullptr && slot->m_incomplete) {
        m_stateTime = 0.0f;
        setState("recover");
        showMessage(kCorruptSaveText);
    } else if (slot != nullptr && slot->m_hasData) {
        loadSlotWorld();
    } else {
        startNewGame(false);
    }
}

void AGameFlow::switchSlot(int32_t slot, bool saveFirst)
{
    if (slot < 1 || slot > 4)
        return;
    queueDesignEvent("game", "switch_slot", std::to_string(slot));
    if (saveFirst || m_saving) {
        // Without a save of its own the switch still waits for the one in flight, so
        // that its game is not written after the other slot became current.
        m_switchAfterSave = true;
        m_switchSlot = static_cast<uint32_t>(slot);
        if (saveFirst)
            enterSaveGame();
        else
            showSavingScreen();
        return;
    }
    if (ASaveSlotManager* slots = ASaveSlotManager::instance())
        slots->selectSlot(slot);
    enterLoadGame();
}

void AGameFlow::startNewGameInSlot(int32_t slot)
{
    queueDesignEvent("game", "start_new", std::to_string(slot));
    if (m_saving || !world().isLoaderIdle()) {
        // The loader may be writing the slot (an autosave): emptying it now would free
        // the slot under the writer and delete its folder in the middle of the swap.
        // The new game begins behind the saving screen once the loader is idle.
        m_newGameAfterSave = true;
        m_newGameSlot = slot;
        showSavingScreen();
        return;
    }
    beginNewGameInSlot(slot);
}

void AGameFlow::beginNewGameInSlot(int32_t slot)
{
    ASaveSlotManager* slots = ASaveSlotManager::instance();
    if (slots != nullptr) {
        if (slot >= 1 && slot <= 4)
            slots->selectSlot(slot);
        slots->resetCurrentSlot();
    }
    startNewGame(true);
}

// [SECTION] Messages and recovery

void AGameFlow::showMessage(const std::string& text)
{
    if (isInState("message"))
        return;
    m_messageDirty = true;
    m_message = text;
    m_messageTime = 0.0f;
    m_savedWorldActive = isWorldActive();
    setWorldActive(false);
    pushState("message");
}

void AGameFlow::updateMessage(float dt)
{
    if (m_messageDirty) {
        m_messageDirty = false;
        drawMessageText(m_message, Color(230, 230, 230, 255));
    }
    m_messageTime += dt;
    if (m_messageTime <= kMessageMinTime)
        return;
    XKInputState* input = XKInputState::instance();
    if (input == nullptr || !(input->m_actionPressed || input->m_backPressed))
        return;
    input->m_actionPressed = false;
    input->m_confirmPressed = false;
    input->m_backPressed = false;
    if (m_quitAfterMessage) {
        setQuitFlag();
        return;
    }
    setWorldActive(m_savedWorldActive);
    popState();
    m_messageTime = 0.0f;
}

void AGameFlow::updateRecover(float /*dt*/)
{
    resetFlow();
    goToMainMenuWorld();
}

void AGameFlow::onSceneLoadFailed()
{
    logError("Scene could not be loaded, leaving it: %s of %s\n", m_sceneName.c_str(), m_zoneName.c_str());
    if (m_shell != nullptr)
        m_shell->setSleepEachFrame(false);
    if (m_zoneName == kMainMenuZone) {
        // Without the title's world there is nothing to go back to.
        if (m_shell != nullptr)
            m_shell->endWithMessage(kDataDamagedTitle, kDataDamagedText);
        setQuitFlag();
        return;
    }
    m_stateTime = 0.0f;
    setState("recover");
    showMessage(localText(kSceneLoadFailedKey));
}

std::vector<AMessageLine> layoutMessageText(XKTypeface& large, XKTypeface* small, const std::string& text)
{
    const float room = static_cast<float>(kMessageImageWidth) - 2.0f * kMessageMargin;
    XKTypeface* face = &large;
    std::vector<std::string> texts = wrapTextLines(large, text, room);
    if (texts.size() > 1 && small != nullptr) {
        face = small;
        texts = wrapTextLines(*small, text, room);
    }
    const float ascender = face->getAscender();
    const float lineHeight = static_cast<float>(face->getLineHeight());
    float firstBaseline = 0.0f;
    if (texts.size() == 1) {
        firstBaseline = static_cast<float>(kMessageImageHeight) * 0.5f + ascender * 0.5f;
    } else {
        const float block = static_cast<float>(texts.size() - 1) * lineHeight + ascender -
            static_cast<float>(face->getDescender());
        firstBaseline = (kMessageBandTop + kMessageBandBottom - block) * 0.5f + ascender;
    }
    std::vector<AMessageLine> lines;
    for (size_t i = 0; i < texts.size(); ++i) {
        AMessageLine line;
        line.text = texts[i];
        line.face = face;
        const XKTextRect bounds = face->measureText(line.text);
        line.penY = firstBaseline + static_cast<float>(i) * lineHeight;
        line.inkLeft = std::floor(static_cast<float>(kMessageImageWidth) * 0.5f - bounds.width * 0.5f);
        line.inkRight = line.inkLeft + bounds.width;
        line.inkTop = line.penY - bounds.y;
        line.inkBottom = line.inkTop + bounds.height;
        lines.push_back(std::move(line));
    }
    return lines;
}

float messagePictureScale(int32_t windowWidth)
{
    return std::clamp(static_cast<float>(windowWidth) / static_cast<float>(kMessageImageWidth), 0.1f, 1.0f);
}

void AGameFlow::drawMessageText(const std::string& text, const Color& color)
{
    if (!m_messageImage)
        return;
    m_messageImage->clearPixels();
    if (m_messageFont != nullptr) {
        XKResourceMgr* resources = XKResourceMgr::instance();
        XKTypeface* small = resources != nullptr ? resources->getTypeface(kMessageFontFile, kMessageSmallFontSize)
                                                 : nullptr;
        for (const AMessageLine& line : layoutMessageText(*m_messageFont, small, text)) {
            const XKTextRect rect{line.inkLeft, line.penY - line.face->getAscender(),
                static_cast<float>(kMessageImageWidth) - line.inkLeft, static_cast<float>(kMessageImageHeight)};
            line.face->drawText(line.text, *m_messageImage, rect, kTextAlignLeft, color.packed());
        }
        if (small != nullptr)
            resources->releaseTypeface(small);
    }
    if (m_messageTexture)
        m_messageTexture->update(*m_messageImage);
}

void AGameFlow::drawMessageScreen()
{
    const float t = m_messageTime;
    const float width = static_cast<float>(g_windowWidth);
    const float height = static_cast<float>(g_windowHeight);
    const bool saving = isInState("save_game");
    clearColor(kColorBlack.packed());
    Color barColor = Color(255, 0, 0, 255);
    float barLength = 0.0f;
    if (saving) {
        m_screens->fill(m_screens->menuBackgroundColor(), 1.0f);
        barColor = m_screens->menuTextColor();
        barLength = std::clamp(std::fabs(std::sin(t * 1.5707964f)) * width, 0.0f, width);
    } else {
        m_screens->fill(Color(35, 35, 45, 255), clamp01(5.0f * t));
        barLength = std::clamp(width * t, 0.0f, width);
    }
    if (m_messageTexture) {
        // Narrower windows show the picture smaller, about the same middle.
        const float scale = messagePictureScale(g_windowWidth);
        const float w = static_cast<float>(m_messageTexture->getWidth()) * scale;
        const float h = static_cast<float>(m_messageTexture->getHeight()) * scale;
        const float x = std::round(width / 2.0f - w / 2.0f);
        const float y = std::round(height / 2.0f - h / 2.0f - 40.0f);
        const float alpha = clamp01(2.0f * t);
        m_screens->drawTexture(x, y, m_messageTexture.get(), scale,
            Color(255, 255, 255, static_cast<uint8_t>(std::lround(alpha * 255.0f))));
    }
    const float x0 = width / 2.0f - barLength / 2.0f;
    const float x1 = width / 2.0f + barLength / 2.0f;
    m_screens->fillRect(x0, height / 2.0f + 10.0f, x1, height / 2.0f + 15.0f, barColor);
    m_screens->fillRect(x0, height / 2.0f - 85.0f, x1, height / 2.0f - 80.0f, barColor);
}
