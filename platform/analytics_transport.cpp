// The HTTPS carrier of analytics requests: signs each body with the secret key
// and hands it to the process's one HTTP request context.
#include "platform/analytics_transport.h"

#include "platform/hmac_sha256.h"

XKHttpsAnalyticsTransport::XKHttpsAnalyticsTransport(const XKAnalyticsSettings& settings)
    : m_settings(settings)
    , m_ownRequest(std::make_unique<XKHttpRequest>())
    , m_request(*m_ownRequest)
{
}

XKHttpsAnalyticsTransport::XKHttpsAnalyticsTransport(const XKAnalyticsSettings& settings, XKHttpRequest& request)
    : m_settings(settings)
    , m_request(request)
{
}

std::string XKHttpsAnalyticsTransport::makeUrl(const std::string& route) const
{
    return "https://" + m_settings.host + "/v2/" + m_settings.gameKey + "/" + route;
}

bool XKHttpsAnalyticsTransport::post(const std::string& route, const std::string& body, XKAnalyticsCompletion completion)
{
    if (!m_settings.canSend() || !m_request.isIdle())
        return false;
    const std::string signature = hmacSha256Base64(body, m_settings.secretKey);
    if (signature.empty())
        return false;
    m_request.setOptions(XKHttpOptions{m_settings.port, m_settings.caFile});
    return m_request.post(makeUrl(route), body, "application/json", signature, std::move(completion));
}
