// The data set's files as tests and benchmarks walk them. Header only, so that
// benchmarks can use it without the test support library.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace fixtures {

// The level files (".lvl") of the data set under "data/world", sorted by path.
inline std::vector<std::string> dataSetLevelFiles()
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("data/world", error)) {
        if (entry.path().extension() == ".lvl")
            files.push_back(entry.path().generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// What a level file shows of the kinds of thing its room holds, read from its text
// alone (nothing is built): its zone (the first folder under "data/world"), the key
// of every setting of its scene record (the flags: "vis", "sub", "sec", ...), and
// every value of the keys that name a kind: a record's "type", an area's "m" (its
// fill: water, wind, objects ...), "op" (the object pool it draws from), a tag's
// "t", and each name an "objects" list places.
inline std::set<std::string> levelFileWords(const std::string& file)
{
    static const char* const kKindKeys[] = {"type", "m", "op", "t", "objects"};
    std::set<std::string> words;
    const std::string root = "data/world/";
    if (file.rfind(root, 0) == 0)
        words.insert("zone " + file.substr(root.size(), file.find('/', root.size()) - root.size()));
    std::ifstream in(file);
    std::string line;
    std::vector<std::string> recordKeys;
    bool sceneRecord = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "{" || line == "}") {
            if (sceneRecord) {
                for (const std::string& key : recordKeys)
                    words.insert("scene " + key);
            }
            recordKeys.clear();
            sceneRecord = false;
            continue;
        }
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        recordKeys.push_back(key);
        sceneRecord = sceneRecord || (key == "type" && value == "scene");
        if (std::find(std::begin(kKindKeys), std::end(kKindKeys), key) == std::end(kKindKeys))
            continue;
        size_t from = 0;
        while (from <= value.size()) {
            const size_t comma = std::min(value.find(',', from), value.size());
            words.insert(key + "=" + value.substr(from, comma - from));
            from = comma + 1;
        }
    }
    return words;
}

// A sample of the level files for tests that take the rooms as realistic input to
// code whose work does not differ from room to room (a scene written and read back,
// a ground grid filled, scenery set up): walking the sorted files, each one that
// shows a word of levelFileWords() that no file before it showed. So the sample
// holds every zone, every scene flag, every area fill and pool, and every object
// name that the data set places, and it grows only when a room brings something new.
// Tests that check the data itself (every room builds, every pond is playable) walk
// dataSetLevelFiles() instead.
inline std::vector<std::string> dataSetLevelSample()
{
    std::vector<std::string> sample;
    std::set<std::string> seen;
    for (const std::string& file : dataSetLevelFiles()) {
        bool news = false;
        for (const std::string& word : levelFileWords(file))
            news = seen.insert(word).second || news;
        if (news)
            sample.push_back(file);
    }
    return sample;
}

} // namespace fixtures
