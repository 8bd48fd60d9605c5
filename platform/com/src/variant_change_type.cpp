// VariantChangeType: conversions between the value kinds in the invariant form (no regional
// settings), with the rounding and range rules of automation (round half to even,
// DISP_E_OVERFLOW out of range, DISP_E_TYPEMISMATCH for what does not convert).
#include "variant_internal.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

using lumarc::com::detail::ReadThrough;

// The earliest and latest dates automation represents: 1 Jan 100 and 31 Dec 9999.
constexpr double kMinDate = -657434.0;
// Exclusive, unlike kMinDate: 31 Dec 9999 is day 2958465, and its times of day, such as
// 2958465.75, must still pass.
constexpr double kMaxDate = 2958466.0;

// `integer` counts when isInteger is set, otherwise `real` does. Keeping whole numbers apart from
// doubles preserves 64-bit values above 2^53, which a double would round.
struct Number {
    bool isInteger;
    int64_t integer;
    double real;
    // A whole number written in text past 64 bits: its real is rounded, so no integer kind holds
    // it even where the rounded real would fit.
    bool beyondInteger = false;
};

// The result is a view into the caller's characters, so it must not outlive them. Text made of
// blanks alone comes back empty.
std::wstring_view Trim(std::wstring_view text) {
    while (!text.empty() && std::iswspace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && std::iswspace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The length check comes first so that the loop can index both views with one counter.
bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

// An invariant number: [sign] digits [. digits] [E [sign] digits], spaces around allowed.
std::optional<Number> ParseNumber(std::wstring_view text) {
    text = Trim(text);
    // A plain char copy of the text is collected here for std::from_chars, which reads without
    // regard to locale.
    std::string narrow;
    size_t i = 0;
    // A leading plus is checked but not copied, because std::from_chars refuses one there. In the
    // exponent it accepts a plus, so that sign is copied.
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        if (text[i] == L'-')
            narrow += '-';
        ++i;
    }
    // Digits on both sides of the point share this count, so "5." and ".5" are numbers while a
    // lone "." or sign is not.
    size_t digits = 0;
    bool integral = true;
    for (; i < text.size() && std::iswdigit(text[i]); ++i, ++digits)
        narrow += static_cast<char>(text[i]);
    if (i < text.size() && text[i] == L'.') {
        integral = false;
        narrow += '.';
        for (++i; i < text.size() && std::iswdigit(text[i]); ++i, ++digits)
            narrow += static_cast<char>(text[i]);
    }
    if (digits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == L'E' || text[i] == L'e')) {
        integral = false;
        narrow += 'e';
        ++i;
        if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
            narrow += static_cast<char>(text[i++]);
        size_t exponentDigits = 0;
        for (; i < text.size() && std::iswdigit(text[i]); ++i, ++exponentDigits)
            narrow += static_cast<char>(text[i]);
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    const char *first = narrow.data();
    const char *last = first + narrow.size();
    // Whole numbers are tried as int64_t first to stay exact. When that overflows, control falls
    // through and the same characters are read as a double.
    if (integral) {
        int64_t value;
        auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc() && end == last)
            return Number{true, value, 0};
    }
    double value;
    auto [end, error] = std::from_chars(first, last, value);
    if (end != last || (error != std::errc() && error != std::errc::result_out_of_range))
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        value = narrow[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    // `integral` is still true here only if the 64-bit read failed, so it becomes beyondInteger.
    // "-9223372036854775809" rounds to exactly -2^63 as a double and would otherwise pass as a
    // VT_I8. "1E3" cleared the flag and can still become the integer 1000.
    return Number{false, 0, value, integral};
}

// Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is shown as 0.3. Large values
// switch to an exponent, so 1e15 gives "1E+15".
std::wstring FormatReal(double value) {
    if (std::isnan(value))
        return L"NaN";
    if (std::isinf(value))
        return value < 0 ? L"-Infinity" : L"Infinity";
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::wstring text;
    for (const char *c = buffer; error == std::errc() && c != end; ++c)
        text += *c == 'e' ? L'E' : static_cast<wchar_t>(*c);
    return text;
}

// ---- dates: days since 30 Dec 1899, the time as the fraction's distance from the day ----
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the end of its year.
    year -= month <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 to get the floor. Year
    // -1 then lands in era -1, and yearOfEra stays within 0..399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // The formula yields the days before a month counted from March: 0 for March, 31 for April, 61
    // for May.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 moves day 0 from 1 March of year 0 to 1 Jan
    // 1970. For 30 Dec 1899 this is 4 * 146097 + 109511 - 719468 = -25569.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years and 400-year eras.
void CivilFromDays(int64_t days, int64_t *year, unsigned *month, unsigned *day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Leap days are taken out before dividing by 365. Day 1460 of an era, a 29 February, gives
    // 1459 / 365 = 3 and so stays in year 3, where a bare division would give 4.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // `mp` counts months from March = 0, so 10 and 11 are January and February. Those two belong
    // to the next calendar year, which the sum for *year adds back.
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    *day = dayOfYear - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2);
}

// This is -25569. Adding it to an automation day gives the days since 1970 that CivilFromDays
// takes, and subtracting it from DaysFromCivil's result goes the other way.
const int64_t kDateEpoch = DaysFromCivil(1899, 12, 30);

// `month` must be 1..12, as it indexes the table; ReadDatePart checks it before calling. By the
// leap rule February has 28 days in 1900 and 29 in 2000.
unsigned DaysInMonth(int64_t year, unsigned month) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// `text` is written only on success.
HRESULT FormatDate(DATE value, std::wstring *text) {
    if (!std::isfinite(value) || value < kMinDate || value >= kMaxDate)
        return DISP_E_OVERFLOW;
    // Truncation goes toward zero, so the size of the fraction is the time even before the epoch:
    // -1.25 is day -1, 29 Dec 1899, at 06:00.
    double whole = std::trunc(value);
    int64_t day = static_cast<int64_t>(whole);
    int64_t seconds = std::llround(std::fabs(value - whole) * 86400.0);
    // Rounding to whole seconds can reach a full day. 1.999999 gives 86400 seconds and has to
    // become midnight of day 2, not 24:00:00 on day 1.
    if (seconds >= 86400) {
        seconds -= 86400;
        ++day;
    }
    // A date at midnight shows the date alone; 30 Dec 1899 (day 0) shows the time alone.
    wchar_t buffer[64];
    std::wstring result;
    if (day != 0) {
        int64_t year;
        unsigned month, dayOfMonth;
        CivilFromDays(day + kDateEpoch, &year, &month, &dayOfMonth);
        std::swprintf(buffer, 64, L"%02u/%02u/%04lld", month, dayOfMonth,
                      static_cast<long long>(year));
        result = buffer;
    }
    // Thus 2.0 gives "01/01/1900", 2.5 gives "01/01/1900 12:00:00" and 0.5 gives "12:00:00".
    if (seconds != 0 || day == 0) {
        std::swprintf(buffer, 64, L"%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60),
                      static_cast<long long>(seconds % 60));
        if (!result.empty())
            result += L' ';
        result += buffer;
    }
    *text = result;
    return S_OK;
}

// Reads an unsigned number of 1..maxDigits digits.
bool ReadNumber(std::wstring_view text, size_t *pos, size_t maxDigits, unsigned *value) {
    // Reading stops at maxDigits even if more digits follow, so the surplus makes the caller's
    // next check fail. The callers ask for at most 4 digits, which cannot overflow `result`.
    size_t start = *pos;
    unsigned result = 0;
    while (*pos < text.size() && *pos - start < maxDigits && std::iswdigit(text[*pos]))
        result = result * 10 + static_cast<unsigned>(text[(*pos)++] - L'0');
    *value = result;
    return *pos > start;
}

// Moves `pos` only on a match, so a caller can test for an optional separator and then go on to
// something else.
bool Expect(std::wstring_view text, size_t *pos, wchar_t c) {
    if (*pos < text.size() && text[*pos] == c) {
        ++*pos;
        return true;
    }
    return false;
}

// "M/d/yyyy" or "yyyy-MM-dd" at `pos`.
bool ReadDatePart(std::wstring_view text, size_t *pos, int64_t *days) {
    size_t start = *pos;
    unsigned first, second, third;
    if (!ReadNumber(text, pos, 4, &first))
        return false;
    unsigned year, month, day;
    // The width of the first number together with its separator picks the form: four digits and
    // '-' mean year first, one or two digits and '/' mean month first. Three digits fit neither.
    if (*pos - start == 4 && Expect(text, pos, L'-')) {
        if (!ReadNumber(text, pos, 2, &second) || !Expect(text, pos, L'-') ||
            !ReadNumber(text, pos, 2, &third))
            return false;
        year = first, month = second, day = third;
    } else if (*pos - start <= 2 && Expect(text, pos, L'/')) {
        size_t yearStart;
        if (!ReadNumber(text, pos, 2, &second) || !Expect(text, pos, L'/'))
            return false;
        yearStart = *pos;
        // The year must have exactly four digits here, so "1/2/99" is refused instead of a century
        // being assumed.
        if (!ReadNumber(text, pos, 4, &third) || *pos - yearStart != 4)
            return false;
        month = first, day = second, year = third;
    } else {
        return false;
    }
    // The month is tested before DaysInMonth uses it as an index. With the year at least 100 here
    // and at most four digits long, the day count stays inside the automation range.
    if (year < 100 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    *days = DaysFromCivil(year, month, day) - kDateEpoch;
    return true;
}

// "H:mm[:ss][ AM|PM]" at `pos`, as seconds into the day.
bool ReadTimePart(std::wstring_view text, size_t *pos, int64_t *seconds) {
    unsigned hour, minute, second = 0;
    if (!ReadNumber(text, pos, 2, &hour) || !Expect(text, pos, L':') ||
        !ReadNumber(text, pos, 2, &minute))
        return false;
    // Once the second colon is there the seconds must follow: "10:30" passes with 0 seconds,
    // "10:30:" does not.
    if (Expect(text, pos, L':') && !ReadNumber(text, pos, 2, &second))
        return false;
    // Spaces are skipped on a separate position, and `pos` moves past them only if AM or PM
    // follows. Otherwise they stay unread for the caller to judge.
    size_t mark = *pos;
    while (mark < text.size() && text[mark] == L' ')
        ++mark;
    std::wstring_view rest = text.substr(mark);
    if (rest.size() >= 2 &&
        (EqualsNoCase(rest.substr(0, 2), L"AM") || EqualsNoCase(rest.substr(0, 2), L"PM"))) {
        if (hour < 1 || hour > 12)
            return false;
        bool afternoon = std::towupper(rest[0]) == L'P';
        // Taking the hour modulo 12 handles both twelves: 12 AM becomes 0, 12 PM becomes 12, and 3
        // PM becomes 15.
        hour = hour % 12 + (afternoon ? 12 : 0);
        *pos = mark + 2;
    }
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    *seconds = hour * 3600 + minute * 60 + second;
    return true;
}

std::optional<DATE> ParseDate(std::wstring_view text) {
    text = Trim(text);
    size_t pos = 0;
    int64_t days = 0;
    int64_t seconds = 0;
    // Looks ahead without moving `pos`: digits followed by a colon mean a time alone, which keeps
    // days at 0, the epoch day.
    size_t probe = 0;
    unsigned ignored;
    ReadNumber(text, &probe, 4, &ignored);
    bool timeOnly = probe < text.size() && text[probe] == L':';
    if (timeOnly) {
        if (!ReadTimePart(text, &pos, &seconds))
            return std::nullopt;
    } else {
        if (!ReadDatePart(text, &pos, &days))
            return std::nullopt;
        if (pos < text.size() && (text[pos] == L' ' || text[pos] == L'T')) {
            ++pos;
            if (!ReadTimePart(text, &pos, &seconds))
                return std::nullopt;
        }
    }
    // Both part readers stop where their form ends, so this check is what refuses trailing text.
    if (pos != text.size())
        return std::nullopt;
    double fraction = static_cast<double>(seconds) / 86400.0;
    // Before the epoch the time is subtracted, matching what FormatDate reads. 29 Dec 1899 06:00
    // is -1 - 0.25 = -1.25; adding would give -0.75, which reads as 18:00 on 30 Dec.
    return days < 0 ? static_cast<double>(days) - fraction : static_cast<double>(days) + fraction;
}

// ---- conversions ----
HRESULT ToNumber(const VARIANT &value, Number *number) {
    // Integer kinds go to `integer` and keep their exact value; VT_R8 and VT_DATE go to `real`. An
    // empty variant counts as 0.
    switch (value.vt) {
    case VT_EMPTY:
        *number = {true, 0, 0};
        return S_OK;
    case VT_I2:
        *number = {true, value.iVal, 0};
        return S_OK;
    case VT_I4:
        *number = {true, value.lVal, 0};
        return S_OK;
    case VT_INT:
        *number = {true, value.intVal, 0};
        return S_OK;
    case VT_I8:
        *number = {true, value.llVal, 0};
        return S_OK;
    case VT_UI1:
        *number = {true, value.bVal, 0};
        return S_OK;
    // True is -1 as a number, whatever non-zero value boolVal holds.
    case VT_BOOL:
        *number = {true, value.boolVal ? -1 : 0, 0};
        return S_OK;
    // A DATE is a double in the same storage as dblVal, so one case serves both kinds.
    case VT_R8:
    case VT_DATE:
        *number = {false, 0, value.dblVal};
        return S_OK;
    case VT_BSTR: {
        // A null BSTR has to be replaced first, since a wstring_view cannot be built from a null
        // pointer.
        auto parsed = ParseNumber(value.bstrVal ? value.bstrVal : L"");
        if (!parsed)
            return DISP_E_TYPEMISMATCH;
        *number = *parsed;
        return S_OK;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// The range applies after rounding. 2.5 becomes 2 and 3.5 becomes 4, since std::remainder returns
// 0.5 and -0.5; for a maximum of 255, 255.4 fits while 255.5 becomes 256 and overflows.
HRESULT ToInteger(const Number &number, int64_t min, int64_t max, int64_t *result) {
    int64_t value;
    if (number.beyondInteger)
        return DISP_E_OVERFLOW;
    if (number.isInteger) {
        value = number.integer;
    } else {
        // Half-way cases go to the even neighbour.
        double rounded = number.real - std::remainder(number.real, 1.0);
        // 2^63 is the first double past every 64-bit integer; a narrower range ends below.
        if (!std::isfinite(rounded) || rounded < static_cast<double>(min) ||
            rounded >= 9223372036854775808.0 || rounded > static_cast<double>(max))
            return DISP_E_OVERFLOW;
        // The cast is defined only for values inside int64_t, so it has to come after the checks
        // above. Infinity and NaN were stopped there as well, because their remainder is NaN.
        value = static_cast<int64_t>(rounded);
    }
    if (value < min || value > max)
        return DISP_E_OVERFLOW;
    *result = value;
    return S_OK;
}

double ToReal(const Number &number) {
    return number.isInteger ? static_cast<double>(number.integer) : number.real;
}

// There is no VT_BSTR case because Convert copies a value whose kind already matches before it
// gets here.
HRESULT ToText(const VARIANT &value, std::wstring *text) {
    switch (value.vt) {
    case VT_EMPTY:
        text->clear();
        return S_OK;
    case VT_BOOL:
        *text = value.boolVal ? L"True" : L"False";
        return S_OK;
    case VT_R8:
        *text = FormatReal(value.dblVal);
        return S_OK;
    case VT_DATE:
        return FormatDate(value.date, text);
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_UI1:
    case VT_I8: {
        Number number;
        // The result needs no check: ToNumber succeeds for all five kinds listed here and sets
        // `integer`.
        ToNumber(value, &number);
        *text = std::to_wstring(number.integer);
        return S_OK;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Text is compared with the two words first, ignoring case. Other text must be a number, so "0" is
// false, "2.5" is true and "yes" is a type mismatch.
HRESULT ToBoolean(const VARIANT &value, VARIANT_BOOL *result) {
    if (value.vt == VT_BSTR) {
        std::wstring_view text = Trim(value.bstrVal ? value.bstrVal : L"");
        if (EqualsNoCase(text, L"True")) {
            *result = VARIANT_TRUE;
            return S_OK;
        }
        if (EqualsNoCase(text, L"False")) {
            *result = VARIANT_FALSE;
            return S_OK;
        }
    }
    Number number;
    HRESULT hr = ToNumber(value, &number);
    if (FAILED(hr))
        return hr;
    *result = ToReal(number) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Text has to be in a form ParseDate knows; numeric text such as "2.5" is a mismatch. Numeric
// kinds are taken as a day count, so the integer 2 becomes 1 Jan 1900.
HRESULT ToDate(const VARIANT &value, DATE *result) {
    if (value.vt == VT_BSTR) {
        auto parsed = ParseDate(value.bstrVal ? value.bstrVal : L"");
        if (!parsed)
            return DISP_E_TYPEMISMATCH;
        *result = *parsed;
        return S_OK;
    }
    Number number;
    HRESULT hr = ToNumber(value, &number);
    if (FAILED(hr))
        return hr;
    double real = ToReal(number);
    if (!std::isfinite(real) || real < kMinDate || real >= kMaxDate)
        return DISP_E_OVERFLOW;
    *result = real;
    return S_OK;
}

bool IsObject(VARTYPE type) { return type == VT_DISPATCH || type == VT_UNKNOWN; }

// Declared ahead because ConvertObjectValue and Convert call each other.
HRESULT Convert(const VARIANT &value, USHORT flags, VARTYPE type, VARIANT *out);

// An object's value is its DISPID_VALUE property.
HRESULT ConvertObjectValue(IUnknown *object, USHORT flags, VARTYPE type, VARIANT *out) {
    if (!object || (flags & VARIANT_NOVALUEPROP))
        return DISP_E_TYPEMISMATCH;
    IDispatch *dispatch = nullptr;
    if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch))))
        return DISP_E_TYPEMISMATCH;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT property;
    VariantInit(&property);
    HRESULT hr = dispatch->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                  &none, &property, nullptr, nullptr);
    // The property value is already in `property`, so the object is no longer needed, whether
    // Invoke succeeded or not.
    dispatch->Release();
    if (FAILED(hr)) {
        VariantClear(&property);
        return DISP_E_TYPEMISMATCH;
    }
    // The view owns nothing and may refer to what `property` holds, so `property` is cleared only
    // after Convert has finished.
    VARIANT view = ReadThrough(property);
    // A value that is itself an object is refused. This limits the recursion to one level, where
    // an object returning itself would otherwise never end.
    hr = IsObject(view.vt) ? DISP_E_TYPEMISMATCH : Convert(view, flags, type, out);
    VariantClear(&property);
    return hr;
}

// Converts a by-value `value` into `out` (empty on entry).
HRESULT Convert(const VARIANT &value, USHORT flags, VARTYPE type, VARIANT *out) {
    VARTYPE source = value.vt;
    // Equal kinds are handled before the refusals below, which lets arrays, errors and nulls still
    // be copied to their own kind.
    if (type == source)
        return VariantCopy(out, &value);
    // OR-ing the two kinds tests both sides at once: an array converts to nothing but its own
    // kind.
    if ((type | source) & (VT_ARRAY | VT_BYREF))
        return DISP_E_TYPEMISMATCH;
    // `out` is empty on entry, so there is nothing to do.
    if (type == VT_EMPTY)
        return S_OK;
    if (IsObject(source)) {
        if (IsObject(type)) {
            out->vt = type;
            if (!value.punkVal)
                return S_OK;
            const IID &iid = type == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
            if (FAILED(
                    value.punkVal->QueryInterface(iid, reinterpret_cast<void **>(&out->punkVal)))) {
                // The kind was set before the query. Resetting it keeps the caller's VariantClear
                // from treating a failed query's pointer as an object to release.
                VariantInit(out);
                return DISP_E_TYPEMISMATCH;
            }
            return S_OK;
        }
        return ConvertObjectValue(value.punkVal, flags, type, out);
    }
    if (IsObject(type)) {
        // Only an empty value turns into an object, namely a null one.
        if (source != VT_EMPTY)
            return DISP_E_TYPEMISMATCH;
        out->vt = type;
        out->punkVal = nullptr;
        return S_OK;
    }
    // Conversions to the same kind or to VT_EMPTY have returned by now, so a VT_NULL source is
    // refused for every target that gets this far.
    if (source == VT_NULL || source == VT_ERROR || source == VT_RECORD || type == VT_ERROR ||
        type == VT_RECORD)
        return DISP_E_TYPEMISMATCH;
    if (type == VT_NULL) {
        if (source != VT_EMPTY)
            return DISP_E_TYPEMISMATCH;
        out->vt = VT_NULL;
        return S_OK;
    }

    HRESULT hr;
    // out->vt stays VT_EMPTY through the whole switch. A case that fails midway therefore leaves
    // nothing for the caller's VariantClear to free.
    switch (type) {
    case VT_BSTR: {
        std::wstring text;
        hr = ToText(value, &text);
        if (FAILED(hr))
            return hr;
        out->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        // Empty text still yields a BSTR that is not null, so null means the allocation failed.
        if (!out->bstrVal)
            return E_OUTOFMEMORY;
        break;
    }
    case VT_BOOL:
        hr = ToBoolean(value, &out->boolVal);
        if (FAILED(hr))
            return hr;
        break;
    case VT_DATE:
        hr = ToDate(value, &out->date);
        if (FAILED(hr))
            return hr;
        break;
    case VT_R8: {
        Number number;
        hr = ToNumber(value, &number);
        if (FAILED(hr))
            return hr;
        out->dblVal = ToReal(number);
        break;
    }
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_UI1:
    case VT_I8: {
        Number number;
        hr = ToNumber(value, &number);
        if (FAILED(hr))
            return hr;
        // VT_I4 and VT_INT share the last branch of both chains, as both are 32 bits wide. They
        // also share the lVal store below, which occupies the same storage as intVal.
        int64_t min = type == VT_I2    ? INT16_MIN
                      : type == VT_UI1 ? 0
                      : type == VT_I8  ? INT64_MIN
                                       : INT32_MIN;
        int64_t max = type == VT_I2    ? INT16_MAX
                      : type == VT_UI1 ? UINT8_MAX
                      : type == VT_I8  ? INT64_MAX
                                       : INT32_MAX;
        int64_t integer;
        hr = ToInteger(number, min, max, &integer);
        if (FAILED(hr))
            return hr;
        if (type == VT_I2)
            out->iVal = static_cast<SHORT>(integer);
        else if (type == VT_UI1)
            out->bVal = static_cast<BYTE>(integer);
        else if (type == VT_I8)
            out->llVal = integer;
        else
            out->lVal = static_cast<LONG>(integer);
        break;
    }
    default:
        return DISP_E_BADVARTYPE;
    }
    // Set last, once the matching member holds a valid value.
    out->vt = type;
    return S_OK;
}

} // namespace

extern "C" {

HRESULT WINAPI VariantChangeType(VARIANTARG *target, const VARIANTARG *source, USHORT flags,
                                 VARTYPE type) {
    // The locale makes no difference: VariantChangeTypeEx leaves its LCID unnamed and converts in
    // the invariant form.
    return VariantChangeTypeEx(target, source, LOCALE_USER_DEFAULT, flags, type);
}

HRESULT WINAPI VariantChangeTypeEx(VARIANTARG *target, const VARIANTARG *source, LCID, USHORT flags,
                                   VARTYPE type) {
    if (!target || !source)
        return E_INVALIDARG;
    if (!lumarc::com::detail::IsValidVariantType(source->vt))
        return DISP_E_BADVARTYPE;
    // The source may be by reference, as ReadThrough resolves it, but a result is always held by
    // value.
    if (!lumarc::com::detail::IsValidVariantType(type) || (type & VT_BYREF))
        return DISP_E_BADVARTYPE;
    // The result is built in a separate variant, so a failed conversion leaves `target` as it was
    // and `target` may be the same variant as `source`.
    VARIANT converted;
    VariantInit(&converted);
    HRESULT hr = Convert(ReadThrough(*source), flags, type, &converted);
    if (FAILED(hr)) {
        VariantClear(&converted);
        return hr;
    }
    // `target` may be `source`, whose value the conversion has finished reading.
    hr = VariantClear(target);
    if (FAILED(hr)) {
        VariantClear(&converted);
        return hr;
    }
    *target = converted;
    // The plain struct copy passed ownership of any string or object to `target`, so `converted`
    // must not be cleared here.
    return S_OK;
}

} // extern "C"
