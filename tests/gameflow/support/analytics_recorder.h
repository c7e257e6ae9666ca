// An analytics client with an open session for the front-end tests, so that design
// and progression events are queued and can be read back in order.
#pragma once

#include "platform/analytics.h"
#include "support/fake_analytics_transport.h"

#include <string>
#include <vector>

class AnalyticsRecorder {
public:
    AnalyticsRecorder() : m_client(XKAnalytics::create(m_transport, std::string(), [] { return int64_t{1700000000}; }))
    {
        m_client.startSession();
    }
    ~AnalyticsRecorder() { XKAnalytics::destroy(); }
    AnalyticsRecorder(const AnalyticsRecorder&) = delete;
    AnalyticsRecorder& operator=(const AnalyticsRecorder&) = delete;

    // "design:<id>" / "progression:<id>" of every event queued since the last call.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        const std::vector<XKAnalyticsEvent> queue = m_client.copyQueue();
        for (size_t i = m_seen; i < queue.size(); ++i)
            if (queue[i].category == "design" || queue[i].category == "progression")
                out.push_back(queue[i].category + ":" + queue[i].value);
        m_seen = queue.size();
        return out;
    }

private:
    FakeAnalyticsTransport m_transport;
    XKAnalytics& m_client;
    size_t m_seen = 0;
};
