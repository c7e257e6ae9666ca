// Inflate side of the compressed binary streams.
#include "platform/inflate_reader.h"

#include "platform/log.h"

#include <algorithm>

namespace {

constexpr size_t kStringGrowthBytes = 1u << 20; // bytes a string grows by per read

} // namespace

InflateReader::InflateReader(std::istream& in)
    : m_input(new unsigned char[kZStreamBufferBytes])
    , m_output(new unsigned char[kZStreamBufferBytes])
    , m_in(&in)
{
    if (inflateInit(&m_stream) != Z_OK) {
        logError("inflateInit failed while decompressing.\n");
        m_failed = true;
    } else {
        m_initialised = true;
    }
    m_stream.next_in = m_input.get();
    m_stream.avail_in = 0;
    m_stream.next_out = m_output.get();
    m_stream.avail_out = kZStreamBufferBytes;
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
            std::memcpy(destination, m_output.get() + m_fill, count);
            m_fill += count;
            return true;
        }
        if (ready > 0) {
            std::memcpy(destination, m_output.get() + m_fill, ready);
            m_fill += ready;
            destination += ready;
            count -= ready;
        }
        if (m_streamEnd) {
            // A read past the end of the data.
            m_failed = true;
            m_finished = true;
            return false;
        }
        if (!refillOutput())
            return false;
    }
}

bool InflateReader::refillOutput()
{
    if (!m_in || !m_initialised || !m_output) {
        m_failed = true;
        return false;
    }
    // Everything has been handed out: the whole buffer is free again.
    m_stream.next_out = m_output.get();
    m_stream.avail_out = kZStreamBufferBytes;
    m_fill = 0;
    for (;;) {
        if (m_stream.avail_in == 0) {
            m_in->read(reinterpret_cast<char*>(m_input.get()), static_cast<std::streamsize>(kZStreamBufferBytes));
            const std::streamsize got = m_in->gcount();
            if (m_in->bad()) {
                logError("Failed reading from stream in decompress.\n");
                m_failed = true;
                return false;
            }
            if (got <= 0) {
                // The file ends before the stream does: truncated, no message.
                m_failed = true;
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
            logError("error inflate decompressing.\n");
            m_failed = true;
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
        logError("String length %u in compressed stream is beyond the limit of %u bytes.\n", length,
            kMaxStreamStringBytes);
        m_failed = true;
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
        m_fill = kZStreamBufferBytes - m_stream.avail_out;
        refillOutput();
    }
    endStream();
    return true;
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
    m_fill = 0;
    m_input.reset();
    m_output.reset();
}
