// Analytics client: event queue, batches, replies and "stats.dat". The queue's
// mutex is never held while logging, signing, posting or writing a file, so an
// error logged on any thread (which queues an error event) cannot deadlock.
#include "platform/analytics.h"

#include "core/atomic_file.h"
#include "core/constants.h"
#include "core/deflate_writer.h"
#include "core/inflate_reader.h"
#include "core/json_string.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/uuid.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <sstream>

#include <sys/utsname.h>

namespace {

// Sent as "manufacturer" in the shared head of every event in makeEventsBody.
constexpr const char* kAnalyticsManufacturerText = "unknown";
// Sent as "sdk_version" in both the init body and every event.
constexpr const char* kAnalyticsSdkVersionText = "rest api v2";
constexpr std::size_t kMaxDecimalDigits = 20;        // a 64-bit unsigned number

// True only for 1 to 20 ASCII digits, so "", "-5", " 7" and "1.0" are all refused. Leading zeros
// pass, and only the length is bounded, not the numeric value.
bool isDecimal(const std::string& text)
{
    if (text.empty() || text.size() > kMaxDecimalDigits)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// These are the five categories that makeEventsBody writes. A "user" event carries only the common
// fields.
bool isKnownCategory(const std::string& category)
{
    return category == "user" || category == "session_end" || category == "design" || category == "progression"
        || category == "error";
}

// An event read back from a file must still give a well-formed request: known
// category, numbers that are numbers.
bool isWellFormed(const XKAnalyticsEvent& event)
{
    // Only a "session_end" value is written unquoted, as "length", so it must be digits. Every
    // other value is quoted and escaped, so any text passes.
    return isKnownCategory(event.category) && isDecimal(event.clientTs) && isDecimal(event.sessionNum)
        && (event.category != "session_end" || isDecimal(event.value));
}

// These are the same per-field bounds that loadQueueFrom enforces. saveQueue drops an event that
// breaks them rather than cutting it, so a saved event is never one the loader would refuse for
// its length.
bool fitsStoredBounds(const XKAnalyticsEvent& event)
{
    return event.value.size() <= kAnalyticsStoredValueBytes && event.category.size() <= kAnalyticsStoredFieldBytes
        && event.sessionId.size() <= kAnalyticsStoredFieldBytes && event.userId.size() <= kAnalyticsStoredFieldBytes
        && event.clientTs.size() <= kAnalyticsStoredFieldBytes && event.sessionNum.size() <= kAnalyticsStoredFieldBytes;
}

// A string of the stream, refused (reader failed) when its length passes the
// bound, before anything is allocated.
bool readBoundedString(InflateReader& reader, std::string& text, uint32_t maxBytes)
{
    // The 32-bit length prefix comes first. It is checked against the bound before resize, so a
    // damaged prefix cannot cause a large allocation.
    uint32_t length = 0;
    if (!reader.readValue(length) || length > maxBytes)
        return false;
    text.resize(length);
    // A zero length reads no payload and gives an empty string.
    return length == 0 || reader.decompress(text.data(), length);
}

// Writes "key": "value" with only the value escaped, so callers pass literal keys.
void appendQuoted(std::string& out, const char* key, const std::string& value)
{
    out += "\"";
    out += key;
    out += "\": \"";
    appendJsonEscaped(out, value);
    out += "\"";
}

} // namespace

// Example: the parts "Level 1", "" and "Boss#2" give "Level 1:Boss_2". The two-byte "é" (0xC3
// 0xA9) becomes one "_": the lead byte fails the ASCII test and the continuation byte is skipped.
std::string makeAnalyticsEventId(std::initializer_list<const std::string*> parts)
{
    // The c != 0 test is needed because strchr also finds the terminating NUL. Without it, a zero
    // byte would count as allowed.
    auto allowed = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' '
            || (c != 0 && std::strchr("-_.()!?", c) != nullptr);
    };
    std::string id;
    for (const std::string* part : parts) {
        if (part->empty())
            continue;
        // The separator goes only between parts that are not empty, so "a", "" and "c" give "a:c".
        if (!id.empty())
            id += ':';
        std::size_t chars = 0;
        // chars counts output characters, not bytes. Once 64 are written, the rest of the part is
        // ignored.
        for (std::size_t i = 0; i < part->size() && chars < kAnalyticsEventIdPartChars; ++i) {
            unsigned char c = static_cast<unsigned char>((*part)[i]);
            if ((c & 0xC0) == 0x80)     // a UTF-8 continuation byte: its lead byte already counted
                continue;
            // Non-ASCII lead bytes and disallowed ASCII characters such as "#" or ":" both become
            // "_".
            id += (c < 0x80 && allowed(c)) ? static_cast<char>(c) : '_';
            ++chars;
        }
    }
    return id;
}

// The string is built once and lives for the whole program, so the returned reference stays valid.
const std::string& getAnalyticsPlatformText()
{
    static const std::string text = "linux";
    return text;
}

const std::string& getAnalyticsOsVersionText()
{
    // "linux" and up to three numbers of the kernel release ("6.1.0-18-amd64" gives "linux 6.1.0").
    static const std::string text = [] {
        std::string version;
        utsname names{};
        // If uname fails, version stays empty and the text is just "linux".
        if (uname(&names) == 0) {
            int dots = 0;
            for (const char* c = names.release; *c != '\0'; ++c) {
                if (*c >= '0' && *c <= '9') {
                    version += *c;
                } else if (*c == '.' && dots < 2 && !version.empty() && version.back() != '.') {
                    version += *c;
                    ++dots;
                } else {
                    break;
                }
            }
            // A trailing dot is dropped: "6.1.rc" reads as "6.1." and becomes "6.1".
            if (!version.empty() && version.back() == '.')
                version.pop_back();
        }
        return version.empty() ? getAnalyticsPlatformText() : getAnalyticsPlatformText() + " " + version;
    }();
    return text;
}

// The transport must not be null, because it is dereferenced for the delegated constructor, which
// also loads "stats.dat", before ownership is taken.
XKAnalytics::XKAnalytics(std::unique_ptr<XKAnalyticsTransport> transport, std::string statsFilePath,
    XKAnalyticsClock clock, XKAnalyticsShutdown shutdown)
    : XKAnalytics(*transport, std::move(statsFilePath), clock, shutdown)
{
    // Moving the unique_ptr does not move the transport itself, so the reference in m_transport
    // stays valid.
    m_ownTransport = std::move(transport);
}

XKAnalytics::~XKAnalytics()
{
    // The sink is left first, so no error logged during the cancel or the save below can reach
    // onErrorLogged on a client that is being destroyed.
    if (m_reportsErrorLog)
        removeErrorLogSink(this);
    // First the request: a batch in flight ends with -1 and stays queued, so the
    // save below keeps it under the ordinary newest-500 rule.
    m_transport.cancelAndWait();
    // A keepFile client leaves "stats.dat" untouched.
    if (m_shutdown == XKAnalyticsShutdown::saveQueue)
        saveQueue();
}

std::unique_ptr<XKAnalytics> XKAnalytics::makeGameClient()
{
    const XKAnalyticsSettings settings = readAnalyticsSettings();
    const std::string& folder = getSaveGamePath();
    // With no save folder the path is empty: loadQueue then reads from an empty path, and
    // saveQueue logs and returns false.
    const std::string statsPath = folder.empty() ? std::string() : folder + kAnalyticsStatsFileName;
    auto client = std::make_unique<XKAnalytics>(
        std::make_unique<XKHttpsAnalyticsTransport>(settings), statsPath, getCalendarTime, XKAnalyticsShutdown::saveQueue);
    // The flag records whether registration succeeded, so the destructor removes only a sink that
    // was added. Registration comes after construction, so errors logged while loading are not
    // queued.
    client->m_reportsErrorLog = addErrorLogSink(client.get());
    return client;
}

void XKAnalytics::onErrorLogged(const char* text)
{
    // The result is discarded, so a message past the limit, or one logged outside a session, is
    // dropped silently.
    addLoggedError(text);
}

XKAnalytics::XKAnalytics(
    XKAnalyticsTransport& transport, std::string statsFilePath, XKAnalyticsClock clock, XKAnalyticsShutdown shutdown)
    : m_transport(transport)
    , m_shutdown(shutdown)
    , m_statsFilePath(std::move(statsFilePath))
    , m_clock(clock)
{
    // The queue and any kept user id come from the file first. The id made below is used only when
    // the file gave none.
    loadQueue();
    std::string userId;
    makeUuidString(userId);
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_userId.empty())
        m_userId = userId;
}

void XKAnalytics::appendEventLocked(const std::string& category, const std::string& value)
{
    XKAnalyticsEvent& event = m_queue.emplace_back();
    event.category = category;
    event.value = value;
    // The service's time is the local time plus the offset, clamped at 0 so the result is always
    // decimal. For example, clock 1000 and offset -1500 give "0".
    event.clientTs = std::to_string(std::max<int64_t>(0, m_clock() + m_serverClockOffset.load()));
    event.userId = m_userId;
    // The number is taken at queue time, so events of earlier sessions that are read back keep
    // their own numbers.
    event.sessionNum = std::to_string(m_sessionNumber);
    event.sessionId = m_sessionId;
}

void XKAnalytics::queueEvent(const std::string& category, const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // Outside a session the event is dropped, and the error counter counts only queued events.
    if (!m_sessionActive)
        return;
    appendEventLocked(category, value);
    // addErrorEvent is not limited, but its count still raises the total that addLoggedError
    // checks.
    if (category == "error")
        ++m_errorEventsQueued;
}

void XKAnalytics::sendInit()
{
    // The reply arrives on the transport's thread in onInitReply. Until then m_enabled keeps its
    // value, which is true unless a post was refused.
    if (!m_transport.post("init", makeInitBody(), [this](int status, const std::string& reply) { onInitReply(status, reply); }))
        m_enabled = false;
}

void XKAnalytics::startSession()
{
    std::string sessionId;
    makeUuidString(sessionId); // outside the lock: it may log
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // A second start while a session is active keeps the current session. The id made above is
    // discarded.
    if (m_sessionActive)
        return;
    // The start is taken on the local clock, and endSession subtracts the same clock, so the
    // server offset does not affect the length.
    m_sessionStart = m_clock();
    m_sessionId = sessionId;
    ++m_sessionNumber;
    // The number was incremented just above, so the "user" event carries the new session's number.
    appendEventLocked("user", {});
    m_sessionActive = true;
}

void XKAnalytics::endSession()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (!m_sessionActive)
        return;
    // The length is clamped at 0 if the local clock went backwards.
    appendEventLocked("session_end", std::to_string(std::max<int64_t>(0, m_clock() - m_sessionStart)));
    m_sessionActive = false;
}

void XKAnalytics::addDesignEvent(const std::string& part1, const std::string& part2, const std::string& part3)
{
    queueEvent("design", makeAnalyticsEventId({&part1, &part2, &part3}));
}

void XKAnalytics::addProgressionEvent(
    const std::string& part1, const std::string& part2, const std::string& part3, const std::string& part4)
{
    queueEvent("progression", makeAnalyticsEventId({&part1, &part2, &part3, &part4}));
}

void XKAnalytics::addErrorEvent(const std::string& message)
{
    std::string text = message;
    // Only line feeds are removed; carriage returns and quotes stay, and makeEventsBody escapes
    // them.
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    queueEvent("error", text);
}

bool XKAnalytics::addLoggedError(const std::string& message)
{
    std::string text = message;
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // The check and the increment are under the same lock that queueEvent uses, so concurrent
    // loggers cannot both pass at count 16.
    if (!m_sessionActive || m_errorEventsQueued.load() > kAnalyticsErrorEventLimit)
        return false;
    appendEventLocked("error", text);
    ++m_errorEventsQueued;
    return true;
}

void XKAnalytics::tick(float seconds)
{
    // The comparison is strict and the excess is dropped, not carried over. With 0.5 s steps, for
    // example, the send happens when the timer reaches 20.5 and then restarts from 0.
    m_sendTimer += seconds;
    if (m_sendTimer > kAnalyticsSendIntervalSeconds) {
        m_sendTimer = 0.0f;
        sendEvents();
        // The trim comes after the send, so the batch just taken is already protected by
        // m_eventsInFlight.
        trimQueue(kAnalyticsQueueLimit);
    }
}

void XKAnalytics::sendEvents()
{
    // isBusy is checked without the lock. The in-flight count checked below must also be 0 before
    // a batch starts.
    if (!m_enabled || m_transport.isBusy())
        return;
    std::vector<XKAnalyticsEvent> batch;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_queue.empty() || m_eventsInFlight != 0)
            return;
        const size_t count = std::min<size_t>(m_queue.size(), kAnalyticsBatchEvents);
        // The batch is copied so that the body is built and posted without the lock. The events
        // stay queued until onEventsReply removes them.
        batch.assign(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(count));
        m_eventsInFlight = static_cast<uint32_t>(count);
    }
    const std::string body = makeEventsBody(batch);
    // A refused post clears the in-flight count, so the next send attempt retries the same oldest
    // events.
    if (!m_transport.post("events", body, [this](int status, const std::string& reply) { onEventsReply(status, reply); })) {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_eventsInFlight = 0;
    }
}

void XKAnalytics::trimQueue(uint32_t n)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_queue.size() <= n)
        return;
    // The batch in flight stays, so that its reply removes exactly the events it answers.
    const size_t keep = std::max<size_t>(n, m_eventsInFlight);
    const size_t remove = m_queue.size() - keep;
    const auto first = m_queue.begin() + m_eventsInFlight;
    m_queue.erase(first, first + static_cast<std::ptrdiff_t>(remove));
}

void XKAnalytics::onEventsReply(int status, const std::string& /*reply*/)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // Statuses other than 200–202 and 400, including -1 for a cancelled request and server errors,
    // leave the batch queued for a later attempt.
    if (status >= 200 && status <= 202) {
        // Only the events of this batch: anything queued since stays for the next one.
        const size_t answered = std::min<size_t>(m_eventsInFlight, m_queue.size());
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(answered));
    } else if (status == 400) {
        // The service refuses this batch for good; sending it again would only be refused again.
        const size_t refused = std::min<size_t>(m_eventsInFlight, m_queue.size());
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(refused));
    }
    // The count is cleared for every status, so sendEvents can start a new batch.
    m_eventsInFlight = 0;
}

void XKAnalytics::onInitReply(int status, const std::string& reply)
{
    // A failed init leaves m_enabled and the offset unchanged.
    if (status < 200 || status > 202)
        return;
    // The value is the raw reply text: only the exact text true enables sending. false, or a
    // quoted "true", disables it.
    const std::string enabled = findJsonValue(reply, "enabled");
    if (!enabled.empty())
        m_enabled = enabled == "true";
    const std::string serverTime = findJsonValue(reply, "server_ts");
    if (!serverTime.empty()) {
        int64_t seconds = 0;
        // from_chars reads a leading integer, so "1700000000.5" reads 1700000000. A quoted number
        // fails at its first character and is ignored without a log.
        const auto [end, error] = std::from_chars(serverTime.data(), serverTime.data() + serverTime.size(), seconds);
        const bool read = error == std::errc() && end != serverTime.data();
        // A time outside the calendar's years is no clock: it would overflow the offset
        // and every time stamped with it.
        if (read && (seconds < 0 || seconds > kAnalyticsLatestServerTime))
            logError("Analytics init reply gives a server time outside the years 1970 to 9999, ignored: %s\n",
                serverTime.substr(0, 32).c_str());
        else if (read)
            m_serverClockOffset = seconds - m_clock();
    }
}

std::string XKAnalytics::makeInitBody() const
{
    // The body is a single object with three quoted fields.
    std::string body = "{";
    appendQuoted(body, "platform", getAnalyticsPlatformText());
    body += ", ";
    appendQuoted(body, "sdk_version", kAnalyticsSdkVersionText);
    body += ", ";
    appendQuoted(body, "os_version", getAnalyticsOsVersionText());
    body += "}";
    return body;
}

std::string XKAnalytics::makeEventsBody(const std::vector<XKAnalyticsEvent>& events) const
{
    // The head is built once and repeated at the start of every event object. "device" is escaped
    // here and the other fields by appendQuoted.
    std::string head = "\"device\":\"" + escapeJsonString(getAnalyticsPlatformText()) + "\", \"v\": 2, ";
    appendQuoted(head, "sdk_version", kAnalyticsSdkVersionText);
    head += ", ";
    appendQuoted(head, "os_version", getAnalyticsOsVersionText());
    head += ", ";
    appendQuoted(head, "manufacturer", kAnalyticsManufacturerText);
    head += ", ";
    appendQuoted(head, "platform", getAnalyticsPlatformText());
    head += ", ";
    appendQuoted(head, "build", kVersionString);
    head += ", ";

    std::string body = "[";
    for (size_t i = 0; i < events.size(); ++i) {
        const XKAnalyticsEvent& event = events[i];
        if (i != 0)
            body += ",";
        body += "{" + head;
        appendQuoted(body, "session_id", event.sessionId);
        body += ", ";
        appendQuoted(body, "user_id", event.userId);
        // Numbers are digits: queued by this client or checked when read back.
        body += ", \"client_ts\": " + (isDecimal(event.clientTs) ? event.clientTs : std::string("0"));
        body += ", \"session_num\": " + (isDecimal(event.sessionNum) ? event.sessionNum : std::string("0")) + ", ";
        appendQuoted(body, "category", event.category);
        // "user" events get only the common fields.
        if (event.category == "progression" || event.category == "design") {
            body += ", ";
            appendQuoted(body, "event_id", event.value);
        } else if (event.category == "session_end") {
            body += ", \"length\": " + (isDecimal(event.value) ? event.value : std::string("0"));
        } else if (event.category == "error") {
            body += ", \"severity\": \"error\", ";
            appendQuoted(body, "message", event.value);
        }
        body += "} ";
    }
    body += "]";
    return body;
}

bool XKAnalytics::saveQueue()
{
    // This is called before the lock below because trimQueue takes the lock itself. At most 200
    // events can be in flight, so at most 500 remain.
    trimQueue(kAnalyticsSavedEventLimit);
    std::vector<XKAnalyticsEvent> events;
    uint32_t sessionNumber = 0;
    std::string userId;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        events.reserve(m_queue.size());
        for (const XKAnalyticsEvent& event : m_queue) {
            // Events that are too long for the loader are left out, so the written file always
            // reads back.
            if (fitsStoredBounds(event))
                events.push_back(event);
        }
        sessionNumber = m_sessionNumber;
        userId = m_userId;
    }

    // Written beside the file and moved over it only when whole, so a failed
    // write never destroys the events saved before.
    if (m_statsFilePath.empty()) {
        // An empty path means there is no save folder, and nothing is written.
        logError("Failed to open file for write: %s \n", kAnalyticsStatsFileName);
        return false;
    }
    // Only writers of the file are serialised here; the queue's lock is already released.
    std::lock_guard<std::mutex> saving(m_saveMutex);
    std::ostringstream out(std::ios::binary);
    // The file is compressed into memory first; only finished bytes reach writeFileAtomically.
    DeflateWriter writer(out, m_statsFilePath);
    // The layout is: tag, version, event count, then six strings per event in the order
    // loadQueueFrom reads them, then the tail.
    writer.writeString(kAnalyticsStatsTag);
    writer.writeValue<uint32_t>(kAnalyticsStatsVersion);
    writer.writeValue<uint32_t>(static_cast<uint32_t>(events.size()));
    for (const XKAnalyticsEvent& event : events) {
        writer.writeString(event.category);
        writer.writeString(event.value);
        writer.writeString(event.sessionId);
        writer.writeString(event.userId);
        writer.writeString(event.clientTs);
        writer.writeString(event.sessionNum);
    }
    // The size field must equal 4 when read back, or the loader ignores the tail.
    writer.writeValue<uint32_t>(sizeof(uint32_t));
    writer.writeValue<uint32_t>(sessionNumber);
    writer.writeString(userId);
    writer.finish();
    // A failed compression writes nothing, so the previous file stays.
    if (writer.hasFailed())
        return false;
    return writeFileAtomically(m_statsFilePath, out.str());
}

bool XKAnalytics::loadQueue()
{
    std::string bytes;
    // The file is read whole into memory, and a file over 32 MiB is refused.
    const XKBoundedRead file = readBoundedFile(m_statsFilePath, kAnalyticsStatsMaxFileBytes, bytes);
    if (file == XKBoundedRead::kMissing)
        return false; // first run
    if (file == XKBoundedRead::kTooLarge) {
        const std::string why = describeRefusedFile(errno, kAnalyticsStatsMaxFileBytes);
        logError("Damaged analytics queue file, no events kept: %s (%s)\n", m_statsFilePath.c_str(), why.c_str());
        return false;
    }
    // Any other outcome returns false without a log.
    if (file != XKBoundedRead::kRead)
        return false;
    std::istringstream in(bytes, std::ios::binary);
    if (loadQueueFrom(in))
        return true;
    logError("Damaged analytics queue file, no events kept: %s\n", m_statsFilePath.c_str());
    return false;
}

bool XKAnalytics::loadQueueFrom(std::istream& in)
{
    InflateReader reader(in, m_statsFilePath);
    std::string tag;
    uint32_t version = 0;
    if (!readBoundedString(reader, tag, kAnalyticsStoredFieldBytes) || tag != kAnalyticsStatsTag
        || !reader.readValue(version) || version != kAnalyticsStatsVersion || reader.hasFailed())
        return false;

    uint32_t count = 0;
    // A count above 1000 is refused before the deque is allocated.
    if (!reader.readValue(count) || count > kAnalyticsQueueLimit)
        return false;
    // Events are filled in place in a local deque. Any failure returns before m_queue is touched,
    // so the queue stays empty.
    std::deque<XKAnalyticsEvent> events(count);
    for (XKAnalyticsEvent& event : events) {
        const bool read = readBoundedString(reader, event.category, kAnalyticsStoredFieldBytes)
            && readBoundedString(reader, event.value, kAnalyticsStoredValueBytes)
            && readBoundedString(reader, event.sessionId, kAnalyticsStoredFieldBytes)
            && readBoundedString(reader, event.userId, kAnalyticsStoredFieldBytes)
            && readBoundedString(reader, event.clientTs, kAnalyticsStoredFieldBytes)
            && readBoundedString(reader, event.sessionNum, kAnalyticsStoredFieldBytes);
        if (!read || !isWellFormed(event))
            return false; // a damaged file counts as empty
    }

    // Damage after the events keeps them; the session number and user id then start anew.
    uint32_t sizeField = 0;
    uint32_t sessionNumber = 0;
    std::string userId;
    // The user id must pass isUuidString. If the tail fails, m_userId stays empty and the
    // constructor makes a fresh one.
    const bool tail = reader.readValue(sizeField) && sizeField == sizeof(uint32_t) && reader.readValue(sessionNumber)
        && readBoundedString(reader, userId, kAnalyticsStoredFieldBytes) && isUuidString(userId);

    std::lock_guard<std::mutex> lock(m_queueMutex);
    // The whole queue is replaced; nothing queued earlier is merged in.
    m_queue = std::move(events);
    if (tail) {
        m_sessionNumber = sessionNumber;
        m_userId = userId;
    }
    return true;
}

bool XKAnalytics::isSessionActive() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_sessionActive;
}

uint32_t XKAnalytics::getSessionNumber() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_sessionNumber;
}

std::string XKAnalytics::getSessionId() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_sessionId;
}

std::string XKAnalytics::getUserId() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_userId;
}

std::vector<XKAnalyticsEvent> XKAnalytics::copyQueue() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return {m_queue.begin(), m_queue.end()};
}

size_t XKAnalytics::getQueueLength() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_queue.size();
}

uint32_t XKAnalytics::getEventsInFlight() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_eventsInFlight;
}

std::string findJsonValue(const std::string& json, const std::string& key)
{
    // The first match of the quoted key anywhere is used, even inside a string value or a nested
    // object.
    const size_t keyAt = json.find("\"" + key + "\"");
    if (keyAt == std::string::npos)
        return {};
    // The search for the colon starts just after the key's closing quote. Without a colon, start
    // becomes the text's end and the result is empty.
    size_t start = json.find(':', keyAt + key.size() + 2);
    start = start == std::string::npos ? json.size() : start + 1;
    // The value ends before the next ","; only without one before the next "}"; and
    // without either at the end of the text.
    size_t end = json.find(',', start);
    if (end == std::string::npos)
        end = json.find('}', start);
    if (end == std::string::npos)
        end = json.size();
    // Example: {"enabled": true} has no comma, so end is the "}". first lands on "t" and last on
    // "e", giving "true". A string value that contains a comma is cut at that comma.
    const size_t first = json.find_first_not_of(" \t", start);
    if (first == std::string::npos || first >= end)
        return {};
    // end is greater than first, which is at least start, so end - 1 is a valid index.
    const size_t last = json.find_last_not_of(" \t", end - 1);
    return json.substr(first, last - first + 1);
}
