// The values that go to and come back from what a database server runs for a container beside
// its member tables: the functions of the container's own (Table::call) and the setup program's
// statements (Table::query). A value has one of a few types, the ones both sides bind in binary
// form: 16-, 32- and 64-bit integers, a truth value, bytes, a text; a value read back may also be
// null.
//
// Invariants: a value's type never changes; bytes and texts are kept as given, whatever they
// hold (NUL bytes too), and clearSecret() overwrites them before they are given back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace warden::tables {

class ServerValue {
  public:
    enum class Type { SmallInt, Integer, BigInt, Boolean, Bytes, Text, Null };

    static ServerValue smallInt(std::int64_t value) { return {Type::SmallInt, value, {}}; }
    static ServerValue integer(std::int64_t value) { return {Type::Integer, value, {}}; }
    static ServerValue bigInt(std::int64_t value) { return {Type::BigInt, value, {}}; }
    static ServerValue boolean(bool value) { return {Type::Boolean, value ? 1 : 0, {}}; }
    static ServerValue bytes(std::string_view value) {
        return {Type::Bytes, 0, std::string(value)};
    }
    static ServerValue text(std::string_view value) { return {Type::Text, 0, std::string(value)}; }
    static ServerValue null() { return {Type::Null, 0, {}}; }

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    // The number of an integer or truth value (0 for anything else).
    std::int64_t number() const { return number_; }
    // The bytes of a bytes or text value (empty for anything else).
    const std::string& bytes() const { return bytes_; }

    // Overwrites the bytes the value holds (a proof, a secret) and empties it.
    void clearSecret();

  private:
    ServerValue(Type type, std::int64_t number, std::string bytes)
        : type_(type), number_(number), bytes_(std::move(bytes)) {}

    Type type_;
    std::int64_t number_;
    std::string bytes_;
};

using ServerRow = std::vector<ServerValue>;

}  // namespace warden::tables
