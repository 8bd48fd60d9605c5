// The PerlSkiff class: the face of the Skiff change-management integration that Perl scripts
// reach through the PerlSkiff module. The integration is absent from this system, so the class
// answers as an integration that is not loaded: versions 0, commit notifications accepted and
// ignored, every text query answered with a fixed text and every read-only question with no.
#pragma once

#define PERLSKIFF_EXPORT __attribute__((visibility("default")))

// The status codes a script compares SkiffLoadStatus() with.
enum PerlSkiffStatus {
    PERLSKIFF_SUCCESS = 0,
    PERLSKIFF_NOT_LOADED = 1,
    PERLSKIFF_NOT_FOUND = 2,
    PERLSKIFF_VERSION_MISMATCH = 3,
    PERLSKIFF_UNKNOWN = 9,
};

class PERLSKIFF_EXPORT PerlSkiff {
public:
    PerlSkiff();
    ~PerlSkiff();
    PerlSkiff &operator=(const PerlSkiff &other);

    int SkiffLoadStatus();
    int SkiffExpectedVersion();
    int SkiffActualVersion();

    void SubmitCommitLMActivity(int session_id, int entity_id);
    void ModifyCommitLMActivity(int session_id, int entity_id);
    void DeleteCommitLMActivity(int session_id, int entity_id);
    void SubmitCommitLMProject(int session_id, int entity_id);
    void ModifyCommitLMProject(int session_id, int entity_id);
    void DeleteCommitLMProject(int session_id, int entity_id);

    // The text members hand back one module-wide text that the caller must not free.
    const char *StartWork(int session_id, int entity_id);
    const char *RefreshLMActivityFromDPX(int session_id, int entity_id);
    const char *RefreshLMProjectFromDPX(int session_id, int entity_id);
    const char *GetContributors(int session_id, int entity_id);

    int IsLMActViewFieldReadOnly(int session_id, int entity_id);
    int IsLMActStreamFieldReadOnly(int session_id, int entity_id);
    int IsLMActProjectFieldReadOnly(int session_id, int entity_id);
};
