// Analytics settings: file values first, environment variables over them, each
// checked before use because the keys go into request paths and signatures.
#include "platform/analytics_settings.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/paths.h"
#include "platform/hmac_sha256.h"

#include <charconv>
#include <cstdlib>

namespace {

// Upper bound of a port, shared by the port parse below and by canSend, so both accept only 1
// through 65535.
constexpr int kMaxPort = 65535;

// True only when the text has exactly that length and each character is 0-9 or a-f; upper-case
// digits fail, so "ABCD" with length 4 is rejected.
bool isLowerHex(const std::string& text, std::size_t length)
{
    if (text.size() != length)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// An empty text fails, as does any character other than letters, digits, '.' and '-', so
// "host:8080" or a URL is rejected.
bool isHostName(const std::string& text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
            return false;
    }
    return true;
}

// The value of the setting: the environment variable when set, else the file's.
// found tells whether either gave one.
std::string lookUp(const XKKeyValueMap& file, const char* key, const char* variable, bool& found)
{
    // A variable that is set but empty still counts as found and hides the file's value;
    // environment values are returned untrimmed.
    if (const char* value = std::getenv(variable); value != nullptr) {
        found = true;
        return value;
    }
    const auto& entries = file.entries();
    const auto entry = entries.find(key);
    found = entry != entries.end();
    if (!found)
        return {};
    // Values keep inner blanks (a CA file path may hold some); only the ends are trimmed.
    const std::string& raw = entry->second;
    // Trims blanks at both ends only: "  abc \r" gives first 2 and last 4, so substr(2, 3) is
    // "abc".
    const std::size_t first = raw.find_first_not_of(" \t\r");
    // A value of blanks only is found but empty.
    if (first == std::string::npos)
        return {};
    return raw.substr(first, raw.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

bool XKAnalyticsSettings::canSend() const
{
    // Every field is checked again, so settings built or changed outside readAnalyticsSettings are
    // judged too; the default host and port 443 pass.
    return isLowerHex(gameKey, kAnalyticsGameKeyLength) && isLowerHex(secretKey, kAnalyticsSecretKeyLength)
        && isHostName(host) && port > 0 && port <= kMaxPort;
}

XKAnalyticsSettings readAnalyticsSettings(const std::string& filePath)
{
    XKKeyValueMap file;
    // With no path the map stays empty and only the environment is read.
    if (!filePath.empty())
        file.loadFile(filePath, false); // a missing file is the usual case: no keys, nothing sent
    XKAnalyticsSettings settings;
    bool found = false;

    std::string value = lookUp(file, kAnalyticsGameKeyName, kAnalyticsGameKeyVariable, found);
    // An empty key is skipped without a log line; the key stays empty and canSend returns false.
    if (found && !value.empty()) {
        if (isLowerHex(value, kAnalyticsGameKeyLength))
            settings.gameKey = value;
        else
            logError("Analytics setting %s is not 32 lower-case hexadecimal characters, nothing is sent.\n", kAnalyticsGameKeyName);
    }
    value = lookUp(file, kAnalyticsSecretKeyName, kAnalyticsSecretKeyVariable, found);
    if (found && !value.empty()) {
        if (isLowerHex(value, kAnalyticsSecretKeyLength))
            settings.secretKey = value;
        else
            logError("Analytics setting %s is not 40 lower-case hexadecimal characters, nothing is sent.\n", kAnalyticsSecretKeyName);
    }
    value = lookUp(file, kAnalyticsHostName, kAnalyticsHostVariable, found);
    // An empty host is found but fails isHostName, so it is logged and the default host is kept.
    if (found) {
        if (isHostName(value))
            settings.host = value;
        else
            logError("Analytics setting %s is not a host name: %s\n", kAnalyticsHostName, value.c_str());
    }
    value = lookUp(file, kAnalyticsPortName, kAnalyticsPortVariable, found);
    if (found) {
        int port = 0;
        // The whole text must be digits: "443x" stops early and is rejected, as is " 443" from the
        // untrimmed environment; 70000 parses but exceeds kMaxPort.
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
        if (error == std::errc() && end == value.data() + value.size() && port > 0 && port <= kMaxPort)
            settings.port = port;
        else
            logError("Analytics setting %s is not a port number: %s\n", kAnalyticsPortName, value.c_str());
    }
    value = lookUp(file, kAnalyticsCaFileName, kAnalyticsCaFileVariable, found);
    // The path is taken unchecked; an empty value leaves caFile empty, the same as unset.
    if (found)
        settings.caFile = value;
    return settings;
}

XKAnalyticsSettings readAnalyticsSettings()
{
    // Without a preference folder no file is read, only the environment.
    const std::string& folder = getSaveGamePath();
    if (folder.empty())
        return readAnalyticsSettings(std::string());
    return readAnalyticsSettings(folder + kAnalyticsSettingsFileName);
}
