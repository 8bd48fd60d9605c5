// AdHistory: one entry of an imported record history, a fixed block of 708 bytes with
// zero-terminated UTF-16 texts and 32-bit numbers, as importers fill it in batches.
#pragma once

#include <cstddef>
#include <cstdint>

struct AdHistory {
    int32_t m_reserved;              // not used by the store
    int32_t m_recordDbId;            // the record the entry belongs to
    char16_t m_originalIdField[102]; // the importer's original-id field name
    int32_t m_entityDefDbId;         // the record's type, by dbid
    char16_t m_entityDefName[31];
    char16_t m_actionTimestamp[20];  // "%Y-%m-%d %H:%M:%S"
    char16_t m_expiredTimestamp[20]; // same form, or empty
    char16_t m_userName[31];
    char16_t m_actionName[31];
    char16_t m_oldState[31];
    char16_t m_newState[31];
    char16_t m_comments[51];
};

static_assert(sizeof(AdHistory) == 708, "AdHistory is a 708-byte block");
static_assert(offsetof(AdHistory, m_recordDbId) == 4);
static_assert(offsetof(AdHistory, m_originalIdField) == 8);
static_assert(offsetof(AdHistory, m_entityDefDbId) == 212);
static_assert(offsetof(AdHistory, m_entityDefName) == 216);
static_assert(offsetof(AdHistory, m_actionTimestamp) == 278);
static_assert(offsetof(AdHistory, m_expiredTimestamp) == 318);
static_assert(offsetof(AdHistory, m_userName) == 358);
static_assert(offsetof(AdHistory, m_actionName) == 420);
static_assert(offsetof(AdHistory, m_oldState) == 482);
static_assert(offsetof(AdHistory, m_newState) == 544);
static_assert(offsetof(AdHistory, m_comments) == 606);
