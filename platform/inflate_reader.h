// Reads back what DeflateWriter wrote: values and strings in the writer's order
// out of a zlib stream on a binary input stream the caller opened and will close.
// Any failure (truncated file, corrupt data, a read past the end) is sticky;
// callers test hasFailed and drop what they read.
#pragma once

#include "platform/deflate_writer.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <string>
#include <type_traits>

class InflateReader {
public:
    // Sets up the buffers and the inflate state; a failure is logged and leaves
    // the reader failed. The stream must outlive the reader's use of it.
    explicit InflateReader(std::istream& in);
    ~InflateReader();
    InflateReader(const InflateReader&) = delete;
    InflateReader& operator=(const InflateReader&) = delete;

    // Copies the next count bytes of the decompressed data. False once the reader
    // has failed: nothing more is handed out after a failure, and no read goes
    // past the data zlib produced. Small reads are a copy out of the buffer.
    // A count of 0 is true at once.
    bool decompress(void* destination, size_t count)
    {
        if (count == 0)
            return true;
        if (count <= available() && !m_failed) {
            std::memcpy(destination, m_output.get() + m_fill, count);
            m_fill += count;
            return true;
        }
        return decompressSlow(static_cast<unsigned char*>(destination), count);
    }

    // A number or bool from its raw little-endian bytes; a bool is one byte and
    // reads as true for any byte other than 0. On failure value is unchanged.
    template <typename T>
    bool readValue(T& value)
    {
        static_assert(std::is_arithmetic_v<T>, "only numbers and bools are raw values");
        if constexpr (std::is_same_v<T, bool>) {
            uint8_t byte = 0;
            if (!decompress(&byte, 1))
                return false;
            value = byte != 0;
            return true;
        } else {
            T read;
            if (!decompress(&read, sizeof(T)))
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
        // The common case: count and text are both inflated already.
        const size_t ready = available();
        if (ready >= sizeof(uint32_t) && !m_failed) {
            uint32_t length = 0;
            std::memcpy(&length, m_output.get() + m_fill, sizeof(length));
            if (length <= ready - sizeof(length)) {
                text.assign(reinterpret_cast<const char*>(m_output.get() + m_fill + sizeof(length)), length);
                m_fill += sizeof(length) + length;
                return true;
            }
        }
        return readStringSlow(text);
    }

    bool hasFailed() const { return m_failed; }
    // Set together with failed when a read ran past the end of the data.
    bool isFinished() const { return m_finished; }

    // Inflates whatever the caller left unread up to the stream end (a truncated
    // or corrupt tail sets failed), then ends the inflate state and forgets the
    // input stream. Always true: the outcome is the failed flag.
    bool close();
    // Teardown, safe to call more than once; the destructor calls it.
    void closeZStream();

private:
    // Bytes produced by inflate and not yet handed out.
    size_t available() const { return kZStreamBufferBytes - m_stream.avail_out - m_fill; }
    bool decompressSlow(unsigned char* destination, size_t count);
    bool readStringSlow(std::string& text);
    bool refillOutput();
    void endStream();

    z_stream m_stream{};
    std::unique_ptr<unsigned char[]> m_input;
    std::unique_ptr<unsigned char[]> m_output;
    size_t m_fill = 0; // bytes of the output buffer already handed out
    std::istream* m_in = nullptr;
    bool m_failed = false;
    bool m_finished = false;
    bool m_streamEnd = false;
    bool m_initialised = false;
};
