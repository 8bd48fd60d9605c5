// Test doubles of the workspace items: the real classes with their document-driving operations
// (run, edit, save, re-execute) recorded and answered from fields, as the items of later parts of
// the library will drive documents; and the factory seams that make the helpers create them.
#pragma once

#include "CPTreeQuery.h"
#include "CPTreeReport.h"
#include "DeskpanesSeams.h"

#include <string>
#include <vector>

namespace deskpanes_test {

// Every call of a double, in order: "run 1", "edit 0", "save 0", "requery 1 1".
std::vector<std::string> &ItemCalls();

class RecordingQueryItem : public CPTreeQuery {
public:
    using CPTreeQuery::CPTreeQuery;
    BOOL Run(long temporary, int quiet, HWND) override;
    BOOL Edit(unsigned value) override;
    BOOL Save(int saveAs) override;
    int Requery(int refresh, int refreshOnly) override;

    BOOL editAnswer = TRUE;
    BOOL saveAnswer = TRUE;
};

class RecordingReportItem : public CPTreeReport {
public:
    using CPTreeReport::CPTreeReport;
    BOOL Run(long, int quiet, HWND) override;
    BOOL Edit(unsigned value) override;
};

// Makes CUtils create the doubles for one scope.
class RecordingItemFactories {
public:
    RecordingItemFactories();

private:
    deskpanes::ScopedSeam<deskpanes::QueryItemFactorySeam> m_queries;
    deskpanes::ScopedSeam<deskpanes::ReportItemFactorySeam> m_reports;
};

} // namespace deskpanes_test
