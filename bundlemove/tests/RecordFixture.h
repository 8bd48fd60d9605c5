// The record-export fixture: 1,001 extra Defects ("BULK-0000" ...) made in one transaction,
// packet builders, and a reader that turns record XML back into plain field maps.
#pragma once

#include "AdTransport.h"
#include "AdXMLRecordParser.h"
#include "Fixture.h"

#include <AdEntity.h>
#include <AdEntityDef.h>
#include <AdFieldDef.h>
#include <AdMetadataFunctions.h>
#include <AdUserDataFunctions.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/Sqlite.h"

#include <map>

namespace bundlemove::testing {

using FieldMap = std::map<std::string, std::string>;

inline std::string Bulk(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "BULK-%04d", i);
    return name;
}

inline const wchar_t *BulkSeverity(int i) { return i % 2 ? L"2-Major" : L"3-Average"; }

// Makes the records; every hundredth one refers to the sample's crash defect.
// Makes the records; every hundredth one refers to the sample's crash defect. Record ids are
// reserved before the one transaction that commits them all opens.
inline void MakeBulkDefects(AdSessionPtr session, int count, const CString &crashId) {
    AdEntityDef *defect = GetEntityDef(session, L"Defect");
    std::vector<AdEntityPtr> records;
    for (int i = 0; i < count; ++i) {
        AdEntityPtr record = BuildEntity(session, defect);
        ASSERT_EQ(Utf8(record->SetFieldValue(L"headline", Wide(Bulk(i)))), "");
        ASSERT_EQ(Utf8(record->SetFieldValue(L"severity", BulkSeverity(i))), "");
        ASSERT_EQ(Utf8(record->SetFieldValue(L"priority", Wide(std::to_string(i % 5)))), "");
        if (i % 100 == 0) {
            ASSERT_EQ(Utf8(record->AddFieldValue(L"related", crashId)), "");
        }
        records.push_back(record);
    }
    lumarc::store::Transaction transaction(lumarc::metadata::EngineOf(session.get()).DataDb());
    for (AdEntityPtr &record : records) {
        ASSERT_EQ(Utf8(record->Validate()), "");
        ASSERT_EQ(Utf8(record->Commit()), "");
    }
    transaction.Commit();
}

// Every record of a record document as a flat map: texts as they are, lists joined by "|",
// history events as their count, attachments as their file names.
inline std::vector<FieldMap> ReadRecords(AdSessionPtr session, const CString &document) {
    std::vector<FieldMap> records;
    AdXMLRecordParser reader(session);
    reader.SetInputData(document);
    while (reader.NextRecord()) {
        AdEntityDef *type = reader.GetEntityDef();
        CMapStringToOb map;
        reader.GetRecordMap(map);
        FieldMap flat;
        for (POSITION at = map.GetStartPosition(); at;) {
            CString key;
            CObject *value = nullptr;
            map.GetNextAssoc(at, key, value);
            AdFieldDef *field = type->LookupFieldDef(key);
            AdFieldType_t kind = field ? field->GetFieldType() : 0;
            std::string text;
            if (kind == AD_FIELD_REFERENCE_LIST) {
                auto *list = reinterpret_cast<CPtrList *>(value);
                for (POSITION it = list->GetHeadPosition(); it;)
                    text += (text.empty() ? "" : "|") +
                            Utf8(*static_cast<CString *>(list->GetNext(it)));
            } else if (kind == AD_FIELD_HISTORY) {
                text = "events:" + std::to_string(reinterpret_cast<CPtrList *>(value)->GetCount());
            } else if (kind == AD_FIELD_ATTACHMENTS) {
                auto *list = reinterpret_cast<CPtrList *>(value);
                for (POSITION it = list->GetHeadPosition(); it;) {
                    auto *attachment = static_cast<CMapStringToOb *>(list->GetNext(it));
                    CObject *name = nullptr;
                    attachment->Lookup(L"filename", name);
                    text += (text.empty() ? "" : "|") +
                            (name ? Utf8(*reinterpret_cast<CString *>(name)) : "?");
                }
            } else {
                text = Utf8(*reinterpret_cast<CString *>(value));
            }
            flat[Utf8(key)] = text;
        }
        AdXMLRecordParser::ReleaseRecordMap(map, type);
        records.push_back(flat);
    }
    return records;
}

inline std::vector<CString> ExportAll(const CString &packet, AdSessionPtr session) {
    AdExporterPtr exporter = AdExporter::BuildAdExporter(packet, session);
    std::vector<CString> pages;
    for (CString page = exporter->Export(); !page.IsEmpty(); page = exporter->Export())
        pages.push_back(page);
    EXPECT_TRUE(exporter->Export().IsEmpty());
    return pages;
}

inline CString RecordPacket(const std::string &attributes, const std::string &query) {
    return Wide("<configuration><record " + attributes + ">" + query + "</record></configuration>");
}

} // namespace bundlemove::testing
