// The row limits of a user database: the soft and hard limits every result set built on it
// starts with, set by an administrator and kept in the database's db_info (keys
// "query_soft_limit" and "query_hard_limit", decimal row counts; missing or 0 means none).
#pragma once

namespace lumarc::store {

class Session;

struct RowLimits {
    long soft = 0; // rows a run shows before it asks; 0: none
    long hard = 0; // rows a run never goes beyond; 0: none
};

// The limits of the session's database as stored; a value that is no whole number of 0 or more
// (the file edited by hand) counts as none.
RowLimits ConfiguredRowLimits(Session &session);

// Stores new limits for the session's database. Only a superuser may (kNotPermitted); a negative
// limit is refused (kNotANumber), and nothing is changed then.
void SetConfiguredRowLimits(Session &session, const RowLimits &limits);

} // namespace lumarc::store
