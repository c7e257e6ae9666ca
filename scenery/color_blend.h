// ColorBlend: blends a static object's palette row toward the same row of a second
// colour table (the grey of a pattern stone that left its marked ground, the colours
// of a bird node of a puzzle pattern). While bound, the owner's palette points at the
// blend's own buffer; when the blend goes away the owner gets its own row back.
#pragma once

#include "core/color.h"

#include <cstdint>
#include <memory>
#include <string>

class AStaticObject;

class ColorBlend {
public:
    ColorBlend() = default;
    // Frees the buffer and, when the owner still has its colour table, points its
    // palette at its own row again (nothing without a scheme).
    ~ColorBlend();
    ColorBlend(const ColorBlend&) = delete;
    ColorBlend& operator=(const ColorBlend&) = delete;

    // Binds the owner to the table at `path`: nothing when the table is missing or
    // not as wide as the owner's, when the owner has no segment or no palette, or
    // when the scheme holds no such row. Otherwise the owner draws from the blend
    // buffer, which starts as its own colours.
    void bind(AStaticObject& owner, const std::string& path);
    // Blended colour i = blendColorYiq(own i, target i, t): 0 the own, 1 the target.
    void refresh(float t);
    // One of the owner's own colours, picked with the global generator; white when
    // not bound.
    Color pickRandomColor() const;

    bool isBound() const { return m_owner != nullptr; }

private:
    AStaticObject* m_owner = nullptr;
    const uint32_t* m_source = nullptr;  // the owner's own row, as before binding
    const uint32_t* m_target = nullptr;  // the same row of the second table
    std::unique_ptr<uint32_t[]> m_blended;
    uint32_t m_count = 0;                // colours per row, the width of both tables
};
