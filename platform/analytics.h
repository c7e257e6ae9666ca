// The game's analytics client: one queue of session, design, progression and
// error events, sent in signed batches every 20 s through an analytics
// transport and kept across runs in "stats.dat" in the preference folder.
#pragma once

#include "core/clock.h"
#include "core/log.h"
#include "core/service.h"
#include "platform/analytics_transport.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

constexpr const char* kAnalyticsStatsFileName = "stats.dat";
constexpr const char* kAnalyticsStatsTag = "analytics";
constexpr uint32_t kAnalyticsStatsVersion = 1;
constexpr float kAnalyticsSendIntervalSeconds = 20.0f;  // update time between send attempts
constexpr uint32_t kAnalyticsBatchEvents = 200;         // events per request at most
constexpr uint32_t kAnalyticsQueueLimit = 1000;         // events kept after each send attempt
constexpr uint32_t kAnalyticsSavedEventLimit = 500;     // events kept by each save
constexpr uint32_t kAnalyticsErrorEventLimit = 16;      // the log reports errors while the count is at most this
constexpr uint32_t kAnalyticsStoredValueBytes = 16384;  // longest event value kept in "stats.dat"
constexpr uint32_t kAnalyticsStoredFieldBytes = 64;     // longest other text kept in "stats.dat"
constexpr uint64_t kAnalyticsStatsMaxFileBytes = 32u << 20; // bytes of "stats.dat"; more than its events can fill
constexpr int64_t kAnalyticsLatestServerTime = 253402300799; // s since 1970: the last second of the year 9999

struct XKAnalyticsEvent {
    std::string category;   // "user", "session_end", "design", "progression" or "error"
    std::string value;      // empty, session length in s, event id or error message
    std::string sessionId;
    std::string userId;
    std::string clientTs;   // seconds since 1970 on the service's clock, decimal
    std::string sessionNum; // decimal

    bool operator==(const XKAnalyticsEvent&) const = default;
};

// Seconds since 1970 on the local clock (getCalendarTime in the game).
using XKAnalyticsClock = int64_t (*)();

// The event id of a design or progression event: the non-empty parts joined by
// ":". The collection service accepts only letters, digits, blanks and
// "-_.()!?" in a part of at most 64 characters and refuses the whole batch
// otherwise, so every other character (a UTF-8 sequence counts as one) becomes
// "_" and each part is cut to 64 characters.
std::string makeAnalyticsEventId(std::initializer_list<const std::string*> parts);
constexpr std::size_t kAnalyticsEventIdPartChars = 64;

// What a client's destruction does after cancelling its request in flight.
enum class XKAnalyticsShutdown {
    keepFile,  // "stats.dat" is left as it is (tests and tools that only read it)
    saveQueue, // the game's client: the unsent events are saved for the next run
};

// The game's client is a process-wide service (makeGameClient, installed by the
// engine root); tests make clients of their own on fake transports.
class XKAnalytics final : public XKService<XKAnalytics>, public XKErrorLogSink {
public:
    // Loads "stats.dat" from the path (a missing or damaged file gives an empty
    // queue) and makes a user id when none was kept. The transport must outlive the
    // client and serve it alone.
    XKAnalytics(XKAnalyticsTransport& transport, std::string statsFilePath, XKAnalyticsClock clock = getCalendarTime,
        XKAnalyticsShutdown shutdown = XKAnalyticsShutdown::keepFile);
    // The same with a transport that the client owns.
    XKAnalytics(std::unique_ptr<XKAnalyticsTransport> transport, std::string statsFilePath,
        XKAnalyticsClock clock = getCalendarTime, XKAnalyticsShutdown shutdown = XKAnalyticsShutdown::keepFile);
    // Leaves the error log (when it reports it), cancels the request in flight
    // and waits for its completion, which runs while the client is still whole (a
    // cancelled batch stays queued); no completion can reach the client after
    // this. Then, with XKAnalyticsShutdown::saveQueue (the game's shutdown), saves
    // the queue, so the unsent events are in "stats.dat" for the next run.
    ~XKAnalytics();

    // The game's client: the settings of the preference folder and the environment,
    // an HTTPS transport of its own, "stats.dat" in the preference folder, saved
    // at its destruction; it reports the error log (onErrorLogged) from its
    // creation on.
    static std::unique_ptr<XKAnalytics> makeGameClient();
    XKAnalytics(const XKAnalytics&) = delete;
    XKAnalytics& operator=(const XKAnalytics&) = delete;

    // Posts the init request; a reply may disable sending and sets the offset of
    // the service's clock. When it cannot be sent (no keys), sending stays off.
    void sendInit();
    // Opens a session (new session id, session number + 1, a "user" event);
    // nothing when one is active.
    void startSession();
    // Queues "session_end" with the session's length and closes the session.
    void endSession();

    // Queueing, from any thread; dropped while no session is active. Empty
    // parts are skipped: a, "" and c give the id a:c (see makeAnalyticsEventId).
    void addDesignEvent(const std::string& part1, const std::string& part2 = {}, const std::string& part3 = {});
    void addProgressionEvent(const std::string& part1, const std::string& part2 = {}, const std::string& part3 = {},
        const std::string& part4 = {});
    // Queues the message with its line feeds removed and counts it.
    void addErrorEvent(const std::string& message);
    // The error log's report: queues the message as addErrorEvent does only while
    // this run's count is 16 or less (so at most 17 per run); the check and the
    // count are one step under the queue's lock. True when queued.
    bool addLoggedError(const std::string& message);
    // The error log's sink: addLoggedError.
    void onErrorLogged(const char* text) override;

    // Every update step: every 20 s sends one batch and bounds the queue.
    void tick(float seconds);
    // Starts one events request with the oldest 200 events, unless sending is
    // off, the queue is empty or a request is in flight.
    void sendEvents();
    // Keeps the newest n events, but never removes the batch in flight.
    void trimQueue(uint32_t n);
    // Keeps the newest 500 and writes "stats.dat"; the queue's lock is not held
    // while the file is written, so errors logged meanwhile are queued safely.
    bool saveQueue();
    // Reads "stats.dat" (construction only). False when the file is missing,
    // foreign or damaged (one line names a file that is there); the queue is then
    // empty. The file is read whole and bounded (kAnalyticsStatsMaxFileBytes).
    bool loadQueue();

    // Completions of the transport (another thread). Status is the HTTP status
    // or -1.
    void onInitReply(int status, const std::string& reply);
    void onEventsReply(int status, const std::string& reply);

    // The JSON bodies as posted.
    std::string makeInitBody() const;
    std::string makeEventsBody(const std::vector<XKAnalyticsEvent>& events) const;

    // Inspection (thread-safe copies).
    uint32_t getErrorEventsQueued() const { return m_errorEventsQueued.load(); }
    bool isEnabled() const { return m_enabled.load(); }
    bool isSessionActive() const;
    int64_t getServerClockOffset() const { return m_serverClockOffset.load(); }
    uint32_t getSessionNumber() const;
    std::string getSessionId() const;
    std::string getUserId() const;
    std::vector<XKAnalyticsEvent> copyQueue() const;
    size_t getQueueLength() const;
    uint32_t getEventsInFlight() const;

private:
    // The queue from the bytes of "stats.dat"; false when they are foreign or damaged.
    bool loadQueueFrom(std::istream& in);
    void appendEventLocked(const std::string& category, const std::string& value);
    void queueEvent(const std::string& category, const std::string& value);

    // Session and queue state, guarded by m_queueMutex.
    std::string m_sessionId;
    int64_t m_sessionStart = 0;
    bool m_sessionActive = false;
    uint32_t m_sessionNumber = 0;
    std::string m_userId;
    std::deque<XKAnalyticsEvent> m_queue; // oldest first
    uint32_t m_eventsInFlight = 0;        // the oldest events that the pending request carries
    mutable std::mutex m_queueMutex;
    std::mutex m_saveMutex; // one writer of "stats.dat" at a time; never taken by the error log

    // Written by the reply thread, read by the main thread.
    std::atomic<int64_t> m_serverClockOffset{0}; // service's clock minus the local clock, s
    std::atomic<bool> m_enabled{true};
    std::atomic<uint32_t> m_errorEventsQueued{0};

    float m_sendTimer = 0.0f; // s, main thread only
    std::unique_ptr<XKAnalyticsTransport> m_ownTransport; // when it owns its transport
    XKAnalyticsTransport& m_transport;
    bool m_reportsErrorLog = false;
    XKAnalyticsShutdown m_shutdown;
    std::string m_statsFilePath;
    XKAnalyticsClock m_clock;
};

// Plain text scan of a reply: the text after "key" and its ":", up to the next
// ","; when no "," follows, up to the next "}"; without either, to the end. Blanks
// and tabs are stripped; quotes are kept. Empty when the key is missing.
std::string findJsonValue(const std::string& json, const std::string& key);

// The platform and operating-system texts the service is told ("linux" and,
// e.g., "linux 6.1.0").
const std::string& getAnalyticsPlatformText();
const std::string& getAnalyticsOsVersionText();
