// Reads back what DeflateWriter wrote: values and strings in the writer's order
// out of a zlib stream on a binary input stream the caller opened and will close.
// Any failure (truncated file, corrupt data, a read past the end) is sticky;
// callers test hasFailed and drop what they read.
#pragma once

#include "core/deflate_writer.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

class InflateReader {
public:
    // Sets up the buffers and the inflate state; a failure is logged and leaves
    // the reader failed. The stream must outlive the reader's use of it.
    // sourceName (the file's path) names the stream in error lines.
    explicit InflateReader(std::istream& in, std::string sourceName = std::string());
    // A stream whose compressed bytes are all in memory (a file read whole): the
    // data is inflated in one call into one buffer at set-up (in 512 KB steps,
    // as reads use them up, when it is larger), and reads copy out of it. Everything a caller sees is as with the streaming reader on the same
    // bytes: values, the point at which a truncated or corrupt stream fails (the
    // reader still hands data out in 32 KB steps and withholds the step in which
    // the stream breaks) and the error lines, which appear when the read reaches
    // the damage. The bytes must outlive the reader's use of them.
    InflateReader(std::string_view compressed, std::string sourceName);
    ~InflateReader();
    InflateReader(const InflateReader&) = delete;
    InflateReader& operator=(const InflateReader&) = delete;

    // Copies the next count bytes of the decompressed data. False once the reader
    // has failed: nothing more is handed out after a failure, and no read goes
    // past the data zlib produced. Small reads are a copy out of the buffer;
    // what is left of a read once the buffer is used up, when a block (32 KB)
    // or more, is inflated straight into destination. A count of 0 is true at
    // once.
    bool decompress(void* destination, size_t count)
    {
        if (count == 0)
            return true;
        if (count <= available()) {
            std::memcpy(destination, m_next, count);
            m_next += count;
            return true;
        }
        return decompressSlow(static_cast<unsigned char*>(destination), count);
    }

    // Copies up to count bytes of the decompressed data and answers how many: count
    // when the data hold them; fewer when they end, break off or turn corrupt
    // first, and the reader has then failed as decompress would (with the same
    // error line). Unlike decompress it hands out what was inflated before the
    // damage, also over several calls, for a reader that uses a file as far as it
    // can be read; readers that take a file whole or not at all keep to
    // decompress, and every other read still fails after the failure.
    size_t decompressUpTo(void* destination, size_t count);

    // A number or bool from its raw little-endian bytes; a bool is one byte and
    // reads as true for any byte other than 0. On failure value is unchanged.
    template <typename T>
    bool readValue(T& value)
    {
        static_assert(std::is_arithmetic_v<T>, "only numbers and bools are raw values");
        // Values are read one by one in the thousands, so the buffered case is a
        // bounds test and a copy straight into value.
        if (sizeof(T) <= available()) {
            if constexpr (std::is_same_v<T, bool>)
                value = *m_next != 0;
            else
                std::memcpy(&value, m_next, sizeof(T));
            m_next += sizeof(T);
            return true;
        }
        if constexpr (std::is_same_v<T, bool>) {
            unsigned char byte = 0;
            if (!decompressSlow(&byte, 1))
                return false;
            value = byte != 0;
            return true;
        } else {
            T read;
            if (!decompressSlow(reinterpret_cast<unsigned char*>(&read), sizeof(T)))
                return false;
            value = read;
            return true;
        }
    }

    // A 32-bit byte count, then the bytes. A count over kMaxStreamStringBytes
    // fails the reader (logged) before anything is allocated; the text grows only
    // as its bytes actually arrive, so a damaged count cannot claim memory the
    // file does not back.
    bool readString(std::string& text)
    {
        // The common case: count and text are both inflated already. clear and
        // append skip the overlap checks of assign, a measurable share of a
        // short string's cost.
        const size_t ready = available();
        if (ready >= sizeof(uint32_t)) {
            uint32_t length = 0;
            std::memcpy(&length, m_next, sizeof(length));
            if (length <= ready - sizeof(length)) {
                text.clear();
                text.append(reinterpret_cast<const char*>(m_next + sizeof(length)), length);
                m_next += sizeof(length) + length;
                return true;
            }
        }
        return readStringSlow(text);
    }

    bool hasFailed() const { return m_failed; }
    const std::string& sourceName() const { return m_sourceName; }
    // Set together with failed when a read ran past the end of the data.
    bool isFinished() const { return m_finished; }

    // Inflates whatever the caller left unread up to the stream end (a truncated
    // or corrupt tail sets failed), then ends the inflate state and forgets the
    // input stream. Always true: the outcome is the failed flag.
    bool close();
    // Teardown, safe to call more than once; the destructor calls it.
    void closeZStream();

private:
    // Bytes inflated and not yet handed out; none once the reader has failed.
    size_t available() const { return static_cast<size_t>(m_end - m_next); }
    bool decompressSlow(unsigned char* destination, size_t count);
    bool readStringSlow(std::string& text);
    // Inflates a whole output buffer (less only at the stream end).
    bool refillOutput();
    // Inflates a read of a block or more straight into the caller's memory.
    bool inflateDirect(unsigned char* destination, size_t count);
    // Inflates into zlib's current output window until it is full or the stream
    // ends, reading input blocks as needed. False (and failed) on any error.
    bool inflateUntilFull();
    // Sets the sticky failed flag and withholds whatever is still buffered.
    void fail();
    // After a refill failed: how many bytes it had inflated at m_next before the
    // damage (withheld by the failure).
    size_t withheldBytes() const;
    // The stream's name for error lines.
    const char* nameForLog() const;
    void endStream();

    // How inflating a whole stream in memory ended.
    enum class WholeOutcome : uint8_t {
        kMore,      // the output reached its size limit: more is inflated on demand
        kEnd,       // the stream ended
        kTruncated, // the input ran out before the stream ended
        kCorrupt,   // zlib refused the data (m_wholeReason says why)
    };
    // Inflates the in-memory input into m_whole until the stream ends, breaks, or
    // the output holds kWholeChunkBytes; unread output before m_next is dropped
    // first to make room; the limit grows when one read needs more (`need` bytes).
    void inflateWhole(size_t need);
    // Makes the output reach `count` bytes past m_next when the stream has them.
    void produceWhole(size_t count);
    // The memory reader's counterparts of refillOutput and inflateDirect.
    bool refillWhole();
    bool copyWholeDirect(unsigned char* destination, size_t count);
    // A step that could not be handed out whole: as the streaming reader fails there.
    bool failWholeStep();

    z_stream m_stream{};
    std::unique_ptr<unsigned char[]> m_input;
    std::unique_ptr<unsigned char[]> m_output;
    // The output buffer holds inflated bytes up to m_end; those before m_next
    // (the fill) are handed out. After a failure m_end equals m_next, so the
    // inline reads need no separate test of the failed flag.
    const unsigned char* m_next = nullptr;
    const unsigned char* m_end = nullptr;
    // After a refill for decompressUpTo failed: the end of what it had inflated.
    const unsigned char* m_withheldEnd = nullptr;
    std::istream* m_in = nullptr;
    std::string m_sourceName;
    // Damage that zlib reported once the output window was full: the streaming
    // reader's next refill fails with it.
    std::string m_deferredReason;
    bool m_failed = false;
    bool m_finished = false;
    bool m_streamEnd = false;
    bool m_initialised = false;
    // The memory reader: its output, the bytes inflated into it and the outcome.
    bool m_wholeInput = false;
    std::unique_ptr<unsigned char[]> m_whole;
    size_t m_wholeCapacity = 0;
    size_t m_wholeProduced = 0;  // bytes of m_whole that hold output
    size_t m_wholeInputLeft = 0; // input bytes not yet handed to zlib
    WholeOutcome m_wholeOutcome = WholeOutcome::kMore;
    std::string m_wholeReason;
};
