// Deflate side of the compressed binary streams.
#include "core/deflate_writer.h"

#include "core/log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

const char* zlibReason(const z_stream& stream, int result)
{
    if (stream.msg != nullptr)
        return stream.msg;
    switch (result) {
    case Z_NEED_DICT:
        return "the stream asks for a preset dictionary";
    case Z_BUF_ERROR:
        return "no progress possible";
    default:
        return zError(result);
    }
}

// Both buffers are allocated before deflateInit2, and the output buffer is handed to zlib even
// when init fails, so the other methods never see a null next_out.
DeflateWriter::DeflateWriter(std::ostream& out, std::string sourceName)
    : m_input(new unsigned char[kZStreamBufferBytes])
    , m_output(new unsigned char[kZStreamBufferBytes])
    , m_out(&out)
    , m_sourceName(std::move(sourceName))
{
    const int result = deflateInit2(&m_stream, kDeflateLevel, Z_DEFLATED, kDeflateWindowBits, kDeflateMemoryLevel,
                                    Z_DEFAULT_STRATEGY);
    if (result != Z_OK) {
        logError("deflateInit failed while compressing. %s: %s\n", nameForLog(), zlibReason(m_stream, result));
        m_failed = true;
    } else {
        m_initialised = true;
    }
    m_stream.next_out = m_output.get();
    m_stream.avail_out = kZStreamBufferBytes;
}

const char* DeflateWriter::nameForLog() const
{
    return m_sourceName.empty() ? kUnnamedStream : m_sourceName.c_str();
}

DeflateWriter::~DeflateWriter()
{
    closeZStream();
}

// Output reaches the stream only when zlib has filled the whole buffer (avail_out is 0). With
// avail_out at 100, nothing is written; those bytes wait for finish or setLevel.
void DeflateWriter::drainFullOutput()
{
    if (m_stream.avail_out != 0)
        return;
    writeOutput(kZStreamBufferBytes);
    m_stream.next_out = m_output.get();
    m_stream.avail_out = kZStreamBufferBytes;
}

void DeflateWriter::writeOutput(size_t count)
{
    if (count == 0)
        return;
    // errno is cleared so that a stream failure that sets no errno is logged with the stream's own
    // text, not a stale code.
    errno = 0;
    m_out->write(reinterpret_cast<const char*>(m_output.get()), static_cast<std::streamsize>(count));
    if (!*m_out) {
        // Reported once: the first failed write is the one that says why.
        if (!m_failed) {
            const int reason = errno;
            logError("Failed writing compressed stream. %s: %s\n", nameForLog(),
                     reason != 0 ? std::strerror(reason) : "the stream reported an error");
        }
        m_failed = true;
    }
}

// Input gathers in m_input and reaches deflate only as a full 32768-byte buffer. For example,
// 40000 bytes with m_fill 0 compress one full buffer, then leave 7232 bytes waiting and return
// true.
bool DeflateWriter::compressBuffer(const void* data, size_t count)
{
    if (count == 0)
        return true;
    if (!m_out || !m_initialised) {
        m_failed = true;
        return false;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    while (count > 0) {
        const size_t take = std::min(count, kZStreamBufferBytes - m_fill);
        std::memcpy(m_input.get() + m_fill, bytes, take);
        m_fill += take;
        bytes += take;
        count -= take;
        // A partial buffer stays for the next call, setLevel or finish.
        if (m_fill < kZStreamBufferBytes)
            break;
        m_stream.next_in = m_input.get();
        m_stream.avail_in = kZStreamBufferBytes;
        // Output is drained on every pass, so deflate always has room and can take all of the
        // input.
        while (m_stream.avail_in > 0) {
            const int result = deflate(&m_stream, Z_NO_FLUSH);
            drainFullOutput();
            // Any negative code, Z_BUF_ERROR included, ends the call and drops the buffered input.
            // A write failure only sets m_failed and still returns true here.
            if (result < 0) {
                logError("Failed in compressBuffer() %s: %s\n", nameForLog(), zlibReason(m_stream, result));
                m_failed = true;
                m_fill = 0;
                return false;
            }
        }
        m_fill = 0;
    }
    return true;
}

bool DeflateWriter::setLevel(int level)
{
    if (!m_out || !m_initialised || m_finished) {
        m_failed = true;
        return false;
    }
    // The buffered input is compressed to the end of a block under the old level.
    m_stream.next_in = m_input.get();
    m_stream.avail_in = static_cast<uInt>(m_fill);
    m_fill = 0;
    int result = Z_OK;
    // The Z_BLOCK loop continues while input is left or the output filled up, since a full buffer
    // may mean more output is pending.
    do {
        drainFullOutput();
        result = deflate(&m_stream, Z_BLOCK);
    } while (result == Z_OK && (m_stream.avail_in > 0 || m_stream.avail_out == 0));
    // Z_BUF_ERROR here means there was nothing more to flush, so the level change goes ahead.
    if (result == Z_OK || result == Z_BUF_ERROR) {
        // deflateParams may still need room for the end of the block.
        for (int attempt = 0; attempt < 2; ++attempt) {
            drainFullOutput();
            result = deflateParams(&m_stream, level, Z_DEFAULT_STRATEGY);
            if (result != Z_BUF_ERROR)
                break;
            writeOutput(kZStreamBufferBytes - m_stream.avail_out);
            m_stream.next_out = m_output.get();
            m_stream.avail_out = kZStreamBufferBytes;
        }
    }
    if (result != Z_OK) {
        logError("Failed to change the compression level of %s: %s\n", nameForLog(), zlibReason(m_stream, result));
        m_failed = true;
        return false;
    }
    // A write failure from an earlier call still makes this false.
    return !m_failed;
}

bool DeflateWriter::writeString(const std::string& text)
{
    if (text.size() > kMaxStreamStringBytes) {
        logError("String of %zu bytes is too long for a compressed stream: %s\n", text.size(), nameForLog());
        m_failed = true;
        return false;
    }
    // The length is stored as four raw little-endian bytes. The 64 MB limit above keeps the cast
    // exact.
    const uint32_t length = static_cast<uint32_t>(text.size());
    // m_failed is tested too, because compressBuffer returns true after a failed write.
    if (!compressBuffer(&length, sizeof(length)) || m_failed)
        return false;
    return compressBuffer(text.data(), text.size()) && !m_failed;
}

bool DeflateWriter::finish()
{
    if (m_finished)
        return true;
    if (!m_out || !m_initialised) {
        // Torn down before the end was written, or never set up: the file is not whole.
        m_failed = true;
        return true;
    }
    // The waiting partial input goes in with Z_FINISH. Z_OK means the output filled, so the loop
    // drains it and calls again until the end or an error.
    m_stream.next_in = m_input.get();
    m_stream.avail_in = static_cast<uInt>(m_fill);
    int result = Z_OK;
    do {
        drainFullOutput();
        result = deflate(&m_stream, Z_FINISH);
    } while (result == Z_OK);
    if (result != Z_STREAM_END) {
        logError("Failed to finish compressed stream. %s: %s\n", nameForLog(), zlibReason(m_stream, result));
        m_failed = true;
    }
    // The last, partly filled output buffer is written even after an error.
    writeOutput(kZStreamBufferBytes - m_stream.avail_out);
    deflateEnd(&m_stream);
    // Clearing these makes later appends fail and stops closeZStream from calling deflateEnd a
    // second time.
    m_initialised = false;
    m_out = nullptr;
    m_fill = 0;
    m_finished = true;
    return true;
}

void DeflateWriter::closeZStream()
{
    // Only a writer that was never finished still holds deflate state to end.
    if (m_out && m_initialised)
        deflateEnd(&m_stream);
    m_initialised = false;
    m_out = nullptr;
    m_input.reset();
    m_output.reset();
}
