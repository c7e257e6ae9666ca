// AMustHaveObjects: keeps the assets of the most common object kinds loaded for the
// whole run, by creating one set of such objects early and never destroying them;
// a plain member of the engine root. So far only the member itself: creating the
// objects needs the class factory, which comes with the object framework.
#pragma once

class AMustHaveObjects {
public:
    AMustHaveObjects() = default;
    AMustHaveObjects(const AMustHaveObjects&) = delete;
    AMustHaveObjects& operator=(const AMustHaveObjects&) = delete;

    bool isLoaded() const { return m_loaded; }

private:
    bool m_loaded = false; // the objects were created
};
