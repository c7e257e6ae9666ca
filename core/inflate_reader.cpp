// Inflate side of the compressed binary streams.
#include "core/inflate_reader.h"

#include "core/log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kStringGrowthBytes = 1u << 20;  // bytes a string grows by per read
constexpr size_t kDirectStepBytes = 1u << 30;    // bytes per inflate call into the caller's memory (zlib counts in 32 bits)
constexpr size_t kWholeFirstBytes = 64u << 10;   // least first output of a memory reader
constexpr size_t kWholeRatioGuess = 6;           // output bytes first allowed per input byte
constexpr size_t kWholeChunkBytes = 512u << 10;  // most output a memory reader holds before reads take it (cache-sized)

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

InflateReader::InflateReader(std::string_view compressed, std::string sourceName)
    : m_sourceName(std::move(sourceName))
    , m_wholeInput(true)
{
    const int result = inflateInit(&m_stream);
    if (result != Z_OK) {
        logError("inflateInit failed while decompressing. %s: %s\n", nameForLog(), zlibReason(m_stream, result));
        m_failed = true;
        return;
    }
    m_initialised = true;
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    m_stream.avail_in = 0;
    m_wholeReason.clear();
    // zlib counts input in 32 bits: a larger buffer is fed in steps by inflateWhole.
    m_wholeCapacity = std::clamp(compressed.size() * kWholeRatioGuess, kWholeFirstBytes, kWholeChunkBytes);
    m_whole.reset(new unsigned char[m_wholeCapacity]);
    m_next = m_whole.get();
    m_end = m_next;
    m_wholeInputLeft = compressed.size();
    inflateWhole(0);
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
            return m_wholeInput ? copyWholeDirect(destination, count) : inflateDirect(destination, count);
        if (!refillOutput())
            return false;
    }
}

size_t InflateReader::decompressUpTo(void* destination, size_t count)
{
    unsigned char* out = static_cast<unsigned char*>(destination);
    size_t done = 0;
    while (done < count) {
        size_t ready = available();
        if (ready == 0 && m_failed && m_withheldEnd != nullptr && m_next != nullptr)
            ready = static_cast<size_t>(m_withheldEnd - m_next); // what the failure withheld
        if (ready > 0) {
            const size_t take = std::min(ready, count - done);
            std::memcpy(out + done, m_next, take);
            m_next += take;
            if (m_failed)
                m_end = m_next; // other reads still see nothing after the failure
            done += take;
        } else if (m_failed) {
            break;
        } else if (m_streamEnd) {
            // A read past the end of the data.
            m_finished = true;
            fail();
        } else if (!refillOutput()) {
            m_withheldEnd = m_next + withheldBytes();
        }
    }
    return done;
}

size_t InflateReader::withheldBytes() const
{
    // As addresses: zlib's output pointer may lie in the caller's memory after a
    // direct read, outside the buffer that m_next points into.
    uintptr_t end = 0;
    if (m_wholeInput) {
        if (m_whole)
            end = reinterpret_cast<uintptr_t>(m_whole.get() + m_wholeProduced);
    } else if (m_output) {
        const uintptr_t begin = reinterpret_cast<uintptr_t>(m_output.get());
        const uintptr_t produced = reinterpret_cast<uintptr_t>(m_stream.next_out);
        if (produced >= begin && produced <= begin + kZStreamBufferBytes)
            end = produced;
    }
    const uintptr_t next = reinterpret_cast<uintptr_t>(m_next);
    return m_next != nullptr && end > next ? static_cast<size_t>(end - next) : 0;
}

bool InflateReader::refillOutput()
{
    if (m_wholeInput)
        return refillWhole();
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
    if (!m_deferredReason.empty()) {
        logError("error inflate decompressing. %s: %s\n", nameForLog(), m_deferredReason.c_str());
        m_deferredReason.clear();
        fail();
        return false;
    }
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
            // file of the game is written with. Found only once the window was
            // full (zlib reads a check sum or the next block's header without
            // room to write), the damage lies after this step: the step is handed
            // out and the next one fails, as with the reader over memory.
            if (m_stream.avail_out == 0 && result != Z_NEED_DICT) {
                m_deferredReason = zlibReason(m_stream, result);
                return true;
            }
            logError("error inflate decompressing. %s: %s\n", nameForLog(), zlibReason(m_stream, result));
            fail();
            return false;
        }
        if (m_stream.avail_out == 0)
            return true;
    }
}

void InflateReader::inflateWhole(size_t need)
{
    unsigned char* base = m_whole.get();
    const size_t handedOut = static_cast<size_t>(m_next - base);
    if (handedOut > 0) {
        std::memmove(base, m_next, m_wholeProduced - handedOut);
        m_wholeProduced -= handedOut;
        m_next -= handedOut;
        m_end -= handedOut;
    }
    const size_t limit = std::max(kWholeChunkBytes, need);
    for (;;) {
        if (m_wholeProduced == m_wholeCapacity) {
            if (m_wholeCapacity >= limit) {
                m_wholeOutcome = WholeOutcome::kMore;
                return;
            }
            const size_t grown = std::min(std::max(m_wholeCapacity * 2, kWholeFirstBytes), limit);
            std::unique_ptr<unsigned char[]> larger(new unsigned char[grown]);
            std::memcpy(larger.get(), base, m_wholeProduced);
            const ptrdiff_t next = m_next - base;
            const ptrdiff_t end = m_end - base;
            m_whole = std::move(larger);
            m_wholeCapacity = grown;
            base = m_whole.get();
            m_next = base + next;
            m_end = base + end;
        }
        if (m_stream.avail_in == 0 && m_wholeInputLeft > 0) {
            const size_t step = std::min(m_wholeInputLeft, kDirectStepBytes);
            m_stream.avail_in = static_cast<uInt>(step);
            m_wholeInputLeft -= step;
        }
        m_stream.next_out = base + m_wholeProduced;
        m_stream.avail_out = static_cast<uInt>(std::min(m_wholeCapacity - m_wholeProduced, kDirectStepBytes));
        const int result = inflate(&m_stream, Z_NO_FLUSH);
        m_wholeProduced = static_cast<size_t>(m_stream.next_out - base);
        if (result == Z_STREAM_END) {
            m_wholeOutcome = WholeOutcome::kEnd;
            return;
        }
        if (result == Z_OK || result == Z_BUF_ERROR) {
            if (m_stream.avail_out > 0 && m_stream.avail_in == 0 && m_wholeInputLeft == 0) {
                m_wholeOutcome = WholeOutcome::kTruncated;
                return;
            }
            continue;
        }
        m_wholeOutcome = WholeOutcome::kCorrupt;
        m_wholeReason = zlibReason(m_stream, result);
        return;
    }
}

void InflateReader::produceWhole(size_t count)
{
    while (m_wholeOutcome == WholeOutcome::kMore &&
           m_whole.get() + m_wholeProduced - m_next < static_cast<ptrdiff_t>(count))
        inflateWhole(count);
}

bool InflateReader::refillWhole()
{
    if (!m_initialised || !m_whole) {
        fail();
        return false;
    }
    m_next = m_end; // everything up to here has been handed out
    produceWhole(kZStreamBufferBytes);
    const size_t ready = static_cast<size_t>(m_whole.get() + m_wholeProduced - m_next);
    if (ready >= kZStreamBufferBytes) {
        m_end = m_next + kZStreamBufferBytes;
        return true;
    }
    if (m_wholeOutcome == WholeOutcome::kEnd) {
        m_end = m_next + ready;
        m_streamEnd = true;
        return true;
    }
    return failWholeStep();
}

bool InflateReader::copyWholeDirect(unsigned char* destination, size_t count)
{
    if (!m_initialised || !m_whole) {
        fail();
        return false;
    }
    produceWhole(count);
    const size_t ready = static_cast<size_t>(m_whole.get() + m_wholeProduced - m_next);
    if (ready >= count) {
        std::memcpy(destination, m_next, count);
        m_next += count;
        m_end = m_next;
        return true;
    }
    if (m_wholeOutcome == WholeOutcome::kEnd) {
        // The data ends inside this read.
        m_streamEnd = true;
        m_finished = true;
        fail();
        return false;
    }
    return failWholeStep();
}

bool InflateReader::failWholeStep()
{
    if (m_wholeOutcome == WholeOutcome::kCorrupt)
        logError("error inflate decompressing. %s: %s\n", nameForLog(), m_wholeReason.c_str());
    fail();
    return false;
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
    m_withheldEnd = nullptr;
    m_deferredReason.clear();
    m_input.reset();
    m_output.reset();
    m_whole.reset();
}
