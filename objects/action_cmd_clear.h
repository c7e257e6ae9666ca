// AActionCmdClear ("clear", "clear_all"): over two seconds an ellipse grows from the
// centre of a named area to the area's size; every frame the objects inside it are
// sent message 1 (they fade and leave) and the ground cells whose centres it covers
// are opened. "clear" spares the objects drawn in the first pass (ground-level
// things), "clear_all" reaches them too.
#pragma once

#include "objects/action_cmd.h"

#include <vector>

class AQuadTreeItem;
struct AAreaShape;

constexpr float kClearRate = 0.5f;         // progress per second: the clearing takes 2 s
constexpr float kClearQueryMargin = 100.0f; // world units added to the growing half sizes for the queries
constexpr float kClearQueryScale = 1.1f;    // and the factor on the result
constexpr size_t kClearQueryReserve = 1024; // objects or cells one query expects at most

class AActionCmdClear : public AActionCmd {
public:
    explicit AActionCmdClear(bool all);

    // Finds the area named by the first argument in the context's segment.
    void init(int32_t code, const std::string& args, AGameObject* context, AGameObject* activator) override;
    // Finished at once without a context or an area, else when the ellipse has
    // reached the area's size.
    bool update(float dt) override;

    const AAreaShape* getArea() const { return m_area; }
    float getProgress() const { return m_progress; }

private:
    const AAreaShape* m_area = nullptr;  // not owned; null when not found
    std::vector<AQuadTreeItem*> m_found; // query results, reused every frame
    float m_progress = 0.0f;             // 0..1
    bool m_all = false;                  // "clear_all"
};
