// The audio manager (see audio_mgr.h).
#include "gameflow/audio_mgr.h"

#include "core/paths.h"
#include "objects/avatar.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <cmath>

namespace {

float clampVolume(float volume)
{
    return std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
}

} // namespace

std::string XKAudioMgr::bankPath(const char* file)
{
    return getDataRoot() + "/" + kAudioFolder + file;
}

XKAudioMgr::XKAudioMgr(std::unique_ptr<XKAudioBackend> backend)
    : m_backend(std::move(backend))
{
    if (!m_backend)
        return;
    m_backend->loadBank(bankPath(kMasterBankFile));
    m_backend->loadBank(bankPath(kStringsBankFile));
    m_backend->setListener(0.0f, 0.0f, 0.0f);
}

XKAudioMgr::~XKAudioMgr()
{
    release();
}

void XKAudioMgr::attach(AAvatar* avatar, AGameFlow* gameFlow)
{
    m_avatar = avatar;
    m_gameFlow = gameFlow;
}

void XKAudioMgr::release()
{
    if (!m_backend)
        return;
    if (m_musicPlaying)
        m_backend->stopMusic();
    m_musicPlaying = false;
    m_backend->unloadBank(bankPath(kStringsBankFile));
    m_backend->unloadBank(bankPath(kMasterBankFile));
    m_backend->release();
    m_backend.reset();
}

void XKAudioMgr::update(float /*dt*/)
{
    if (!m_backend)
        return;
    if (!m_banksLoaded && m_backend->isBankLoaded(bankPath(kMasterBankFile))
        && m_backend->isBankLoaded(bankPath(kStringsBankFile))) {
        m_banksLoaded = true;
        startMusic();
    }
    if (m_avatar != nullptr) {
        const glm::vec3& position = m_avatar->getPosition();
        const float height = m_avatar->getZ();
        m_listenerX = position.x / kAudioPlaneUnits;
        m_listenerY = position.y / kAudioPlaneUnits;
        m_backend->setListener(m_listenerX, m_listenerY, height / kAudioHeightUnits);
        updateEffectFromHeight(height);
    }
    m_backend->update();
}

void XKAudioMgr::startMusic()
{
    if (m_musicPlaying || !m_backend)
        return;
    m_musicPlaying = m_backend->startMusic(kMusicEventPath, m_musicFactor * m_musicVolume);
}

void XKAudioMgr::setMusicVolume(float volume)
{
    m_musicVolume = clampVolume(volume);
    if (m_backend && m_musicPlaying)
        m_backend->setMusicVolume(m_musicVolume * m_musicFactor);
}

void XKAudioMgr::setSfxVolume(float volume)
{
    m_sfxVolume = clampVolume(volume);
}

void XKAudioMgr::playSfx(const std::string& name, float volume, float x, float y, bool threeDimensional, float height)
{
    if (!m_backend)
        return;
    m_backend->playEvent(kSfxEventPrefix + name, volume * m_sfxFactor * m_sfxVolume, threeDimensional,
        x / kAudioPlaneUnits, y / kAudioPlaneUnits, height / kAudioHeightUnits);
}

void XKAudioMgr::stopSfx(const std::string& name)
{
    if (m_backend)
        m_backend->stopEvent(kSfxEventPrefix + name);
}

void XKAudioMgr::setTrack(uint32_t value)
{
    if (!m_backend || !m_musicPlaying || value == m_track || value == kNoTrack)
        return;
    m_track = value;
    m_backend->setMusicParameter("Track", static_cast<float>(value));
}

void XKAudioMgr::updateEffectFromHeight(float height)
{
    if (m_avatar == nullptr || std::fabs(m_lastHeight - height) <= kEffectHeightStep)
        return;
    const AWorldSegment* segment = m_avatar->getSegment();
    if (segment == nullptr)
        return;
    const float range = segment->m_highestGroundHeight - segment->m_lowestGroundHeight;
    if (range <= kEffectMinGroundRange)
        return;
    m_lastHeight = height;
    if (m_musicPlaying)
        m_effectTarget = (height - segment->m_lowestGroundHeight) / std::fabs(range);
}
