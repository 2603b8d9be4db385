#pragma once
// A tagged value as the settings layer reads and writes it: the kind decides
// how the value is stored (see KVRegistry.h). Plain value type, any thread.

#include <QString>

#include <cstdint>

namespace kavoth::settings {

// A tagged value, the kinds of a general-purpose variant.
class RegValue {
public:
    enum class Kind {
        Empty, // nothing: not written, not read
        Null,
        Int8,
        Int16,
        Int32,
        Single,
        Double,
        Currency, // amount × 10 000 as a 64-bit integer
        DateTime, // days since 30 December 1899, fraction = time of day
        String,
        Boolean,
        Array, // stands for the kinds the registry cannot hold
    };

    RegValue() = default; // Empty
    static RegValue null();
    static RegValue int8(std::int8_t v);
    static RegValue int16(std::int16_t v);
    RegValue(int v);
    RegValue(bool v);
    RegValue(double v);
    static RegValue single(float v);
    static RegValue currency(std::int64_t scaledBy10000);
    static RegValue dateTime(double days);
    RegValue(const QString& v);
    RegValue(const char* v);
    static RegValue array();

    Kind kind() const { return kind_; }
    // Conversions for the caller; each answers sensibly for any kind
    // (toInt of a string parses it, 0 when it is not a number).
    std::int32_t toInt() const;
    bool toBool() const;
    double toDouble() const;
    std::int64_t toCurrency() const;
    QString toString() const;

    friend bool operator==(const RegValue&, const RegValue&) = default;

private:
    explicit RegValue(Kind kind) : kind_(kind) {}

    // Plain members, not a std::variant (which GCC 12 flags as
    // maybe-uninitialized in sanitizer builds): only the kind's member is
    // ever set, the others stay zero, so equality compares kind and value.
    Kind kind_ = Kind::Empty;
    std::int64_t int_ = 0; // integer kinds and currency
    double real_ = 0.0;    // floats and date-times
    QString text_;
    bool flag_ = false;
};

} // namespace kavoth::settings
