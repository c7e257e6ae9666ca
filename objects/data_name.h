// Names that the game turns into paths under the data folder (descriptor names,
// static-group and colour-table names read back from scene caches). A scene cache
// lives in the user's folder and can be edited, so such a name must not lead out of
// data/: it is checked before any path is built from it.
#pragma once

#include <string>

// True when the name stays inside the folder it is appended to: it holds no "..",
// does not begin with "/" and holds no backslash and no zero byte. What reads the
// name refuses it otherwise, with one error line.
bool isConfinedDataName(const std::string& name);
