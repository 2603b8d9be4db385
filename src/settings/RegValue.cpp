/*
 * Builds tagged values and converts each kind to int, bool, double, currency or text. A
 * constructor or factory sets the kind and fills the one member that kind uses; each conversion
 * switches on the kind and reads just that member. Strings are parsed by parseNumber(), and
 * doubles that must become integers pass through roundClamped(). Empty, Null and Array have
 * nothing to convert and give 0, false or an empty string, so callers that must tell these apart
 * look at kind().
 */
#include "settings/RegValue.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace kavoth::settings {

namespace {

// Rounds half to even, as variant conversions do, and clamps to the range so
// an out-of-range double never becomes undefined behaviour.
template <typename Int> Int roundClamped(double v) {
    // NaN fails both range comparisons below, and casting it to an integer is undefined, so it is
    // answered first.
    if (std::isnan(v)) {
        return 0;
    }
    // nearbyint follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5
    // gives 4.
    const double r = std::nearbyint(v);
    if (r <= static_cast<double>(std::numeric_limits<Int>::min())) {
        return std::numeric_limits<Int>::min();
    }
    // The comparison must include equality. The largest 64-bit integer has no exact double and
    // becomes 2^63 here, one more than the type holds, so letting r equal to it reach the cast
    // would overflow.
    if (r >= static_cast<double>(std::numeric_limits<Int>::max())) {
        return std::numeric_limits<Int>::max();
    }
    return static_cast<Int>(r);
}

std::int32_t clampInt32(std::int64_t v) {
    if (v < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (v > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(v);
}

// Numbers in settings are written by the program, never localised.
std::optional<double> parseNumber(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    // Whole numbers are tried first. Text with a fraction or exponent, or an integer too long for
    // 64 bits, fails here and goes on to the double parser.
    const qlonglong i = t.toLongLong(&ok);
    if (ok) {
        return static_cast<double>(i);
    }
    const double d = QLocale::c().toDouble(t, &ok);
    if (ok) {
        return d;
    }
    return std::nullopt;
}

// The shortest text that reads back to the same number.
template <typename Float> QString shortestText(Float v) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    // to_chars writes no terminating zero, so the length comes from the end pointer it returns.
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace

RegValue RegValue::null() {
    return RegValue(Kind::Null);
}

RegValue RegValue::int8(std::int8_t v) {
    RegValue r(Kind::Int8);
    // Small integers are widened into the shared 64-bit member; only the kind remembers the
    // original width.
    r.int_ = v;
    return r;
}

RegValue RegValue::int16(std::int16_t v) {
    RegValue r(Kind::Int16);
    r.int_ = v;
    return r;
}

RegValue::RegValue(int v) : kind_(Kind::Int32), int_(v) {}
RegValue::RegValue(bool v) : kind_(Kind::Boolean), flag_(v) {}
RegValue::RegValue(double v) : kind_(Kind::Double), real_(v) {}

RegValue RegValue::single(float v) {
    RegValue r(Kind::Single);
    // Every float fits a double exactly, so toString() can narrow it again without loss.
    r.real_ = v;
    return r;
}

RegValue RegValue::currency(std::int64_t scaledBy10000) {
    RegValue r(Kind::Currency);
    // The amount arrives already scaled: 12.5 is passed as 125000.
    r.int_ = scaledBy10000;
    return r;
}

RegValue RegValue::dateTime(double days) {
    RegValue r(Kind::DateTime);
    r.real_ = days;
    return r;
}

RegValue::RegValue(const QString& v) : kind_(Kind::String), text_(v) {}
// Without this overload a string literal would pick the bool constructor, because pointer to bool
// is a built-in conversion and is preferred to building a QString.
RegValue::RegValue(const char* v) : kind_(Kind::String), text_(QString::fromUtf8(v)) {}
RegValue RegValue::array() {
    return RegValue(Kind::Array);
}

std::int32_t RegValue::toInt() const {
    switch (kind_) {
    case Kind::Int8:
    case Kind::Int16:
    case Kind::Int32:
        return clampInt32(int_);
    case Kind::Currency:
        // Goes through double to share the rounding: 25000 is 2.5 and gives 2.
        return roundClamped<std::int32_t>(static_cast<double>(int_) / 10000.0);
    case Kind::Single:
    case Kind::Double:
    case Kind::DateTime:
        return roundClamped<std::int32_t>(real_);
    case Kind::String:
        return roundClamped<std::int32_t>(parseNumber(text_).value_or(0.0));
    case Kind::Boolean:
        return flag_ ? 1 : 0;
    case Kind::Empty:
    case Kind::Null:
    case Kind::Array:
        break;
    }
    return 0;
}

bool RegValue::toBool() const {
    switch (kind_) {
    case Kind::Boolean:
        return flag_;
    case Kind::String: {
        const QString t = text_.trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            return false;
        }
        // Other text counts as true when it parses to a nonzero number, so "0.5" is true although
        // toInt() rounds it to 0, and "yes" is false.
        return parseNumber(t).value_or(0.0) != 0.0;
    }
    case Kind::Int8:
    case Kind::Int16:
    case Kind::Int32:
    case Kind::Currency:
        return int_ != 0;
    case Kind::Single:
    case Kind::Double:
    case Kind::DateTime:
        return real_ != 0.0;
    case Kind::Empty:
    case Kind::Null:
    case Kind::Array:
        break;
    }
    return false;
}

double RegValue::toDouble() const {
    switch (kind_) {
    case Kind::Int8:
    case Kind::Int16:
    case Kind::Int32:
        return static_cast<double>(int_);
    case Kind::Currency:
        return static_cast<double>(int_) / 10000.0;
    case Kind::Single:
    case Kind::Double:
    case Kind::DateTime:
        return real_;
    case Kind::String:
        return parseNumber(text_).value_or(0.0);
    case Kind::Boolean:
        return flag_ ? 1.0 : 0.0;
    case Kind::Empty:
    case Kind::Null:
    case Kind::Array:
        break;
    }
    return 0.0;
}

std::int64_t RegValue::toCurrency() const {
    switch (kind_) {
    case Kind::Currency:
        return int_;
    case Kind::Int8:
    case Kind::Int16:
    case Kind::Int32:
        // Only 32-bit values reach here, so the product cannot overflow.
        return int_ * 10000;
    case Kind::Boolean:
        return flag_ ? 10000 : 0;
    case Kind::Single:
    case Kind::Double:
    case Kind::DateTime:
    case Kind::String:
        // Scaled before rounding, so four decimals survive: "1.23456" becomes 12345.6 and then
        // 12346.
        return roundClamped<std::int64_t>(toDouble() * 10000.0);
    case Kind::Empty:
    case Kind::Null:
    case Kind::Array:
        break;
    }
    return 0;
}

QString RegValue::toString() const {
    switch (kind_) {
    case Kind::Int8:
    case Kind::Int16:
    case Kind::Int32:
        return QString::number(int_);
    case Kind::Currency: {
        const std::int64_t scaled = int_;
        // Unsigned magnitude so the most negative amount has no overflow.
        const std::uint64_t magnitude = scaled < 0 ? 0 - static_cast<std::uint64_t>(scaled)
                                                   : static_cast<std::uint64_t>(scaled);
        QString text = QString::number(magnitude / 10000);
        if (const std::uint64_t fraction = magnitude % 10000; fraction != 0) {
            // The padding keeps zeros that follow the point. 10050 splits into 1 and 50, which
            // pads to "0050", is trimmed to "005" and gives "1.005"; unpadded it would read "1.5".
            // The trimming loop stops in time because the fraction is not zero.
            QString digits = QString::number(fraction).rightJustified(4, QLatin1Char('0'));
            while (digits.endsWith(QLatin1Char('0'))) {
                digits.chop(1);
            }
            text += QLatin1Char('.') + digits;
        }
        return scaled < 0 ? QLatin1Char('-') + text : text;
    }
    case Kind::Single:
        // A single is shown with the digits a float has, not those of the
        // double it is kept in.
        return shortestText(static_cast<float>(real_));
    case Kind::Double:
    case Kind::DateTime:
        return shortestText(real_);
    case Kind::String:
        return text_;
    case Kind::Boolean:
        // toBool() ignores case, so it reads both words back.
        return flag_ ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Empty:
    case Kind::Null:
    case Kind::Array:
        break;
    }
    return {};
}

} // namespace kavoth::settings
