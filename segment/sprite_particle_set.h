// ASpriteParticleSet: a fixed-capacity pool of sprite particles of one record type,
// with a list of the live particles and a stack of the free ones. The wind and the
// water animate their sprites with it. Memory is allocated by init alone: taking
// and releasing a particle moves pointers, and a record never moves while live.
#pragma once

#include <cstdint>
#include <memory>

template <class Particle>
class ASpriteParticleSet {
public:
    ASpriteParticleSet() = default;
    virtual ~ASpriteParticleSet() = default;
    ASpriteParticleSet(const ASpriteParticleSet&) = delete;
    ASpriteParticleSet& operator=(const ASpriteParticleSet&) = delete;

    // Frees any earlier arrays; `capacity` fresh particles, none live, all on the
    // free stack in index order (the last one on top). A capacity below 0 counts as 0.
    void init(int32_t capacity)
    {
        m_capacity = capacity > 0 ? capacity : 0;
        const size_t count = static_cast<size_t>(m_capacity);
        m_particles = std::make_unique<Particle[]>(count);
        m_live = std::make_unique<Particle*[]>(count);
        m_free = std::make_unique<Particle*[]>(count);
        m_liveCount = 0;
        m_freeCount = m_capacity;
        for (int32_t i = 0; i < m_capacity; ++i)
            m_free[static_cast<size_t>(i)] = &m_particles[static_cast<size_t>(i)];
    }

    // The particle on top of the free stack, appended to the live list; null when
    // none is free. The record keeps whatever it held before.
    Particle* take()
    {
        if (m_freeCount <= 0)
            return nullptr;
        Particle* particle = m_free[static_cast<size_t>(--m_freeCount)];
        m_live[static_cast<size_t>(m_liveCount++)] = particle;
        return particle;
    }

    // Retires the live particle at `liveIndex`: it goes on top of the free stack and
    // the last live particle takes its slot.
    void releaseAt(int32_t liveIndex)
    {
        Particle* particle = m_live[static_cast<size_t>(liveIndex)];
        m_live[static_cast<size_t>(liveIndex)] = m_live[static_cast<size_t>(--m_liveCount)];
        m_free[static_cast<size_t>(m_freeCount++)] = particle;
    }

    // Every particle back on the free stack in array order; none live.
    void releaseAll()
    {
        m_liveCount = 0;
        m_freeCount = m_capacity;
        for (int32_t i = 0; i < m_capacity; ++i)
            m_free[static_cast<size_t>(i)] = &m_particles[static_cast<size_t>(i)];
    }

    int32_t getLiveCount() const { return m_liveCount; }
    int32_t getFreeCount() const { return m_freeCount; }
    int32_t getCapacity() const { return m_capacity; }
    Particle& live(int32_t index) const { return *m_live[static_cast<size_t>(index)]; }

private:
    std::unique_ptr<Particle[]> m_particles;
    std::unique_ptr<Particle*[]> m_live;
    std::unique_ptr<Particle*[]> m_free;
    int32_t m_liveCount = 0;
    int32_t m_freeCount = 0;
    int32_t m_capacity = 0;
};
