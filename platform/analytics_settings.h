// Where the analytics client sends to and with which keys: read from
// "analytics.cfg" in the preference folder, each value overridable by an
// environment variable. With no valid keys the client queues but never sends.
#pragma once

#include <string>

constexpr const char* kAnalyticsSettingsFileName = "analytics.cfg";
constexpr const char* kAnalyticsDefaultHost = "api.gameanalytics.com";
constexpr std::size_t kAnalyticsGameKeyLength = 32; // lower-case hexadecimal characters

// Keys of the file, and the environment variables that override them.
constexpr const char* kAnalyticsGameKeyName = "game_key";
constexpr const char* kAnalyticsSecretKeyName = "secret_key";
constexpr const char* kAnalyticsHostName = "host";
constexpr const char* kAnalyticsPortName = "port";
constexpr const char* kAnalyticsCaFileName = "ca_file";
constexpr const char* kAnalyticsGameKeyVariable = "VELDRUNE_ANALYTICS_GAME_KEY";
constexpr const char* kAnalyticsSecretKeyVariable = "VELDRUNE_ANALYTICS_SECRET_KEY";
constexpr const char* kAnalyticsHostVariable = "VELDRUNE_ANALYTICS_HOST";
constexpr const char* kAnalyticsPortVariable = "VELDRUNE_ANALYTICS_PORT";
constexpr const char* kAnalyticsCaFileVariable = "VELDRUNE_ANALYTICS_CA_FILE";

struct XKAnalyticsSettings {
    std::string gameKey;   // 32 lower-case hexadecimal characters, part of every request path
    std::string secretKey; // 40 lower-case hexadecimal characters, the signing key; never logged
    std::string host = kAnalyticsDefaultHost;
    int port = 443;
    std::string caFile;    // PEM file of trusted certificates; empty: the system's store

    // Both keys are set and well formed, so requests can be signed and sent.
    bool canSend() const;
};

// Reads the file (when it exists) and then the environment. A value that is
// set but malformed is dropped with one error line naming the setting (never
// its value), so a bad key means nothing is sent rather than a broken request.
XKAnalyticsSettings readAnalyticsSettings(const std::string& filePath);

// The settings of the file in the preference folder.
XKAnalyticsSettings readAnalyticsSettings();
