// XKLayerProgram: a shader program got from the resource manager together with the
// binder made for it. The two are loaded together and released together: on reset
// the program is detached from its binder, stops being current and goes back to
// the resource manager (which keeps it cached), then the binder is deleted.
#pragma once

#include "render/gl_state.h"
#include "render/resource_mgr.h"
#include "render/shader_program.h"

#include <memory>
#include <string>

template <class Binder>
class XKLayerProgram {
public:
    XKLayerProgram() = default;
    ~XKLayerProgram() { reset(); }
    XKLayerProgram(const XKLayerProgram&) = delete;
    XKLayerProgram& operator=(const XKLayerProgram&) = delete;

    // Gets the program of the vertex and fragment files of this name with the binder
    // (replacing what was held). The binder is kept even when the program does not
    // load (the failure is logged by the loader); program() is then null.
    XKShaderProgram* load(const std::string& name, std::unique_ptr<Binder> binder)
    {
        reset();
        m_binder = std::move(binder);
        if (XKResourceMgr* resources = XKResourceMgr::instance())
            m_program = resources->getShaderProgram(name, name, m_binder.get());
        return m_program;
    }

    void reset()
    {
        if (m_program != nullptr) {
            if (m_program->getBinder() == m_binder.get())
                m_program->setBinder(nullptr);
            if (getCurrentProgram() == m_program)
                setCurrentProgram(nullptr);
            if (XKResourceMgr* resources = XKResourceMgr::instance())
                resources->releaseShaderProgram(m_program);
            m_program = nullptr;
        }
        m_binder.reset();
    }

    XKShaderProgram* program() const { return m_program; }
    Binder* binder() const { return m_binder.get(); }

private:
    std::unique_ptr<Binder> m_binder;
    XKShaderProgram* m_program = nullptr; // retained from the resource manager
};
