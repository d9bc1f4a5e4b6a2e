#pragma once
#include <string>
#include <utility>

#include "platform/WString.h"

// One column of a table row: the column name (8-bit, a plain identifier) and its value.
// A row is a list of these in column order.
struct STFieldValue {
    STFieldValue() = default;
    STFieldValue(std::string field, WString value)
        : m_strField(std::move(field)), m_strValue(std::move(value)) {}

    std::string m_strField;
    WString m_strValue;
};
