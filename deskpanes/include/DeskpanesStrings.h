// Names of deskpanes' own message texts (strings.tsv) that its code shows or loads.
#pragma once

#include <windows.h>

enum : UINT {
    IDS_QUERY_INVALID = 1520,
    IDS_FOLDER_EXISTS = 1525,
    IDS_QUERY_EXISTS = 1541,
    IDS_QUERY_NO_DATA = 1581,
    IDS_NEW_CHART = 1576,
    IDS_NEW_QUERY = 1578,
    IDS_NEW_REPORT = 1579,
    IDS_NO_RECENT_SUBMISSIONS = 1587,
    IDS_DIRECTORY_READ_ONLY = 1602,
    IDS_FILE_READ_ONLY = 1603,
    IDS_RECENT_SUBMISSIONS = 1612,
    IDS_REPORT_INVALID = 1564,
    IDS_DEFAULTS_NOT_MASTERED = 1749,
    // The query items' messages.
    IDS_EXPORT_QUERY = 1540,
    IDS_QUERY_NO_FIELDS = 1590,
    IDS_CANNOT_SAVE = 1744,
    IDS_QUERY_NOT_MASTERED = 1750,
    // The report and report-format items' messages.
    IDS_REPORT_FORMAT_INVALID = 1559,
    IDS_EXPORT_REPORT_FORMAT = 1568,
    IDS_EXPORT_REPORT = 1569,
    IDS_TEMPORARY_REPORT = 1575,
    IDS_REPORT_SOURCE_GONE = 1670,
    IDS_REPORT_CREATE_FAILED = 1723,
    IDS_REPORT_EXECUTE_FAILED = 1724,
    IDS_EDIT_NOT_MASTERED = 1738,
    IDS_REPORT_FORMAT_BAD = 61453,
    IDS_STARTUP_REPORT_FAILED = 61456,
    // The item picker (CDisplayWkspTree, CSelectWkspDlg) and the save-as dialog with its folder
    // tree (CQuerySaveAsEx).
    IDS_CHOSE_FOLDER = 1645,
    IDS_INVALID_QUERY_PATH = 1649,
    IDS_PICKER_ROOT = 1662,
    IDS_SELECT_SAVE_FOLDER = 1728,
    IDS_SAVEAS_EMPTY_NAME = 1729,
    IDS_NO_PUBLIC_PRIVILEGES = 1747,
    // deskpanes' own texts beyond those of the workspace and result windows.
    IDS_PART_NOT_INSTALLED = 1916,
    // The parts it names (inserted into 1916).
    IDS_PART_SAVE_DIALOG = 1917,
    IDS_PART_ENTITY_CHOOSER = 1925,
    IDS_PART_CHART_SHEET = 1926,
    IDS_PART_REPORT_FORMAT_DIALOG = 1927,
    IDS_PART_REPORT_DIALOG = 1928,
    // The save dialogs (CSaveDlg, CQuerySaveAs).
    IDS_SAVE_PROMPT = 1640,
    IDS_OVERWRITE_QUESTION = 1730,
    IDS_NAME_EMPTY = 1731,
    IDS_NAME_HAS_SLASH = 1764,
    IDS_ITEM_NOT_SAVED = 1918,
    IDS_UNNAMED_ITEM_NOT_SAVED = 1919,
    IDS_NOTHING_TO_REPLACE_WITH = 1920,
    IDS_CANNOT_REPLACE_KIND = 1921,
    // The folder permissions dialog (119), its grid and its questions (122, 123).
    IDS_ACL_NO_ACCESS = 1900,
    IDS_ACL_READ_WRITE = 1901,
    IDS_ACL_READ_ONLY = 1902,
    IDS_ACL_READ_LIMITED = 1903,
    IDS_ACL_COL_GROUPS = 1904,
    IDS_ACL_COL_PERMISSIONS = 1905,
    IDS_ACL_COL_EFFECTIVE = 1906,
    IDS_ACL_YOUR_EFFECTIVE = 1907,
    IDS_ACL_COL_CHANGE = 1910,
    IDS_ACL_YES = 1911,
    IDS_ACL_NO = 1912,
    IDS_ACL_MAY_MODIFY = 1913,
    IDS_ACL_MAY_NOT_MODIFY = 1915,
    IDS_ACL_NOT_CHANGED = 1929,
    // The permission trees (CTreeAcl), the preview dialog (120) and the permissions report.
    IDS_ACLTREE_APPLY_FIRST = 1908,
    IDS_ACLTREE_CHANGE_PERMISSION = 1914,
    IDS_ACLREPORT_CONTROL_CHARACTER = 1935,
    IDS_ACLREPORT_NOT_WRITTEN = 1936,
    // The workspace tree's new items, imports and first saves.
    IDS_IMPORT_QUERY = 1557,
    IDS_NEW_FOLDER = 1577,
    IDS_NEW_REPORT_FORMAT = 1657,
    IDS_REPORT_NAME = 1732,
    IDS_QUERY_NAME = 1733,
    IDS_FORMAT_NAME = 1734,
    // The workspace pane: loading.
    IDS_WORKSPACE_ROOT = 1662,
    // The workspace tree's hand-offs: result export, chart view, mastership and permissions.
    IDS_PART_RESULT_EXPORT_PAGE = 1922,
    IDS_ACL_NOT_COMPLIANT = 1909,
};
