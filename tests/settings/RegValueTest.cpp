/*
 * A table of values of every listed kind is run through each conversion, and a second test checks
 * that equality looks at the kind as well as the content. Conversions never fail here: text that
 * is no number, null and the empty value all give zero, and a number too large for an int stops at
 * the limit.
 */
#include "settings/RegValue.h"

#include <gtest/gtest.h>

using kavoth::settings::RegValue;

namespace {

TEST(RegValue, ConvertsBetweenKinds) {
    struct Case {
        RegValue value;
        std::int32_t asInt;
        bool asBool;
        double asDouble;
        std::int64_t asCurrency;
        QString asString;
    };
    // Currency counts ten-thousandths, so 42 becomes 420000 and 12345678 reads as 1234.5678.
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0. Text "TRUE"
    // is true as a bool but 0 as a number.
    const Case cases[] = {
        {42, 42, true, 42.0, 420000, "42"},
        {RegValue::int8(-3), -3, true, -3.0, -30000, "-3"},
        {RegValue::null(), 0, false, 0.0, 0, ""},
        {RegValue(), 0, false, 0.0, 0, ""},
        {true, 1, true, 1.0, 10000, "True"},
        {false, 0, false, 0.0, 0, "False"},
        {2.5, 2, true, 2.5, 25000, "2.5"},
        {3.5, 4, true, 3.5, 35000, "3.5"},
        {1e12, 2147483647, true, 1e12, 10000000000000000, "1e+12"},
        {RegValue::single(0.1f), 0, true, double(0.1f), 1000, "0.1"},
        {RegValue::currency(12345678), 1235, true, 1234.5678, 12345678, "1234.5678"},
        {RegValue::currency(-5000), 0, true, -0.5, -5000, "-0.5"},
        {RegValue::currency(INT64_MIN), INT32_MIN, true, -922337203685477.5808, INT64_MIN,
         "-922337203685477.5808"},
        {RegValue::dateTime(45000.25), 45000, true, 45000.25, 450002500, "45000.25"},
        {" 17 ", 17, true, 17.0, 170000, " 17 "},
        {"1.25", 1, true, 1.25, 12500, "1.25"},
        {"abc", 0, false, 0.0, 0, "abc"},
        {"TRUE", 0, true, 0.0, 0, "TRUE"},
        {"0", 0, false, 0.0, 0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(c.value.toInt(), c.asInt);
        EXPECT_EQ(c.value.toBool(), c.asBool);
        EXPECT_DOUBLE_EQ(c.value.toDouble(), c.asDouble);
        EXPECT_EQ(c.value.toCurrency(), c.asCurrency);
        EXPECT_EQ(c.value.toString(), c.asString);
    }
}

TEST(RegValue, EqualityComparesKindAndValue) {
    EXPECT_EQ(RegValue(5), RegValue(5));
    EXPECT_NE(RegValue(5), RegValue::int16(5));
    EXPECT_NE(RegValue(1.0), RegValue::dateTime(1.0));
    // Both convert to 0, false and empty text, so only equality tells them apart.
    EXPECT_NE(RegValue(), RegValue::null());
    EXPECT_EQ(RegValue("a"), RegValue(QString("a")));
}

} // namespace
