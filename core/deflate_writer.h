// Writes a zlib stream (level 9) of raw little-endian values and length-prefixed
// strings to a binary output stream the caller opened and will close. Every
// binary file the game writes goes through here; InflateReader reads it back.
#pragma once

#include <zlib.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>

constexpr size_t kZStreamBufferBytes = 32768;           // bytes, each of the two buffers
constexpr int kDeflateLevel = 9;
constexpr int kDeflateWindowBits = 15;                  // zlib wrapper, 32 KB window
constexpr int kDeflateMemoryLevel = 8;
constexpr uint32_t kMaxStreamStringBytes = 64u << 20;   // bytes; longer strings are refused both ways

static_assert(std::endian::native == std::endian::little, "stream values are stored little-endian");

// How error lines name a stream that was given no file name.
constexpr const char* kUnnamedStream = "(unnamed stream)";

// Why a zlib call failed: zlib's own message, or the text of its result code when
// zlib left none (a stream asking for a preset dictionary, for one).
const char* zlibReason(const z_stream& stream, int result);

class DeflateWriter {
public:
    // Sets up the buffers and the deflate state; a failure is logged and leaves
    // the writer failed. The stream must outlive the writer's use of it.
    // sourceName (the file's path) names the stream in error lines.
    explicit DeflateWriter(std::ostream& out, std::string sourceName = std::string());
    ~DeflateWriter();
    DeflateWriter(const DeflateWriter&) = delete;
    DeflateWriter& operator=(const DeflateWriter&) = delete;

    // Appends bytes. Output reaches the file only in whole 32 KB blocks until
    // finish. False (and failed set) when deflate reports an error or the writer
    // was already finished or torn down; failure is sticky, callers test the flag.
    bool compressBuffer(const void* data, size_t count);

    // A number or bool as its raw little-endian bytes (a bool as one byte 0 or 1).
    template <typename T>
    bool writeValue(T value)
    {
        static_assert(std::is_arithmetic_v<T>, "only numbers and bools are raw values");
        if constexpr (std::is_same_v<T, bool>) {
            const uint8_t byte = value ? 1 : 0;
            return compressBuffer(&byte, 1);
        } else {
            return compressBuffer(&value, sizeof(T));
        }
    }

    // A 32-bit byte count, then the bytes. Strings over kMaxStreamStringBytes are
    // refused (logged, failed set) so the writer never makes a file the reader
    // would reject.
    bool writeString(const std::string& text);

    // What follows is compressed at this zlib level (0 stores it as it is, 9 is the
    // default); what came before is compressed at the old level first. For data
    // that deflate cannot shrink much, where level 9 would cost far more time than
    // it saves bytes. False (and failed set) when zlib refuses.
    bool setLevel(int level);

    // Flushes and ends the stream. Always true: the outcome is the failed flag,
    // and the caller checks that and its file's state afterwards.
    bool finish();

    bool hasFailed() const { return m_failed; }
    bool isFinished() const { return m_finished; }

    // Teardown, safe to call more than once: a writer that was never finished
    // ends its deflate state without writing the stream end; both buffers are
    // freed. The destructor calls it.
    void closeZStream();

private:
    void writeOutput(size_t count);
    // Writes out an output buffer that zlib has filled and hands it the whole buffer again.
    void drainFullOutput();
    const char* nameForLog() const;

    z_stream m_stream{};
    std::unique_ptr<unsigned char[]> m_input;
    std::unique_ptr<unsigned char[]> m_output;
    size_t m_fill = 0; // bytes waiting in the input buffer
    std::ostream* m_out = nullptr;
    std::string m_sourceName;
    bool m_failed = false;
    bool m_finished = false;
    bool m_initialised = false;
};
