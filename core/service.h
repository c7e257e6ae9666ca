// XKService<T>: the one way to reach a process-wide service. A service class derives
// from XKService<itself>; the engine root creates each service in its start-up order
// and destroys them in the reverse order, and a test creates and destroys the ones it
// needs (XKServiceScope). Code that can take a service as a parameter does instead.
//
// instance() may be read from any thread; creating and destroying are not
// synchronised with users on other threads: the engine root creates a service before
// any thread that uses it starts and destroys it after those threads have ended.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

template <class T>
class XKService {
public:
    // The process's instance, or null before create and after destroy.
    static T* instance() { return s_instance.load(std::memory_order_acquire); }

    // Makes the process's instance from the arguments of one of T's constructors.
    template <class... Args>
    static T& create(Args&&... args)
    {
        return install(std::make_unique<T>(std::forward<Args>(args)...));
    }
    // Makes an instance already built (a subclass, or one built in steps) the
    // process's instance.
    static T& install(std::unique_ptr<T> made)
    {
        // A second instance would leave the first one unreachable and alive: a
        // programmer's error, stopped in every build.
        if (made == nullptr || instance() != nullptr) {
            std::fputs("A service is created once before it is destroyed.\n", stderr);
            std::abort();
        }
        T* raw = made.release();
        s_instance.store(raw, std::memory_order_release);
        return *raw;
    }
    // Deletes the instance; nothing when there is none. instance() is null while the
    // destructor runs.
    static void destroy() { delete s_instance.exchange(nullptr, std::memory_order_acq_rel); }

protected:
    XKService() = default;
    ~XKService() = default;

private:
    static inline std::atomic<T*> s_instance{nullptr};
};

// Creates a service for the scope of a test or a tool and destroys it at the end.
template <class T>
class XKServiceScope {
public:
    template <class... Args>
    explicit XKServiceScope(Args&&... args) : m_service(T::create(std::forward<Args>(args)...))
    {
    }
    ~XKServiceScope() { T::destroy(); }
    XKServiceScope(const XKServiceScope&) = delete;
    XKServiceScope& operator=(const XKServiceScope&) = delete;

    T& operator*() const { return m_service; }
    T* operator->() const { return &m_service; }
    T* get() const { return &m_service; }

private:
    T& m_service;
};
