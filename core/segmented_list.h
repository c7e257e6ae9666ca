// Text-data files of named segments: "{", a name line, entry lines, "}". Used for
// the scene list, object and pattern pools and the storyteller texts.
#pragma once

#include <map>
#include <string>
#include <vector>

class XKSegmentedList {
public:
    using Entries = std::vector<std::string>;

    // Reads the file and parses it with every entry stripped of all whitespace.
    // False when the file cannot be read (nothing logged).
    bool loadFile(const std::string& path);
    // The same over the bytes of a file already in memory: lines split as a
    // file's are (empty pieces dropped), entries stripped. True.
    bool loadFromMemory(const std::string& text);
    // Parses text already in memory, split at every line feed; entries are kept
    // exactly as they stand (leading blanks, a trailing carriage return). True.
    bool parseText(const std::string& text);
    // The parser of both: "#" lines are comments; "{" asks for a name, which is
    // the next line not blank once stripped; a name given twice keeps only the
    // entries of its last block; "}" closes the segment but leaves a name request
    // standing, so after "{" and "}" alone the next line names a new segment.
    // Lines holding anything but whitespace become entries of the open segment. True.
    bool parseLines(const std::vector<std::string>& lines, bool stripEntries);

    // The entries of the named segment, or null when no segment has that name.
    const Entries* findSegment(const std::string& name) const;

    // Segment names in byte-wise order.
    const std::map<std::string, Entries>& segments() const { return m_segments; }

private:
    std::map<std::string, Entries> m_segments;
};
