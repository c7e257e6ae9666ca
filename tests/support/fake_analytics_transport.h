// An analytics transport that keeps each post for the test to answer, so the
// queue logic can be driven one reply at a time.
#pragma once

#include "platform/analytics_transport.h"

#include <string>
#include <vector>

class FakeAnalyticsTransport final : public XKAnalyticsTransport {
public:
    struct Post {
        std::string route;
        std::string body;
        XKAnalyticsCompletion completion;
    };

    bool post(const std::string& route, const std::string& body, XKAnalyticsCompletion completion) override
    {
        if (refuse || busy)
            return false;
        posts.push_back({route, body, std::move(completion)});
        busy = true;
        return true;
    }
    bool isBusy() const override { return busy; }

    // Answers the last post, as the transport would on its own thread.
    void reply(int status, const std::string& body = "{}")
    {
        XKAnalyticsCompletion completion = std::move(posts.back().completion);
        completion(status, body);
        busy = false;
    }

    bool refuse = false; // no keys, or a post that cannot start
    bool busy = false;
    std::vector<Post> posts;
};
