// SPDX-License-Identifier: MIT
#include "json_writer.h"

#include <cstdio>

namespace tool {

namespace {

// The length of the UTF-8 sequence at `s[i]`, or 0 when it is not one (overlong forms,
// surrogates and values past U+10FFFF included).
size_t utf8_length(const std::string &s, size_t i) {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned lead = at(i);
    size_t n = 0;
    // Bounds for the second byte only. Four lead bytes narrow them below; later bytes may span the
    // full 0x80 to 0xBF.
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) n = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        // E0 80 to E0 9F would spell values under U+0800, which fit in two bytes.
        if (lead == 0xE0) low = 0xA0;
        // ED A0 would start the surrogates at U+D800.
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    // The size test must come before the reads below, as a sequence may be cut off by the end of
    // the string.
    if (n == 0 || i + n > s.size()) return 0;
    if (at(i + 1) < low || at(i + 1) > high) return 0;
    for (size_t k = 2; k < n; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    return n;
}

} // namespace

std::string json_string(const std::string &text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if (ch >= 0x80) {
            const size_t n = utf8_length(text, i);
            out += n != 0 ? text.substr(i, n) : "\\ufffd";
            // A bad byte advances by one, so the bytes after it are examined afresh: E2 82 41
            // gives two replacements, then A.
            i += n != 0 ? n : 1;
            continue;
        }
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch < 0x20 || ch == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", unsigned{ch});
            out += esc;
        } else {
            out += static_cast<char>(ch);
        }
        ++i;
    }
    return out + "\"";
}

std::string json_array(const std::vector<std::string> &values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) out += (i == 0 ? "" : ",") + values[i];
    return out + "]";
}

// Keys are escaped here, but `json` goes in verbatim and repeated keys are not detected.
JsonObject &JsonObject::value_of(const char *key, const std::string &json) {
    if (!fields_.empty()) fields_ += ',';
    fields_ += json_string(key) + ":" + json;
    return *this;
}

} // namespace tool
