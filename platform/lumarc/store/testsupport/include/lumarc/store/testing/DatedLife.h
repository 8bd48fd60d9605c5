// Records with a dated history for tests of trends and history: each step of a record's life at
// its own local time, so the store writes the history lines those tests count.
#pragma once

#include "lumarc/store/Record.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/testing/ScopedClock.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumarc::store::testing {

struct LifeStep {
    const wchar_t *when; // local time, as ScopedClock reads it
    const wchar_t *action;
};

using LifeValues = std::vector<std::pair<std::wstring, std::wstring>>;

// Sets a field's text; a refusal fails the test.
inline void PutText(Record &record, const wchar_t *field, const std::wstring &value) {
    std::optional<Problem> problem = record.SetText(*record.Type().FindField(field), value);
    ASSERT_FALSE(problem.has_value()) << "message " << problem->message;
}

// Lives one record of `type` through `steps`: the clock set to each step's time, the first step
// ("Submit") makes the record, every other runs its action; the values given for a step's action
// are set before it is committed.
inline void LiveRecord(Session &engine, ScopedClock &clock, const wchar_t *type,
                       const std::vector<LifeStep> &steps,
                       const std::map<std::wstring, LifeValues> &valuesByAction) {
    const RecordTypeDef &recordType = *engine.Model().FindType(type);
    std::unique_ptr<Record> record;
    for (const LifeStep &step : steps) {
        clock.Set(step.when);
        if (record == nullptr)
            record = Record::Create(engine, recordType, nullptr);
        else
            record->BeginAction(*recordType.FindAction(step.action));
        auto values = valuesByAction.find(step.action);
        if (values != valuesByAction.end())
            for (const auto &[field, value] : values->second)
                PutText(*record, field.c_str(), value);
        std::vector<Problem> problems = record->Commit();
        ASSERT_TRUE(problems.empty()) << "message " << problems.front().message;
    }
}

} // namespace lumarc::store::testing
