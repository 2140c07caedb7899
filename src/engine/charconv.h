#pragma once
// Numbers to and from text in the C locale, the <charconv> way. Floating-point to_chars and
// from_chars are missing from the browser build's standard library (libc++ 13), so the engine
// has its own forms, which write the same shortest text as libstdc++'s: call engine::to_chars and
// engine::from_chars; integers go straight to the standard library's.

#include <charconv>
#include <system_error>

namespace engine {

namespace portable {
/// The shortest text that reads back as `value`, in fixed or scientific notation, whichever is
/// shorter (fixed on a tie), as std::to_chars(first, last, value) writes it.
std::to_chars_result to_chars(char* first, char* last, double value);
std::to_chars_result to_chars(char* first, char* last, float value);
/// A decimal number as std::from_chars(first, last, value) reads it (general format): no
/// leading blank or plus; "inf", "infinity" and "nan" in any case; a value too large or too small
/// for the type gives result_out_of_range and leaves `value` alone.
std::from_chars_result from_chars(const char* first, const char* last, double& value);
std::from_chars_result from_chars(const char* first, const char* last, float& value);
}  // namespace portable

using std::from_chars;
using std::to_chars;
#if !defined(__cpp_lib_to_chars)
using portable::from_chars;
using portable::to_chars;
#endif

}  // namespace engine
