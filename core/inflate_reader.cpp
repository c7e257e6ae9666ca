// Inflate side of the compressed binary streams.
#include "core/inflate_reader.h"

#include "core/log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kStringGrowthBytes = 1u << 20;  // bytes a string grows by per read
constexpr size_t kDirectStepBytes = 1u << 30;    // bytes per inflate call into the caller's memory (zlib counts in 32 bits)

} // namespace

InflateReader::InflateReader(std::istream& in, std::string sourceName)
    : m_input(new unsigned char[kZStreamBufferBytes])
    , m_output(new unsigned char[kZStreamBufferBytes])
    , m_in(&in)
    , m_sourceName(std::move(sourceName))
{
    const int result = inflateInit(&m_stream);
    if (result != Z_OK) {
        logError("inflateInit failed while decompressing. %s: %s\n", nameForLog(), zlibReason(m_stream, result));
        m_failed = true;
    } else {
        m_initialised = true;
    }
    m_stream.next_in = m_input.get();
    m_stream.avail_in = 0;
    m_stream.next_out = m_output.get();
    m_stream.avail_out = kZStreamBufferBytes;
    m_next = m_output.get();
    m_end = m_next;
}

InflateReader::~InflateReader()
{
    closeZStream();
}

bool InflateReader::decompressSlow(unsigned char* destination, size_t count)
{
    for (;;) {
        if (m_failed)
            return false;
        const size_t ready = available();
        if (ready >= count) {
            std::memcpy(destination, m_next, count);
            m_next += count;
            return true;
        }
        if (ready > 0) {
            std::memcpy(destination, m_next, ready);
            m_next += ready;
            destination += ready;
            count -= ready;
        }
        if (m_streamEnd) {
            // A read past the end of the data.
            m_finished = true;
            fail();
            return false;
        }
        // What is left fills a whole block or more: going through the buffer
        // would only add a copy and cut zlib's work into 32 KB calls.
        if (count >= kZStreamBufferBytes)
            return inflateDirect(destination, count);
        if (!refillOutput())
            return false;
    }
}

bool InflateReader::refillOutput()
{
    if (!m_in || !m_initialised || !m_output) {
        fail();
        return false;
    }
    // Everything has been handed out: the whole buffer is free again.
    m_stream.next_out = m_output.get();
    m_stream.avail_out = kZStreamBufferBytes;
    m_next = m_output.get();
    m_end = m_next;
    if (!inflateUntilFull())
        return false;
    m_end = m_stream.next_out;
    return true;
}

bool InflateReader::inflateDirect(unsigned char* destination, size_t count)
{
    if (!m_in || !m_initialised || !m_output) {
        fail();
        return false;
    }
    while (count > 0 && !m_failed) {
        const uInt step = static_cast<uInt>(std::min(count, kDirectStepBytes));
        m_stream.next_out = destination;
        m_stream.avail_out = step;
        const bool inflated = inflateUntilFull();
        const size_t produced = step - m_stream.avail_out;
        destination += produced;
        count -= produced;
        if (inflated && count > 0 && m_streamEnd) {
            // The data ends inside this read.
            m_finished = true;
            fail();
        }
    }
    // zlib keeps no pointer into the caller's memory; the buffer is empty.
    m_stream.next_out = m_output.get();
    m_stream.avail_out = kZStreamBufferBytes;
    return !m_failed;
}

bool InflateReader::inflateUntilFull()
{
    for (;;) {
        if (m_stream.avail_in == 0) {
            errno = 0;
            m_in->read(reinterpret_cast<char*>(m_input.get()), static_cast<std::streamsize>(kZStreamBufferBytes));
            const std::streamsize got = m_in->gcount();
            if (m_in->bad()) {
                const int reason = errno;
                logError("Failed reading from stream in decompress. %s: %s\n", nameForLog(),
                         reason != 0 ? std::strerror(reason) : "the stream reported an error");
                fail();
                return false;
            }
            if (got <= 0) {
                // The file ends before the stream does: truncated, no message.
                fail();
                return false;
            }
            if (m_in->eof())
                m_in->clear();
            m_stream.next_in = m_input.get();
            m_stream.avail_in = static_cast<uInt>(got);
        }
        const int result = inflate(&m_stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            m_streamEnd = true;
            return true;
        }
        if (result != Z_OK) {
            // Corrupt data, or a stream asking for a preset dictionary, which no
            // file of the game is written with.
            logError("error inflate decompressing. %s: %s\n", nameForLog(), zlibReason(m_stream, result));
            fail();
            return false;
        }
        if (m_stream.avail_out == 0)
            return true;
    }
}

bool InflateReader::readStringSlow(std::string& text)
{
    uint32_t length = 0;
    if (!readValue(length) || m_failed)
        return false;
    if (length > kMaxStreamStringBytes) {
        logError("String length %u in compressed stream is beyond the limit of %u bytes: %s\n", length,
            kMaxStreamStringBytes, nameForLog());
        fail();
        return false;
    }
    text.clear();
    size_t done = 0;
    while (done < length) {
        const size_t chunk = std::min<size_t>(length - done, kStringGrowthBytes);
        text.resize(done + chunk);
        if (!decompress(text.data() + done, chunk))
            return false;
        done += chunk;
    }
    return !m_failed;
}

bool InflateReader::close()
{
    // A caller normally stops right before the stream end; the end and its check
    // sum are still to be seen. Inflating what is left means a file truncated or
    // damaged anywhere after the last value read still leaves the reader failed.
    while (m_initialised && !m_failed && !m_streamEnd) {
        m_next = m_end;
        refillOutput();
    }
    endStream();
    return true;
}

const char* InflateReader::nameForLog() const
{
    return m_sourceName.empty() ? kUnnamedStream : m_sourceName.c_str();
}

void InflateReader::fail()
{
    m_failed = true;
    m_end = m_next;
}

void InflateReader::endStream()
{
    if (m_initialised)
        inflateEnd(&m_stream);
    m_initialised = false;
    m_in = nullptr;
}

void InflateReader::closeZStream()
{
    endStream();
    // With the buffers gone nothing is available; further reads fail.
    m_stream.next_out = nullptr;
    m_stream.avail_out = kZStreamBufferBytes;
    m_next = nullptr;
    m_end = nullptr;
    m_input.reset();
    m_output.reset();
}
