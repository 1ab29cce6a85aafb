#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

// The reading rules every project-file reader follows, and the number rule of the writers. Integer and unsigned
// fields take a boolean, an integer or a floating number (truncated toward zero) that fits the field; float and
// double fields take the same three kinds when finite and in range; boolean fields only booleans, string fields
// only strings. Any other value fails the read.
namespace Tulm::Studio::IntegrationUI::Json {

// The member under the key when the value is an object that has it, else null.
const nlohmann::json* member(const nlohmann::json& value, const char* key);

bool readInt(const nlohmann::json& value, int32_t& out);
bool readUnsigned(const nlohmann::json& value, uint32_t& out);
bool readFloat(const nlohmann::json& value, float& out);
bool readDouble(const nlohmann::json& value, double& out);
bool readBool(const nlohmann::json& value, bool& out);
bool readString(const nlohmann::json& value, std::string& out);
// At least `count` numbers; further elements are ignored.
bool readFloats(const nlohmann::json& value, float* out, int count);
bool readDoubles(const nlohmann::json& value, double* out, int count);

// An absent key leaves the field and answers true; a present one must read.
bool optional(const nlohmann::json& object, const char* key, int32_t& out);
bool optional(const nlohmann::json& object, const char* key, uint32_t& out);
bool optional(const nlohmann::json& object, const char* key, float& out);
bool optional(const nlohmann::json& object, const char* key, double& out);
bool optional(const nlohmann::json& object, const char* key, bool& out);
bool optional(const nlohmann::json& object, const char* key, std::string& out);

// A missing key fails.
bool required(const nlohmann::json& object, const char* key, int32_t& out);
bool required(const nlohmann::json& object, const char* key, std::string& out);

// A number for the file: not-a-number and the infinities, which JSON cannot hold (they would be written as null
// and the file would no longer read), are written as 0.
double finite(double value);

} // namespace Tulm::Studio::IntegrationUI::Json
