// The session object over lmmetadata's AdSession and the record and query functions of
// lmuserdata and lmquery.
#include "SessionObject.h"

#include "EntityDefObject.h"
#include "EntityObject.h"
#include "QueryObjects.h"
#include "WorkspaceObject.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdUserDataFunctions.h>

#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/Locations.h"
#include "lumarc/store/Repository.h"
#include "lumarc/text.h"
#include "winbase.h"

#include <filesystem>

namespace lumarc::objectmodel {

namespace {

// A scriptable session stands over a platform session: UserLogon or Make supplies m_session, and
// calls that need a logon fetch it through Session(), which refuses without one. What the platform
// returns is wrapped in objects of this model, and records or query definitions passed back in are
// unwrapped with NativeOf. Named values and the string mode are also kept in the object, so they
// work before logon, while connection sets and databases can be listed without one. Access to
// m_values by name must go through KeyOf, which folds case and takes a null name as empty.
std::wstring KeyOf(BSTR name) { return lumarc::text::FoldCase(name ? name : L""); }

AdEntityDef *RecordType(AdSessionPtr session, BSTR name) {
    return ::GetEntityDef(session, static_cast<const wchar_t *>(Text(name)));
}

} // namespace

// Releasing the object does not log off: records and result sets handed out keep the platform
// session until the last of them goes, as the platform's own pointers do.
CSessionObject::~CSessionObject() = default;

IDispatch *CSessionObject::Make(AdSessionPtr session) {
    CComObject<CSessionObject> *object = NewObject<CSessionObject>();
    // The host's session keeps the string mode it already has, as m_stringMode is not applied
    // here. Logoff on this object does log the host's session off.
    object->m_session = session;
    return Handed<CSessionObject, IOMSession>(object);
}

void CSessionObject::EndSession() {
    if (!m_session)
        return;
    // The local pointer keeps the session alive through the logoff, while the member is emptied
    // first. The object therefore counts as logged off even if the logoff fails, and a call that
    // comes back in meanwhile finds no session.
    AdSessionPtr ending = m_session;
    m_session = nullptr;
    // Only CException is swallowed here; anything else passes on to the caller's Run.
    try {
        AdSessionMgr::UserLogoff(ending);
    } catch (CException *exception) {
        // An ending session has nobody left to tell.
        exception->Delete();
    }
}

// Both tests are needed, because the pointer is shared and a session still held here may have been
// logged off through another holder.
AdSessionPtr CSessionObject::Session() const {
    if (!m_session || !m_session->IsLoggedOn())
        Refuse(L"The session is not logged on.");
    return m_session;
}

STDMETHODIMP CSessionObject::UserLogon(BSTR login, BSTR password, BSTR database, SHORT sessionType,
                                       BSTR dbSet) {
    return Run([&] {
        // The old session ends before the new logon is tried, so a failed logon leaves the object
        // logged off rather than on the old session. Named values in m_values stay through the
        // change.
        EndSession();
        m_session = AdSessionMgr::UserLogon(Text(login), Text(password), Text(database),
                                            sessionType, Text(dbSet));
        // A mode of 0 is not passed on, so the new session then keeps its own default.
        if (m_stringMode)
            m_session->SetBasicReturnStringMode(m_stringMode);
    });
}

STDMETHODIMP CSessionObject::Logoff() {
    return Run([&] { EndSession(); });
}

STDMETHODIMP CSessionObject::GetConnectionSetNames(VARIANT *names, VARIANT *count) {
    return Run([&] {
        std::vector<CString> sets;
        for (const std::wstring &set : lumarc::store::ConnectionSets())
            sets.emplace_back(set.c_str());
        // These variants come from the caller and may hold something already; clearing frees it
        // before the plain overwrite. The sets are read beforehand, so a failure there changes
        // neither variant.
        VariantClear(names);
        *names = TextArray(sets);
        VariantClear(count);
        count->vt = VT_I4;
        count->lVal = static_cast<LONG>(sets.size());
    });
}

STDMETHODIMP CSessionObject::GetDatabaseDescriptions(BSTR repository, BSTR login, BSTR dbSet,
                                                     VARIANT *descriptions) {
    return Run([&] {
        std::vector<IDispatch *> objects;
        // An empty login lists the whole connection set, and the repository argument plays no
        // part. With a login, the platform picks the databases from all three arguments.
        if (Text(login).IsEmpty()) {
            // Without a login (a set-up tool choosing where to log on) every database is listed.
            std::wstring set = lumarc::store::ActiveConnectionSet(Text(dbSet).GetString());
            std::vector<lumarc::store::DatabaseEntry> entries = AdStoreCall([&] {
                lumarc::store::RepositoryLocation location = lumarc::store::LocateRepository(set);
                // Checked before the repository is opened, so a missing one is reported as an
                // unknown connection set, with its name, instead of as a failure to open a path.
                if (!std::filesystem::exists(location.path))
                    throw lumarc::store::StoreError(lumarc::store::msg::kUnknownConnectionSet,
                                                    {{L"dbset", set}});
                return lumarc::store::Repository(location.path).Databases();
            });
            for (const lumarc::store::DatabaseEntry &entry : entries)
                objects.push_back(CDatabaseDescObject::Make(entry.name.c_str(), set.c_str(),
                                                            entry.description.c_str()));
            *descriptions = ObjectArray(objects);
            return;
        }
        AdDatabaseDescSetPtr found =
            GetAccessibleDatabases(Text(repository), Text(login), Text(dbSet));
        // A null set gives an empty array, not an error. Each description pointer is borrowed from
        // the set, so the set must stay in scope for the loop.
        for (int i = 0; found && i < found->GetLength(); ++i) {
            AdDatabaseDesc *desc = found->GetItem(i);
            objects.push_back(CDatabaseDescObject::Make(desc->GetName(), desc->GetDbSetName(),
                                                        desc->GetDescription()));
        }
        *descriptions = ObjectArray(objects);
    });
}

STDMETHODIMP CSessionObject::GetEntityDefNames(VARIANT *names) {
    return Run([&] {
        AdEntityDefSetPtr types = GetEntityDefs(Session());
        CStringArray texts;
        // As with the databases, a null set gives an empty array.
        for (int i = 0; types && i < types->GetLength(); ++i)
            texts.Add(types->GetItem(i)->GetName());
        *names = TextArray(texts);
    });
}

STDMETHODIMP CSessionObject::GetEntityDef(BSTR name, IDispatch **entityDef) {
    return Run([&] {
        AdSessionPtr session = Session();
        *entityDef = CEntityDefObject::Make(session, RecordType(session, name));
    });
}

// The mode lives in the platform session once there is one, so record hooks see the same.
STDMETHODIMP CSessionObject::SetBasicReturnStringMode(LONG mode, LONG *previous) {
    return Run([&] {
        if (m_session && m_session->IsLoggedOn()) {
            *previous = m_session->SetBasicReturnStringMode(mode);
        } else {
            *previous = m_stringMode;
        }
        // The mode is also kept while logged on, so a later UserLogon can hand it to the next
        // session: after a 1 is set, the next logon passes 1 on.
        m_stringMode = mode;
    });
}

STDMETHODIMP CSessionObject::GetBasicReturnStringMode(LONG *mode) {
    return Run([&] {
        *mode = (m_session && m_session->IsLoggedOn()) ? m_session->GetBasicReturnStringMode()
                                                       : m_stringMode;
    });
}

// Texts set by record hooks live in the platform session; the object's own map holds whatever
// the automation side stored, objects included. Both answer HasValue and NameValue.
STDMETHODIMP CSessionObject::ClearNameValues() {
    return Run([&] {
        // Swapping empties the member at once, and the old values are released only when the local
        // goes out of scope. Releasing an object can run its owner's code, which may call back
        // into this session and must not meet a map that is half cleared.
        std::map<std::wstring, CComVariant> released;
        released.swap(m_values);
        if (m_session && m_session->IsLoggedOn())
            m_session->ClearNameValues();
    });
}

STDMETHODIMP CSessionObject::HasValue(BSTR name, VARIANT_BOOL *has) {
    return Run([&] {
        // The object's own map is asked first, under the folded name; the platform session is
        // asked only while logged on and gets the name as given.
        bool found = m_values.count(KeyOf(name)) != 0 ||
                     (m_session && m_session->IsLoggedOn() && m_session->HasNameValue(Text(name)));
        *has = found ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

STDMETHODIMP CSessionObject::get_NameValue(BSTR name, VARIANT *value) {
    return Run([&] {
        auto found = m_values.find(KeyOf(name));
        // A value in the object's own map wins over a platform text of the same name.
        if (found != m_values.end()) {
            // VariantCopy frees what the caller's variant held and adds a reference to an object,
            // so the caller gets the very object that was stored.
            if (FAILED(VariantCopy(value, &found->second)))
                Refuse(L"Out of memory.");
            return;
        }
        // A name found in neither place leaves the caller's variant as it came, without an error.
        if (m_session && m_session->IsLoggedOn() && m_session->HasNameValue(Text(name))) {
            value->vt = VT_BSTR;
            value->bstrVal = NewText(m_session->GetNameValue(Text(name)));
        }
    });
}

void CSessionObject::StoreValue(BSTR name, const VARIANT &value) {
    CComVariant copy;
    // VariantCopyInd follows a by-reference variant, so the map owns a value of its own and not a
    // pointer to a caller's variable that may soon be gone.
    if (FAILED(VariantCopyInd(&copy, &value)))
        Refuse(L"The value cannot be kept.");
    // A text is also the platform session's, so record hooks read what automation wrote.
    if (copy.vt == VT_BSTR && m_session && m_session->IsLoggedOn())
        m_session->SetNameValue(Text(name), Text(copy.bstrVal));
    // Stored last, so if the platform refuses the text the map keeps its earlier value. Values
    // that are not texts, and texts stored before logon, live in this map alone; UserLogon does
    // not copy them over.
    m_values[KeyOf(name)] = copy;
}

STDMETHODIMP CSessionObject::put_NameValue(BSTR name, VARIANT value) {
    return Run([&] { StoreValue(name, value); });
}

// An assignment by reference ends the same way as one by value: an object is kept as the object,
// without reading its default property.
STDMETHODIMP CSessionObject::putref_NameValue(BSTR name, VARIANT value) {
    return Run([&] { StoreValue(name, value); });
}

STDMETHODIMP CSessionObject::GetEntity(BSTR typeName, BSTR displayId, IDispatch **record) {
    return Run([&] {
        AdSessionPtr session = Session();
        // The leading :: is required here and in the similar calls below, because the member of
        // the same name hides the platform function inside this class.
        AdEntityPtr found = ::GetEntity(session, RecordType(session, typeName),
                                        static_cast<const wchar_t *>(Text(displayId)));
        *record = CEntityObject::Make(found);
    });
}

STDMETHODIMP CSessionObject::GetEntityByDbId(BSTR typeName, LONG dbid, IDispatch **record) {
    return Run([&] {
        AdSessionPtr session = Session();
        AdEntityDef *type = RecordType(session, typeName);
        AdEntityPtr found = GetEntityById(session, type, dbid);
        // A missing record comes back as null and is turned into a refusal naming type and number,
        // such as "The record type Defect has no record of dbid 42."
        if (!found) {
            CString text;
            // Format takes its arguments without type checks, so the name is passed as a raw wide
            // pointer for %s and the number as a long for %ld.
            text.Format(L"The record type %s has no record of dbid %ld.",
                        static_cast<LPCWSTR>(type->GetName()), static_cast<long>(dbid));
            Refuse(text);
        }
        *record = CEntityObject::Make(found);
    });
}

STDMETHODIMP CSessionObject::BuildEntity(BSTR typeName, IDispatch **record) {
    return Run([&] {
        AdSessionPtr session = Session();
        *record = CEntityObject::Make(::BuildEntity(session, RecordType(session, typeName)));
    });
}

STDMETHODIMP CSessionObject::EditEntity(IDispatch *record, BSTR actionName) {
    return Run([&] {
        AdSessionPtr session = Session();
        // NativeOf gives null for an object that is not a record of this model, so that has to be
        // tested before Record() is called.
        CEntityObject *native = NativeOf<CEntityObject, IOMEntity>(record);
        if (!native)
            Refuse(L"EditEntity needs a record of this object model.");
        AdEntityPtr target = native->Record();
        // The action is looked up on the record's own type, and an unknown name is refused here so
        // that EditEntity is not given a null action.
        AdActionDef *action =
            target->GetEntityDef()->LookupActionDef(static_cast<const wchar_t *>(Text(actionName)));
        if (!action)
            Refuse(L"The record type " + target->GetEntityDef()->GetName() + L" has no action " +
                   Text(actionName) + L".");
        ::EditEntity(session, target, action);
    });
}

STDMETHODIMP CSessionObject::DeleteEntity(IDispatch *record, BSTR actionName, BSTR *error) {
    return Run([&] {
        AdSessionPtr session = Session();
        CEntityObject *native = NativeOf<CEntityObject, IOMEntity>(record);
        if (!native)
            Refuse(L"DeleteEntity needs a record of this object model.");
        AdEntityPtr target = native->Record();
        // Callers have two outcomes to check: a foreign object or an unknown action fails the call
        // itself, while the text the platform returns for the deletion comes back through error.
        AdActionDef *action =
            target->GetEntityDef()->LookupActionDef(static_cast<const wchar_t *>(Text(actionName)));
        if (!action)
            Refuse(L"The record type " + target->GetEntityDef()->GetName() + L" has no action " +
                   Text(actionName) + L".");
        *error = NewText(::DeleteEntity(session, target, action));
    });
}

STDMETHODIMP CSessionObject::BuildQuery(BSTR typeName, IDispatch **queryDef) {
    return Run([&] {
        AdSessionPtr session = Session();
        AdQueryDefPtr made = BuildQueryDef(session, RecordType(session, typeName));
        *queryDef = CQueryDefObject::Make(session, made);
    });
}

STDMETHODIMP CSessionObject::BuildResultSet(IDispatch *queryDef, IDispatch **resultSet) {
    return Run([&] {
        AdSessionPtr session = Session();
        // The result set is only built from the definition here; the caller still has to call
        // Execute before MoveNext.
        CQueryDefObject *native = NativeOf<CQueryDefObject, IOMQueryDef>(queryDef);
        if (!native)
            Refuse(L"BuildResultSet needs a query definition of this object model.");
        *resultSet = CResultSetObject::Make(::BuildResultSet(session, native->Def()));
    });
}

STDMETHODIMP CSessionObject::GetWorkSpace(IDispatch **workspace) {
    // The workspace receives the platform session, not this object, so a later UserLogon here does
    // not reach a workspace already handed out; its SetSession does.
    return Run([&] { *workspace = CWorkspaceObject::Make(Session()); });
}

STDMETHODIMP CSessionObject::OutputDebugString(BSTR text) {
    // A null BSTR stands for an empty string in COM, so it is replaced before the system call. No
    // logon is needed.
    OutputDebugStringW(text ? text : L"");
    return S_OK;
}

STDMETHODIMP CSessionObject::GetUserEmail(BSTR *email) {
    return Run([&] { *email = NewText(Session()->GetSessionUserEmail()); });
}

STDMETHODIMP CSessionObject::GetUserLoginName(BSTR *login) {
    return Run([&] { *login = NewText(Session()->GetSessionUserLoginName()); });
}

STDMETHODIMP CSessionObject::GetSessionDatabaseName(BSTR *name) {
    return Run([&] { *name = NewText(Session()->GetSessionDatabaseName()); });
}

// ---- database description ----

IDispatch *CDatabaseDescObject::Make(const CString &name, const CString &dbSet,
                                     const CString &description) {
    // The object keeps its own three texts and needs neither a session nor the listing it came
    // from.
    CComObject<CDatabaseDescObject> *object = NewObject<CDatabaseDescObject>();
    object->m_name = name;
    object->m_dbSet = dbSet;
    object->m_description = description;
    return Handed<CDatabaseDescObject, IOMDatabaseDesc>(object);
}

STDMETHODIMP CDatabaseDescObject::GetDatabaseName(BSTR *name) {
    *name = NewText(m_name);
    return S_OK;
}

STDMETHODIMP CDatabaseDescObject::GetDatabaseSetName(BSTR *name) {
    *name = NewText(m_dbSet);
    return S_OK;
}

STDMETHODIMP CDatabaseDescObject::GetDescription(BSTR *text) {
    *text = NewText(m_description);
    return S_OK;
}

} // namespace lumarc::objectmodel
