// SPDX-License-Identifier: MIT
// A JSON object written field by field on one line, for --info=json.
#ifndef BMPDEC_TOOLS_JSON_WRITER_H
#define BMPDEC_TOOLS_JSON_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

namespace tool {

// `text` as a JSON string; bytes that are not UTF-8 (a file name may hold any) become U+FFFD.
std::string json_string(const std::string &text);

// Values already written as JSON, as an array.
std::string json_array(const std::vector<std::string> &values);

class JsonObject {
public:
    JsonObject &text(const char *key, const std::string &value) {
        return value_of(key, json_string(value));
    }
    JsonObject &number(const char *key, int64_t value) {
        return value_of(key, std::to_string(value));
    }
    JsonObject &flag(const char *key, bool value) { return value_of(key, value ? "true" : "false"); }
    JsonObject &null(const char *key) { return value_of(key, "null"); }
    // A value already written as JSON: an object or an array.
    JsonObject &value_of(const char *key, const std::string &json);
    std::string str() const { return "{" + fields_ + "}"; }

private:
    std::string fields_;
};

} // namespace tool

#endif
