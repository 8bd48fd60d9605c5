// The ids of lmdlg's own texts (strings.tsv beside this file).
#pragma once

constexpr unsigned LMDLG_IDS_NO_SUCH_DATE = 12740;
constexpr unsigned LMDLG_IDS_CHOOSE_A_VALUE = 12741;
constexpr unsigned LMDLG_IDS_LEGAL_VALUES_CAPTION = 12742;
