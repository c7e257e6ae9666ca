// Recursive-descent JSON reader (RFC 8259) for tests.
#include "support/json_value.h"

#include <utf8.h>

#include <iterator>

namespace {

// Reads the text through a stored reference, so a Parser must not outlive that text; parseJson's
// temporary lives only for its own call. m_at is the byte cursor that every step advances.
class Parser {
public:
    explicit Parser(const std::string& text)
        : m_text(text)
    {
    }

    bool parseDocument(JsonValue& out, std::string& error)
    {
        // The whole text is checked as UTF-8 up front, so later steps can copy string bytes
        // unchanged.
        if (!utf8::is_valid(m_text.begin(), m_text.end()))
            return fail(error, "invalid UTF-8");
        skipBlanks();
        if (!parseValue(out, error, 0))
            return false;
        skipBlanks();
        if (m_at != m_text.size())
            return fail(error, "text after the value");
        return true;
    }

private:
    // The top-level value is depth 0, and each array or object adds one for its items. Any value
    // at depth 65, such as a number inside 65 nested arrays, fails, which bounds the recursion.
    static constexpr int kMaxDepth = 64;

    // The message ends with the byte offset reached, e.g. "colon expected at 7".
    bool fail(std::string& error, const char* what)
    {
        error = std::string(what) + " at " + std::to_string(m_at);
        return false;
    }

    void skipBlanks()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }

    // Advances only on a full match; a shorter rest of text simply fails to compare.
    bool literal(const char* word)
    {
        const std::string w(word);
        if (m_text.compare(m_at, w.size(), w) != 0)
            return false;
        m_at += w.size();
        return true;
    }

    // Anything that is not a container, string or literal is tried as a number, so a stray letter
    // reports "number expected".
    bool parseValue(JsonValue& out, std::string& error, int depth)
    {
        if (depth > kMaxDepth)
            return fail(error, "nested too deep");
        if (m_at >= m_text.size())
            return fail(error, "value expected");
        const char c = m_text[m_at];
        if (c == '{')
            return parseObject(out, error, depth);
        if (c == '[')
            return parseArray(out, error, depth);
        if (c == '"') {
            out.kind = JsonValue::Kind::String;
            return parseString(out.text, error);
        }
        if (literal("true")) {
            out.kind = JsonValue::Kind::Bool;
            out.boolean = true;
            return true;
        }
        if (literal("false")) {
            out.kind = JsonValue::Kind::Bool;
            return true;
        }
        if (literal("null")) {
            out.kind = JsonValue::Kind::Null;
            return true;
        }
        return parseNumber(out, error);
    }

    bool digits()
    {
        const size_t start = m_at;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
            ++m_at;
        return m_at > start;
    }

    // A leading 0 takes no further digits, so "01" reads as 0 and the "1" later fails as text
    // after the value. "+1", ".5" and "1." are rejected. The number is kept as text, leaving
    // conversion and precision to the caller.
    bool parseNumber(JsonValue& out, std::string& error)
    {
        const size_t start = m_at;
        if (m_at < m_text.size() && m_text[m_at] == '-')
            ++m_at;
        if (m_at < m_text.size() && m_text[m_at] == '0') {
            ++m_at;
        } else if (!digits()) {
            return fail(error, "number expected");
        }
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            ++m_at;
            if (!digits())
                return fail(error, "fraction digits expected");
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
            ++m_at;
            if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-'))
                ++m_at;
            if (!digits())
                return fail(error, "exponent digits expected");
        }
        out.kind = JsonValue::Kind::Number;
        out.text = m_text.substr(start, m_at - start);
        return true;
    }

    // Accumulates four hex digits; "00e9" gives 0xE9. On a bad digit m_at stays on it.
    bool hex4(unsigned& code)
    {
        code = 0;
        for (int i = 0; i < 4; ++i, ++m_at) {
            if (m_at >= m_text.size())
                return false;
            const char c = m_text[m_at];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= unsigned(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    bool parseString(std::string& out, std::string& error)
    {
        ++m_at; // opening quote
        out.clear();
        while (true) {
            if (m_at >= m_text.size())
                return fail(error, "unterminated string");
            const char c = m_text[m_at++];
            if (c == '"')
                return true;
            // Raw bytes below 0x20 are rejected. Bytes from 0x80 up are copied as they are, since
            // the text was already checked as UTF-8.
            if (static_cast<unsigned char>(c) < 0x20)
                return fail(error, "raw control character in string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size())
                return fail(error, "unterminated escape");
            const char e = m_text[m_at++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned code = 0;
                if (!hex4(code))
                    return fail(error, "bad \\u escape");
                if (code >= 0xD800 && code <= 0xDBFF) {
                    unsigned low = 0;
                    if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return fail(error, "unpaired surrogate");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return fail(error, "unpaired surrogate");
                }
                utf8::append(static_cast<char32_t>(code), std::back_inserter(out));
                break;
            }
            default:
                return fail(error, "bad escape");
            }
        }
    }

    bool parseArray(JsonValue& out, std::string& error, int depth)
    {
        out.kind = JsonValue::Kind::Array;
        ++m_at;
        skipBlanks();
        // Only an empty array ends here. A trailing comma as in "[1,]" fails, because parseValue
        // then meets ']' and reports "number expected".
        if (m_at < m_text.size() && m_text[m_at] == ']') {
            ++m_at;
            return true;
        }
        while (true) {
            skipBlanks();
            JsonValue item;
            if (!parseValue(item, error, depth + 1))
                return false;
            out.items.push_back(std::move(item));
            skipBlanks();
            if (m_at >= m_text.size())
                return fail(error, "unterminated array");
            const char c = m_text[m_at++];
            if (c == ']')
                return true;
            if (c != ',')
                return fail(error, "comma expected in array");
        }
    }

    bool parseObject(JsonValue& out, std::string& error, int depth)
    {
        out.kind = JsonValue::Kind::Object;
        ++m_at;
        skipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == '}') {
            ++m_at;
            return true;
        }
        while (true) {
            skipBlanks();
            if (m_at >= m_text.size() || m_text[m_at] != '"')
                return fail(error, "member name expected");
            std::string key;
            if (!parseString(key, error))
                return false;
            skipBlanks();
            if (m_at >= m_text.size() || m_text[m_at] != ':')
                return fail(error, "colon expected");
            ++m_at;
            skipBlanks();
            JsonValue value;
            if (!parseValue(value, error, depth + 1))
                return false;
            // Members keep their text order, and duplicate keys are all kept; find returns the
            // first.
            out.members.push_back({std::move(key), std::move(value)});
            skipBlanks();
            if (m_at >= m_text.size())
                return fail(error, "unterminated object");
            const char c = m_text[m_at++];
            if (c == '}')
                return true;
            if (c != ',')
                return fail(error, "comma expected in object");
        }
    }

    const std::string& m_text;
    size_t m_at = 0;
};

} // namespace

// Linear search for the first matching key. It returns nullptr when the key is absent, including
// on any non-object, whose members are empty.
const JsonValue* JsonValue::find(const std::string& key) const
{
    for (const auto& member : members) {
        if (member.key == key)
            return &member.value;
    }
    return nullptr;
}

bool JsonValue::isInteger() const
{
    // Only the number text is checked: "-0" counts as an integer, while "1e2" and "2.0" do not.
    return kind == Kind::Number && text.find_first_of(".eE") == std::string::npos;
}

bool parseJson(const std::string& text, JsonValue& out, std::string& error)
{
    // Reset first; on failure out keeps whatever partial value was built before the error.
    out = JsonValue();
    return Parser(text).parseDocument(out, error);
}
