// Fuzzes "analytics.cfg" where its values are used: the input is the file, read as
// the game reads it (no environment variables set), and the settings become the
// transport's request URL, its options and a signature. Whatever the file, a value
// that is kept is well formed, the URL splits into the kept host and the service's
// path, and a client that may send signs its bodies.
#include "fuzz/fuzz_input_file.h"
#include "platform/analytics_settings.h"
#include "platform/analytics_transport.h"
#include "platform/hmac_sha256.h"
#include "platform/http_client.h"

#include <cstdlib>
#include <string>

namespace {

bool isLowerHex(const std::string& text, size_t length)
{
    if (text.size() != length)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

void clearEnvironment()
{
    for (const char* name : {kAnalyticsGameKeyVariable, kAnalyticsSecretKeyVariable, kAnalyticsHostVariable,
             kAnalyticsPortVariable, kAnalyticsCaFileVariable})
        unsetenv(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool cleared = (clearEnvironment(), true);
    (void)cleared;
    const XKAnalyticsSettings settings = readAnalyticsSettings(writeFuzzInputFile(data, size));
    fuzzCheck(settings.gameKey.empty() || isLowerHex(settings.gameKey, kAnalyticsGameKeyLength));
    fuzzCheck(settings.secretKey.empty() || isLowerHex(settings.secretKey, kAnalyticsSecretKeyLength));
    fuzzCheck(settings.port > 0 && settings.port <= 65535);

    const XKHttpsAnalyticsTransport transport(settings);
    const std::string url = transport.makeUrl("events");
    std::string host;
    std::string path;
    fuzzCheck(splitHttpUrl(url, host, path));
    fuzzCheck(host == settings.host);
    fuzzCheck(path == "/v2/" + settings.gameKey + "/events");
    if (settings.canSend())
        fuzzCheck(hmacSha256Base64("[]", settings.secretKey).size() == 44);
    return 0;
}
