#include "engine/charconv.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace engine::portable {

namespace {

std::to_chars_result put(char* first, char* last, const std::string& text) {
    if (static_cast<std::size_t>(last - first) < text.size()) return {last, std::errc::value_too_large};
    std::memcpy(first, text.data(), text.size());
    return {first + text.size(), std::errc()};
}

template <class T>
T read_back(const char* text) {
    if constexpr (sizeof(T) == sizeof(float)) {
        return std::strtof(text, nullptr);
    } else {
        return std::strtod(text, nullptr);
    }
}

// The fewest significant digits that read back as `magnitude` (finite, above 0), found by
// printing with more digits until one reads back; printf rounds correctly, so of the texts with
// that many digits it picks the one nearest the value, as the shortest-text algorithms do.
template <class T>
void shortest_digits(T magnitude, std::string& digits, int& exponent) {
    constexpr int most = sizeof(T) == sizeof(float) ? 9 : 17;
    char text[48];
    for (int precision = 1; precision <= most; ++precision) {
        std::snprintf(text, sizeof text, "%.*e", precision - 1, static_cast<double>(magnitude));
        if (read_back<T>(text) == magnitude || precision == most) break;
    }
    // text is "d.ddde[+-]XX": the digits without the point, and the exponent.
    const char* e = std::strchr(text, 'e');
    digits.clear();
    for (const char* p = text; p != e; ++p) {
        if (*p != '.') digits += *p;
    }
    exponent = std::atoi(e + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

template <class T>
std::to_chars_result shortest(char* first, char* last, T value) {
    std::string sign = std::signbit(value) ? "-" : "";
    if (std::isnan(value)) return put(first, last, sign + "nan");
    if (std::isinf(value)) return put(first, last, sign + "inf");
    if (value == 0) return put(first, last, sign + "0");
    std::string digits;
    int exponent = 0;
    shortest_digits<T>(std::fabs(value), digits, exponent);
    const int count = static_cast<int>(digits.size());

    std::string scientific = digits.substr(0, 1);
    if (count > 1) scientific += "." + digits.substr(1);
    char tail[16];
    std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    scientific += tail;

    std::string fixed;
    if (exponent >= count - 1) {
        // A whole number wider than its shortest digits is written with the digits of its exact
        // value, not padded with zeros: as wide either way.
        char whole[320];
        std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(std::fabs(value)));
        fixed = whole;
    } else if (exponent >= 0) {
        fixed = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                digits.substr(static_cast<std::size_t>(exponent + 1));
    } else {
        fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return put(first, last, sign + (fixed.size() <= scientific.size() ? fixed : scientific));
}

bool starts_with_word(const char* p, const char* last, const char* word) {
    const std::size_t n = std::strlen(word);
    if (static_cast<std::size_t>(last - p) < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if ((p[i] | 0x20) != word[i]) return false;
    }
    return true;
}

// The span of [first, last) that the general format takes: a sign, then "inf", "infinity", "nan"
// (with an optional "(chars)"), or digits with one point and an exponent whose digits follow.
const char* accepted_end(const char* first, const char* last) {
    const char* p = first;
    if (p != last && *p == '-') ++p;
    if (starts_with_word(p, last, "infinity")) return p + 8;
    if (starts_with_word(p, last, "inf")) return p + 3;
    if (starts_with_word(p, last, "nan")) {
        p += 3;
        if (p != last && *p == '(') {
            const char* q = p + 1;
            while (q != last && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_')) ++q;
            if (q != last && *q == ')') return q + 1;
        }
        return p;
    }
    const char* digits_start = p;
    while (p != last && *p >= '0' && *p <= '9') ++p;
    bool any = p != digits_start;
    if (p != last && *p == '.') {
        const char* q = p + 1;
        while (q != last && *q >= '0' && *q <= '9') ++q;
        any = any || q != p + 1;
        p = q;
    }
    if (!any) return first;
    if (p != last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        const char* exponent_digits = q;
        while (q != last && *q >= '0' && *q <= '9') ++q;
        if (q != exponent_digits) p = q;
    }
    return p;
}

template <class T>
std::from_chars_result general(const char* first, const char* last, T& value) {
    const char* end = accepted_end(first, last);
    if (end == first) return {first, std::errc::invalid_argument};
    // strtod would also take hexadecimal and leading blanks; only the accepted span reaches it.
    const std::string text(first, end);
    errno = 0;
    const T parsed = read_back<T>(text.c_str());
    if (errno == ERANGE && (std::isinf(parsed) || parsed == 0)) return {end, std::errc::result_out_of_range};
    value = parsed;
    return {end, std::errc()};
}

}  // namespace

std::to_chars_result to_chars(char* first, char* last, double value) { return shortest(first, last, value); }
std::to_chars_result to_chars(char* first, char* last, float value) { return shortest(first, last, value); }
std::from_chars_result from_chars(const char* first, const char* last, double& value) {
    return general(first, last, value);
}
std::from_chars_result from_chars(const char* first, const char* last, float& value) {
    return general(first, last, value);
}

}  // namespace engine::portable
