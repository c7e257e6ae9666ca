// Fixtures of the storyteller tests: storyteller text files written by the test
// itself (a zlib stream of a length-prefixed text, as the game reads them) under a
// private data root, and a database over such a file that follows a save slot the
// test holds.
#pragma once

#include "core/deflate_writer.h"
#include "creatures/rhetor_text_database.h"
#include "streaming/save_slot.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace rhetortest {

// A data root of its own in the test's working folder, holding nothing at first.
inline std::string freshDataRoot()
{
    static int count = 0;
    const std::string root = "rhetor_texts_root_" + std::to_string(++count);
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/data/language");
    return root;
}

// The bytes of a storyteller text file: the zlib stream of the length and the text.
inline std::string ldtBytes(const std::string& text)
{
    std::ostringstream out;
    {
        DeflateWriter writer(out);
        writer.writeString(text);
        writer.finish();
    }
    return out.str();
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Writes the language's file under the root.
inline void writeTexts(const std::string& root, const std::string& language, const std::string& text)
{
    writeBytes(rhetorTextsPath(root, language), ldtBytes(text));
}

// A database over a text written for the test, following the test's slot (none
// while `slot` is null).
struct TextsWithSlot {
    explicit TextsWithSlot(const std::string& text, bool withSlot = true)
    {
        const std::string root = freshDataRoot();
        writeTexts(root, "en", text);
        if (withSlot)
            slot = createSaveSlot(1);
        database = std::make_unique<ARhetorTextDatabase>("en", root, [this] { return slot.get(); });
        database->seedRandom(1);
    }
    TextsWithSlot(const TextsWithSlot&) = delete;
    TextsWithSlot& operator=(const TextsWithSlot&) = delete;

    std::unique_ptr<ASaveSlot> slot;
    std::unique_ptr<ARhetorTextDatabase> database;
};

// A block of `count` texts of one kind: ids "<prefix>0" ... with one line each.
inline std::string blockOf(const std::string& section, const std::string& prefix, int count)
{
    std::string text = "{\n" + section + "\n";
    for (int i = 0; i < count; ++i)
        text += prefix + std::to_string(i) + " line " + std::to_string(i) + "\n";
    return text + "}\n";
}

} // namespace rhetortest
