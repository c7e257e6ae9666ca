// Fuzzes the collection service's replies where the client uses them: the first
// byte picks the statuses of an init and an events reply, the rest is the reply
// body. The init reply may switch sending off and sets the service's clock offset,
// which stamps every later event; the events reply removes answered events.
// Whatever the reply, events are stamped with a time that is a plain decimal, the
// queue keeps what was not answered and the next batch is a well-formed body.
#include "fuzz/fuzz_input_file.h"
#include "platform/analytics.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kStatuses[] = {200, 201, 202, 400, 503, -1, 204, 0};
constexpr int64_t kNow = 1700000000; // s since 1970

int64_t fixedClock()
{
    return kNow;
}

// Keeps each post for the target to answer.
class HeldTransport final : public XKAnalyticsTransport {
public:
    bool post(const std::string& /*route*/, const std::string& body, XKAnalyticsCompletion completion) override
    {
        if (m_completion)
            return false;
        m_body = body;
        m_completion = std::move(completion);
        return true;
    }
    bool isBusy() const override { return static_cast<bool>(m_completion); }

    void answer(int status, const std::string& reply)
    {
        XKAnalyticsCompletion completion = std::move(m_completion);
        m_completion = nullptr;
        if (completion)
            completion(status, reply);
    }
    const std::string& body() const { return m_body; }

private:
    std::string m_body;
    XKAnalyticsCompletion m_completion;
};

bool isDecimal(const std::string& text)
{
    if (text.empty() || text.size() > 20)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int initStatus = kStatuses[data[0] & 7u];
    const int eventsStatus = kStatuses[(data[0] >> 3) & 7u];
    const std::string reply = fuzzText(data + 1, size - 1);

    HeldTransport transport;
    XKAnalytics analytics(transport, "/nonexistent/veldrune-fuzz/stats.dat", fixedClock);
    analytics.sendInit();
    transport.answer(initStatus, reply);
    analytics.startSession();
    analytics.addDesignEvent("fuzz", "reply");
    analytics.addErrorEvent(reply.substr(0, 64));
    const size_t queued = analytics.getQueueLength();
    fuzzCheck(queued == 3);

    analytics.tick(kAnalyticsSendIntervalSeconds + 1.0f);
    if (analytics.isEnabled()) {
        fuzzCheck(analytics.getEventsInFlight() == queued);
        fuzzCheck(transport.body().front() == '[' && transport.body().back() == ']');
        transport.answer(eventsStatus, reply);
        const bool answered = (eventsStatus >= 200 && eventsStatus <= 202) || eventsStatus == 400;
        fuzzCheck(analytics.getQueueLength() == (answered ? 0u : queued));
    } else {
        fuzzCheck(analytics.getEventsInFlight() == 0 && analytics.getQueueLength() == queued);
    }
    fuzzCheck(analytics.getEventsInFlight() == 0);
    analytics.addDesignEvent("after", "reply");
    const std::vector<XKAnalyticsEvent> events = analytics.copyQueue();
    for (const XKAnalyticsEvent& event : events)
        fuzzCheck(isDecimal(event.clientTs));
    const std::string body = analytics.makeEventsBody(events);
    fuzzCheck(body.front() == '[' && body.back() == ']');
    return 0;
}
