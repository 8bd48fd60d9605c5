// The placeholder answers of the PerlSkiff class. Every member is defined out of line so that the
// library exports it, as scripts and other hosts of the integration expect to find them.
#include "PerlSkiff/PerlSkiff.h"

namespace {
// One text for every query, two double quotes: a script can tell it from the empty text.
const char kFixedText[] = "\"\"";
} // namespace

PerlSkiff::PerlSkiff() {}

PerlSkiff::~PerlSkiff() {}

PerlSkiff &PerlSkiff::operator=(const PerlSkiff &) { return *this; }

int PerlSkiff::SkiffLoadStatus() { return PERLSKIFF_NOT_LOADED; }

int PerlSkiff::SkiffExpectedVersion() { return 0; }

int PerlSkiff::SkiffActualVersion() { return 0; }

void PerlSkiff::SubmitCommitLMActivity(int, int) {}

void PerlSkiff::ModifyCommitLMActivity(int, int) {}

void PerlSkiff::DeleteCommitLMActivity(int, int) {}

void PerlSkiff::SubmitCommitLMProject(int, int) {}

void PerlSkiff::ModifyCommitLMProject(int, int) {}

void PerlSkiff::DeleteCommitLMProject(int, int) {}

const char *PerlSkiff::StartWork(int, int) { return kFixedText; }

const char *PerlSkiff::RefreshLMActivityFromDPX(int, int) { return kFixedText; }

const char *PerlSkiff::RefreshLMProjectFromDPX(int, int) { return kFixedText; }

const char *PerlSkiff::GetContributors(int, int) { return kFixedText; }

int PerlSkiff::IsLMActViewFieldReadOnly(int, int) { return 0; }

int PerlSkiff::IsLMActStreamFieldReadOnly(int, int) { return 0; }

int PerlSkiff::IsLMActProjectFieldReadOnly(int, int) { return 0; }
