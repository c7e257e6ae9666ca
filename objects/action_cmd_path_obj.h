// AActionCmdPathObj ("path_obj"): places objects of one descriptor along a named
// path of the segment: a curve is laid through the cells of each path of the group
// and every curve piece gets a number of objects at even steps of its parameter,
// one piece each half second, each object added by its AGOT and sent message 8. A
// looping group goes on until the script's segment goes away.
#pragma once

#include "objects/action_cmd.h"
#include "objects/object_helpers.h"
#include "segment/named_path.h"

#include <string>

class AGameObjectDesc;

constexpr float kPathObjRate = 2.0f;          // progress per second: half a second per curve piece
constexpr int32_t kPathObjDefaultPerPiece = 6;
constexpr int32_t kPathObjMaxPerPiece = 100;

class AActionCmdPathObj : public AActionCmd {
public:
    AActionCmdPathObj() = default;

    // Arguments: path, descriptor [, objects per piece]. Puts the cursor on the
    // group's first path and builds the curve of that path.
    void init(int32_t code, const std::string& args, AGameObject* context, AGameObject* activator) override;
    bool update(float dt) override;

    int32_t getPerPiece() const { return m_perPiece; }
    const AWorldPathCursor& getCursor() const { return m_cursor; }
    const APathCurve& getCurve() const { return m_curve; }

private:
    // Whether the cursor stands on a path of its group that has points.
    bool cursorOnPath() const;
    void buildCurve(const ANamedPath& path);

    std::string m_descName;
    const AGameObjectDesc* m_desc = nullptr; // resolved once; null when it cannot be loaded
    int32_t m_perPiece = kPathObjDefaultPerPiece;
    APathCurve m_curve;                       // of the current path
    float m_progress = 0.0f;                  // through the current piece
    int32_t m_placed = 0;                     // objects of the current piece
    AWorldPathCursor m_cursor;
    const ANamedPath* m_curvePath = nullptr;  // the path the curve was built from; not owned
};
