// The login check of a schema repository named by its location rather than by a connection set.
#include "AdInstallLogin.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/Repository.h"

#include "lumarc/text.h"

#include <filesystem>

int AdInstallXCheckSchemaRepoLogin(AdDbVendor_t vendor, const wchar_t *db, const wchar_t *login,
                                   const wchar_t *password, CString &error) {
    namespace store = lumarc::store;
    using lumarc::metadata::Wide;
    KeMessage failure;
    AdStoreReport(failure, [&] {
        if (vendor != AD_VENDOR_SQLITE && vendor != AD_VENDOR_SQLITE_SHARED)
            store::Fail(store::msg::kUnsupportedVendor, {{L"vendor", std::to_wstring(vendor)}});
        std::filesystem::path path(lumarc::text::ToUtf8(Wide(db)));
        if (!std::filesystem::exists(path))
            store::Fail(store::msg::kFileMissing, {{L"path", Wide(db)}});
        store::Repository repository(path);
        repository.Authenticate(Wide(login), Wide(password));
    });
    if (failure.GetID() == 0) {
        error.Empty();
        return 0;
    }
    error = failure.GetFullMsg();
    // A failure always explains itself, even one the store gave no text for.
    if (error.IsEmpty())
        error.Format(L"The login \"%ls\" was refused by the schema repository \"%ls\".",
                     login ? login : L"", db ? db : L"");
    return 1;
}
