// The storyteller texts: the entry and section rules of the file, the files of the
// data set in both languages, damaged files, the rules by which texts are handed out
// and back with the save slot's record of told texts, and the loader and the main
// thread using the database at once.
#include "creatures/support/rhetor_fixtures.h"

#include "creatures/rhetor_text_database.h"
#include "gameflow/language_texts.h"
#include "streaming/save_slot.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using rhetortest::blockOf;
using rhetortest::TextsWithSlot;

namespace {

// Ids in the order the texts come, so comparing the results also checks the file order.
std::vector<std::string> idsOf(const std::vector<const ARhetorText*>& texts)
{
    std::vector<std::string> ids;
    for (const ARhetorText* text : texts)
        ids.push_back(text->id);
    return ids;
}

// The index of a text "t<i>" of the pick tables.
int indexOf(const ARhetorText* text)
{
    // Reads the digits after the first character, so "t12" gives 12. A null text gives -1, which
    // no pick table contains.
    return text != nullptr ? std::atoi(text->id.c_str() + 1) : -1;
}

std::string textId(int i)
{
    return "t" + std::to_string(i);
}

// A storyteller file of deflate's stored blocks: the text lies in the file as it
// is, 11 bytes in (the zlib header, the block header and the length), so a cut can
// be put at a known place in it.
constexpr size_t kStoredTextOffset = 11;
// content is a four-byte length followed by the text, compressed at level 0, which writes deflate
// stored blocks. The 11 bytes are the 2-byte zlib header, 5 bytes of block header with length and
// its complement, and the 4-byte length, as long as everything fits in one stored block of at most
// 65535 bytes.
std::string storedLdtBytes(const std::string& text)
{
    std::string content(4, '\0');
    const uint32_t length = static_cast<uint32_t>(text.size());
    // Low byte first: a text of 300 bytes gives the length bytes 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        content[static_cast<size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xffu);
    content += text;
    // compressBound gives the largest size compress2 can need; the string is then cut to the size
    // actually written.
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(content.data()),
        static_cast<uLong>(content.size()), 0);
    out.resize(size);
    return out;
}

} // namespace

TEST(RhetorTextDatabase, servesTheLanguageOfTheTextTable)
{
    // A database made before any language text table exists answers "en".
    ARhetorTextDatabase beforeTheTable; // no table yet: English
    EXPECT_EQ(beforeTheTable.getLanguage(), "en");

    // LC_ALL is set only while the language table is built and is removed before the database is
    // made. The database still answers "de", so its language follows the table, not the
    // environment at that moment.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const XKServiceScope<ALanguageTexts> texts;
    unsetenv("LC_ALL");
    const XKServiceScope<ARhetorTextDatabase> database;
    EXPECT_EQ(ARhetorTextDatabase::instance(), database.get());
    EXPECT_EQ(database->getLanguage(), "de");
}

// [SECTION] The file

TEST(RhetorTextDatabase, entriesAreAnIdASpaceAndLinesBetweenSlashes)
{
    struct Case {
        const char* entry;
        bool kept;
        const char* id;
        std::vector<std::string> lines;
    };
    // The cases show these rules: the id ends at the first space, so a tab stays in it. Pieces are
    // split at slashes and trimmed of spaces and tabs. Empty pieces at the ends and between
    // doubled slashes are dropped, yet a piece of only blanks between slashes stays as an empty
    // line. A "\r" is kept. An entry is refused with no space, a leading space, or nothing but
    // slashes or blanks after its id.
    const Case kCases[] = {
        {"a1 word", true, "a1", {"word"}},
        {"a1 one / two /three", true, "a1", {"one", "two", "three"}},
        {"a1 one//two", true, "a1", {"one", "two"}},
        {"a1 /one/", true, "a1", {"one"}},
        {"a1 one/ \t /two", true, "a1", {"one", "", "two"}},
        {"a1 \t spaced \t", true, "a1", {"spaced"}},
        {"a\tb c", true, "a\tb", {"c"}},
        {"a1 one\r", true, "a1", {"one\r"}},
        {"a1 \xC3\xA4rger / \xC3\x9F", true, "a1", {"\xC3\xA4rger", "\xC3\x9F"}},
        {"nospace", false, "", {}},
        {" leading", false, "", {}},
        {"a1 ///", false, "", {}},
        {"a1 ", false, "", {}},
    };
    for (const Case& c : kCases) {
        ARhetorText text;
        // The type passed in is stored on every text that is kept.
        EXPECT_EQ(parseRhetorEntry(c.entry, kRhetorTypeCat, text), c.kept) << c.entry;
        if (!c.kept)
            continue;
        EXPECT_EQ(text.id, c.id) << c.entry;
        EXPECT_EQ(text.lines, c.lines) << c.entry;
        EXPECT_EQ(text.type, kRhetorTypeCat);
    }
}

TEST(RhetorTextDatabase, sectionsKeepTheirLastBlockAndOnlyKnownNames)
{
    // The expected reading: a line starting with "#" and lines outside braces are skipped. A
    // section's name is its first non-empty line after "{", with its blanks removed, so "  Wo lf "
    // is Wolf and the "Rabbit" on the brace line counts for nothing. A hash after a tab begins an
    // entry. An unclosed block is dropped when the next "{" opens, which loses c1. Owl names no
    // known kind. The last Rabbit block has no valid entry.
    const std::string text = "# a comment { not a block\n"
                             "outside 1 ignored\n"
                             "{ Rabbit\n"
                             "\n"
                             "  Wo lf \n"
                             "w1 first\n"
                             "\t# indented hash is an entry\n"
                             "}\n"
                             "{\n"
                             "Cat\n"
                             "c1 one\n"
                             "{\n"
                             "Deer_Storyteller\n"
                             "d1 stag / doe\n"
                             "}\n"
                             "{\nCat\nc2 later\nc3 last\n}\n"
                             "{\nOwl\no1 hoot\n}\n"
                             "{\nRabbit\nnospace\n}\n";
    TextsWithSlot texts(text);
    ARhetorTextDatabase& db = *texts.database;
    // The Wolf group holds w1 and the entry whose id is a tab and a hash.
    EXPECT_EQ(idsOf(db.getTexts(kRhetorTypeWolf)), (std::vector<std::string>{"w1", "\t#"}));
    EXPECT_EQ(db.getTexts(kRhetorTypeWolf)[1]->lines, (std::vector<std::string>{"indented hash is an entry"}));
    EXPECT_EQ(idsOf(db.getTexts(kRhetorTypeCat)), (std::vector<std::string>{"c2", "c3"})) << "the later block wins";
    EXPECT_EQ(db.getTexts(kRhetorTypeLargeDeer)[0]->lines, (std::vector<std::string>{"stag", "doe"}));
    // A known section with no valid entries still counts as a group but holds no texts, and it
    // gives null when asked for a random text, just as a kind with no group does.
    EXPECT_TRUE(db.hasGroup(kRhetorTypeRabbit)) << "a known section without valid entries";
    EXPECT_EQ(db.getTextCount(kRhetorTypeRabbit), 0u);
    EXPECT_FALSE(db.hasGroup(kRhetorTypeDeer));
    EXPECT_FALSE(db.hasGroup(kRhetorTypeLargeWolf));
    EXPECT_EQ(db.getRandomText(kRhetorTypeRabbit), nullptr);
    EXPECT_EQ(db.getRandomText(kRhetorTypeDeer), nullptr);
}

TEST(RhetorTextDatabase, aHandMadeFileReadsBackWhole)
{
    const int32_t types[] = {kRhetorTypeWolf, kRhetorTypeDeer, kRhetorTypeCat, kRhetorTypeRabbit,
        kRhetorTypeLargeWolf, kRhetorTypeLargeDeer, kRhetorTypeLargeCat};
    std::string text = "# every kind\n";
    // blockOf makes entries whose ids are the given prefix with 0, 1, 2 appended and whose single
    // line is "line" and the index, as the checks below expect.
    for (const int32_t type : types)
        text += blockOf(rhetorSectionName(type), std::string(rhetorSectionName(type)) + "_", 3);
    TextsWithSlot texts(text);
    for (const int32_t type : types) {
        const std::vector<const ARhetorText*> read = texts.database->getTexts(type);
        ASSERT_EQ(read.size(), 3u) << type;
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i]->id, std::string(rhetorSectionName(type)) + "_" + std::to_string(i));
            EXPECT_EQ(read[i]->lines, (std::vector<std::string>{"line " + std::to_string(i)}));
            EXPECT_EQ(read[i]->type, type);
        }
    }
}

TEST(RhetorTextDatabase, theDataSetTellsEveryKindInBothLanguagesWithTheSameIds)
{
    // Both databases read the data set in the working directory: every kind must have at least 8
    // texts, the same ids in the same order in both languages, and each English text at least two
    // lines that differ from its German one.
    const ARhetorTextDatabase english("en", ".");
    const ARhetorTextDatabase german("de", ".");
    for (const int32_t type : {kRhetorTypeWolf, kRhetorTypeDeer, kRhetorTypeCat, kRhetorTypeRabbit,
             kRhetorTypeLargeWolf, kRhetorTypeLargeDeer, kRhetorTypeLargeCat}) {
        const std::vector<const ARhetorText*> en = english.getTexts(type);
        const std::vector<const ARhetorText*> de = german.getTexts(type);
        EXPECT_GE(en.size(), 8u) << type;
        EXPECT_EQ(idsOf(en), idsOf(de)) << type;
        for (size_t i = 0; i < en.size() && i < de.size(); ++i) {
            EXPECT_GE(en[i]->lines.size(), 2u) << en[i]->id;
            EXPECT_NE(en[i]->lines, de[i]->lines) << en[i]->id << " is not translated";
        }
    }
}

TEST(RhetorTextDatabase, germanWithOnlyTheEnglishFileHasNoTexts)
{
    // Only the English file exists under this fresh root, so the German database finds no file,
    // and a missing file is not an error.
    const std::string root = rhetortest::freshDataRoot();
    rhetortest::writeTexts(root, "en", blockOf("Wolf", "w", 8));
    fixtures::clearErrorLog();
    ARhetorTextDatabase german("de", root);
    EXPECT_FALSE(german.hasGroup(kRhetorTypeWolf));
    EXPECT_EQ(german.getRandomText(kRhetorTypeWolf), nullptr);
    EXPECT_EQ(fixtures::errorLog(), "") << "a missing file is not reported";
    ARhetorTextDatabase english("en", root);
    EXPECT_EQ(english.getTextCount(kRhetorTypeWolf), 8u);
}

TEST(RhetorTextDatabase, damagedFilesGiveWhatCouldBeReadAndNameTheFile)
{
    const std::string good = rhetortest::ldtBytes(blockOf("Wolf", "w", 8));
    // The length claims ten megabytes, far more than a file this small can hold
    // (though less than any string the stream reader refuses by itself).
    std::string unbounded = "{\nWolf\nw1 never read\n}\n";
    struct Case {
        const char* name;
        std::string bytes;
        size_t wolfTexts;
        const char* logged; // a text the error log holds, or null for a clean log
    };
    std::string huge;
    {
        std::ostringstream out;
        DeflateWriter writer(out);
        writer.writeValue<uint32_t>(10u << 20);
        writer.compressBuffer(unbounded.data(), unbounded.size());
        writer.finish();
        huge = out.str();
    }
    // Cut inside the fifth text: the four before it are told, the cut one is not.
    const std::string eight = blockOf("Wolf", "w", 8);
    // The cut falls five bytes after the start of "w4 li", counted in the raw stored file, so it
    // ends partway through the fifth entry's line and only w0 to w3 are whole.
    const std::string cutInFifth = storedLdtBytes(eight).substr(0, kStoredTextOffset + eight.find("w4 li") + 5);
    // Each case names a text that the error log must contain. A clean log is required only for the
    // whole file.
    const Case kCases[] = {
        {"not a zlib stream", "plain text, no stream at all", 0, "rhetor_texts_en.ldt"},
        {"a length beyond the file", huge, 0, "more than the file can hold"},
        {"cut in the middle", cutInFifth, 4, "rhetor_texts_en.ldt ends before"},
        {"cut in the length", good.substr(0, 4), 0, "rhetor_texts_en.ldt ends before its text"},
        {"empty", "", 0, "rhetor_texts_en.ldt ends before its text"},
        {"whole", good, 8, nullptr},
    };
    for (const Case& c : kCases) {
        const std::string root = rhetortest::freshDataRoot();
        rhetortest::writeBytes(rhetorTextsPath(root, "en"), c.bytes);
        fixtures::clearErrorLog();
        ARhetorTextDatabase database("en", root);
        // The count never exceeds the case's figure. When the figure is not zero it must be met,
        // with the texts in file order and each one whole.
        EXPECT_LE(database.getTextCount(kRhetorTypeWolf), c.wolfTexts) << c.name;
        if (c.wolfTexts != 0) {
            EXPECT_EQ(database.getTextCount(kRhetorTypeWolf), c.wolfTexts) << c.name;
            const std::vector<const ARhetorText*> texts = database.getTexts(kRhetorTypeWolf);
            for (size_t i = 0; i < texts.size(); ++i) {
                EXPECT_EQ(texts[i]->id, "w" + std::to_string(i)) << c.name;
                EXPECT_EQ(texts[i]->lines, std::vector<std::string>{"line " + std::to_string(i)}) << c.name;
            }
        }
        if (c.logged != nullptr) {
            EXPECT_GE(fixtures::countInErrorLog(c.logged), 1) << c.name << ": " << fixtures::errorLog();
        } else {
            EXPECT_EQ(fixtures::errorLog(), "") << c.name;
        }
    }
}

TEST(RhetorTextDatabase, aFileCutAnywhereGivesTheWholeTextsBeforeTheCut)
{
    // The file as the game writes it (deflate at level 9), cut at many places: the
    // texts told are always the first ones of the file, each whole, and more of
    // them the later the cut.
    constexpr int kTexts = 60;
    // A deflated file of 60 texts is cut every 7 bytes from 0 up to its size, and each cut is read
    // by a fresh database.
    const std::string good = rhetortest::ldtBytes(blockOf("Wolf", "w", kTexts));
    size_t before = 0;
    for (size_t cut = 0; cut <= good.size(); cut += 7) {
        const std::string root = rhetortest::freshDataRoot();
        rhetortest::writeBytes(rhetorTextsPath(root, "en"), good.substr(0, cut));
        fixtures::clearErrorLog();
        const ARhetorTextDatabase database("en", root);
        const std::vector<const ARhetorText*> texts = database.getTexts(kRhetorTypeWolf);
        // The count may never fall as the cut moves later; `before` carries the count of the
        // previous cut.
        EXPECT_GE(texts.size(), before) << "cut at " << cut;
        before = texts.size();
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i]->id, "w" + std::to_string(i)) << "cut at " << cut;
            EXPECT_EQ(texts[i]->lines, std::vector<std::string>{"line " + std::to_string(i)}) << "cut at " << cut;
        }
        // The file's name appears in the error log exactly once for every cut.
        EXPECT_EQ(fixtures::countInErrorLog("rhetor_texts_en.ldt"), 1) << "cut at " << cut;
        // Three quarters of the size, rounded down to a multiple of 7 so it is one of the loop's
        // cuts: a size of 700 gives 525. That cut must hold some texts but not all 60.
        if (cut == good.size() * 3 / 4 / 7 * 7) {
            EXPECT_GT(texts.size(), 0u) << "three quarters of the file hold texts";
            EXPECT_LT(texts.size(), static_cast<size_t>(kTexts));
        }
    }
}

TEST(RhetorTextDatabase, aNamedPipeInPlaceOfTheFileIsRefusedAtOnce)
{
    // Nothing writes the pipe. Should the database wait on it, a watchdog opens it
    // for writing after a while, so the test ends (and fails) instead of hanging.
    const std::string root = rhetortest::freshDataRoot();
    const std::string path = rhetorTextsPath(root, "en");
    // A FIFO takes the place of the text file; opening it for reading would block until a writer
    // appears.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool watchdogFired = false;
    // The watchdog waits up to 5 s for `finished`. After that it keeps opening the pipe for
    // writing without blocking every 10 ms, which releases a reader blocked on it. It drops the
    // lock around each try so the main thread can still set `finished`.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (done.wait_for(lock, std::chrono::seconds(5), [&] { return finished; }))
            return;
        watchdogFired = true;
        while (!finished) {
            lock.unlock();
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lock.lock();
        }
    });
    fixtures::clearErrorLog();
    // count starts at 1, so the later check for zero only holds if the database itself reported
    // zero.
    size_t count = 1;
    {
        const ARhetorTextDatabase database("en", root);
        count = database.getTextCount(kRhetorTypeWolf);
    }
    {
        // `finished` is set under the lock before the notify, so the watchdog's wait cannot miss
        // it.
        const std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    done.notify_all();
    watchdog.join();
    EXPECT_FALSE(watchdogFired) << "the database waited on the pipe";
    EXPECT_EQ(count, 0u);
    // The refusal names the path and the reason, and it is logged exactly once.
    EXPECT_EQ(fixtures::countInErrorLog("Failed to read file: " + path + " (not a regular file)"), 1)
        << fixtures::errorLog();
}

// [SECTION] Handing texts out

TEST(RhetorTextDatabase, picksFollowTheFirstSixAndTheFreeList)
{
    // A kind of `texts` texts "t0" ...; `solved` are told in the slot before the
    // refresh, `held` are taken by storytellers after it. Every trial makes `picks`
    // picks: the first picks over all trials must be exactly `firstPicks`, the
    // picks of a trial lie in `allPicks` (all of them, each once, when `distinct`).
    struct Case {
        const char* name;
        int texts;
        bool withSlot;
        std::set<int> solved;
        std::set<int> held;
        int picks;
        std::set<int> firstPicks;
        std::set<int> allPicks;
        // When set, each trial's picks must equal allPicks as a set; since picks equals the size
        // of allPicks, each text is picked exactly once.
        bool distinct;
    };
    const std::set<int> firstSix = {0, 1, 2, 3, 4, 5};
    // Reading the table: a new game first hands out t0 to t5 and skips held or told ones. Once
    // those six are used up it draws from the free list. When everything is told or held it
    // repeats texts instead of giving none. Without a slot it draws from the whole kind.
    const Case kCases[] = {
        {"a new game meets the first six first", 10, true, {}, {}, 6, firstSix, firstSix, true},
        {"held texts are passed over", 10, true, {}, {0, 1}, 4, {2, 3, 4, 5}, {2, 3, 4, 5}, true},
        {"told texts are passed over", 10, true, {0, 4}, {}, 4, {1, 2, 3, 5}, {1, 2, 3, 5}, true},
        {"the first six used up: the free list", 10, true, {}, {0, 1, 2, 3, 4, 5}, 4, {6, 7, 8, 9},
            {6, 7, 8, 9}, true},
        {"three told: uniform over the free list", 10, true, {0, 1, 2}, {}, 7, {3, 4, 5, 6, 7, 8, 9},
            {3, 4, 5, 6, 7, 8, 9}, true},
        {"five texts: all of them", 5, true, {}, {}, 5, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, true},
        {"all told: texts repeat, never none", 8, true, {0, 1, 2, 3, 4, 5, 6, 7}, {}, 12,
            {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}, false},
        {"all held: texts repeat", 6, true, {}, {0, 1, 2, 3, 4, 5}, 9, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, false},
        {"no slot: the whole kind", 10, false, {}, {}, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
            {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false},
    };
    constexpr int kTrials = 120;
    for (const Case& c : kCases) {
        TextsWithSlot texts(blockOf("Wolf", "t", c.texts), c.withSlot);
        ARhetorTextDatabase& db = *texts.database;
        for (const int i : c.solved)
            texts.slot->markTextSolved(textId(i));
        std::set<int> firstPicks;
        for (int trial = 0; trial < kTrials; ++trial) {
            // The held texts are taken again after each refresh and every take must succeed, so
            // the refresh makes held texts takeable again.
            db.refreshSolvedTexts();
            for (const int i : c.held)
                ASSERT_NE(db.takeTextById(kRhetorTypeWolf, textId(i)), nullptr) << c.name;
            std::vector<int> picked;
            for (int p = 0; p < c.picks; ++p) {
                const ARhetorText* text = db.getRandomText(kRhetorTypeWolf);
                ASSERT_NE(text, nullptr) << c.name;
                picked.push_back(indexOf(text));
                // Every pick must lie in allPicks, and a text outside it fails at once with its
                // id.
                EXPECT_EQ(c.allPicks.count(picked.back()), 1u) << c.name << " picked " << text->id;
            }
            // Only each trial's first pick is collected. Over 120 trials the collection must equal
            // firstPicks, so every text allowed first is actually picked first at least once.
            firstPicks.insert(picked.front());
            if (c.distinct) {
                EXPECT_EQ(std::set<int>(picked.begin(), picked.end()), c.allPicks) << c.name;
            }
        }
        EXPECT_EQ(firstPicks, c.firstPicks) << c.name;
    }
}

TEST(RhetorTextDatabase, takingReturningAndTellingKeepTheFreeListAndTheCount)
{
    // Steps on a kind "a" ... "h" whose "c" the slot has told already.
    enum Op { kRefresh, kTake, kReturn, kSolve };
    struct Step {
        Op op;
        const char* id;
        std::vector<std::string> free;
        uint32_t solved;
    };
    // Reading the steps: the text c, told before, is out of the list from the first refresh. A
    // second take of b changes nothing. A returned text goes to the end, and only once. A told
    // text stays out when it is returned. Telling c again raises the count to 3 until the refresh
    // recounts 2 and rebuilds the list in file order.
    const Step kSteps[] = {
        {kRefresh, "", {"a", "b", "d", "e", "f", "g", "h"}, 1},
        {kTake, "b", {"a", "d", "e", "f", "g", "h"}, 1},
        {kTake, "b", {"a", "d", "e", "f", "g", "h"}, 1},
        {kReturn, "b", {"a", "d", "e", "f", "g", "h", "b"}, 1},
        {kReturn, "b", {"a", "d", "e", "f", "g", "h", "b"}, 1}, // not twice
        {kTake, "d", {"a", "e", "f", "g", "h", "b"}, 1},
        {kSolve, "d", {"a", "e", "f", "g", "h", "b"}, 2},
        {kReturn, "d", {"a", "e", "f", "g", "h", "b"}, 2}, // told: stays out
        {kSolve, "c", {"a", "e", "f", "g", "h", "b"}, 3}, // counted again
        {kReturn, "c", {"a", "e", "f", "g", "h", "b"}, 3},
        {kRefresh, "", {"a", "b", "e", "f", "g", "h"}, 2},
    };
    std::string text = "{\nCat\n";
    for (const char* id : {"a", "b", "c", "d", "e", "f", "g", "h"})
        text += std::string(id) + " the " + id + "\n";
    // A Cat_Storyteller block holds the id d as well, and telling d must empty that kind's free
    // list too.
    text += "}\n{\nCat_Storyteller\nd shared id\n}\n";
    TextsWithSlot texts(text);
    ARhetorTextDatabase& db = *texts.database;
    texts.slot->markTextSolved("c");
    int n = 0;
    for (const Step& s : kSteps) {
        ++n;
        // The text is looked up among all Cat texts each step. A refresh step has an empty id, and
        // its lookup result is never used.
        const std::vector<const ARhetorText*> all = db.getTexts(kRhetorTypeCat);
        const auto found = std::find_if(all.begin(), all.end(), [&](const ARhetorText* t) { return t->id == s.id; });
        switch (s.op) {
        case kRefresh:
            db.refreshSolvedTexts();
            break;
        case kTake:
            EXPECT_EQ(db.takeTextById(kRhetorTypeCat, s.id), *found) << "step " << n;
            break;
        case kReturn:
            db.returnText(*found);
            break;
        case kSolve:
            db.setTextSolved(*found);
            break;
        }
        EXPECT_EQ(idsOf(db.getFreeList(kRhetorTypeCat)), s.free) << "step " << n;
        EXPECT_EQ(db.getSolvedCount(kRhetorTypeCat), s.solved) << "step " << n;
    }
    EXPECT_TRUE(texts.slot->isTextSolved("d"));
    EXPECT_TRUE(db.getFreeList(kRhetorTypeLargeCat).empty()) << "an id told counts in every kind";
    // An unknown id and an id from another kind both give null. Returning or telling null changes
    // nothing, so the count stays at 2.
    EXPECT_EQ(db.takeTextById(kRhetorTypeCat, "zz"), nullptr);
    EXPECT_EQ(db.takeTextById(kRhetorTypeWolf, "a"), nullptr);
    db.returnText(nullptr);
    db.setTextSolved(nullptr);
    EXPECT_EQ(db.getSolvedCount(kRhetorTypeCat), 2u);
}

TEST(RhetorTextDatabase, withoutASlotTextsGoBackAndTellingOnlyCounts)
{
    TextsWithSlot texts(blockOf("Rabbit", "r", 8), false);
    ARhetorTextDatabase& db = *texts.database;
    // With no slot, the refresh leaves the free list empty. A returned text still joins it, and
    // telling a text raises the count but leaves nothing marked as told.
    db.refreshSolvedTexts();
    EXPECT_TRUE(db.getFreeList(kRhetorTypeRabbit).empty());
    const ARhetorText* first = db.getTexts(kRhetorTypeRabbit).front();
    db.returnText(first);
    EXPECT_EQ(idsOf(db.getFreeList(kRhetorTypeRabbit)), (std::vector<std::string>{"r0"}));
    db.setTextSolved(first);
    EXPECT_EQ(db.getSolvedCount(kRhetorTypeRabbit), 1u);
    EXPECT_FALSE(db.isTextSolved("r0"));
}

// [SECTION] Two threads

TEST(RhetorTextDatabase, theLoaderAndTheMainThreadShareTheDatabase)
{
    // The loader's side picks, takes and gives back texts as scenes are built and
    // dropped; the main thread tells texts, asks the slot and refreshes, as the
    // storytellers and the game flow do.
    std::string text;
    // Three kinds of 12 texts each; the loader and the main thread cycle through the same three.
    for (const char* kind : {"Wolf", "Deer", "Cat"})
        text += blockOf(kind, std::string(kind), 12);
    TextsWithSlot texts(text);
    ARhetorTextDatabase& db = *texts.database;
    db.refreshSolvedTexts();
    const int32_t kinds[] = {kRhetorTypeWolf, kRhetorTypeDeer, kRhetorTypeCat};
    constexpr int kRounds = 3000;
    std::atomic<bool> loaderDone{false};
    // Each round the loader picks a text of the round's kind. Every seventh round it also tries to
    // take the newest held text by id under that kind, which fails when that text is of another
    // kind. It returns the oldest whenever it holds more than six, and gives everything back at
    // the end.
    std::thread loader([&] {
        std::vector<const ARhetorText*> held;
        for (int i = 0; i < kRounds; ++i) {
            const int32_t kind = kinds[i % 3];
            if (const ARhetorText* picked = db.getRandomText(kind))
                held.push_back(picked);
            if (i % 7 == 0 && !held.empty()) {
                const ARhetorText* again = db.takeTextById(kind, held.back()->id);
                if (again != nullptr)
                    held.push_back(again);
            }
            if (held.size() > 6) {
                db.returnText(held.front());
                held.erase(held.begin());
            }
        }
        for (const ARhetorText* t : held)
            db.returnText(t);
        loaderDone = true;
    });
    int round = 0;
    // The main thread tells the kind's texts in turn and queries the database until the loader
    // ends, refreshing every 50 rounds.
    while (!loaderDone) {
        const int32_t kind = kinds[round % 3];
        const std::vector<const ARhetorText*> all = db.getTexts(kind);
        db.setTextSolved(all[static_cast<size_t>(round) % all.size()]);
        (void)db.isTextSolved(all.front()->id);
        (void)db.getFreeList(kind);
        if (round % 50 == 0)
            db.refreshSolvedTexts();
        ++round;
    }
    loader.join();
    // After a last refresh each kind must show no text twice on its free list and no told text on
    // it, and the free and told texts together must add up to all of the kind's texts.
    db.refreshSolvedTexts();
    for (const int32_t kind : kinds) {
        const std::vector<const ARhetorText*> free = db.getFreeList(kind);
        EXPECT_EQ(std::set<const ARhetorText*>(free.begin(), free.end()).size(), free.size()) << "no text twice";
        for (const ARhetorText* t : free)
            EXPECT_FALSE(texts.slot->isTextSolved(t->id)) << t->id;
        EXPECT_EQ(free.size() + db.getSolvedCount(kind), db.getTextCount(kind));
    }
}
