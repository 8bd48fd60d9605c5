// The Perl face of the PerlSkiff class: the subs of package PerlSkiffc, the check that turns a
// script's argument into an object, and the boot function the interpreter calls when a script
// loads the module.
//
// Every failure croaks, and croaking leaves by longjmp, which runs no C++ destructors: no object
// with a destructor may be alive in a frame at the point where perl may croak (croak itself,
// get-magic, numeric conversion, writing a read-only scalar).
#include "GuardedCall.h"
#include "LiveObjects.h"
#include "PerlSkiff/PerlSkiff.h"
#include "TypeSpellings.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// perl's headers only work in this order.
// clang-format off
#include <EXTERN.h>
#include <perl.h>
#include <XSUB.h>
// clang-format on

namespace perlskiff {
namespace {

const char kFile[] = "perlskiff_wrap";
const char kClassName[] = "PerlSkiff";

// Filled once, by the first boot, and only read afterwards, so the subs read it without a lock.
struct Registry {
    TypeSpellings spellings;
    // The packages whose blessed references count as PerlSkiff objects.
    std::vector<std::string> objectPackages;
};

Registry &TheRegistry() {
    static Registry registry;
    return registry;
}

void FillRegistry() {
    static std::once_flag once;
    std::call_once(once, [] {
        Registry &registry = TheRegistry();
        registry.spellings.RegisterSame({kClassName, "class PerlSkiff"});
        registry.objectPackages = registry.spellings.SameAs(kClassName);
    });
}

[[noreturn]] void Croak(const CroakText &failure) { croak_nocontext("%s", failure.text); }

[[noreturn]] void CroakUsage(const char *subName, const char *parameters) {
    CroakText failure;
    std::snprintf(failure.text, CroakText::kSize, "Usage: %s(%s);", subName, parameters);
    Croak(failure);
}

[[noreturn]] void CroakTypeError(const char *subName) {
    CroakText failure;
    std::snprintf(failure.text, CroakText::kSize,
                  "Type error in argument 1 of %s. Expected PerlSkiff.", subName);
    Croak(failure);
}

// Tested on the flags directly: sv_isobject and sv_isa would run a tied argument's FETCH again,
// and a script's FETCH must run once per argument.
bool IsBlessedReference(SV *scalar) { return SvROK(scalar) && SvOBJECT(SvRV(scalar)); }

bool IsObjectPackage(SV *reference) {
    const char *package = HvNAME_get(SvSTASH(SvRV(reference)));
    if (!package)
        return false;
    for (const std::string &accepted : TheRegistry().objectPackages)
        if (accepted == package)
            return true;
    return false;
}

// The address held by the scalar an object reference points to. Anything but a scalar (an array,
// a hash without a tied object, code, a glob) holds no address and is refused.
bool AddressHeldBy(pTHX_ SV *target, PerlSkiff **object) {
    switch (SvTYPE(target)) {
    case SVt_NULL:
    case SVt_IV:
    case SVt_NV:
    case SVt_PV:
    case SVt_PVIV:
    case SVt_PVNV:
    case SVt_PVMG:
    case SVt_PVLV:
        *object = INT2PTR(PerlSkiff *, SvIV(target));
        return true;
    default:
        return false;
    }
}

// Turns argument 1 of a sub into the object address; false when the argument is refused. A null
// address stands for "no object", which the members answer like any other.
bool ObjectFromArgument(pTHX_ SV *argument, PerlSkiff **object) {
    *object = nullptr;
    if (SvGMAGICAL(argument))
        mg_get(argument);
    if (IsBlessedReference(argument)) {
        if (!IsObjectPackage(argument))
            return false;
        SV *target = SvRV(argument);
        if (SvTYPE(target) == SVt_PVHV) {
            // An object interface may hand over a hash tied to the real object.
            MAGIC *tie = mg_find(target, PERL_MAGIC_tied);
            if (!tie || !tie->mg_obj || !IsBlessedReference(tie->mg_obj))
                return false;
            target = SvRV(tie->mg_obj);
        }
        return AddressHeldBy(aTHX_ target, object);
    }
    if (argument == &PL_sv_undef)
        return true;
    // A scalar that has only ever held an integer still has the plain integer type; once it
    // held text or a floating-point number it has been upgraded for good.
    return !SvROK(argument) && SvTYPE(argument) == SVt_IV && SvIOK(argument);
}

int IntegerArgument(pTHX_ SV *argument) {
    IV value = SvIOK(argument) ? SvIVX(argument) : sv_2iv_flags(argument, SV_GMAGIC);
    return static_cast<int>(value);
}

struct MemberResult {
    enum class Kind { Nothing, Integer, Text };
    Kind kind = Kind::Nothing;
    int integer = 0;
    const char *text = nullptr;
};

// One member sub; its CV carries a pointer to its entry, so one XSUB serves them all.
struct MemberSub {
    const char *name; // without the package
    bool takesIds;    // session_id and entity_id follow the object
    MemberResult (*call)(PerlSkiff &object, int sessionId, int entityId);
};

template <int (PerlSkiff::*Member)()> MemberResult Status(PerlSkiff &object, int, int) {
    return {MemberResult::Kind::Integer, (object.*Member)(), nullptr};
}

template <void (PerlSkiff::*Member)(int, int)>
MemberResult Commit(PerlSkiff &object, int sessionId, int entityId) {
    (object.*Member)(sessionId, entityId);
    return {};
}

template <const char *(PerlSkiff::*Member)(int, int)>
MemberResult Text(PerlSkiff &object, int sessionId, int entityId) {
    return {MemberResult::Kind::Text, 0, (object.*Member)(sessionId, entityId)};
}

template <int (PerlSkiff::*Member)(int, int)>
MemberResult Question(PerlSkiff &object, int sessionId, int entityId) {
    return {MemberResult::Kind::Integer, (object.*Member)(sessionId, entityId), nullptr};
}

const MemberSub kMemberSubs[] = {
    {"PerlSkiff_SkiffLoadStatus", false, Status<&PerlSkiff::SkiffLoadStatus>},
    {"PerlSkiff_SkiffExpectedVersion", false, Status<&PerlSkiff::SkiffExpectedVersion>},
    {"PerlSkiff_SkiffActualVersion", false, Status<&PerlSkiff::SkiffActualVersion>},
    {"PerlSkiff_SubmitCommitLMActivity", true, Commit<&PerlSkiff::SubmitCommitLMActivity>},
    {"PerlSkiff_ModifyCommitLMActivity", true, Commit<&PerlSkiff::ModifyCommitLMActivity>},
    {"PerlSkiff_DeleteCommitLMActivity", true, Commit<&PerlSkiff::DeleteCommitLMActivity>},
    {"PerlSkiff_SubmitCommitLMProject", true, Commit<&PerlSkiff::SubmitCommitLMProject>},
    {"PerlSkiff_ModifyCommitLMProject", true, Commit<&PerlSkiff::ModifyCommitLMProject>},
    {"PerlSkiff_DeleteCommitLMProject", true, Commit<&PerlSkiff::DeleteCommitLMProject>},
    {"PerlSkiff_StartWork", true, Text<&PerlSkiff::StartWork>},
    {"PerlSkiff_RefreshLMActivityFromDPX", true, Text<&PerlSkiff::RefreshLMActivityFromDPX>},
    {"PerlSkiff_RefreshLMProjectFromDPX", true, Text<&PerlSkiff::RefreshLMProjectFromDPX>},
    {"PerlSkiff_GetContributors", true, Text<&PerlSkiff::GetContributors>},
    {"PerlSkiff_IsLMActViewFieldReadOnly", true, Question<&PerlSkiff::IsLMActViewFieldReadOnly>},
    {"PerlSkiff_IsLMActStreamFieldReadOnly", true,
     Question<&PerlSkiff::IsLMActStreamFieldReadOnly>},
    {"PerlSkiff_IsLMActProjectFieldReadOnly", true,
     Question<&PerlSkiff::IsLMActProjectFieldReadOnly>},
};

// The read-only status scalars, in the order they are set.
const struct {
    const char *name;
    int value;
} kConstants[] = {
    {"PERLSKIFF_SUCCESS", PERLSKIFF_SUCCESS},
    {"PERLSKIFF_NOT_LOADED", PERLSKIFF_NOT_LOADED},
    {"PERLSKIFF_NOT_FOUND", PERLSKIFF_NOT_FOUND},
    {"PERLSKIFF_VERSION_MISMATCH", PERLSKIFF_VERSION_MISMATCH},
    {"PERLSKIFF_UNKNOWN", PERLSKIFF_UNKNOWN},
};

XS_INTERNAL(XS_PerlSkiffc_var_PerlSkiff_init) {
    dXSARGS;
    PERL_UNUSED_VAR(items);
    // The bare names land in the package of the calling code; a second call croaks with perl's
    // own read-only error because the scalars are read-only by then.
    for (const auto &constant : kConstants) {
        SV *scalar = get_sv(constant.name, GV_ADD | GV_ADDMULTI);
        sv_setiv(scalar, constant.value);
        SvREADONLY_on(scalar);
    }
    // Without arguments the first slot holds nothing the caller gave, so hand back undef there
    // rather than whatever perl left in it.
    if (items == 0)
        ST(0) = &PL_sv_undef;
    XSRETURN(1);
}

XS_INTERNAL(XS_PerlSkiffc_new_PerlSkiff) {
    dXSARGS;
    if (items != 0)
        CroakUsage("new_PerlSkiff", "");
    PerlSkiff *object = nullptr;
    CroakText failure;
    if (!RunGuarded("new_PerlSkiff", failure, [&] { object = LiveObjects::Instance().Make(); }))
        Croak(failure);
    ST(0) = sv_newmortal();
    sv_setref_pv(ST(0), kClassName, object);
    XSRETURN(1);
}

XS_INTERNAL(XS_PerlSkiffc_delete_PerlSkiff) {
    dXSARGS;
    if (items != 1)
        CroakUsage("delete_PerlSkiff", "PerlSkiff *");
    PerlSkiff *object = nullptr;
    if (!ObjectFromArgument(aTHX_ ST(0), &object))
        CroakTypeError("delete_PerlSkiff");
    // The reference keeps the freed address, and a script can forge any address: only an object
    // this module made and has not freed yet is freed; anything else is left alone, silently.
    CroakText failure;
    if (object &&
        !RunGuarded("delete_PerlSkiff", failure, [&] { LiveObjects::Instance().Free(object); }))
        Croak(failure);
    XSRETURN(0);
}

XS_INTERNAL(XS_PerlSkiffc_member) {
    dXSARGS;
    const MemberSub &sub = *static_cast<const MemberSub *>(XSANY.any_ptr);
    if (items != (sub.takesIds ? 3 : 1))
        CroakUsage(sub.name, sub.takesIds ? "PerlSkiff *,session_id,entity_id" : "PerlSkiff *");
    PerlSkiff *object = nullptr;
    if (!ObjectFromArgument(aTHX_ ST(0), &object))
        CroakTypeError(sub.name);
    int sessionId = 0;
    int entityId = 0;
    if (sub.takesIds) {
        sessionId = IntegerArgument(aTHX_ ST(1));
        entityId = IntegerArgument(aTHX_ ST(2));
    }

    MemberResult result;
    CroakText failure;
    if (!RunGuarded(sub.name, failure, [&] {
            LiveObjects::Instance().Call(
                object, [&](PerlSkiff &target) { result = sub.call(target, sessionId, entityId); });
        }))
        Croak(failure);

    switch (result.kind) {
    case MemberResult::Kind::Integer:
        ST(0) = sv_newmortal();
        sv_setiv(ST(0), result.integer);
        XSRETURN(1);
    case MemberResult::Kind::Text:
        ST(0) = sv_newmortal();
        sv_setpv(ST(0), result.text);
        XSRETURN(1);
    case MemberResult::Kind::Nothing:
        break;
    }
    XSRETURN(0);
}

void Boot(pTHX) {
    PL_use_safe_putenv = TRUE;
    newXS("PerlSkiffc::var_PerlSkiff_init", XS_PerlSkiffc_var_PerlSkiff_init, kFile);
    newXS("PerlSkiffc::new_PerlSkiff", XS_PerlSkiffc_new_PerlSkiff, kFile);
    newXS("PerlSkiffc::delete_PerlSkiff", XS_PerlSkiffc_delete_PerlSkiff, kFile);
    for (const MemberSub &sub : kMemberSubs) {
        char fullName[128];
        std::snprintf(fullName, sizeof fullName, "PerlSkiffc::%s", sub.name);
        CV *cv = newXS(fullName, XS_PerlSkiffc_member, kFile);
        CvXSUBANY(cv).any_ptr = const_cast<MemberSub *>(&sub);
    }
    CroakText failure;
    if (!RunGuarded("boot_PerlSkiff", failure, FillRegistry))
        Croak(failure);
}

} // namespace
} // namespace perlskiff

extern "C" PERLSKIFF_EXPORT XSPROTO(boot_PerlSkiff) {
    dXSARGS;
    PERL_UNUSED_VAR(items);
    perlskiff::Boot(aTHX);
    XSRETURN_YES;
}
