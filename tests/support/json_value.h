// A strict JSON reader for tests that check request bodies: any text that a
// real service would refuse as JSON (trailing commas, raw control characters,
// bad escapes, invalid UTF-8) fails to parse.
#pragma once

#include <string>
#include <vector>

struct JsonMember;

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;   // a string's decoded text, or a number as written
    std::vector<JsonValue> items;
    std::vector<JsonMember> members; // in document order

    // The member of an object, or null when missing (or not an object).
    const JsonValue* find(const std::string& key) const;
    // A number written without fraction or exponent.
    bool isInteger() const;
};

// One member of an object. Its own type (not a pair) because a pair may not hold
// the value type while that is still incomplete.
struct JsonMember {
    std::string key;
    JsonValue value;
};

// Parses the whole text as one JSON value; false with a short reason when the
// text is not valid JSON.
bool parseJson(const std::string& text, JsonValue& out, std::string& error);
