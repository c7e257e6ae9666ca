// Fixtures of the save-slot tests: a private preference folder per test, a fake
// running world, save and settings files built byte by byte (so that damaged
// layouts can be made), and small file helpers.
#pragma once

#include "streaming/save_slot.h"
#include "support/deflate_bytes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace savefixtures {

using fixtures::compress;
using fixtures::decompress;

// A fresh folder for one test, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder()
    {
        const char* root = std::getenv("VELDRUNE_TEST_ROOT");
        std::string pattern = std::string(root != nullptr ? root : "/tmp") + "/save-XXXXXX";
        m_path = ::mkdtemp(pattern.data()) != nullptr ? pattern + "/" : std::string();
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Ends with "/".
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Where the slots of one test live: the preference folder, the live cache folder
// and a world list of two groups.
inline ASaveSlotEnvironment makeEnvironment(const TempFolder& folder)
{
    ASaveSlotEnvironment environment;
    environment.m_preferenceFolder = folder.path() + "prefs/";
    environment.m_liveCacheFolder = folder.path() + "tmp/cache/";
    environment.m_worldListFile = folder.path() + "worlds.clt";
    environment.m_moveRetryPause = std::chrono::milliseconds(10);
    std::filesystem::create_directories(environment.m_preferenceFolder);
    std::filesystem::create_directories(environment.m_liveCacheFolder);
    std::ofstream(environment.m_worldListFile) << "{\nc=1\nw=1\nn=meadow\n}\n{\nc=2\nw=1\nn=forest\n}\n";
    return environment;
}

// The running world of a test: a zone, a scene and what a save records of them.
class FakeWorld final : public ASaveWorldHooks {
public:
    FakeWorld()
    {
        state.m_hasZone = true;
        state.m_hasScene = true;
        state.m_zoneName = "meadow";
        state.m_sceneName = ".1.2";
        state.m_chargeLimit = 2.4f;
        state.m_sunAngle = 1.25f;
        state.m_tutorialRunning = 1;
        state.m_tutorialStage = 3;
        state.m_hasArrivalGate = true;
        state.m_gateName = "gate_a";
        state.m_gateDestinationScene = ".4.5";
        state.m_gateDestinationGate = "gate_b";
        state.m_gateX = 120.5f;
        state.m_gateY = -40.0f;
        state.m_respawnX = 300.0f;
        state.m_respawnY = 410.0f;
        state.m_entranceName = "north";
        state.m_subEntranceDestination = "cave";
    }
    void captureWorld(ASaveWorldState& out) override { out = state; }
    bool savePatternCaches(const std::string& cacheFolder) override
    {
        ++patternSaves;
        patternFolder = cacheFolder;
        return patternSaveSucceeds;
    }
    void loadPatternCaches(const std::string& cacheFolder) override
    {
        ++patternLoads;
        patternFolder = cacheFolder;
    }
    bool restoreWorld(const std::string& zoneName) override
    {
        restoredZone = zoneName;
        return restoreSucceeds;
    }
    void setSunAngle(float radians) override { sunAngle = radians; }

    ASaveWorldState state;
    int patternSaves = 0;
    int patternLoads = 0;
    bool patternSaveSucceeds = true;
    std::string patternFolder; // where the pattern caches were last written or read
    bool restoreSucceeds = true;
    std::string restoredZone;
    float sunAngle = -1.0f;
};

// The raw content of a save or settings file before compression.
class ContentBuilder {
public:
    ContentBuilder& u32(uint32_t value) { return raw(&value, sizeof(value)); }
    ContentBuilder& i32(int32_t value) { return raw(&value, sizeof(value)); }
    ContentBuilder& i64(int64_t value) { return raw(&value, sizeof(value)); }
    ContentBuilder& f32(float value) { return raw(&value, sizeof(value)); }
    ContentBuilder& str(const std::string& text)
    {
        u32(static_cast<uint32_t>(text.size()));
        bytes += text;
        return *this;
    }
    ContentBuilder& raw(const void* data, size_t count)
    {
        bytes.append(static_cast<const char*>(data), count);
        return *this;
    }
    // Remembers where the next entry begins.
    ContentBuilder& mark()
    {
        entryEnds.push_back(bytes.size());
        return *this;
    }

    std::string bytes;
    std::vector<size_t> entryEnds; // offsets at which an entry ends
};

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline bool exists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

// The names in a folder, sorted; empty when it does not exist.
inline std::vector<std::string> listNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace savefixtures
