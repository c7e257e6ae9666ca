// Fuzzes the analytics client's "stats.dat" reader with arbitrary files: a
// damaged file must give a bounded queue of well-formed events and a valid
// user id, never a crash or an allocation sized by the file. The client reads
// only from a path, so the input goes through an in-memory file.
#include "core/uuid.h"
#include "fuzz/fuzz_input_file.h"
#include "platform/analytics.h"

namespace {

// Sends nothing: only the load is under test.
class NoTransport final : public XKAnalyticsTransport {
public:
    bool post(const std::string&, const std::string&, XKAnalyticsCompletion) override { return false; }
    bool isBusy() const override { return false; }
};

bool isDigits(const std::string& text)
{
    if (text.empty())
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
    const std::string& path = writeFuzzInputFile(data, size);
    NoTransport transport;
    XKAnalytics client(transport, path);
    fuzzCheck(isUuidString(client.getUserId()));
    const std::vector<XKAnalyticsEvent> events = client.copyQueue();
    fuzzCheck(events.size() <= kAnalyticsQueueLimit);
    for (const XKAnalyticsEvent& event : events) {
        fuzzCheck(isDigits(event.clientTs) && isDigits(event.sessionNum));
        fuzzCheck(event.value.size() <= kAnalyticsStoredValueBytes);
    }
    const std::string body = client.makeEventsBody(events);
    fuzzCheck(body.front() == '[' && body.back() == ']');
    return 0;
}
