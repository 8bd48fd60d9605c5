// Helpers of the lmdbaccess tests: a fresh database file per test, inserts with bound values,
// and the text of a caught PdException.
#pragma once

#include "PdDatabase.h"
#include "PdException.h"

#include <memory>
#include <string>
#include <vector>

namespace lmdbaccess_test {

// A new database file in a scratch folder named after `name`.
std::unique_ptr<PdDatabase> CreateDatabase(const std::string &name, std::string *path = nullptr);

// One value for Insert: text (UTF-8), integer or NULL.
struct Value {
    enum Kind { text, integer, null } kind;
    std::string utf8;
    long long number;
};
Value Text(const std::string &utf8);
Value Int(long long number);
Value Null();

// Runs `sql` once with the values bound to ?1, ?2 ...
void Insert(PdDatabase &db, const std::string &sql, const std::vector<Value> &values);

// Runs `call`; the PdException it throws is freed and its message returned ("" when nothing
// was thrown).
template <class Call> std::wstring CatchPd(Call call) {
    try {
        call();
    } catch (PdException *e) {
        std::wstring text = static_cast<LPCWSTR>(e->GetMessage());
        e->Delete();
        return text;
    }
    return std::wstring();
}

std::wstring Wide(const std::string &utf8);
std::string Utf8(const std::wstring &wide);

} // namespace lmdbaccess_test
