// How the analytics client reaches its service: a signed JSON POST to
// "/v2/" + game key + "/init" or "/events", one at a time. The interface lets the
// client's queue logic run against any carrier; the HTTPS one is the game's.
#pragma once

#include "platform/analytics_settings.h"
#include "platform/http_client.h"

#include <functional>
#include <memory>
#include <string>

// Status is the HTTP status code or -1 when the request failed; runs on a
// thread other than the poster's.
using XKAnalyticsCompletion = std::function<void(int status, const std::string& reply)>;

class XKAnalyticsTransport {
public:
    virtual ~XKAnalyticsTransport() = default;
    // Posts the JSON body to the route ("init" or "events"). True when the
    // request started: the completion comes once. False when it cannot be
    // signed or started (no keys, a request in flight): no completion.
    virtual bool post(const std::string& route, const std::string& body, XKAnalyticsCompletion completion) = 0;
    // A request is in flight; the client sends only when this is false.
    virtual bool isBusy() const = 0;
    // Stops the request in flight, if any, and returns once its completion has
    // returned (with -1 unless the reply was already complete); no completion
    // comes after. Nothing for a carrier whose completions come only when its
    // owner hands them on.
    virtual void cancelAndWait() {}
};

class XKHttpsAnalyticsTransport final : public XKAnalyticsTransport {
public:
    // Sends through a request context of its own; its destruction cancels a
    // request in flight and joins the worker (the completion runs then).
    explicit XKHttpsAnalyticsTransport(const XKAnalyticsSettings& settings);
    // Sends through the caller's request context, which must outlive the transport.
    XKHttpsAnalyticsTransport(const XKAnalyticsSettings& settings, XKHttpRequest& request);

    // "https://" + host + "/v2/" + game key + "/" + route, with content type
    // "application/json" and the body's signature as "Authorization".
    bool post(const std::string& route, const std::string& body, XKAnalyticsCompletion completion) override;
    bool isBusy() const override { return !m_request.isIdle(); }
    // Cancels the request context's request in flight and joins its worker.
    void cancelAndWait() override { m_request.cancelAndWait(); }

    // The URL a route is posted to (the port travels in the request options).
    std::string makeUrl(const std::string& route) const;

private:
    XKAnalyticsSettings m_settings;
    std::unique_ptr<XKHttpRequest> m_ownRequest; // when it has one of its own
    XKHttpRequest& m_request;
};
