/*
 * Reads a message text as one flat JSON object of strings, and separately a command number from
 * text. read_result_message first rejects or settles what needs no parser, then runs a SAX parse
 * whose handler, ObjectOfStrings, writes members and the refusal reason straight into the
 * ResultMessage. A handler method returning false stops the parse. The final kind is decided only
 * afterwards, from both the parse result and what the handler saw.
 */
#include "game/ads/result_message.h"

#include <charconv>
#include <exception>

#include <nlohmann/json.hpp>

#include "engine/text.h"

namespace game {

namespace {

using Json = nlohmann::json;

// Accepts exactly one object of strings. Every other event stops the parse at once, so deep
// nesting or a huge array costs no more than its first bracket.
class ObjectOfStrings final : public nlohmann::json_sax<Json> {
public:
    ResultMessage& out;
    explicit ObjectOfStrings(ResultMessage& result) : out(result) {}

    // The two calls split the work by depth: top_level answers outside the object and returns
    // false inside it, where member then records the reason.
    bool null() override { return top_level("null") || member("null"); }
    bool boolean(bool) override { return top_level("a boolean") || member("a boolean"); }
    bool number_integer(number_integer_t) override { return top_level("a number") || member("a number"); }
    bool number_unsigned(number_unsigned_t) override { return top_level("a number") || member("a number"); }
    bool number_float(number_float_t, const string_t&) override { return top_level("a number") || member("a number"); }
    bool binary(binary_t&) override { return refuse("binary data"); }
    bool string(string_t& value) override {
        if (depth_ == 0) return refuse("a JSON string, not an object");
        out.members.emplace(std::move(key_), std::move(value));
        return true;
    }
    bool start_object(std::size_t) override {
        if (depth_ == 0) {
            depth_ = 1;
            return true;
        }
        return member("an object");
    }
    bool key(string_t& name) override {
        if (out.members.contains(name))
            return refuse("the member \"" + engine::log_excerpt(name, 64) + "\" appears twice");
        key_ = std::move(name);
        return true;
    }
    bool end_object() override {
        depth_ = 0;
        object_ = true;
        return true;
    }
    bool start_array(std::size_t) override { return top_level("a JSON array") || member("an array"); }
    bool end_array() override { return false; }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        // `position` counts bytes from 1, up to and including the one that broke the syntax.
        if (out.why.empty()) out.why = "not JSON (at byte " + std::to_string(position) + ")";
        return false;
    }

    [[nodiscard]] bool saw_null() const { return null_; }
    [[nodiscard]] bool saw_object() const { return object_; }

private:
    // At the top: the null literal is a message that reads as null; anything else is no object.
    bool top_level(std::string_view what) {
        if (depth_ != 0) return false;
        if (what == "null") {
            null_ = true;
            return true;
        }
        (void)refuse(std::string(what) + ", not an object");
        return false;
    }
    bool member(std::string_view what) {
        if (depth_ == 0) return false;  // refused at the top already
        return refuse("the member \"" + engine::log_excerpt(key_, 64) + "\" holds " + std::string(what) +
                      ", not a string");
    }
    // Keeps the first reason and always returns false, so a handler can return it directly to stop
    // the parse.
    bool refuse(std::string why) {
        if (out.why.empty()) out.why = std::move(why);
        return false;
    }

    // 0 outside the object, 1 inside it; nested objects are refused, so it goes no higher.
    int depth_ = 0;
    bool null_ = false;
    bool object_ = false;
    std::string key_;
};

// Also true for empty text, which therefore reads as null in read_result_message instead of
// reaching the parser as a syntax error.
bool only_blanks(std::string_view text) {
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    }
    return true;
}

}  // namespace

ResultMessage read_result_message(std::string_view text) {
    ResultMessage r;
    // The length test comes first, so the scans and the parse below work on a bounded amount of
    // text.
    if (text.size() > kMaxResultMessageBytes) {
        r.why = "longer than " + std::to_string(kMaxResultMessageBytes) + " bytes (" + std::to_string(text.size()) +
                " bytes)";
        return r;
    }
    if (!engine::valid_utf8(text)) {
        r.why = "not valid UTF-8";
        return r;
    }
    // The JSON reader takes a NUL byte for the end of its input; here it is no JSON at all.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        r.why = "not JSON (a NUL byte at byte " + std::to_string(nul + 1) + ")";
        return r;
    }
    if (only_blanks(text)) {
        r.kind = ResultMessage::Kind::null;
        return r;
    }
    ObjectOfStrings sax(r);
    bool ok = false;
    try {
        ok = Json::sax_parse(text, &sax);
    } catch (const std::exception&) {
        ok = false;
    }
    // `ok` is needed as well as the null flag: for "null x" the handler sees the null before the
    // parser fails on the rest.
    if (ok && sax.saw_null()) {
        r.members.clear();
        r.kind = ResultMessage::Kind::null;
        return r;
    }
    if (!ok || !sax.saw_object()) {
        // Members read before the failure must go: {"a":"x","b":1} has stored "a" by the time "b"
        // is refused for holding a number.
        r.members.clear();
        if (r.why.empty()) r.why = "not a JSON object";
        r.kind = ResultMessage::Kind::refused;
        return r;
    }
    r.kind = ResultMessage::Kind::members;
    return r;
}

// Checks the shape before converting, so a from_chars failure can only mean the range: "12a", "-",
// "+5" and "" are not decimal text, while "2147483648" is out of range. Leading zeros pass, so
// "007" gives 7.
CommandNumber parse_command_number(std::string_view text) {
    CommandNumber n;
    const std::size_t digits_from = !text.empty() && text.front() == '-' ? 1 : 0;
    bool decimal = text.size() > digits_from;
    for (std::size_t i = digits_from; decimal && i < text.size(); ++i) decimal = text[i] >= '0' && text[i] <= '9';
    if (!decimal) {
        n.why = "\"cmd\" is not decimal integer text: \"" + engine::log_excerpt(text, 64) + "\"";
        return n;
    }
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        n.why = "\"cmd\" is outside the 32-bit range: \"" + engine::log_excerpt(text, 64) + "\"";
        return n;
    }
    n.value = value;
    return n;
}

}  // namespace game
